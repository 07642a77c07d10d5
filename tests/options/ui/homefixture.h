/*
 * Google Test base that points VELMORA_HOME and XDG_CONFIG_HOME at two temporary directories for
 * one test, with static helpers that read or write a whole file.
 */
#pragma once
#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

// A private home and config directory per test: nothing touches the user's own settings or
// autostart entries.
class THomeFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        qputenv("VELMORA_HOME", Home.path().toUtf8());
        qputenv("XDG_CONFIG_HOME", Config.path().toUtf8());
    }
    void TearDown() override
    {
        qunsetenv("VELMORA_HOME");
        qunsetenv("XDG_CONFIG_HOME");
    }
public:
    static QByteArray Contents(const QString &path)
    {
        QFile file(path);
        // A missing file reads as empty, the same as an empty one.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    static void Write(const QString &path, const QByteArray &bytes)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

protected:
    QTemporaryDir Home;
    QTemporaryDir Config;
};
