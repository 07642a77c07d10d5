#pragma once
#include <QObject>
#include <QString>

class QTimer;

// The counting part of the confirmation box that answers itself: from 30 down by one a second,
// the OK caption showing what is left, OK by itself at 0; any touch by the user stops it.
class TCountdownBox : public QObject
{
    Q_OBJECT
public:
    static constexpr int StartCount = 30;

    explicit TCountdownBox(QObject *parent = nullptr);

    void Begin();   // the box is shown
    void Stop();    // a key or a click in the box
    void Tick();    // one second passed (the timer's handler)

    bool Running() const { return FRunning; }
    int Remaining() const { return FRemaining; }
    QString OkCaption() const;

signals:
    void OnChange();    // OkCaption() changed
    void OnExpired();   // reached 0: the box closes with OK

private:
    QTimer *FTimer;
    int FRemaining = StartCount;
    bool FRunning = false;
    bool FShowCount = false;
};
