#pragma once
#include <QWidget>

class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSlider;
class TPlLauncher;

// "VEL traceroute control": runs the system's trace-route program for a host and shows its
// output as it arrives. An MDI child; closing it ends a running trace.
class TTracert : public QWidget
{
    Q_OBJECT
public:
    explicit TTracert(QWidget *parent = nullptr);
    ~TTracert() override;

    // The shell command for a trace of host with at most hops hops (30: the program's default);
    // empty with *error set when the host text could be taken for options or several words.
    static QString TraceCommand(const QString &program, const QString &host, int hops, QString *error);
    // traceroute, or tracepath when it is missing; empty when neither is installed.
    static QString TraceProgram();

    void GoBtnClick();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void SaveSettings();

    QLineEdit *HostEdit;
    QSlider *HopsSlider;
    QLineEdit *HopsEdit;
    QPushButton *GoBtn, *StopBtn;
    QPlainTextEdit *Output;
    TPlLauncher *Launcher;
};
