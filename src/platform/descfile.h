#pragma once
#include <QByteArray>
#include <QHash>
#include <QString>

// The description file of a download directory: one line per file,
// name (quoted when it holds a blank), a blank, the description, " [", the URL, "]".
// Only files with a description have a line: an empty one removes the file's line, and a
// description file left without lines is removed, so no empty files stay in the folder.
class TDescFile
{
public:
    // The file's content with the line of fileName replaced (the last one that names it,
    // without regard to case) or appended; removed for a blank description. Other lines keep
    // their bytes.
    static QByteArray Modified(const QByteArray &content, const QString &fileName,
                               const QString &description, const QString &url);
    // The descriptions a description file gives, by file name case-folded: for each name the
    // first line that has text after it, without the bracketed URL. A quoted name may hold blanks.
    static QHash<QString, QString> Descriptions(const QByteArray &content);
    // Rewrites destDir/descName; a missing file counts as empty. False when it could not be written.
    static bool Modify(const QString &descName, const QString &fileName, const QString &destDir,
                       const QString &description, const QString &url);
};
