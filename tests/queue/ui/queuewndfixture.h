#pragma once
#include "common/idletransferjob.h"
#include "options/inifile.h"
#include "queue/engine/queueengine.h"
#include "queue/queue.h"
#include "queue/ui/queuewnd.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

// A queue window over a home directory of its own. Its jobs never move a byte, and only the
// buttons start them.
class QueueWndFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Home.isValid());
        qputenv("VELMORA_HOME", Home.path().toUtf8());
        Settings = std::make_unique<TIniFile>(Home.filePath("velmdi.ini"));
        Queue = std::make_unique<TQueue>(Settings.get());
        Engine = std::make_unique<TQueueEngine>(Queue.get(), Settings.get());
        Engine->SetTransferFactory([this](const QString &local, const QString &url, TTransferOwner *, QString *) {
            return new TIdleTransferJob(++FLastTag, url, local);
        });
        Engine->SetAutomaticDownloading(false);
        Wnd = std::make_unique<TQueueWnd>(Queue.get(), Engine.get(), Settings.get());
    }
    void TearDown() override
    {
        Wnd.reset();
        Engine.reset();
        qunsetenv("VELMORA_HOME");
    }

    QTemporaryDir Home;
    std::unique_ptr<TIniFile> Settings;
    std::unique_ptr<TQueue> Queue;
    std::unique_ptr<TQueueEngine> Engine;
    std::unique_ptr<TQueueWnd> Wnd;
    int FLastTag = 0;
};
