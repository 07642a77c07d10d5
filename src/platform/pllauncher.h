#pragma once
#include <QObject>
#include <QProcess>
#include <QString>

// Runs a command line, optionally through /bin/sh, and hands its standard output and error
// output on line by line while it runs (events on the GUI thread).
class TPlLauncher : public QObject
{
    Q_OBJECT
public:
    enum TLaunchOption {
        loWait = 0x01,             // Execute returns when the program has ended
        loUseComSpec = 0x02,       // the command goes through /bin/sh -c
        loTerminateOnFree = 0x04,  // destroying the launcher ends a running program
        loRedirectIO = 0x08,       // standard input and output through pipes
        loRedirectErr = 0x10,      // standard error through a pipe of its own (else into output)
    };
    Q_DECLARE_FLAGS(TLaunchOptions, TLaunchOption)

    explicit TPlLauncher(QObject *parent = nullptr);
    ~TPlLauncher() override;

    QString Command;
    QString Input;   // written to standard input with loRedirectIO

    TLaunchOptions Options() const { return FOptions; }
    // False ("Operation is pending") while a program runs.
    bool SetOptions(TLaunchOptions options);

    // Starts Command; false with ErrorText set when a program still runs or nothing could be started.
    bool Execute();
    // Ends the running program; ExitCode keeps its last value.
    void Terminate();
    bool Executing() const { return FProcess && FProcess->state() != QProcess::NotRunning; }
    int ExitCode() const { return FExitCode; }
    const QString &Output() const { return FOutput; }
    const QString &Error() const { return FError; }
    const QString &ErrorText() const { return FErrorText; }

    // A value as one word for /bin/sh: in single quotes, embedded quotes escaped.
    static QString Quote(const QString &value);

signals:
    void OnOutput(const QString &line);
    void OnError(const QString &line);
    void OnTerminate(int exitCode);

private:
    // Reports the complete lines that arrived on one stream; at the end also an unfinished one.
    void ReadLines(QProcess::ProcessChannel channel, bool atEnd);
    void Finished();

    TLaunchOptions FOptions = TLaunchOptions(loWait) | loTerminateOnFree;
    QProcess *FProcess = nullptr;
    QString FOutput, FError, FErrorText;
    qsizetype FOutputDone = 0, FErrorDone = 0;   // where the next unreported line starts
    int FExitCode = 0;
    bool FTerminated = false;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(TPlLauncher::TLaunchOptions)
