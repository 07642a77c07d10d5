/*
 * Asks for the download folder and the line speed, filling both from the program settings, and on
 * OK makes sure the folder exists before writing both back. The folder goes into the addURL
 * section as both the destination text and the initial directory of the add-download dialog; the
 * speed goes to the LineSpeed setting. If the folder cannot be created or the ini file cannot be
 * saved, a warning is shown and the dialog stays open.
 */
#include "options/ui/welcomewnd.h"

#include "options/ui/speededit.h"
#include "options/inifile.h"
#include "options/linespeed.h"
#include "options/settingkeys.h"
#include "options/settingsstore.h"
#include "platform/paths.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
const QString AddUrlSection = QStringLiteral("addURL");
} // namespace

TWelcomeWnd::TWelcomeWnd(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("WelcomeWnd"));
    setWindowTitle(QStringLiteral("Welcome to Velmora"));

    auto *intro = new QLabel(QStringLiteral("Two questions before the first download:"), this);

    const TSettingsStore store = TSettingsStore::Program();
    const TIniFile &ini = store.Ini();
    // Falls back to the platform downloads folder when the addURL entry is absent.
    FolderEdit = new QLineEdit(ini.ReadString(AddUrlSection, QStringLiteral("DestDir_Text"), VelPaths::DownloadsDir()), this);
    FolderEdit->setObjectName(QStringLiteral("FolderEdit"));
    // About forty 'x' widths of the current font, so a typical path is readable without scrolling.
    FolderEdit->setMinimumWidth(FolderEdit->fontMetrics().horizontalAdvance(QLatin1Char('x')) * 40);
    auto *browse = new QToolButton(this);
    browse->setText(QStringLiteral("..."));
    browse->setToolTip(QStringLiteral("Choose the folder"));
    connect(browse, &QToolButton::clicked, this, [this] {
        const QString dir = QFileDialog::getExistingDirectory(this, QStringLiteral("Download folder"), FolderEdit->text());
        // A cancelled picker returns an empty string and leaves the typed text alone; a chosen
        // folder passes through WithSlash, as DownloadDir() also does.
        if (!dir.isEmpty())
            FolderEdit->setText(VelPaths::WithSlash(dir));
    });
    auto *folderRow = new QHBoxLayout;
    folderRow->addWidget(FolderEdit);
    folderRow->addWidget(browse);

    SpeedEdit = new TSpeedEdit(this);
    // The field opens on the stored LineSpeed as TLineSpeed::InEffect gives it; OK writes back
    // whatever the field then holds.
    SpeedEdit->SetBitsPerSecond(TLineSpeed::InEffect(
        store.Read(VelSettings::LineSpeed)));
    SpeedEdit->setToolTip(QStringLiteral("Scales the traffic meter in the toolbar"));
    auto *speedRow = new QHBoxLayout;
    speedRow->addWidget(SpeedEdit);
    speedRow->addStretch();

    auto *form = new QFormLayout;
    // Each label's buddy takes the focus for its Alt shortcut, the letter after &: D for the
    // folder, C for the speed.
    const auto label = [this](const QString &text, QWidget *buddy) {
        auto *l = new QLabel(text, this);
        l->setBuddy(buddy);
        return l;
    };
    form->addRow(label(QStringLiteral("&Download folder:"), FolderEdit), folderRow);
    form->addRow(label(QStringLiteral("&Connection speed:"), SpeedEdit), speedRow);

    auto *hint = new QLabel(QStringLiteral("Proxies, time-outs, the description file and the other settings are "
                                           "under Edit > Options; the connection speed also under its toolbar button."),
                            this);
    hint->setWordWrap(true);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &TWelcomeWnd::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &TWelcomeWnd::reject);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(intro);
    layout->addLayout(form);
    layout->addWidget(hint);
    layout->addWidget(buttons);
    // nothing grows in it: a fixed size, so the window manager adds no resize handle or maximise
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

QString TWelcomeWnd::DownloadDir() const
{
    // Trims and normalises the typed path before WithSlash, e.g. " /home/u/dl/../x " becomes
    // /home/u/x; this is the exact form that accept() creates and stores.
    return VelPaths::WithSlash(QDir::cleanPath(FolderEdit->text().trimmed()));
}

int TWelcomeWnd::Speed() const
{
    return SpeedEdit->BitsPerSecond();
}

void TWelcomeWnd::accept()
{
    const QString dir = DownloadDir();
    // Blank input is refused before mkpath; mkpath also succeeds for a folder that already exists,
    // so only an uncreatable path fails here.
    if (FolderEdit->text().trimmed().isEmpty() || !QDir().mkpath(dir)) {
        QMessageBox::warning(this, windowTitle(), QStringLiteral("Unable to create the folder ") + FolderEdit->text());
        return;
    }
    // The two ini entries and the speed are set first; UpdateFile() below is the one save step
    // that is checked.
    TSettingsStore store = TSettingsStore::Program();
    TIniFile &ini = store.Ini();
    ini.WriteString(AddUrlSection, QStringLiteral("DestDir_Text"), dir);
    ini.WriteString(AddUrlSection, QStringLiteral("DestDir_InitialDir"), dir);
    store.Write(VelSettings::LineSpeed, Speed());
    // On a failed save the dialog stays open and shows the file name, so the user can retry or
    // cancel.
    if (!ini.UpdateFile()) {
        QMessageBox::warning(this, windowTitle(), QStringLiteral("Unable to write ") + ini.FileName());
        return;
    }
    QDialog::accept();
}
