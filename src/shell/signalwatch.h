#pragma once
#include <QObject>

class QSocketNotifier;

// SIGTERM and SIGINT become a normal close: the signal handler only writes to a pipe, and
// the event loop reports the signal from there. One object per process.
class TSignalWatch : public QObject
{
    Q_OBJECT
public:
    explicit TSignalWatch(QObject *parent = nullptr);
    ~TSignalWatch() override;

    bool IsValid() const { return FNotifier != nullptr; }

signals:
    void OnSignal(int signalNumber);

private:
    void NotifierActivated();

    QSocketNotifier *FNotifier = nullptr;
};
