/*
 * A window that runs traceroute, or tracepath when traceroute is missing, through a TPlLauncher
 * and shows its output and errors line by line. GoBtnClick finds the program, builds and checks
 * the command, saves the host and hop count and starts the process; while it runs only Stop is
 * enabled, and OnTerminate swaps the buttons back. Closing ends a running trace, and the
 * destructor saves the settings again.
 */
#include "connectivity/ui/tracert.h"

#include "options/settingsstore.h"
#include "platform/pllauncher.h"

#include <QCloseEvent>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSlider>
#include <QStandardPaths>
#include <QVBoxLayout>

namespace {
using namespace Qt::Literals::StringLiterals;
constexpr int DefaultHops = 30;
constexpr TSetting<QString> Host{"Traceroute"_L1, "hostedit_Text"_L1, "example.com"_L1};
constexpr TSetting<int> Hops{"Traceroute"_L1, "TrackBar1_Position"_L1, DefaultHops};
} // namespace

TTracert::TTracert(QWidget *parent) : QWidget(parent), Launcher(new TPlLauncher(this))
{
    setObjectName(QStringLiteral("Tracert"));
    setWindowTitle(QStringLiteral("VEL traceroute control"));
    setAttribute(Qt::WA_DeleteOnClose);
    resize(640, 420);

    const TSettingsStore store = TSettingsStore::Program();
    HostEdit = new QLineEdit(store.Read(Host), this);
    HostEdit->setObjectName(QStringLiteral("hostedit"));
    HostEdit->setToolTip(QStringLiteral("Destination hostname"));
    HostEdit->setPlaceholderText(QStringLiteral("Destination hostname"));
    HopsSlider = new QSlider(Qt::Horizontal, this);
    HopsSlider->setObjectName(QStringLiteral("TrackBar1"));
    // setValue below clamps a stored hop count outside 30..255 to that range.
    HopsSlider->setRange(DefaultHops, 255);
    HopsEdit = new QLineEdit(this);
    HopsEdit->setObjectName(QStringLiteral("HopsEdit"));
    HopsEdit->setReadOnly(true);
    HopsEdit->setMaximumWidth(48);
    connect(HopsSlider, &QSlider::valueChanged, this, [this](int hops) { HopsEdit->setText(QString::number(hops)); });
    HopsSlider->setValue(store.Read(Hops));
    // Set by hand because, when the stored value is 30, the slider already stands at its minimum
    // and valueChanged never fires.
    HopsEdit->setText(QString::number(HopsSlider->value()));

    GoBtn = new QPushButton(QStringLiteral("&Go"), this);
    GoBtn->setObjectName(QStringLiteral("GoBtn"));
    GoBtn->setDefault(true);
    StopBtn = new QPushButton(QStringLiteral("&Stop"), this);
    StopBtn->setObjectName(QStringLiteral("StopBtn"));
    StopBtn->setEnabled(false);
    connect(GoBtn, &QPushButton::clicked, this, &TTracert::GoBtnClick);
    connect(HostEdit, &QLineEdit::returnPressed, this, &TTracert::GoBtnClick);
    // Stop ends the process directly; the buttons are restored by OnTerminate, not here.
    connect(StopBtn, &QPushButton::clicked, Launcher, &TPlLauncher::Terminate);

    Output = new QPlainTextEdit(this);
    Output->setObjectName(QStringLiteral("Memo1"));
    Output->setReadOnly(true);
    Output->setLineWrapMode(QPlainTextEdit::NoWrap);
    Output->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));

    Launcher->SetOptions(TPlLauncher::loUseComSpec | TPlLauncher::loTerminateOnFree | TPlLauncher::loRedirectIO
                         | TPlLauncher::loRedirectErr);
    connect(Launcher, &TPlLauncher::OnOutput, Output, &QPlainTextEdit::appendPlainText);
    connect(Launcher, &TPlLauncher::OnError, Output, &QPlainTextEdit::appendPlainText);
    connect(Launcher, &TPlLauncher::OnTerminate, this, [this] {
        GoBtn->setEnabled(true);
        StopBtn->setEnabled(false);
    });

    auto *top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("Host"), this));
    top->addWidget(HostEdit, 1);
    top->addWidget(GoBtn);
    top->addWidget(StopBtn);
    auto *hops = new QHBoxLayout;
    hops->addWidget(new QLabel(QStringLiteral("Maximum hops"), this));
    hops->addWidget(HopsSlider, 1);
    hops->addWidget(HopsEdit);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(hops);
    layout->addWidget(Output, 1);
}

TTracert::~TTracert()
{
    SaveSettings();
}

QString TTracert::TraceProgram()
{
    // traceroute lives in sbin, which a user's PATH may lack
    const QStringList sbin{QStringLiteral("/usr/sbin"), QStringLiteral("/sbin")};
    // traceroute is preferred; each name is searched first on PATH, then in the sbin directories.
    for (const char *name : {"traceroute", "tracepath"}) {
        QString path = QStandardPaths::findExecutable(QLatin1String(name));
        if (path.isEmpty())
            path = QStandardPaths::findExecutable(QLatin1String(name), sbin);
        if (!path.isEmpty())
            return path;
    }
    return {};
}

QString TTracert::TraceCommand(const QString &program, const QString &host, int hops, QString *error)
{
    // A host beginning with "-" would be read as an option and one with a space as several
    // arguments, so both are refused; error must not be null.
    if (host.isEmpty() || host.startsWith(QLatin1Char('-')) || host.contains(QRegularExpression(QStringLiteral("\\s")))) {
        *error = QStringLiteral("Invalid host name \"") + host + QStringLiteral("\": it must be one word not beginning with \"-\"");
        return {};
    }
    QString command = TPlLauncher::Quote(program);
    // -m is passed only when the hop count differs from 30; for example, 64 hops gives the quoted
    // program, -m 64 and the quoted host.
    if (hops != DefaultHops)
        command += QStringLiteral(" -m ") + QString::number(hops);
    return command + QLatin1Char(' ') + TPlLauncher::Quote(host);
}

void TTracert::GoBtnClick()
{
    // The output is kept, so the user still sees the running trace.
    if (Launcher->Executing()) {
        Output->appendPlainText(QStringLiteral("Operation is pending, please wait."));
        return;
    }
    Output->clear();
    HostEdit->setFocus();
    HostEdit->selectAll();
    const QString program = TraceProgram();
    if (program.isEmpty()) {
        Output->appendPlainText(QStringLiteral("Neither traceroute nor tracepath is installed"));
        return;
    }
    QString error;
    Launcher->Command = TraceCommand(program, HostEdit->text().trimmed(), HopsSlider->value(), &error);
    if (Launcher->Command.isEmpty()) {
        Output->appendPlainText(error);
        return;
    }
    // The settings are written only for a command that passed the checks.
    SaveSettings();
    // The buttons change only when the process actually started.
    if (Launcher->Execute()) {
        GoBtn->setEnabled(false);
        StopBtn->setEnabled(true);
    }
}

void TTracert::SaveSettings()
{
    TSettingsStore store = TSettingsStore::Program();
    store.Write(Host, HostEdit->text());
    store.Write(Hops, HopsSlider->value());
}

void TTracert::closeEvent(QCloseEvent *event)
{
    // Ending the process here means a trace never outlives its window, which WA_DeleteOnClose
    // deletes on close.
    Launcher->Terminate();
    QWidget::closeEvent(event);
}
