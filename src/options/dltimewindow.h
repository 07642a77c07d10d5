#pragma once
#include <QTime>
#include <optional>

class TIniFile;

// The daily download window: "Automatic downloading" goes on at Start and off at Stop.
// Kept in [dlstart] of velmdi.ini, times of day as fractions of a day.
struct TDlTimeWindow
{
    bool Enabled = false;   // StartAt_Checked
    QTime Start{0, 0};      // StartTime_Time
    QTime Stop{0, 0};       // StopTime_Time

    static TDlTimeWindow Load(const TIniFile &ini);
    void Save(TIniFile &ini) const;

    // start + hours, past midnight into the next day.
    static QTime StopTime(QTime start, int hours);
    // What to do with "Automatic downloading" at now: true switch on, false switch off,
    // nothing outside the two minutes (seconds are ignored, so it holds all minute long).
    std::optional<bool> Switch(QTime now) const;
};
