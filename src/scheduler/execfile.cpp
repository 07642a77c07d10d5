/*
 * Starts CommandLine detached with its split Parameters, falling back to xdg-open for an existing
 * file when Associate is set; on failure FErrorText is set and OnFail called.
 */
#include "scheduler/execfile.h"

#include <QFileInfo>
#include <QProcess>

QString TExecFile::FileArgument(const QString &name)
{
    // E.g. "-loud.wav" becomes "./-loud.wav", so the program reads it as a file.
    return name.startsWith(QLatin1Char('-')) ? QStringLiteral("./") + name : name;
}

bool TExecFile::Execute()
{
    FErrorText.clear();
    if (!CommandLine.isEmpty() && QProcess::startDetached(CommandLine, QProcess::splitCommand(Parameters)))
        return true;
    // a document: its default program, when there is such a file at all
    const QFileInfo file(CommandLine);
    if (Associate && !CommandLine.isEmpty() && file.exists()
        && QProcess::startDetached(QStringLiteral("xdg-open"), {file.absoluteFilePath()}))
        return true;
    FErrorText = QStringLiteral("Cannot start ") + CommandLine;
    if (OnFail)
        OnFail();
    return false;
}
