/*
 * Stores fetched directory listings as small text files in the home directory's "ftpcache" folder,
 * one file per server, user, directory and kind. BaseName turns the three keys into one path
 * component, and TLineReader and ReadListing read back the layout WriteListing writes: a count
 * line, then per entry a name and five info columns, each ended by CR LF. Loading judges freshness
 * against the date Start takes; StartDate runs Start on first use if nobody has. Purge works by
 * age in days and may run on its own idle thread.
 */
#include "ftp/listingcache.h"

#include "platform/clock.h"
#include "platform/paths.h"
#include "platform/privatefiles.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QThread>
#include <atomic>

namespace {

// Zero means Start has not run yet; otherwise it holds the start day as a yyyymmdd number.
std::atomic<int> gStartDate{0};

// Dates compared as numbers, as yyyymmdd.
int DateNumber(QDate date)
{
    // Month 3, day 5 of year Y gives Y*10000 + 305, so a later day always compares larger.
    return date.year() * 10000 + date.month() * 100 + date.day();
}

int StartDate()
{
    // The first load without a prior Start creates the folder and takes today as the start date.
    if (gStartDate.load() == 0)
        TListingCache::Start();
    return gStartDate.load();
}

QString BaseName(const QString &server, const QString &user, const QString &directory)
{
    const QString lower = user.toLower();
    // Anonymous logins share one name without the user part, so every anonymous session reuses the
    // same cache files.
    const bool anonymous = lower == u"ftp" || lower == u"anonymous";
    QString name = anonymous ? server + u'-' + directory : server + u'(' + user + QLatin1String(")-") + directory;
    // Example: server "h", user "bob", directory "/pub" gives "h(bob)-/pub", then "h(bob)--pub";
    // for anonymous it gives "h--pub".
    for (QChar &c : name) {
        if (c == u'/' || c == u'\\')
            c = u'-';
        // Control characters too: a NUL would cut the path short.
        else if (c == u'"' || c == u'*' || c == u':' || c == u'?' || c.unicode() < u' ')
            c = u'~';
    }
    return name;
}

// Lines end in CR LF; a lone CR or LF belongs to the text, as names may hold them.
class TLineReader
{
public:
    // Holds a reference, so the byte array must outlive the reader.
    explicit TLineReader(const QByteArray &data) : FData(data) {}
    bool Next(QString &line)
    {
        if (FPos >= FData.size())
            return false;
        // A last line with no CR LF runs to the end of the data.
        qsizetype end = FData.indexOf("\r\n", FPos);
        if (end < 0)
            end = FData.size();
        line = QString::fromUtf8(FData.constData() + FPos, end - FPos);
        // Skipping the two bytes can pass the end on that last line, which makes the next call
        // return false.
        FPos = end + 2;
        return true;
    }

private:
    const QByteArray &FData;
    qsizetype FPos = 0;
};

bool ReadListing(const QByteArray &data, QStringList &names, TMFtpFileInfoList &info)
{
    TLineReader reader(data);
    QString line;
    if (!reader.Next(line))
        return false;
    bool ok = false;
    // A missing, non-numeric or negative count rejects the whole file.
    const qlonglong count = line.trimmed().toLongLong(&ok);
    if (!ok || count < 0)
        return false;
    // A count larger than the entries present fails at the first missing line, so a damaged file
    // is rejected rather than half read.
    for (qlonglong i = 0; i < count; ++i) {
        QString fields[6];
        for (QString &field : fields)
            if (!reader.Next(field))
                return false;
        names.append(fields[0]);
        // Add takes its columns in a different order from the file, so the fields are passed
        // reordered; this order and the write loop must stay paired.
        info.Add(fields[1], fields[2], fields[5], fields[4], fields[3]);
    }
    return true;
}

bool WriteListing(const QString &path, const QStringList &names, const TMFtpFileInfoList &info)
{
    QSaveFile file(path);
    if (!PrivateFiles::Open(file))
        return false;
    QByteArray text = QByteArray::number(names.size()) + "\r\n";
    for (qsizetype i = 0; i < names.size(); ++i) {
        text += names[i].toUtf8() + "\r\n";
        // Exactly five columns, colAttributes through colDescription, follow each name, which is
        // what ReadListing's six fields per entry expect.
        for (int column = TMFtpFileInfoList::colAttributes; column <= TMFtpFileInfoList::colDescription; ++column)
            text += info.Get(i, column).toUtf8() + "\r\n";
    }
    // QSaveFile replaces the target only on commit, so a short write leaves any earlier cache file
    // in place.
    return file.write(text) == text.size() && file.commit();
}

} // namespace

void TListingCache::Start()
{
    PrivateFiles::MakePath(Dir());
    gStartDate.store(DateNumber(TClock::Now().date()));
}

QString TListingCache::Dir()
{
    return VelPaths::HomeDir() + QStringLiteral("/ftpcache");
}

QString TListingCache::DirectoriesFile(const QString &server, const QString &user, const QString &directory)
{
    return BaseName(server, user, directory) + QStringLiteral(".cached");
}

QString TListingCache::FilesFile(const QString &server, const QString &user, const QString &directory)
{
    return BaseName(server, user, directory) + QStringLiteral(".cachef");
}

bool TListingCache::LoadCachedListing(const QString &fileName, QStringList &names, TMFtpFileInfoList &info,
                                      int expiry)
{
    const QFileInfo fileInfo(Dir() + u'/' + fileName);
    if (!fileInfo.isFile())
        return false;
    // Date numbers, not day counts: a file of the 30th with expiry 7 is stale on the 1st.
    if (expiry > 0 && StartDate() >= DateNumber(fileInfo.lastModified().date()) + expiry)
        return false;
    QFile file(fileInfo.filePath());
    if (!file.open(QIODevice::ReadOnly))
        return false;
    QStringList readNames;
    TMFtpFileInfoList readInfo;
    if (!ReadListing(file.readAll(), readNames, readInfo))
        return false;
    names = readNames;
    info = readInfo;
    return true;
}

bool TListingCache::SaveCachedListing(const QString &fileName, const QStringList &names,
                                      const TMFtpFileInfoList &info)
{
    const QString path = Dir() + u'/' + fileName;
    if (WriteListing(path, names, info))
        return true;
    // The folder may have gone since the start.
    Start();
    // One more try after Start recreates the folder; Start also takes the date again, so later
    // freshness checks count from today.
    return WriteListing(path, names, info);
}

int TListingCache::Purge()
{
    const QDate today = TClock::Now().date();
    // The pattern matches both the ".cached" and ".cachef" files.
    const QFileInfoList files = QDir(Dir()).entryInfoList({QStringLiteral("*.cache?")},
                                                          QDir::Files | QDir::Hidden | QDir::System);
    int removed = 0;
    for (const QFileInfo &file : files) {
        // daysTo counts calendar days; a negative age is a file dated after today.
        const qint64 age = file.lastModified().date().daysTo(today);
        if ((age >= 6 || age < 0) && QFile::remove(file.filePath()))
            ++removed;
    }
    return removed;
}

void TListingCache::StartPurge()
{
    QThread *thread = QThread::create([] { Purge(); });
    // Nothing else keeps the thread object, so it deletes itself once Purge returns.
    QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    thread->start(QThread::IdlePriority);
}
