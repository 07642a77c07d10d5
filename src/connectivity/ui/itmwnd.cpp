#include "connectivity/ui/itmwnd.h"

#include "options/inifile.h"
#include "platform/paths.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <limits>

TITMwnd::TITMwnd(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("ITMwnd"));
    setWindowTitle(QStringLiteral("Connection speed"));

    auto *text = new QLabel(QStringLiteral("Please specify your internet connection speed.\n"
                                           "If unsure check your modem documentation\n"
                                           "or ask your system administrator"),
                            this);
    SpeedEdit = new QSpinBox(this);
    SpeedEdit->setObjectName(QStringLiteral("SpeedEdit"));
    SpeedEdit->setRange(Step, std::numeric_limits<int>::max() / Step * Step);
    SpeedEdit->setSingleStep(Step);
    SpeedEdit->setSuffix(QStringLiteral(" bps"));
    // only the arrows change the value
    if (auto *edit = SpeedEdit->findChild<QLineEdit *>())
        edit->setReadOnly(true);

    auto *buttons = new QDialogButtonBox(this);
    buttons->addButton(QStringLiteral("O&K"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QStringLiteral("C&ancel"), QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &TITMwnd::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &TITMwnd::reject);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(text);
    layout->addWidget(SpeedEdit);
    layout->addWidget(buttons);

    SpeedEdit->setValue(TIniFile(VelPaths::IniFile()).ReadInteger(QStringLiteral("itm"), QStringLiteral("speed"), Step));
}

int TITMwnd::Speed() const
{
    return SpeedEdit->value();
}

void TITMwnd::done(int result)
{
    TIniFile ini(VelPaths::IniFile());
    ini.WriteInteger(QStringLiteral("itm"), QStringLiteral("speed"), Speed());
    ini.UpdateFile();
    QDialog::done(result);
}
