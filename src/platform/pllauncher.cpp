/*
 * Wraps one QProcess at a time. Execute builds the program and its arguments from Command, starts
 * the process and feeds it Input. Output signals feed ReadLines, which splits the collected text
 * into lines for OnOutput and OnError. The finished signal runs Finished, which reports the last
 * partial lines, records the exit code and emits OnTerminate. Terminate and the destructor decide
 * whether a running program is killed or left to run on.
 */
#include "platform/pllauncher.h"

TPlLauncher::TPlLauncher(QObject *parent) : QObject(parent)
{
}

TPlLauncher::~TPlLauncher()
{
    if (!FProcess)
        return;
    // Its signals must not reach a launcher that is being destroyed.
    FProcess->disconnect(this);
    if (FOptions.testFlag(loTerminateOnFree) || !Executing()) {
        Terminate();
        delete FProcess;
    } else {
        // the program goes on by itself; its process object goes when it ends
        FProcess->setParent(nullptr);
        connect(FProcess, &QProcess::finished, FProcess, &QObject::deleteLater);
    }
}

bool TPlLauncher::SetOptions(TLaunchOptions options)
{
    if (Executing()) {
        FErrorText = QStringLiteral("Operation is pending");
        return false;
    }
    FOptions = options;
    return true;
}

QString TPlLauncher::Quote(const QString &value)
{
    QString quoted = value;
    // Each ' becomes '\'' (close the quote, add an escaped quote, reopen), so "it's" gives
    // 'it'\''s'.
    quoted.replace(QLatin1Char('\''), QLatin1String("'\\''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

bool TPlLauncher::Execute()
{
    if (Executing()) {
        FErrorText = QStringLiteral("Operation is pending");
        return false;
    }
    FOutput.clear();
    FError.clear();
    FErrorText.clear();
    FOutputDone = FErrorDone = 0;
    FTerminated = false;

    QString program;
    QStringList arguments;
    if (FOptions.testFlag(loUseComSpec)) {
        program = QStringLiteral("/bin/sh");
        arguments = {QStringLiteral("-c"), Command};
    } else {
        // Without a shell, quotes in Command only group words, and the first word is the program.
        arguments = QProcess::splitCommand(Command);
        if (!arguments.isEmpty())
            program = arguments.takeFirst();
    }
    if (program.isEmpty()) {
        FErrorText = QStringLiteral("Nothing to run");
        return false;
    }

    if (FProcess) {
        // the last run's object may be the one whose signal called us
        FProcess->disconnect(this);
        FProcess->deleteLater();
    }
    FProcess = new QProcess(this);
    const bool redirect = FOptions.testFlag(loRedirectIO);
    // Not redirected, the child writes to this program's streams. Redirected without
    // loRedirectErr, standard error joins standard output; with it, the two stay separate.
    if (!redirect)
        FProcess->setProcessChannelMode(QProcess::ForwardedChannels);
    else if (!FOptions.testFlag(loRedirectErr))
        FProcess->setProcessChannelMode(QProcess::MergedChannels);
    if (redirect) {
        connect(FProcess, &QProcess::readyReadStandardOutput, this,
                [this] { ReadLines(QProcess::StandardOutput, false); });
        connect(FProcess, &QProcess::readyReadStandardError, this,
                [this] { ReadLines(QProcess::StandardError, false); });
    }
    connect(FProcess, &QProcess::finished, this, &TPlLauncher::Finished);

    FProcess->start(program, arguments);
    if (!FProcess->waitForStarted(-1)) {
        FErrorText = FProcess->errorString();
        delete FProcess;
        FProcess = nullptr;
        return false;
    }
    if (redirect && !Input.isEmpty())
        FProcess->write(Input.toLocal8Bit());
    // The child sees the end of its input once Input, if any, has been written.
    FProcess->closeWriteChannel();

    // Finished and OnTerminate run inside this wait, before Execute returns.
    if (FOptions.testFlag(loWait))
        FProcess->waitForFinished(-1);   // Finished runs from the process's own signal
    return true;
}

void TPlLauncher::Terminate()
{
    if (!Executing())
        return;
    // Set first so that Finished, when it runs from the wait below, leaves ExitCode at its
    // previous value.
    FTerminated = true;
    FProcess->kill();
    FProcess->waitForFinished(-1);
}

void TPlLauncher::ReadLines(QProcess::ProcessChannel channel, bool atEnd)
{
    const bool out = channel == QProcess::StandardOutput;
    QString &text = out ? FOutput : FError;
    qsizetype &done = out ? FOutputDone : FErrorDone;
    FProcess->setReadChannel(channel);
    text += QString::fromLocal8Bit(FProcess->readAll());
    // done marks where the unreported text starts, so a line split across two reads is reported
    // once, whole; a trailing \r is dropped.
    for (qsizetype end; (end = text.indexOf(QLatin1Char('\n'), done)) >= 0; done = end + 1) {
        QString line = text.mid(done, end - done);
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        emit out ? OnOutput(line) : OnError(line);
    }
    // a last line without a line break is still part of what the program said
    if (atEnd && done < text.size()) {
        const QString line = text.mid(done);
        done = text.size();
        emit out ? OnOutput(line) : OnError(line);
    }
}

void TPlLauncher::Finished()
{
    if (FOptions.testFlag(loRedirectIO)) {
        ReadLines(QProcess::StandardOutput, true);
        // Without loRedirectErr, standard error arrived merged into the output.
        if (FOptions.testFlag(loRedirectErr))
            ReadLines(QProcess::StandardError, true);
    }
    if (!FTerminated)
        FExitCode = FProcess->exitStatus() == QProcess::NormalExit ? FProcess->exitCode() : -1;
    emit OnTerminate(FExitCode);
}
