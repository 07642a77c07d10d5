/*
 * Builds a two-page dialog: a read-only general page and an attributes page with nine check boxes
 * plus a numeric spin box. SetFile fills both pages with FFilling raised, so loading a file counts
 * as no change. Clicking a box recomputes the number through BoxClicked. Ask resets the change
 * flag before running the dialog and reports a change only when the dialog is accepted.
 */
#include "ftpclient/ui/fileprop.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

TFilePropWnd::TFilePropWnd(QWidget *parent)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("File properties"));
    setObjectName(QStringLiteral("FilePropWnd"));
    auto *layout = new QVBoxLayout(this);
    Pages = new QTabWidget(this);
    layout->addWidget(Pages);

    auto *general = new QWidget;
    auto *form = new QFormLayout(general);
    form->addRow(FIcon = new QLabel);
    form->addRow(QStringLiteral("URL"), URL = new QLineEdit);
    URL->setObjectName(QStringLiteral("URL"));
    URL->setReadOnly(true);
    form->addRow(FType = new QLabel(QStringLiteral("Type:")));
    form->addRow(FSize = new QLabel(QStringLiteral("Size:")));
    form->addRow(Fdate = new QLabel(QStringLiteral("Date:")));
    Pages->addTab(general, QStringLiteral("General"));

    auto *attributes = new QWidget;
    auto *attrLayout = new QVBoxLayout(attributes);
    auto *groups = new QHBoxLayout;
    // Names are indexed g * 3 + i, so Boxes 0–2 are the owner's, 3–5 the group's and 6–8 the
    // public's, in read, write, execute order.
    static const char *kNames[] = {"OwnRead", "OwnWrite", "OwnExec", "GroRead", "GroWrite", "GroExec", "OthRead", "OthWrite", "OthExec"};
    static const char *kGroups[] = {"Owner", "Group", "Public"};
    static const char *kCaptions[] = {"Read", "Write", "Execute"};
    for (int g = 0; g < 3; ++g) {
        auto *box = new QGroupBox(QString::fromLatin1(kGroups[g]));
        auto *v = new QVBoxLayout(box);
        for (int i = 0; i < 3; ++i) {
            QCheckBox *check = Boxes[g * 3 + i] = new QCheckBox(QString::fromLatin1(kCaptions[i]));
            check->setObjectName(QString::fromLatin1(kNames[g * 3 + i]));
            // Only clicked is connected, not toggled, so setChecked calls from SetFile never reach
            // BoxClicked.
            connect(check, &QCheckBox::clicked, this, [this] { BoxClicked(); });
            v->addWidget(check);
        }
        groups->addWidget(box);
    }
    attrLayout->addLayout(groups);
    auto *numeric = new QFormLayout;
    numeric->addRow(QStringLiteral("Numeric value"), NumVal = new QSpinBox);
    NumVal->setObjectName(QStringLiteral("NumVal"));
    NumVal->setRange(0, 999);
    // A value typed by hand marks a change; values set by SetFile or BoxClicked arrive with
    // FFilling raised and are ignored here.
    connect(NumVal, &QSpinBox::valueChanged, this, [this] {
        if (!FFilling)
            FChanged = true;
    });
    attrLayout->addLayout(numeric);
    Pages->addTab(attributes, QStringLiteral("File attributes"));

    auto *buttons = new QDialogButtonBox;
    buttons->addButton(QStringLiteral("O&K"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QStringLiteral("C&ancel"), QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

void TFilePropWnd::SetFile(const QIcon &icon, const QString &url, const QString &type, const QString &size,
                           const QString &date, const QString &attributes)
{
    FFilling = true;
    FIcon->setPixmap(icon.pixmap(32, 32));
    URL->setText(url);
    FType->setText(QStringLiteral("Type: ") + type);
    FSize->setText(QStringLiteral("Size: ") + size + QStringLiteral(" Bytes"));
    Fdate->setText(QStringLiteral("Date: ") + date);
    // The bit order must match Boxes, because bits[i] goes straight to Boxes[i].
    const TFilePermissions::TBits bits = TFilePermissions::FromAttributes(attributes);
    for (int i = 0; i < 9; ++i)
        Boxes[i]->setChecked(bits[i]);
    NumVal->setValue(TFilePermissions::NumericValue(bits));
    FFilling = false;
}

void TFilePropWnd::BoxClicked()
{
    TFilePermissions::TBits bits{};
    for (int i = 0; i < 9; ++i)
        bits[i] = Boxes[i]->isChecked();
    FFilling = true;
    // FFilling is raised so the valueChanged handler stays silent; the flag is then set here once
    // instead.
    NumVal->setValue(TFilePermissions::NumericValue(bits));
    FFilling = false;
    FChanged = true;
}

int TFilePropWnd::NumericValue() const
{
    // The dialog reports the spin box value, so a number edited by hand wins even though the boxes
    // are left as they were.
    return NumVal->value();
}

bool TFilePropWnd::Ask()
{
    // Reset so that a change from an earlier showing of the same dialog does not count now.
    FChanged = false;
    Pages->setCurrentIndex(0);
    return exec() == QDialog::Accepted && FChanged;
}
