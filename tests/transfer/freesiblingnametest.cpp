#include "transfer/freesiblingname.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

TEST(FreeSiblingName, NumbersBeforeTheExtensionAndSkipsTakenNames)
{
    QTemporaryDir dir;
    const QString base = dir.path() + QLatin1Char('/');
    const auto touch = [&](const QString &name) {
        QFile f(base + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    };
    touch(QStringLiteral("notes.txt"));
    touch(QStringLiteral("notes (1).txt"));
    ASSERT_TRUE(QDir(base).mkdir(QStringLiteral("notes (2).txt")));   // a directory takes the name too
    const struct { const char *in, *out; } rows[] = {
        {"notes.txt", "notes (3).txt"},
        {"README", "README (1)"},
        {".bashrc", ".bashrc (1)"},
        {"a.tar.gz", "a.tar (1).gz"},
    };
    for (const auto &row : rows)
        EXPECT_EQ(FreeSiblingName(base + QLatin1String(row.in)), base + QLatin1String(row.out)) << row.in;
}
