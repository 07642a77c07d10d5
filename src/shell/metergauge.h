#pragma once
#include <QString>
#include <QtGlobal>

// The main window's side of the traffic meter: the value the queue hands in, the largest value
// since the last clear, the graph's scale and the hint under the mouse.
class TMeterGauge
{
public:
    // A value from the queue's meter pass, bytes per second.
    void ChangeMeter(qint32 value) { FMeterValue = value; }
    qint32 MeterValue() const { return FMeterValue; }
    qint32 MaxCPS() const { return FMaxCPS; }
    int Maximum() const { return FMaximum; }

    // Scale at start from [itm] speed (bits per second): the line's bytes per second.
    void SetStartScale(int speed);
    // The 3-second tick: rescales from speed as at start and returns true with
    // the value to plot when there is one (the meter value, capped at the maximum); the meter
    // value is then consumed.
    bool Tick(int speed, int graphMinimum, int *plot);
    // Double click on the graph.
    void Clear();

    QString Hint() const;

private:
    qint32 FMeterValue = 0;
    qint32 FMaxCPS = 1;   // 1: nothing plotted since the last clear
    int FMaximum = 0;
};
