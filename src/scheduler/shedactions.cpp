/*
 * Carries out the scheduler's events and tells plugins about them. Notice reports an event through
 * the plugin notices, and Perform runs it: a program, a sound, a dial or hang-up, a reminder or a
 * queued download. All sounds share one player process. A new sound ends the running one, starts
 * after a pause, then sets the volume through the chosen control program or through wpctl or
 * pactl, which a timer can ramp up. Settings, logging, messages, reminders and the download queue
 * are reached only through callbacks set by the owner, and each is skipped when empty.
 */
#include "scheduler/shedactions.h"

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

const QString TShedActions::NoPlayerLogText = QStringLiteral("Media player not found,sound capabilities disabled");
const QString TShedActions::NoPlayerBoxText = QStringLiteral("Media player not found, sound capabilities unavailable");

namespace {
// Returns the path of the first name found on the executable search path, in the order given, or
// an empty string when none is found.
QString FirstFound(std::initializer_list<const char *> names)
{
    for (const char *name : names)
        if (QString path = QStandardPaths::findExecutable(QLatin1String(name)); !path.isEmpty())
            return path;
    return {};
}
} // namespace

TShedActions::TShedActions(QObject *parent)
    : QObject(parent), FPlayer(new QProcess(this)), FVolume(new TPlLauncher(this)), FSlide(new QTimer(this))
{
    FPlayer->setStandardOutputFile(QProcess::nullDevice());
    FPlayer->setStandardErrorFile(QProcess::nullDevice());
    FVolume->SetOptions(TPlLauncher::loUseComSpec);
    connect(FSlide, &QTimer::timeout, this, &TShedActions::SlideStep);
}

TShedActions::~TShedActions()
{
    // a sound still playing when the program ends goes with it
    if (FPlayer->state() != QProcess::NotRunning) {
        // Killed and waited on for up to 1000 ms, so the process has ended before its QProcess is
        // destroyed with this object.
        FPlayer->kill();
        FPlayer->waitForFinished(1000);
    }
}

QString TShedActions::PlayerProgram(const QString &chosen)
{
    // A blank choice falls back to the first of pw-play, paplay and aplay on the search path; an
    // empty result means there is no player.
    const QString player = chosen.trimmed();
    return player.isEmpty() ? FirstFound({"pw-play", "paplay", "aplay"}) : player;
}

TShedPrograms TShedActions::Programs() const
{
    // With no ProgramsOf callback both programs are empty, so the player comes from the search
    // path and the volume from wpctl or pactl.
    return ProgramsOf ? ProgramsOf() : TShedPrograms();
}

void TShedActions::Log(int kind, const QString &text)
{
    if (OnLog)
        OnLog(kind, text);
}

void TShedActions::Notify(int code, const TShedNotice &notice)
{
    if (FNotices)
        FNotices->NotifyPlugins(code, notice);
}

void TShedActions::Notice(const TShedEvent &e)
{
    TShedNotice n;
    switch (e.Kind) {
    case TShedEvent::Run:
        n.Program = e.Program;
        n.Parameters = e.Parameters;
        Notify(pnSheduleProgram, n);
        break;
    case TShedEvent::Play:
        n.SoundFile = e.SoundFile;
        // A sliding volume is reported as -1, since it has no single level.
        n.Volume = e.Slide ? -1 : e.Volume;
        Notify(pnSheduleSound, n);
        break;
    case TShedEvent::Reminder:
        n.ReminderText = e.ReminderText();
        Notify(pnSheduleReminder, n);
        break;
    case TShedEvent::Download:
        n.Url = e.Url;
        n.Directory = e.Directory;
        Notify(pnSheduleDownload, n);
        break;
    // Dial and empty events send no plugin notice.
    case TShedEvent::Dial:
    case TShedEvent::None:
        break;
    }
}

void TShedActions::Perform(const TShedEvent &e)
{
    switch (e.Kind) {
    case TShedEvent::Run: RunProgram(e.Program, e.Parameters); break;
    case TShedEvent::Play: PlaySound(e.SoundFile, e.Slide, e.Volume); break;
    case TShedEvent::Dial: DialEntry(e.Entry, e.Hangup); break;
    case TShedEvent::Reminder: ShowReminder(e.ReminderText(), true); break;
    case TShedEvent::Download: AddDownload(e.Url, e.Directory); break;
    case TShedEvent::None: break;
    }
}

void TShedActions::RunProgram(const QString &program, const QString &parameters)
{
    // a program that cannot be started is passed over quietly
    TExecFile exec;
    exec.CommandLine = program;
    exec.Parameters = parameters;
    exec.Associate = true;
    exec.Execute();
}

