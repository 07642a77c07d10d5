/*
 * Holds the client's queue of jobs, each with a kind, a caption, size and date texts and the
 * remote folder it runs in. Every Add method goes through Append, which refuses blank or
 * multi-line text, puts a separator in front of the folder and raises OnChanged. FAddedSinceEmpty
 * lets TakeEmptied report once that a filled list has drained. TransferModeFor picks ASCII or
 * binary from the mode buttons and the file name's ending.
 */
#include "ftpclient/ftpjoblist.h"

#include <QDateTime>
#include <QFileInfo>
#include <algorithm>

namespace {
// One command line: a line break or NUL would let a name or a typed command add commands.
bool OneLine(const QString &text)
{
    return !text.contains(QLatin1Char('\r')) && !text.contains(QLatin1Char('\n')) && !text.contains(QChar(0));
}
} // namespace

QString TFtpJobList::RemoteFolderArg(const QString &folder)
{
    // The separator follows what the folder already uses: "pub/x" becomes "/pub/x", "a\b" becomes
    // "\a\b", and an empty folder becomes "/".
    const QChar sep = folder.contains(QLatin1Char('\\')) ? QLatin1Char('\\') : QLatin1Char('/');
    return folder.startsWith(sep) ? folder : sep + folder;
}

QString TFtpJobList::SizeText(qint64 size)
{
    // Integer division: 10240 gives "10240 b", 10241 gives "10 kb", 20000 gives "19 kb".
    return size > 10240 ? QString::number(size / 1024) + QStringLiteral(" kb") : QString::number(size) + QStringLiteral(" b");
}

bool TFtpJobList::Append(TFtpJobKind kind, const QString &caption, const QString &folder, const QString &size,
                         const QString &date)
{
    // The folder may be empty; only the caption must hold something besides blanks.
    if (caption.trimmed().isEmpty() || !OneLine(caption) || !OneLine(folder))
        return false;
    FJobs.append({kind, caption, size, date, RemoteFolderArg(folder)});
    FAddedSinceEmpty = true;
    Changed();
    return true;
}

bool TFtpJobList::AddUl(const QString &folder, const QString &localPath)
{
    const QFileInfo info(localPath);
    if (!info.exists())
        return false;
    // A directory is queued with size 0.
    const qint64 size = info.isDir() ? 0 : info.size();
    return Append(TFtpJobKind::Upload, localPath, folder, SizeText(size),
                  info.lastModified().toString(QStringLiteral("dd.MM.yyyy hh:mm")));
}

bool TFtpJobList::AddDL(const QString &folder, const QString &localPath)
{
    // The size is not known before the transfer, so a fixed placeholder text is shown.
    return Append(TFtpJobKind::Download, localPath, folder, QStringLiteral("??? kb"));
}

bool TFtpJobList::AddMkd(const QString &folder, const QString &name)
{
    return Append(TFtpJobKind::MakeDir, name, folder);
}

bool TFtpJobList::AddDel(const QString &folder, const QString &name)
{
    return Append(TFtpJobKind::DeleteFile, name, folder);
}

bool TFtpJobList::AddDelDir(const QString &folder, const QString &name)
{
    return Append(TFtpJobKind::DeleteDir, name, folder);
}

bool TFtpJobList::AddRen(const QString &folder, const QString &oldName, const QString &newName)
{
    // SplitRename cuts at the first arrow, so an old name holding the arrow would split wrongly;
    // the new name may hold it.
    if (oldName.isEmpty() || newName.trimmed().isEmpty() || oldName.contains(RenameArrow))
        return false;
    return Append(TFtpJobKind::Rename, oldName + RenameArrow + newName, folder);
}

bool TFtpJobList::AddCustom(const QString &folder, const QString &line)
{
    return Append(TFtpJobKind::Custom, line, folder);
}

void TFtpJobList::SplitRename(const QString &caption, QString *oldName, QString *newName)
{
    // A caption without the arrow gives the whole caption as the old name and an empty new name.
    const qsizetype at = caption.indexOf(RenameArrow);
    *oldName = at < 0 ? caption : caption.left(at);
    *newName = at < 0 ? QString() : caption.mid(at + RenameArrow.size());
}

void TFtpJobList::RemoveFirst()
{
    if (FJobs.isEmpty())
        return;
    FJobs.removeFirst();
    Changed();
}

void TFtpJobList::Remove(const QList<int> &rows)
{
    QList<int> sorted = rows;
    // Removing from the highest row down keeps the lower rows' indices valid; duplicates are
    // dropped after sorting, so {3, 1, 3} removes row 3 and then row 1. Rows out of range are
    // skipped, and OnChanged is raised even when nothing was removed.
    std::sort(sorted.begin(), sorted.end(), std::greater<int>());
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    for (int row : sorted)
        if (row >= 0 && row < FJobs.size())
            FJobs.removeAt(row);
    Changed();
}

void TFtpJobList::Clear()
{
    FJobs.clear();
    Changed();
}

void TFtpJobList::SetDestination(int row, const QString &destination)
{
    if (row < 0 || row >= FJobs.size() || !OneLine(destination))
        return;
    FJobs[row].Destination = RemoteFolderArg(destination);
    Changed();
}

void TFtpJobList::SetCaption(int row, const QString &caption)
{
    if (row < 0 || row >= FJobs.size() || caption.trimmed().isEmpty() || !OneLine(caption))
        return;
    FJobs[row].Caption = caption;
    Changed();
}

bool TFtpJobList::TakeEmptied()
{
    // True only on the first call after the list empties with jobs appended since: append,
    // RemoveFirst, TakeEmptied gives true, and a second call gives false.
    if (!FJobs.isEmpty() || !FAddedSinceEmpty)
        return false;
    FAddedSinceEmpty = false;
    return true;
}

void TFtpJobList::Changed()
{
    if (OnChanged)
        OnChanged();
}

TTransferType TransferModeFor(const QString &fileName, TFtpModeChoice choice, const QStringList &asciiEndings)
{
    if (choice != TFtpModeChoice::Auto)
        return choice == TFtpModeChoice::Ascii ? AsciiTransfer : BinaryTransfer;
    // The comparison ignores case, so "README.TXT" matches ".txt"; empty endings are skipped
    // because they would match every name.
    const QString upper = fileName.toUpper();
    for (const QString &ending : asciiEndings)
        if (!ending.isEmpty() && upper.endsWith(ending.toUpper()))
            return AsciiTransfer;
    return BinaryTransfer;
}
