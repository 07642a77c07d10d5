#pragma once
#include "options/inifile.h"
#include "queue/engine/linksink.h"
#include "queue/engine/queueengine.h"
#include "queue/engine/queuelogmodel.h"
#include "queue/engine/transferjob.h"
#include "platform/clock.h"
#include "queue/queue.h"
#include "queue/rowtext.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

inline void PrintTo(const QString &text, std::ostream *os) { *os << '"' << text.toStdString() << '"'; }

// Stands in for a transfer runner: records what the queue asks of it and never touches the network.
class TFakeTransfer : public TTransferJob
{
public:
    TFakeTransfer(const QString &localFile, const QString &url, TTransferOwner *owner, bool finishAtOnce)
        : FLocalfile(localFile), FUrl(url), FOwner(owner), FFinishAtOnce(finishAtOnce)
    {
    }

    int Tag() const override { return FTag; }
    QString URL() const override { return FUrl; }
    QString Localfile() const override { return FLocalfile; }
    QStringList Status() const override { return Log; }
    void PrepareUpload(bool resume) override
    {
        Upload = true;
        Resume = resume;
        UploadBeforeParams = !ParamsSet;
    }
    void SetParams(const TransferParams &params) override
    {
        Params = params;
        ParamsSet = true;
    }
    void StartDownload(int tag) override
    {
        Started = tag == FTag;
        if (FFinishAtOnce)
            FOwner->TransferDone(FTag);   // "nothing to do": done within the start
    }
    void StartUpload(int tag) override { Started = tag == FTag && Upload; }
    void Close() override { *Closed = true; }

    static inline int NextTag = 100;
    const int FTag = NextTag++;
    QString FLocalfile, FUrl;
    TTransferOwner *FOwner;
    bool FFinishAtOnce;
    QStringList Log;
    TransferParams Params;
    bool Started = false, Upload = false, Resume = true, ParamsSet = false, UploadBeforeParams = false;
    std::shared_ptr<bool> Closed = std::make_shared<bool>(false);
};

struct TRecordedNotices : TNoticeSink, TLinkSink
{
    void NotifyPlugins(int code, const TJobNotice &notice) override { Notices.push_back({code, notice}); }
    void ExtractLinks(const QString &url, const QString &localPath) override { Links << url + QLatin1Char(' ') + localPath; }
    std::vector<std::pair<int, TJobNotice>> Notices;
    QStringList Links;
};

// A queue with its engine and log over a home directory of its own; transfers are fakes.
class EngineTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Home.isValid());
        qputenv("VELMORA_HOME", Home.path().toUtf8());
        Build();
    }
    void TearDown() override
    {
        Destroy();
        qunsetenv("VELMORA_HOME");
    }

    // A fresh queue, log and engine: each row of a table test starts from one.
    void Rebuild()
    {
        Destroy();
        Build();
    }
    void Build()
    {
        Settings = std::make_unique<TIniFile>(Home.filePath("velmdi.ini"));
        Queue = std::make_unique<TQueue>(Settings.get());
        Log = std::make_unique<TQueueLogModel>(Queue.get(), Settings.get());
        Queue->SetLog(Log.get());
        Engine = std::make_unique<TQueueEngine>(Queue.get(), Settings.get());
        Engine->SetNoticeSink(&Sinks);
        Engine->SetLinkSink(&Sinks);
        Engine->SetTransferFactory([this](const QString &local, const QString &url, TTransferOwner *owner, QString *error)
                                       -> TTransferJob * {
            if (FailCreate) {
                *error = QStringLiteral("out of windows");
                return nullptr;
            }
            auto *job = new TFakeTransfer(local, url, owner, FinishAtOnce);
            Jobs.push_back(job);
            return job;
        });
    }
    void Destroy()
    {
        Engine.reset();
        Settle();
        Log.reset();
        Queue.reset();
        Settings.reset();
        Jobs.clear();
        Sinks = {};
        FailCreate = false;
        FinishAtOnce = false;
    }

    // Lets the queued scheduler pass and the deferred frees run.
    static void Settle()
    {
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }

    int Add(const QString &url)
    {
        return Queue->Addurl(nullptr, url, Home.filePath("dl"), QString());
    }
    // The URLs of the jobs that have a transfer runner, in row order.
    QStringList Running() const
    {
        QStringList urls;
        for (int row = 0; row < Queue->Count(); ++row)
            if (Queue->Item(row).TransferTag != -1)
                urls << Queue->Item(row).URL;
        return urls;
    }
    int TagOf(const QString &url) const
    {
        for (int row = 0; row < Queue->Count(); ++row)
            if (Queue->Item(row).URL == url)
                return Queue->Item(row).TransferTag;
        return -1;
    }
    // The URLs of the live fake windows that were started.
    QStringList Started() const
    {
        QStringList urls;
        for (const auto &job : Jobs)
            if (job && job->Started)
                urls << job->URL();
        return urls;
    }
    QStringList Descriptions() const
    {
        Log->Flush();
        QStringList lines;
        for (int i = 0; i < Log->rowCount(); ++i)
            lines << Log->data(Log->index(i, 2)).toString();
        return lines;
    }
    static QByteArray ReadFile(const QString &path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    static void WriteFile(const QString &path, const QByteArray &content)
    {
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }

    QTemporaryDir Home;
    std::unique_ptr<TIniFile> Settings;
    std::unique_ptr<TQueue> Queue;
    std::unique_ptr<TQueueLogModel> Log;
    std::unique_ptr<TQueueEngine> Engine;
    TRecordedNotices Sinks;
    std::vector<QPointer<TFakeTransfer>> Jobs;   // owned and freed by the engine
    bool FailCreate = false;
    bool FinishAtOnce = false;
};
