/*
 * Carries out scheduled events: Perform sends each kind to its action, and Notice tells the
 * plug-in sink through Notify. Sounds play through one QProcess, stopped before the next starts
 * and delayed when one was playing; the volume is then set through the chosen volume-control
 * program, or else wpctl or pactl, with a slide raised by timer steps. The log, queue, chosen
 * programs and user boxes are reached through callbacks that may be unset.
 */
#include "scheduler/scheduleactions.h"

#include "platform/ras.h"
#include "net/url.h"
#include "platform/clock.h"
#include "platform/pluginnotices.h"
#include "platform/desktopnotify.h"
#include "queue/queue.h"
#include "scheduler/execfile.h"
#include "platform/pllauncher.h"

#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>

const QString TScheduleActions::NoPlayerLogText = QStringLiteral("Media player not found,sound capabilities disabled");
const QString TScheduleActions::NoPlayerBoxText = QStringLiteral("Media player not found, sound capabilities unavailable");

namespace {
// The full path of the first name found on the search path, in list order; empty when none is
// found.
QString FirstFound(std::initializer_list<const char *> names)
{
    for (const char *name : names)
        if (QString path = QStandardPaths::findExecutable(QLatin1String(name)); !path.isEmpty())
            return path;
    return {};
}
} // namespace

TScheduleActions::TScheduleActions(QObject *parent)
    : QObject(parent), FPlayer(new QProcess(this)), FVolume(new TPlLauncher(this)), FSlide(new QTimer(this))
{
    FPlayer->setStandardOutputFile(QProcess::nullDevice());
    FPlayer->setStandardErrorFile(QProcess::nullDevice());
    FVolume->SetOptions(TPlLauncher::loUseComSpec);
    connect(FSlide, &QTimer::timeout, this, &TScheduleActions::SlideStep);
}

TScheduleActions::~TScheduleActions()
{
    // a sound still playing when the program ends goes with it
    if (FPlayer->state() != QProcess::NotRunning) {
        FPlayer->kill();
        FPlayer->waitForFinished(1000);
    }
}

QString TScheduleActions::PlayerProgram(const QString &chosen)
{
    // Blank or all-space counts as none chosen, e.g. "  " gives the first of pw-play, paplay,
    // aplay found.
    const QString player = chosen.trimmed();
    return player.isEmpty() ? FirstFound({"pw-play", "paplay", "aplay"}) : player;
}

TSchedulePrograms TScheduleActions::Programs() const
{
    return ProgramsOf ? ProgramsOf() : TSchedulePrograms();
}

void TScheduleActions::Log(TLogKind kind, const QString &text)
{
    if (OnLog)
        OnLog(kind, text);
}

void TScheduleActions::Notify(int code, const TScheduleNotice &notice)
{
    if (FNotices)
        FNotices->NotifyPlugins(code, notice);
}

void TScheduleActions::Notice(const TScheduleEvent &e)
{
    TScheduleNotice n;
    switch (e.Kind) {
    case TScheduleEvent::Run:
        n.Program = e.Program;
        n.Parameters = e.Parameters;
        Notify(pnScheduleProgram, n);
        break;
    case TScheduleEvent::Play:
        n.SoundFile = e.SoundFile;
        n.Volume = e.Slide ? -1 : e.Volume;
        Notify(pnScheduleSound, n);
        break;
    case TScheduleEvent::Reminder:
        n.ReminderText = e.ReminderText();
        Notify(pnScheduleReminder, n);
        break;
    case TScheduleEvent::Download:
        n.Url = e.Url;
        n.Directory = e.Directory;
        Notify(pnScheduleDownload, n);
        break;
    case TScheduleEvent::Dial:
    case TScheduleEvent::None:
        break;
    }
}

void TScheduleActions::Perform(const TScheduleEvent &e)
{
    switch (e.Kind) {
    case TScheduleEvent::Run: RunProgram(e.Program, e.Parameters); break;
    case TScheduleEvent::Play: PlaySound(e.SoundFile, e.Slide, e.Volume); break;
    case TScheduleEvent::Dial: DialEntry(e.Entry, e.Hangup); break;
    case TScheduleEvent::Reminder: ShowReminder(e.ReminderText(), true); break;
    case TScheduleEvent::Download: AddDownload(e.Url, e.Directory); break;
    case TScheduleEvent::None: break;
    }
}

void TScheduleActions::RunProgram(const QString &program, const QString &parameters)
{
    // a program that cannot be started is passed over quietly
    TExecFile exec;
    exec.CommandLine = program;
    exec.Parameters = parameters;
    exec.Associate = true;
    exec.Execute();
}

