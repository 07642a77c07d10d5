#pragma once
#include "platform/ras.h"

#include <QObject>
#include <functional>

class QTimer;
class TIniFile;

// The queue window's watch over the dial-up line. Every 5 seconds, and at once when the network
// changes, it looks whether a dial-up connection is up; the plug-ins hear when that changes.
// While "Watch for dialup" is down and the line is not up, transfers wait (DialupOnline false).
// Holds two components: one for the watch, one for hanging up.
class TDialupWatch : public QObject
{
public:
    static constexpr int CheckMs = 5000;

    // busAddress: a private bus (tests); empty for the system bus.
    explicit TDialupWatch(const QString &busAddress = QString(), QObject *parent = nullptr);

    // [Options] WatchDialup_Checked, and the names of connections that count as dial-up
    // ([Options] DialupConnections, separated by ";").
    void Load(const TIniFile &ini);
    // The button was clicked: the stored state flips and is written back.
    void WatchClick(TIniFile &ini);
    bool Watching() const { return FWatching; }
    // Dial-up networking is there at all (else the button is disabled).
    bool Available();

    // The queue's settings were restored: the checks begin.
    void Start();
    void Check();
    bool DialupOnline() const { return FOnline; }

    // Hangs up each connected dial-up connection once confirm(its name) agrees; false when
    // the user refused one (the rest stay up).
    bool DisconnectRas(const std::function<bool(const QString &name)> &confirm);

    TRAS &RAS() { return FRas; }
    TRAS &RasD() { return FRasD; }

    // After every check, with the new DialupOnline.
    std::function<void(bool online)> OnChecked;
    // 32779 when a connection came up, 32780 when it went down.
    std::function<void(int code)> OnNotice;

private:
    TRAS FRas;
    TRAS FRasD;
    QTimer *Timer3;
    bool FWatching = false;
    bool FReported = false;   // the state the plug-ins were last told
    bool FOnline = true;
};
