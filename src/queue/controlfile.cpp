/*
 * Reads and edits an INI-like control file whose entries sit under four known sections. Scan walks
 * the bytes line by line, tracks the current section and hands each entry line to a callback that
 * may drop it. Parse collects the entries grouped by section. Remove rewrites the file through
 * Without only when a line was actually dropped, using QSaveFile so a failed write leaves the old
 * file in place.
 */
#include "queue/controlfile.h"

#include "platform/paths.h"
#include "platform/privatefiles.h"
#include <QFile>
#include <QSaveFile>
#include <optional>

namespace {
constexpr std::pair<TControlFile::TSection, const char *> kSections[] = {
    {TControlFile::Uploads, "Uploads"},
    {TControlFile::NotResumedUploads, "Not Resumed Uploads"},
    {TControlFile::Downloads, "Downloads"},
    {TControlFile::OpenInFtpClient, "Open in ftp client"}};

// The section a "[name]" line opens: one of ours, or nothing for any other section.
std::optional<TControlFile::TSection> SectionOf(const QByteArray &line)
{
    // A missing ']' makes the rest of the line the name, so "[Downloads" still opens Downloads;
    // "[]" gives an empty name and opens none.
    qsizetype close = line.lastIndexOf(']');
    if (close < 1)
        close = line.size();
    const QByteArray name = line.mid(1, close - 1).trimmed();
    // Names match ignoring case and surrounding blanks.
    for (const auto &[section, text] : kSections) {
        if (name.compare(text, Qt::CaseInsensitive) == 0)
            return section;
    }
    return std::nullopt;
}

// Calls take(section, trimmed line) for every entry line of our sections, in file order, and
// gives back the bytes without the lines that take answered true for.
template <typename F>
QByteArray Scan(const QByteArray &bytes, F take)
{
    QByteArray kept;
    std::optional<TControlFile::TSection> section;
    qsizetype pos = 0;
    while (pos < bytes.size()) {
        qsizetype end = bytes.indexOf('\n', pos);
        // Each piece keeps its newline, so the lines not taken are copied back byte for byte.
        end = end < 0 ? bytes.size() : end + 1;
        const QByteArray raw = bytes.mid(pos, end - pos);
        pos = end;
        const QByteArray line = raw.trimmed();
        // Every header line resets the section, so the lines under an unknown section are skipped
        // until one of ours starts again.
        if (line.startsWith('['))
            section = SectionOf(line);
        else if (section && !line.isEmpty() && !line.startsWith(';') && take(*section, line))
            continue;
        kept += raw;
    }
    return kept;
}

std::optional<QByteArray> ReadAll(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}
} // namespace

QString TControlFile::DefaultPath()
{
    return VelPaths::HomeDir() + QStringLiteral("/velcontrol.ini");
}

TControlFile::TEntry TControlFile::ParseLine(TSection section, const QByteArray &line)
{
    TEntry entry{section, QString(), QString(), line.trimmed()};
    const QByteArray &text = entry.Line;
    qsizetype split = -1;
    if (section == OpenInFtpClient) {
        split = text.lastIndexOf('=');   // the value is a number, never a path
    } else {
        for (qsizetype eq = text.lastIndexOf('='); eq >= 0 && split < 0; eq = eq > 0 ? text.lastIndexOf('=', eq - 1) : -1) {
            if (text.mid(eq + 1).trimmed().startsWith('/'))
                split = eq;
        }
        // "URL=" with nothing after it: no destination, as older writers put it.
        if (split < 0 && text.endsWith('='))
            split = text.size() - 1;
    }
    // Without a split point, the whole line is the key and the value stays empty.
    if (split < 0) {
        entry.Key = QString::fromUtf8(text);
    } else {
        entry.Key = QString::fromUtf8(text.left(split).trimmed());
        entry.Value = QString::fromUtf8(text.mid(split + 1).trimmed());
    }
    return entry;
}

QList<TControlFile::TEntry> TControlFile::Read(const QString &path)
{
    return Parse(ReadAll(path).value_or(QByteArray()));
}

QList<TControlFile::TEntry> TControlFile::Parse(const QByteArray &bytes)
{
    // Each entry goes into the list indexed by its section's enum value. The result is grouped by
    // section, and file order is kept within each group.
    QList<TEntry> bySection[std::size(kSections)];
    Scan(bytes, [&bySection](TSection section, const QByteArray &line) {
        bySection[section].append(ParseLine(section, line));
        // Returning false drops nothing: only the collected entries matter here.
        return false;
    });
    QList<TEntry> entries;
    for (const QList<TEntry> &list : bySection)
        entries += list;
    return entries;
}

bool TControlFile::Remove(const QString &path, const QList<TEntry> &entries)
{
    // An empty list or a missing file counts as done.
    if (entries.isEmpty() || !QFile::exists(path))
        return true;
    const std::optional<QByteArray> bytes = ReadAll(path);
    if (!bytes)
        return false;
    const QByteArray kept = Without(*bytes, entries);
    // An unchanged size means no line was dropped, so the file is not rewritten.
    if (kept.size() == bytes->size())
        return true;
    QSaveFile file(path);
    if (!PrivateFiles::Open(file) || file.write(kept) != kept.size())
        return false;
    return file.commit();
}

QByteArray TControlFile::Without(const QByteArray &bytes, const QList<TEntry> &entries)
{
    QList<TEntry> left = entries;
    return Scan(bytes, [&left](TSection section, const QByteArray &line) {
        // removeOne uses up each given entry on the first line it matches. Of two identical lines
        // with one entry given, only the first goes.
        return left.removeOne(TEntry{section, QString(), QString(), line});
    });
}
