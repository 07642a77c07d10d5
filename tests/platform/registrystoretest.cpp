/*
 * Tests TRegistryStore, a registry-like store kept in one ini file inside a temporary directory,
 * where a key is a list of path parts and values are typed as integer, string or date. Values are
 * written through the fixture's store and, where persistence matters, read back through a second
 * store opened on the same file name. The tests cover key names full of ini-special characters,
 * creating keys with their parents, deleting whole subtrees, reads that give nullopt for missing
 * or mistyped values, and a false result when the file cannot be written.
 */
#include "platform/registrystore.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Each test gets a fresh temporary directory, so no registry data leaks between tests.
class RegistryStore : public ::testing::Test
{
protected:
    QTemporaryDir Dir;
    // Dir is declared before Store, so it is already built when Store's file path is taken from
    // it.
    TRegistryStore Store{Dir.filePath("registry.ini")};
};

} // namespace

TEST_F(RegistryStore, AnyNameRoundTripsAsOneKey)
{
    // Every name holds something an ini format treats specially: URL punctuation, backslashes,
    // ';', '=', brackets, percent escapes, a section-like word, a newline, non-ASCII letters,
    // outer blanks, or a single letter.
    const QStringList names = {
        "http://user:pw@host/a/b?x=1&y=[2]#frag",
        "ftp://host\\dir\\file;type=i",
        "  spaced  ", "k", "x", "v", "%41", "General", "=;[]", "line\nbreak", "\u00e9t\u00e9",
    };
    for (const QString &name : names) {
        // The whole name is the third path part, so it must never be split further.
        const TRegistryStore::TKey key = {"HKEY_CURRENT_USER", "VelUrls", name};
        ASSERT_TRUE(Store.WriteInteger(key, "IdHTTP", 5)) << qPrintable(name);
        ASSERT_TRUE(Store.WriteString(key, "CustomId", name)) << qPrintable(name);
    }
    // A second store on the same file shows that every name survives a reload.
    TRegistryStore reopened(Store.FileName());
    const TRegistryStore::TKey velUrls = {"HKEY_CURRENT_USER", "VelUrls"};
    // The order of SubKeys is not relied on, so both lists are sorted before comparing.
    QStringList stored = reopened.SubKeys(velUrls);
    stored.sort();
    QStringList expected = names;
    expected.sort();
    EXPECT_EQ(stored, expected);
    for (const QString &name : names) {
        EXPECT_EQ(reopened.ReadInteger(velUrls + QStringList{name}, "IdHTTP"), 5) << qPrintable(name);
        EXPECT_EQ(reopened.ReadString(velUrls + QStringList{name}, "CustomId"), name) << qPrintable(name);
    }
    // A "\" inside a name does not make nested keys.
    EXPECT_FALSE(reopened.KeyExists({"HKEY_CURRENT_USER", "VelUrls", "ftp://host"}));
}

TEST_F(RegistryStore, TypedValuesAndMissingOnes)
{
    // The trailing backslash gives no empty last part.
    const auto key = TRegistryStore::Split("HKEY_CURRENT_USER\\Software\\Velmora\\");
    EXPECT_EQ(key, QStringList({"HKEY_CURRENT_USER", "Software", "Velmora"}));
    // A leap day with milliseconds checks that the date round trip keeps every field.
    const QDateTime when = QDateTime::fromString("2024-02-29T13:14:15.678Z", Qt::ISODateWithMs);
    ASSERT_TRUE(Store.WriteDate(key, "Date", when));
    ASSERT_TRUE(Store.WriteString(key, "Empty", ""));
    EXPECT_EQ(Store.ReadDate(key, "Date"), when);
    // An empty string reads back as empty, yet ValueExists still reports the value as present.
    EXPECT_EQ(Store.ReadString(key, "Empty"), QString());
    EXPECT_TRUE(Store.ValueExists(key, "Empty"));
    EXPECT_EQ(Store.ReadInteger(key, "Date"), std::nullopt);   // another type is no value
    EXPECT_EQ(Store.ReadString(key, "missing"), std::nullopt);
    // A key that was never created gives nullopt, not an error.
    EXPECT_EQ(Store.ReadInteger({"no", "such"}, "IdHTTP"), std::nullopt);
    EXPECT_EQ(Store.ValueNames(key), QStringList({"Date", "Empty"}));
}

TEST_F(RegistryStore, CreateAndDeleteKeysAndValues)
{
    const TRegistryStore::TKey run = {"HKEY_CURRENT_USER", "Software", "Run"};
    EXPECT_FALSE(Store.KeyExists(run));
    // CreateKey makes a key that holds no values yet.
    ASSERT_TRUE(Store.CreateKey(run));
    EXPECT_TRUE(Store.KeyExists(run));
    EXPECT_TRUE(Store.KeyExists({"HKEY_CURRENT_USER", "Software"}));   // parents made too
    EXPECT_TRUE(Store.SubKeys(run).isEmpty());

    ASSERT_TRUE(Store.WriteString(run, "velmdi", "/usr/bin/velmdi"));
    // Writing below a missing key creates that child key on the way.
    ASSERT_TRUE(Store.WriteString(run + QStringList{"child"}, "x", "y"));
    EXPECT_TRUE(Store.DeleteValue(run, "velmdi"));
    // DeleteValue returns whether a value was actually removed, so a second delete gives false.
    EXPECT_FALSE(Store.DeleteValue(run, "velmdi"));
    EXPECT_FALSE(Store.ValueExists(run, "velmdi"));
    EXPECT_TRUE(Store.KeyExists(run + QStringList{"child"}));

    // Deleting a key takes its subkeys with it but leaves its parent.
    EXPECT_TRUE(Store.DeleteKey(run));
    EXPECT_FALSE(Store.KeyExists(run));
    EXPECT_FALSE(Store.KeyExists(run + QStringList{"child"}));
    EXPECT_FALSE(Store.DeleteKey(run));
    EXPECT_TRUE(Store.KeyExists({"HKEY_CURRENT_USER", "Software"}));
}

TEST_F(RegistryStore, AWriteFailureIsReported)
{
    // The store is constructed before its parent path becomes a regular file, so construction
    // itself needs no writable path.
    TRegistryStore blocked(Dir.filePath("missing-dir-is-a-file/registry.ini"));
    QFile file(Dir.filePath("missing-dir-is-a-file"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    // Both failed writes are reported as false.
    EXPECT_FALSE(blocked.WriteString({"a"}, "b", "c"));
    EXPECT_FALSE(blocked.CreateKey({"a"}));
}
