/*
 * Reads and rewrites a per-folder description file whose lines are a file name, quoted when it
 * holds a blank, then its text and a bracketed URL. Modified() is the pure text change,
 * Descriptions() maps case-folded names to their texts, and Modify() reads the file, applies
 * Modified() and replaces or deletes it.
 */
#include "platform/descfile.h"

#include <QFile>
#include <QSaveFile>

QByteArray TDescFile::Modified(const QByteArray &content, const QString &fileName,
                               const QString &description, const QString &url)
{
    QString text = description;
    // Line breaks are removed so one description stays on one line; character 7 becomes a blank.
    text.remove(QLatin1Char('\r')).remove(QLatin1Char('\n')).replace(QChar(7), QLatin1Char(' '));
    // Only the part after the last slash or backslash is kept, e.g. C:\dl\a b.zip becomes "a
    // b.zip", quoted because of the blank.
    QString name = fileName.mid(qMax(fileName.lastIndexOf(QLatin1Char('/')), fileName.lastIndexOf(QLatin1Char('\\'))) + 1);
    if (name.contains(QLatin1Char(' ')))
        name = QLatin1Char('"') + name + QLatin1Char('"');

    QList<QByteArray> lines = content.split('\n');
    // A final newline leaves an empty last element, dropped so it is not written back as a blank
    // line.
    if (lines.last().isEmpty())
        lines.removeLast();
    // A line belongs to the file when it starts with the name followed by a blank, so that
    // describing "a.zip" does not overwrite the line of "a.zip.old".
    qsizetype found = -1;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (lines[i].endsWith('\r'))
            lines[i].chop(1);
        const QString line = QString::fromUtf8(lines[i]);
        // found keeps the last match, so with duplicate lines only the final one is replaced or
        // removed.
        if (line.startsWith(name, Qt::CaseInsensitive) && (line.size() == name.size() || line[name.size()].isSpace()))
            found = i;
    }
    const QByteArray entry = (name + QLatin1Char(' ') + text + QLatin1String(" [") + url + QLatin1Char(']')).toUtf8();
    // A blank description removes the file's line rather than writing a bare name.
    if (text.trimmed().isEmpty()) {
        if (found < 0)
            return content;   // nothing of this file to take out
        lines.removeAt(found);
    } else if (found >= 0) {
        lines[found] = entry;
    } else {
        lines.append(entry);
    }
    // Every line is written back with CRLF, whatever ending it had; an empty result tells Modify()
    // to delete the file.
    return lines.isEmpty() ? QByteArray() : lines.join("\r\n") + "\r\n";
}

QHash<QString, QString> TDescFile::Descriptions(const QByteArray &content)
{
    QHash<QString, QString> found;
    for (QByteArray raw : content.split('\n')) {
        if (raw.endsWith('\r'))
            raw.chop(1);
        const QString line = QString::fromUtf8(raw);
        QString key, rest;
        if (line.startsWith(QLatin1Char('"'))) {
            const qsizetype close = line.indexOf(QLatin1Char('"'), 1);
            if (close < 0)
                continue;
            key = line.mid(1, close - 1);
            rest = line.mid(close + 1);
        } else {
            const qsizetype blank = line.indexOf(QLatin1Char(' '));
            key = line.left(blank);
            // An unquoted line without a blank is all key and is skipped below for having no text.
            rest = blank < 0 ? QString() : line.mid(blank);
        }
        rest = rest.trimmed();
        key = key.toCaseFolded();
        // The first line for a case-folded name wins; later duplicates are ignored.
        if (rest.isEmpty() || found.contains(key))
            continue;
        const qsizetype open = rest.indexOf(QLatin1Char('['));
        // A bracket pair marks the URL tail, e.g. "a.zip Tool [src]" maps a.zip to Tool; text left
        // empty is skipped.
        if (open >= 0 && rest.indexOf(QLatin1Char(']')) >= 0)
            rest = rest.left(open).trimmed();
        if (!rest.isEmpty())
            found.insert(key, rest);
    }
    return found;
}

bool TDescFile::Modify(const QString &descName, const QString &fileName, const QString &destDir,
                       const QString &description, const QString &url)
{
    QString dir = destDir;
    if (dir.endsWith(QLatin1Char('/')))
        dir.chop(1);
    const QString path = dir + QLatin1Char('/') + descName;
    QFile old(path);
    // A missing or unreadable file counts as empty, so the first description creates it.
    const QByteArray content = old.open(QIODevice::ReadOnly) ? old.readAll() : QByteArray();
    old.close();
    const QByteArray modified = Modified(content, fileName, description, url);
    // Unchanged content writes nothing, e.g. clearing a description the file never held.
    if (modified == content)
        return true;
    if (modified.isEmpty())
        return QFile::remove(path);
    // QSaveFile writes to a temporary file and replaces the old one only on commit(), so a failed
    // write leaves the previous file in place.
    QSaveFile file(path);
    return file.open(QIODevice::WriteOnly)
        && file.write(modified) >= 0
        && file.commit();
}
