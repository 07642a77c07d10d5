/*
 * Watches the dial-up line through FRas and hangs up connections through FRasD, both built on the
 * same bus address. Check runs at Start, on each Timer3 tick and whenever FRas reports a state
 * change. It reports a new up or down state through OnNotice and passes the resulting online state
 * to OnChecked. Load and WatchClick keep FWatching in step with the ini file.
 */
#include "connectivity/dialupwatch.h"

#include "options/inifile.h"
#include "platform/clock.h"
#include "platform/pluginnotices.h"

#include <QTimer>

namespace {
const QString kOptions = QStringLiteral("Options");
const QString kWatchKey = QStringLiteral("WatchDialup_Checked");
} // namespace

TDialupWatch::TDialupWatch(const QString &busAddress, QObject *parent)
    : QObject(parent), FRas(busAddress), FRasD(busAddress), Timer3(new QTimer(this))
{
    connect(Timer3, &QTimer::timeout, this, &TDialupWatch::Check);
    connect(&FRas, &TRAS::OnStateChanged, this, &TDialupWatch::Check);
}

void TDialupWatch::Load(const TIniFile &ini)
{
    // Only "TRUE", in any case, turns watching on; a missing key reads as "FALSE".
    FWatching = ini.ReadString(kOptions, kWatchKey, QStringLiteral("FALSE")).compare(QLatin1String("TRUE"), Qt::CaseInsensitive) == 0;
    const QStringList names = ini.ReadString(kOptions, QStringLiteral("DialupConnections"))
                                  .split(QLatin1Char(';'), Qt::SkipEmptyParts);
    QStringList trimmed;
    for (const QString &name : names)
        trimmed << name.trimmed();
    FRas.SetDialupNames(trimmed);
    FRasD.SetDialupNames(trimmed);
}

void TDialupWatch::WatchClick(TIniFile &ini)
{
    // The flip starts from the stored value, not from FWatching, and the "True" or "False" written
    // back is read case-insensitively by Load.
    FWatching = ini.ReadString(kOptions, kWatchKey, QStringLiteral("FALSE")).compare(QLatin1String("TRUE"), Qt::CaseInsensitive) != 0;
    ini.WriteString(kOptions, kWatchKey, FWatching ? QStringLiteral("True") : QStringLiteral("False"));
    Check();
}

bool TDialupWatch::Available()
{
    return FRas.RasAvailable();
}

void TDialupWatch::Start()
{
    // Stale state from an earlier session is cleared before the first check.
    if (Available())
        FRas.ResetConnection();
    Check();
    Timer3->start(TClock::Ms(CheckMs));
}

void TDialupWatch::Check()
{
    bool connected = true;
    if (FRas.RasAvailable()) {
        FRas.ResetConnection();
        FRas.ListConnections();
        // Only the first listed connection is looked at; it counts as up when it has a name and a
        // server address.
        FRas.SelectConnection(0);
        FRas.GetAddresses();
        connected = !FRas.CurConnName().isEmpty() && !FRas.ServerIP().isEmpty();
        // FReported starts false, so a connection already up at the first check is announced.
        if (connected != FReported && OnNotice)
            OnNotice(connected ? pnDialupUp : pnDialupDown);
        FReported = connected;
        FRas.ResetConnection();
    }
    // Without dial-up networking, or without watching, the line counts as online and transfers
    // never wait.
    FOnline = connected || !FWatching;
    if (OnChecked)
        OnChecked(FOnline);
}

bool TDialupWatch::DisconnectRas(const std::function<bool(const QString &name)> &confirm)
{
    if (!FRasD.RasAvailable())
        return true;
    FRasD.ListConnections();
    const QList<TRAS::TConnection> connections = FRasD.Connections();
    for (int position = 0; position < connections.size(); ++position) {
        // each position is looked at afresh: a selection kept from the one before would
        // leave this connection up
        FRasD.ResetConnection();
        FRasD.SelectConnection(position);
        if (FRasD.ConnectState() != TRAS::Connected)
            continue;
        if (!confirm(connections[position].Name))
            return false;
        FRasD.HangUp();
    }
    return true;
}
