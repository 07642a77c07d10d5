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
    hostedit = new QLineEdit(store.Read(Host), this);
    hostedit->setObjectName(QStringLiteral("hostedit"));
    hostedit->setToolTip(QStringLiteral("Destination hostname"));
    hostedit->setPlaceholderText(QStringLiteral("Destination hostname"));
    TrackBar1 = new QSlider(Qt::Horizontal, this);
    TrackBar1->setObjectName(QStringLiteral("TrackBar1"));
    TrackBar1->setRange(DefaultHops, 255);
    HopsEdit = new QLineEdit(this);
    HopsEdit->setObjectName(QStringLiteral("HopsEdit"));
    HopsEdit->setReadOnly(true);
    HopsEdit->setMaximumWidth(48);
    connect(TrackBar1, &QSlider::valueChanged, this, [this](int hops) { HopsEdit->setText(QString::number(hops)); });
    TrackBar1->setValue(store.Read(Hops));
    HopsEdit->setText(QString::number(TrackBar1->value()));

    GoBtn = new QPushButton(QStringLiteral("&Go"), this);
    GoBtn->setObjectName(QStringLiteral("GoBtn"));
    GoBtn->setDefault(true);
    StopBtn = new QPushButton(QStringLiteral("&Stop"), this);
    StopBtn->setObjectName(QStringLiteral("StopBtn"));
    StopBtn->setEnabled(false);
    connect(GoBtn, &QPushButton::clicked, this, &TTracert::GoBtnClick);
    connect(hostedit, &QLineEdit::returnPressed, this, &TTracert::GoBtnClick);
    connect(StopBtn, &QPushButton::clicked, Launcher, &TPlLauncher::Terminate);

    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setReadOnly(true);
    Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
    Memo1->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));

    Launcher->SetOptions(TPlLauncher::loUseComSpec | TPlLauncher::loTerminateOnFree | TPlLauncher::loRedirectIO
                         | TPlLauncher::loRedirectErr);
    connect(Launcher, &TPlLauncher::OnOutput, Memo1, &QPlainTextEdit::appendPlainText);
    connect(Launcher, &TPlLauncher::OnError, Memo1, &QPlainTextEdit::appendPlainText);
    connect(Launcher, &TPlLauncher::OnTerminate, this, [this] {
        GoBtn->setEnabled(true);
        StopBtn->setEnabled(false);
    });

    auto *top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("Host"), this));
    top->addWidget(hostedit, 1);
    top->addWidget(GoBtn);
    top->addWidget(StopBtn);
    auto *hops = new QHBoxLayout;
    hops->addWidget(new QLabel(QStringLiteral("Maximum hops"), this));
    hops->addWidget(TrackBar1, 1);
    hops->addWidget(HopsEdit);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(hops);
    layout->addWidget(Memo1, 1);
}

TTracert::~TTracert()
{
    SaveSettings();
}

QString TTracert::TraceProgram()
{
    // traceroute lives in sbin, which a user's PATH may lack
    const QStringList sbin{QStringLiteral("/usr/sbin"), QStringLiteral("/sbin")};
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
    if (host.isEmpty() || host.startsWith(QLatin1Char('-')) || host.contains(QRegularExpression(QStringLiteral("\\s")))) {
        *error = QStringLiteral("Invalid host name \"") + host + QStringLiteral("\": it must be one word not beginning with \"-\"");
        return {};
    }
    QString command = TPlLauncher::Quote(program);
    if (hops != DefaultHops)
        command += QStringLiteral(" -m ") + QString::number(hops);
    return command + QLatin1Char(' ') + TPlLauncher::Quote(host);
}

void TTracert::GoBtnClick()
{
    if (Launcher->Executing()) {
        Memo1->appendPlainText(QStringLiteral("Operation is pending, please wait."));
        return;
    }
    Memo1->clear();
    hostedit->setFocus();
    hostedit->selectAll();
    const QString program = TraceProgram();
    if (program.isEmpty()) {
        Memo1->appendPlainText(QStringLiteral("Neither traceroute nor tracepath is installed"));
        return;
    }
    QString error;
    Launcher->Command = TraceCommand(program, hostedit->text().trimmed(), TrackBar1->value(), &error);
    if (Launcher->Command.isEmpty()) {
        Memo1->appendPlainText(error);
        return;
    }
    SaveSettings();
    if (Launcher->Execute()) {
        GoBtn->setEnabled(false);
        StopBtn->setEnabled(true);
    }
}

void TTracert::SaveSettings()
{
    TSettingsStore store = TSettingsStore::Program();
    store.Write(Host, hostedit->text());
    store.Write(Hops, TrackBar1->value());
}

void TTracert::closeEvent(QCloseEvent *event)
{
    Launcher->Terminate();
    QWidget::closeEvent(event);
}
