#pragma once
#include "ftp/ftptypes.h"

#include <QList>
#include <QStringList>
#include <functional>

// The FTP client's job list: every transfer and change on the server waits here and runs one at
// a time. The kind's number is the icon the window shows.
enum class TFtpJobKind { Download = 0, Upload = 1, DeleteFile = 2, Rename = 3, DeleteDir = 4, MakeDir = 5, Custom = 6 };

// One waiting job of the FTP client (the download queue's FTP transfers are TFtpJob).
struct TFtpClientJob
{
    TFtpJobKind Kind = TFtpJobKind::Download;
    QString Caption;       // local path (transfers), remote name, "old --> new" or the command line
    QString Size, Date;
    QString Destination;   // the remote folder the job runs in
};

class TFtpJobList
{
public:
    static inline const QString RenameArrow = QStringLiteral(" --> ");

    // The remote folder a job runs in: "/" put in front (or "\" for a folder written with "\").
    static QString RemoteFolderArg(const QString &folder);
    // The upload size text: kilobytes above 10240 bytes, else bytes.
    static QString SizeText(qint64 size);

    // Each appends one job; false (nothing added) for a local path that does not exist, an empty
    // name, or text that would not be one command line.
    bool AddUl(const QString &folder, const QString &localPath);
    bool AddDL(const QString &folder, const QString &localPath);
    bool AddMkd(const QString &folder, const QString &name);
    bool AddDel(const QString &folder, const QString &name);
    bool AddDelDir(const QString &folder, const QString &name);
    bool AddRen(const QString &folder, const QString &oldName, const QString &newName);
    bool AddCustom(const QString &folder, const QString &line);

    const QList<TFtpClientJob> &Jobs() const { return FJobs; }
    bool IsEmpty() const { return FJobs.isEmpty(); }
    int Count() const { return int(FJobs.size()); }
    const TFtpClientJob &First() const { return FJobs.first(); }
    void RemoveFirst();
    void Remove(const QList<int> &rows);
    void Clear();
    void SetDestination(int row, const QString &destination);
    void SetCaption(int row, const QString &caption);

    // True once after the list has become empty with jobs added since it last was.
    bool TakeEmptied();

    // What the rename job's caption holds.
    static void SplitRename(const QString &caption, QString *oldName, QString *newName);

    std::function<void()> OnChanged;

private:
    bool Append(TFtpJobKind kind, const QString &caption, const QString &folder, const QString &size = QString(),
                const QString &date = QString());
    void Changed();

    QList<TFtpClientJob> FJobs;
    bool FAddedSinceEmpty = false;
};

// The transfer mode buttons: which mode a file goes in.
enum class TFtpModeChoice { Ascii, Binary, Auto };
TTransferType TransferModeFor(const QString &fileName, TFtpModeChoice choice, const QStringList &asciiEndings);
