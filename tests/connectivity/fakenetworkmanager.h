#pragma once
#include <QJsonArray>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <memory>

// A private D-Bus daemon for one test and, on request, the fake NetworkManager (fakenm.py) on it.
class TFakeNetworkManager
{
public:
    TFakeNetworkManager();
    ~TFakeNetworkManager();

    // Starts the bus only: NetworkManager is "not there".
    bool StartBus();
    // Starts the bus and the fake with these connections ({"id", "type", "active", "address",
    // "gateway"} each); waits until its name is on the bus.
    bool Start(const QJsonArray &connections);

    QString Address() const { return FAddress; }
    QString Error() const { return FError; }
    // Steering the fake: a connection goes up or down (signals follow); the calls it took.
    bool SetActive(const QString &id, bool on);
    QStringList Calls();

private:
    bool Fail(const QString &text);

    std::unique_ptr<QProcess> FBus, FFake;
    QString FAddress, FError, FConnectionName;
};
