/*
 * Starts an opener program without waiting for it. Each Run makes a parentless QProcess whose
 * output goes to this program's own streams. Its two signal handlers turn a failed start, a crash
 * or a nonzero exit into one sentence for the failed callback, and whichever handler ends the
 * process deletes the object later. Open passes one argument to the program set by SetOpenProgram,
 * which is xdg-open unless changed.
 */
#include "platform/desktopopener.h"

#include <QPointer>
#include <QProcess>
#include <QUrl>

namespace {
QString gOpenProgram = QStringLiteral("xdg-open");

// xdg-open's exit codes
QString ExitReason(const QString &program, int code)
{
    // Codes 2 to 4 get plain words; any other code, such as 1, names the program and the number.
    switch (code) {
    case 2: return QStringLiteral("the file or folder does not exist");
    case 3: return QStringLiteral("no program for this kind of file is installed");
    case 4: return QStringLiteral("the program for it failed");
    default: return program + QStringLiteral(" ended with code ") + QString::number(code);
    }
}
} // namespace

void TDesktopOpener::SetOpenProgram(const QString &program)
{
    gOpenProgram = program;
}

void TDesktopOpener::Open(const QUrl &url, QObject *context, TFailed failed)
{
    Run(gOpenProgram, {url.isLocalFile() ? url.toLocalFile() : url.toString()}, context, std::move(failed));
}

void TDesktopOpener::Run(const QString &program, const QStringList &args, QObject *context, TFailed failed)
{
    auto *process = new QProcess;
    process->setProgram(program);
    process->setArguments(args);
    process->setProcessChannelMode(QProcess::ForwardedChannels);
    // The message names this: the path or URL for Open, else the last argument, or the program
    // itself when there are no arguments.
    const QString target = args.isEmpty() ? program : args.last();
    // the window that asked may be gone when the answer comes: then nobody is told
    QPointer<QObject> asker(context);
    const auto report = [asker, failed, target](const QString &reason) {
        if (asker && failed)
            failed(QStringLiteral("Could not open ") + target + QStringLiteral(": ") + reason);
    };
    QObject::connect(process, &QProcess::errorOccurred, process, [process, program, report](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart)
            return;   // a crash also ends in finished
        report(program + QStringLiteral(" could not be started (") + process->errorString() + QLatin1Char(')'));
        process->deleteLater();
    });
    QObject::connect(process, &QProcess::finished, process, [process, program, report](int code, QProcess::ExitStatus status) {
        if (status == QProcess::CrashExit)
            report(program + QStringLiteral(" crashed"));
        else if (code != 0)
            report(ExitReason(program, code));
        process->deleteLater();
    });
    process->start();
}
