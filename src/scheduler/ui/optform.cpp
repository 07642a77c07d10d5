#include "scheduler/ui/optform.h"

#include "options/myregistry.h"
#include "platform/paths.h"

#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

namespace {
const QString Section = QStringLiteral("Sheduler");

// Both paths go through the ini mode of the settings store, as the scheduler reads them.
bool OpenStore(TMyRegistry &store)
{
    store.SetSaveToINI(true);
    store.SetINIFile(VelPaths::IniFile());
    return store.Open();
}
} // namespace

TOptForm::TOptForm(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("OptForm"));
    setWindowTitle(QStringLiteral("Options"));
    setMinimumWidth(420);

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

    TMyRegistry store;
    if (OpenStore(store)) {
        WinAmpEdit->setText(store.ReadString(Section, QStringLiteral("WinAmp")));
        KorbEdit->setText(store.ReadString(Section, QStringLiteral("korb_path")));
        store.Close();
    }
}

QLineEdit *TOptForm::NewFileField(const QString &caption, const char *name, const QString &filter)
{
    auto *edit = new QLineEdit(this);
    edit->setObjectName(QLatin1String(name));
    auto *browse = new QToolButton(this);
    browse->setText(QStringLiteral("..."));
    connect(browse, &QToolButton::clicked, this, [this, edit, caption, filter] {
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
    TMyRegistry store;
    if (OpenStore(store)) {
        store.WriteString(Section, QStringLiteral("WinAmp"), WinAmpEdit->text());
        store.WriteString(Section, QStringLiteral("korb_path"), KorbEdit->text());
        store.Close();
    }
    QDialog::accept();
}
