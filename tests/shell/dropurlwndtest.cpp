/*
 * Tests the drop target window. DroppedUrl picks a download address out of dragged MIME data. The
 * window also takes its position from the ini file but keeps a fixed square size, and stores its
 * new position.
 */
#include "options/inifile.h"
#include "platform/paths.h"
#include "shell/ui/dropurlwnd.h"

#include <QFile>
#include <QMimeData>
#include <QTemporaryDir>
#include <QUrl>
#include <gtest/gtest.h>

namespace {

inline void PrintTo(const QString &text, std::ostream *os) { *os << '"' << text.toStdString() << '"'; }

QString Write(const QTemporaryDir &dir, const QString &name, const QByteArray &text)
{
    QFile file(dir.filePath(name));
    file.open(QIODevice::WriteOnly);
    file.write(text);
    return QUrl::fromLocalFile(file.fileName()).toString();
}

} // namespace

TEST(DropUrlWnd, TakesTheAddressADragCarries)
{
    QTemporaryDir dir;
    const QString shortcut = Write(dir, "site.url", "[InternetShortcut]\r\nURL=http://h.test/short.zip\r\n");
    const QString link = Write(dir, "site.desktop", "[Desktop Entry]\nType=Link\nName=x\nURL=ftp://f.test/link.tgz\n");
    const QString plainFile = Write(dir, "notes.txt", "URL=http://h.test/not-this\n");
    // A dropped file counts only as an Internet shortcut or a desktop Link, whose URL key is read;
    // a .txt file with the same URL= line gives nothing. text/x-moz-url yields its first line, the
    // address before the title. Text with a control character, blank text and non-text formats
    // give an empty string.
    const struct
    {
        const char *What;
        const char *Format;
        QByteArray Data;
        const char *Url;
    } cases[] = {
        {"browser link in UTF-8", "text/x-moz-url", "http://h.test/u8.zip\ntitle", "http://h.test/u8.zip"},
        {"Internet shortcut from a file manager", "text/uri-list", shortcut.toUtf8() + "\r\n", "http://h.test/short.zip"},
        {"desktop link file", "text/uri-list", link.toUtf8() + "\r\n", "ftp://f.test/link.tgz"},
        {"any other file is nothing to download", "text/uri-list", plainFile.toUtf8() + "\r\n", ""},
        {"comment lines only", "text/uri-list", "# nothing\r\n", ""},
        {"control characters are refused", "text/plain", "http://h.test/a\x01" "b", ""},
        {"blank text", "text/plain", " \n ", ""},
        {"an image carries no address", "image/png", "\x89PNG", ""},
    };
    for (const auto &c : cases) {
        QMimeData data;
        data.setData(c.Format, c.Data);
        EXPECT_EQ(TdropurlWnd::DroppedUrl(&data), QString(c.Url)) << c.What;
    }
}

TEST(DropUrlWnd, KeepsItsSizeWhateverIsStored)
{
    QTemporaryDir home;
    // Points the ini file at a temporary home before the stored bounds are written.
    qputenv("VELMORA_HOME", home.path().toUtf8());
    {
        TIniFile ini(VelPaths::IniFile());
        for (const char *key : {"Left", "Top", "Width", "Height"})
            ini.WriteInteger("drop target", key, 200);
        ini.UpdateFile();
    }
    {
        TdropurlWnd wnd(nullptr);
        // The stored width and height of 200 are ignored, while Left and Top are used.
        EXPECT_EQ(wnd.size(), QSize(TdropurlWnd::Side, TdropurlWnd::Side));
        EXPECT_EQ(wnd.pos(), QPoint(200, 200));
        // After the move the window goes out of scope, and the ini then holds 300 and 40, so the
        // position is written by the time the window is destroyed.
        wnd.move(300, 40);
    }
    const TIniFile ini(VelPaths::IniFile());
    EXPECT_EQ(ini.ReadInteger("drop target", "Left"), 300);
    EXPECT_EQ(ini.ReadInteger("drop target", "Top"), 40);
    qunsetenv("VELMORA_HOME");
}
