#include "scheduler/ui/optform.h"

#include "options/settingkeys.h"
#include "options/settingsstore.h"

#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

// Options dialog with two program paths. They are read from the program's settings store when the
// dialog is built and written back only by accept.
TOptForm::TOptForm(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("OptForm"));
    setWindowTitle(QStringLiteral("Options"));
    setMinimumWidth(420);

    // Made first, because NewFileField adds its rows through layout(); the buttons come after it
    // as the last row.
    auto *form = new QFormLayout(this);
    // programs here have no fixed extension, so any file may be chosen
    WinAmpEdit = NewFileField(QStringLiteral("Media player"), "WinAmp", QStringLiteral("Programs (*)"));
    KorbEdit = NewFileField(QStringLiteral("Volume control program"), "korb_path", QStringLiteral("Programs (*)"));

    auto *buttons = new QDialogButtonBox(this);
    buttons->addButton(QStringLiteral("&OK"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QStringLiteral("&Cancel"), QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &TOptForm::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &TOptForm::reject);
    form->addRow(buttons);

    const TSettingsStore store = TSettingsStore::Program();
    WinAmpEdit->setText(store.Read(VelSettings::PlayerProgram));
    KorbEdit->setText(store.Read(VelSettings::VolumeProgram));
}

QLineEdit *TOptForm::NewFileField(const QString &caption, const char *name, const QString &filter)
{
    auto *edit = new QLineEdit(this);
    edit->setObjectName(QLatin1String(name));
    auto *browse = new QToolButton(this);
    browse->setText(QStringLiteral("..."));
    connect(browse, &QToolButton::clicked, this, [this, edit, caption, filter] {
        // The file dialog opens in the directory of the current path, and an empty choice leaves
        // the field unchanged.
        const QString file = QFileDialog::getOpenFileName(this, caption, QFileInfo(edit->text()).absolutePath(), filter);
        if (!file.isEmpty())
            edit->setText(file);
    });
    auto *row = new QHBoxLayout;
    row->addWidget(edit);
    row->addWidget(browse);
    static_cast<QFormLayout *>(layout())->addRow(caption, row);
    return edit;
}

void TOptForm::accept()
{
    // short (8.3) names do not exist here: the paths are stored as they stand
    TSettingsStore store = TSettingsStore::Program();
    // The texts are stored untrimmed; ChosenPrograms and PlayerProgram trim them when they read
    // them.
    store.Write(VelSettings::PlayerProgram, WinAmpEdit->text());
    store.Write(VelSettings::VolumeProgram, KorbEdit->text());
    // The written values are saved before the dialog closes.
    store.Save();
    QDialog::accept();
}