void TShedActions::PlaySound(const QString &file, bool slide, int volume)
{
    // A volume command or slide left from an earlier sound is stopped first, so it cannot change
    // the level of the new one.
    FVolume->Terminate();
    FSlide->stop();
    const QString player = PlayerProgram(Programs().Player);
    if (player.isEmpty()) {
        Log(2, NoPlayerLogText);
        if (OnMessage)
            OnMessage(NoPlayerBoxText);
        return;
    }
    // the sound before is ended, and the player given time to let go of the audio device
    const bool playing = FPlayer->state() != QProcess::NotRunning;
    if (playing)
        FPlayer->terminate();
    // The start is queued in both cases: at once when nothing was playing, after TClock::Ms(2500)
    // when a sound was ended. The lambda holds copies of its arguments, so they stay valid until
    // it runs.
    QTimer::singleShot(playing ? TClock::Ms(2500) : 0, this,
                       [this, player, file, slide, volume] { StartPlayer(player, file, slide, volume); });
}

void TShedActions::StartPlayer(const QString &player, const QString &file, bool slide, int volume)
{
    // A player still running here is killed, since one QProcess runs one program at a time. It may
    // not yet have ended after terminate, or a second PlaySound may have started it during the
    // pause.
    if (FPlayer->state() != QProcess::NotRunning) {
        FPlayer->kill();
        FPlayer->waitForFinished(1000);
    }
    FPlayer->start(player, {TExecFile::FileArgument(file)});
    SetVolume(file, slide, volume);
}

void TShedActions::SetVolume(const QString &file, bool slide, int volume)
{
    // The level is on a 0..60 scale, the range of the scheduler window's volume bar, and values
    // outside it are clamped.
    volume = qBound(0, volume, 60);
    if (const QString korb = Programs().VolumeControl.trimmed(); !korb.isEmpty()) {
        // The chosen control program gets the quoted file, then either the word slide or the
        // level, as in "prog" "file" 40; it then does any sliding itself.
        FVolume->Command = TPlLauncher::Quote(korb) + QLatin1Char(' ') + TPlLauncher::Quote(TExecFile::FileArgument(file))
                           + (slide ? QStringLiteral(" slide") : QLatin1Char(' ') + QString::number(volume));
        FVolume->Execute();
        return;
    }
    FSlideProgram = FirstFound({"wpctl", "pactl"});
    if (FSlideProgram.isEmpty()) {
        Log(2, QStringLiteral("Volume control program not found, volume left unchanged"));
        return;
    }
    if (!slide) {
        // The 0..60 level becomes a percentage in integer division: 40 gives 40 * 100 / 60 = 66,
        // and 60 gives 100.
        SetVolumePercent(FSlideProgram, volume * 100 / 60);
        return;
    }
    FSlidePercent = 0;
    SetVolumePercent(FSlideProgram, 0);
    // The slide starts silent. Each tick of TClock::Ms(500) then adds 5 percent, so 100 is reached
    // on the twentieth tick.
    FSlide->start(TClock::Ms(500));
}

void TShedActions::SlideStep()
{
    FSlidePercent = qMin(100, FSlidePercent + 5);
    SetVolumePercent(FSlideProgram, FSlidePercent);
    if (FSlidePercent >= 100)
        FSlide->stop();
}

void TShedActions::SetVolumePercent(const QString &program, int percent)
{
    const QString value = QString::number(percent) + QLatin1Char('%');
    // pactl takes set-sink-volume on @DEFAULT_SINK@; any other program gets wpctl's form,
    // set-volume on @DEFAULT_AUDIO_SINK@. The command runs detached and its result is not checked.
    if (QFileInfo(program).fileName() == QLatin1String("pactl"))
        QProcess::startDetached(program, {QStringLiteral("set-sink-volume"), QStringLiteral("@DEFAULT_SINK@"), value});
    else
        QProcess::startDetached(program, {QStringLiteral("set-volume"), QStringLiteral("@DEFAULT_AUDIO_SINK@"), value});
}

void TShedActions::ShowReminder(const QString &text, bool alarm)
{
    if (OnReminder)
        OnReminder(text, alarm);
    // The desktop notification is sent whether or not OnReminder is set, with the text trimmed.
    DesktopNotify::Notify(QStringLiteral("Velmora reminder"), text.trimmed());
}

void TShedActions::AddDownload(const QString &url, const QString &directory)
{
    TQueue *queue = QueueOf ? QueueOf() : nullptr;
    // Stops when there is no queue or Addurl returns a negative result; otherwise the new entry is
    // given the file name taken from the URL.
    if (!queue || queue->Addurl(nullptr, url, directory, QString()) < 0)
        return;
    queue->ModifyDesc(UrlFileName(url), directory, QString(), url);
}

void TShedActions::DialEntry(const QString &entry, bool hangup)
{
    TRAS ras(FBusAddress);
    // A nonzero result from dialling or hanging up is logged with the connection's status text;
    // success logs nothing.
    if ((hangup ? ras.HangUpEntry(entry) : ras.Dial(entry)) != 0)
        Log(2, (hangup ? QStringLiteral("Hang up ") : QStringLiteral("Dial ")) + entry + QStringLiteral(": ")
                   + ras.StatusStr());
}
