/*
 * A modal dialog that edits the line speed with a TSpeedEdit. It is filled from the stored setting
 * passed through TLineSpeed::InEffect, and it writes and saves the setting in done, only when the
 * result is Accepted.
 */
#include "connectivity/ui/itmwnd.h"

#include "options/ui/speededit.h"
#include "options/linespeed.h"
#include "options/settingkeys.h"
#include "options/settingsstore.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

TITMwnd::TITMwnd(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("ITMwnd"));
    setWindowTitle(QStringLiteral("Connection speed"));

    auto *text = new QLabel(QStringLiteral("Please specify your internet connection speed.\n"
                                           "If unsure check your modem documentation\n"
                                           "or ask your system administrator"),
                            this);
    SpeedEdit = new TSpeedEdit(this);

    auto *buttons = new QDialogButtonBox(this);
    // OK is the default button, so Enter in the speed field accepts the dialog.
    buttons->addButton(QStringLiteral("O&K"), QDialogButtonBox::AcceptRole)->setDefault(true);
    buttons->addButton(QStringLiteral("C&ancel"), QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &TITMwnd::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &TITMwnd::reject);

    // the field as wide as a number needs, not the dialog's width
    auto *row = new QHBoxLayout;
    row->addWidget(SpeedEdit);
    row->addStretch();
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(text);
    layout->addLayout(row);
    layout->addWidget(buttons);
    // nothing grows in it: a fixed size, so the window manager adds no resize handle or maximise
    layout->setSizeConstraint(QLayout::SetFixedSize);

    const int stored = TSettingsStore::Program().Read(VelSettings::LineSpeed);
    SpeedEdit->SetBitsPerSecond(TLineSpeed::InEffect(stored));
    SpeedEdit->setFocus();
    // With the value selected, typing replaces it instead of adding to it.
    SpeedEdit->selectAll();
}

int TITMwnd::Speed() const
{
    return SpeedEdit->BitsPerSecond();
}

void TITMwnd::done(int result)
{
    // Storing in done rather than on the OK button covers every way the dialog is accepted; the
    // value is read before QDialog::done closes it.
    if (result == QDialog::Accepted) {
        TSettingsStore store = TSettingsStore::Program();
        store.Write(VelSettings::LineSpeed, Speed());
        store.Save();
    }
    QDialog::done(result);
}