void TScheduleActions::PlaySound(const QString &file, bool slide, int volume)
{
    // A volume command or slide left from an earlier sound is stopped so it cannot act on this
    // one.
    FVolume->Terminate();
    FSlide->stop();
    const QString player = PlayerProgram(Programs().Player);
    // Without a player the sound is dropped, with a fatal log line and, if OnMessage is set, a
    // box.
    if (player.isEmpty()) {
        Log(TLogKind::Fatal, NoPlayerLogText);
        if (OnMessage)
            OnMessage(NoPlayerBoxText);
        return;
    }
    // the sound before is ended, and the player given time to let go of the audio device
    const bool playing = FPlayer->state() != QProcess::NotRunning;
    if (playing)
        FPlayer->terminate();
    // The start comes from the event loop: 2500 ms later when a sound was terminated, else on the
    // next pass; the lambda holds its own copies of the strings.
    QTimer::singleShot(playing ? TClock::Ms(2500) : 0, this,
                       [this, player, file, slide, volume] { StartPlayer(player, file, slide, volume); });
}

void TScheduleActions::StartPlayer(const QString &player, const QString &file, bool slide, int volume)
{
    // A player still running, because it ignored terminate or a second PlaySound started one
    // meanwhile, is killed, waiting up to one second.
    if (FPlayer->state() != QProcess::NotRunning) {
        FPlayer->kill();
        FPlayer->waitForFinished(1000);
    }
    FPlayer->start(player, {TExecFile::FileArgument(file)});
    SetVolume(file, slide, volume);
}

void TScheduleActions::SetVolume(const QString &file, bool slide, int volume)
{
    // E.g. 75 becomes 60 and -3 becomes 0.
    volume = qBound(0, volume, 60);
    if (const QString korb = Programs().VolumeControl.trimmed(); !korb.isEmpty()) {
        // The chosen program is called with the quoted file and then the word slide or the number,
        // e.g. 45.
        FVolume->Command = TPlLauncher::Quote(korb) + QLatin1Char(' ') + TPlLauncher::Quote(TExecFile::FileArgument(file))
                           + (slide ? QStringLiteral(" slide") : QLatin1Char(' ') + QString::number(volume));
        FVolume->Execute();
        return;
    }
    FSlideProgram = FirstFound({"wpctl", "pactl"});
    if (FSlideProgram.isEmpty()) {
        Log(TLogKind::Fatal, QStringLiteral("Volume control program not found, volume left unchanged"));
        return;
    }
    if (!slide) {
        // Integer scaling: 45 gives 4500 / 60 = 75%, 1 gives 1%.
        SetVolumePercent(FSlideProgram, volume * 100 / 60);
        return;
    }
    // A slide starts silent and rises 5% every 500 ms, reaching 100% after 20 steps, about ten
    // seconds.
    FSlidePercent = 0;
    SetVolumePercent(FSlideProgram, 0);
    FSlide->start(TClock::Ms(500));
}

void TScheduleActions::SlideStep()
{
    FSlidePercent = qMin(100, FSlidePercent + 5);
    SetVolumePercent(FSlideProgram, FSlidePercent);
    if (FSlidePercent >= 100)
        FSlide->stop();
}

void TScheduleActions::SetVolumePercent(const QString &program, int percent)
{
    const QString value = QString::number(percent) + QLatin1Char('%');
    // pactl gets set-sink-volume on @DEFAULT_SINK@, any other program wpctl's set-volume on
    // @DEFAULT_AUDIO_SINK@; both run detached, their results unchecked.
    if (QFileInfo(program).fileName() == QLatin1String("pactl"))
        QProcess::startDetached(program, {QStringLiteral("set-sink-volume"), QStringLiteral("@DEFAULT_SINK@"), value});
    else
        QProcess::startDetached(program, {QStringLiteral("set-volume"), QStringLiteral("@DEFAULT_AUDIO_SINK@"), value});
}

void TScheduleActions::ShowReminder(const QString &text, bool alarm)
{
    // The desktop notification goes out whether or not OnReminder is set, with the leading line
    // break trimmed.
    if (OnReminder)
        OnReminder(text, alarm);
    DesktopNotify::Notify(QStringLiteral("Velmora reminder"), text.trimmed());
}

void TScheduleActions::AddDownload(const QString &url, const QString &directory)
{
    TQueue *queue = QueueOf ? QueueOf() : nullptr;
    // A missing queue or a negative Addurl result queues nothing; otherwise ModifyDesc gets the
    // URL's file name, the directory and the URL.
    if (!queue || queue->Addurl(nullptr, url, directory, QString()) < 0)
        return;
    queue->ModifyDesc(UrlFileName(url), directory, QString(), url);
}

void TScheduleActions::DialEntry(const QString &entry, bool hangup)
{
    TRAS ras(FBusAddress);
    // A nonzero result is logged as fatal with the entry and the status text.
    if ((hangup ? ras.HangUpEntry(entry) : ras.Dial(entry)) != 0)
        Log(TLogKind::Fatal, (hangup ? QStringLiteral("Hang up ") : QStringLiteral("Dial ")) + entry + QStringLiteral(": ")
                   + ras.StatusStr());
}
