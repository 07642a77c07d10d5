#pragma once
#include "options/inifile.h"
#include "queue/queue.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <csignal>
#include <gtest/gtest.h>
#include <memory>
#include <sys/resource.h>
#include <vector>

inline void PrintTo(const QString &text, std::ostream *os) { *os << '"' << text.toStdString() << '"'; }
inline void PrintTo(const QByteArray &bytes, std::ostream *os) { *os << '"' << bytes.toStdString() << '"'; }

// A disk that fills up: while it lives, writing a file beyond bytes fails (EFBIG), even for root.
class TFileSizeLimit
{
public:
    explicit TFileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &FSaved);
        FHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit small = FSaved;
        small.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &small);
    }
    ~TFileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &FSaved);
        std::signal(SIGXFSZ, FHandler);
    }

private:
    rlimit FSaved{};
    void (*FHandler)(int) = nullptr;
};

struct TLogLine
{
    int Kind;
    QString Text;
};

struct TRecordingSinks : TQueueLog, TNoticeSink, TFtpClientSink
{
    void Addline(TLogKind kind, const QString &text) override { Lines.push_back({int(kind), text}); }
    // A job's line as the plug-ins get it: its URL, a comma and the message.
    void JobLine(TLogKind kind, int, const QString &url, const QString &message) override
    {
        Lines.push_back({int(kind), url + QLatin1Char(',') + message});
    }
    void NotifyPlugins(int code, const TJobNotice &notice) override { Notices.push_back({code, notice}); }
    void OpenFtpClient(const QString &server, const QString &user, const QString &password,
                       const QString &folder, int port) override
    {
        FtpClients << QStringList{server, user, password, folder, QString::number(port)};
    }
    std::vector<TLogLine> Lines;
    std::vector<std::pair<int, TJobNotice>> Notices;
    QList<QStringList> FtpClients;
};

// A queue over a home directory of its own, with velmdi.ini there and every sink recorded.
class QueueTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Home.isValid());
        qputenv("VELMORA_HOME", Home.path().toUtf8());
        Settings = std::make_unique<TIniFile>(Home.filePath("velmdi.ini"));
        Queue = std::make_unique<TQueue>(Settings.get());
        Queue->SetLog(&Sinks);
        Queue->SetNoticeSink(&Sinks);
        Queue->SetFtpClientSink(&Sinks);
    }
    void TearDown() override { qunsetenv("VELMORA_HOME"); }

    QString Dir(const QString &name = QStringLiteral("dl")) const { return Home.filePath(name) + QLatin1Char('/'); }
    QString WriteFile(const QString &name, const QByteArray &content) const
    {
        const QString path = Home.filePath(name);
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
        return path;
    }
    static QByteArray ReadFile(const QString &path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QTemporaryDir Home;
    TRecordingSinks Sinks;
    std::unique_ptr<TIniFile> Settings;
    std::unique_ptr<TQueue> Queue;
};
