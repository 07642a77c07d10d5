#pragma once
#include "scheduler/scheduleevent.h"
#include "transfer/logkind.h"

#include <QObject>
#include <QStringList>
#include <functional>

class QProcess;
class QTimer;
class TPlLauncher;
class TQueue;

// What the scheduler tells the plug-ins when an event runs; the fields its kind does not use stay empty.
struct TScheduleNotice
{
    QString Program, Parameters;   // 32756 run program
    QString SoundFile;             // 32753 play sound
    int Volume = 0;                // 0..60, -1 for a rising volume
    QString ReminderText;          // 32755 reminder
    QString Url, Directory;        // 32754 download
};

class TScheduleNoticeSink
{
public:
    virtual ~TScheduleNoticeSink() = default;
    virtual void NotifyPlugins(int code, const TScheduleNotice &notice) = 0;
};

// The sound player and the volume-control program the user chose; empty: the usual ones.
struct TSchedulePrograms
{
    QString Player, VolumeControl;
};

// The scheduler's actions: start a program, play a sound file with a volume, show a reminder,
// queue a download. The player and the volume-control program are those ProgramsOf gives, or
// the first of the usual desktop programs found.
class TScheduleActions : public QObject
{
    Q_OBJECT
public:
    explicit TScheduleActions(QObject *parent = nullptr);
    ~TScheduleActions() override;

    // The queue log (kind, text); the queue of Download events, asked each time (it may be replaced).
    std::function<void(TLogKind kind, const QString &text)> OnLog;
    std::function<TQueue *()> QueueOf;
    // The chosen programs, asked each time (the user may change them); unset: none chosen.
    std::function<TSchedulePrograms()> ProgramsOf;
    // A box for the user; and the reminder window (text with a line break before each line).
    std::function<void(const QString &text)> OnMessage;
    std::function<void(const QString &text, bool alarm)> OnReminder;
    void SetNoticeSink(TScheduleNoticeSink *sink) { FNotices = sink; }

    // Tells the plug-ins that the event runs (nothing for kinds they are not told about).
    void Notice(const TScheduleEvent &e);
    // Carries out the event's action.
    void Perform(const TScheduleEvent &e);

    void RunProgram(const QString &program, const QString &parameters);
    // volume 0..60; slide: from silent to full over some seconds.
    void PlaySound(const QString &file, bool slide, int volume);
    void ShowReminder(const QString &text, bool alarm);
    void AddDownload(const QString &url, const QString &directory);
    // Brings the named NetworkManager connection up, or takes it down; failures are logged.
    void DialEntry(const QString &entry, bool hangup);
    // The bus NetworkManager is looked for on: empty for the system bus (tests use a private one).
    void SetBusAddress(const QString &address) { FBusAddress = address; }

    // The player that would be used with the chosen one; empty when there is none.
    static QString PlayerProgram(const QString &chosen);
    static const QString NoPlayerLogText, NoPlayerBoxText;

private:
    void Log(TLogKind kind, const QString &text);
    void StartPlayer(const QString &player, const QString &file, bool slide, int volume);
    void SetVolume(const QString &file, bool slide, int volume);
    // Sets the default output's volume, percent 0..100, through wpctl or pactl.
    void SetVolumePercent(const QString &program, int percent);
    void Notify(int code, const TScheduleNotice &notice);
    void SlideStep();
    TSchedulePrograms Programs() const;

    TScheduleNoticeSink *FNotices = nullptr;
    QString FBusAddress;
    QProcess *FPlayer = nullptr;
    TPlLauncher *FVolume = nullptr;
    QTimer *FSlide = nullptr;
    int FSlidePercent = 0;
    QString FSlideProgram;
};
