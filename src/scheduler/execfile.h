#pragma once
#include <QString>
#include <functional>

// Starts a program with its parameters, or opens a document with the desktop's default
// program. Nothing goes through a shell: the parameters are split into arguments at blanks
// (double quotes group words), and nothing in them is expanded or run.
class TExecFile
{
public:
    QString CommandLine;   // program or document
    QString Parameters;
    bool Associate = false;   // when the program cannot be started, open the file with xdg-open

    // True when a program was started; otherwise ErrorText says why and OnFail is called.
    bool Execute();
    const QString &ErrorText() const { return FErrorText; }
    std::function<void()> OnFail;

    // A file name as an argument of another program: one beginning with "-" is not an option.
    static QString FileArgument(const QString &name);

private:
    QString FErrorText;
};
