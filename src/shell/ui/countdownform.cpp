/*
 * The exit confirmation that answers itself. A TCountdownBox, started on each show, counts down on
 * the OK button; any key or click in the dialog stops it, and reaching zero closes the dialog with
 * OK. CountdownBox runs one modally and reduces its result to OK or Cancel.
 */
#include "shell/ui/countdownform.h"

#include "shell/countdownbox.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

TCountdownForm::TCountdownForm(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowStaysOnTopHint),
      FLabel(new QLabel(QStringLiteral("Exit Velmora ?"), this)),
      FOk(new QPushButton(QStringLiteral("&OK"), this)),
      FCancel(new QPushButton(QStringLiteral("Cancel"), this)),
      FCountdown(new TCountdownBox(this))
{
    setObjectName(QStringLiteral("Form1"));
    QFont bold = FLabel->font();
    bold.setBold(true);
    FLabel->setFont(bold);
    FLabel->setAlignment(Qt::AlignCenter);
    FLabel->setWordWrap(true);
    FLabel->setMinimumWidth(300);
    FOk->setDefault(true);
    // Sized for the widest caption, so the button keeps its width as the count changes.
    FOk->setMinimumWidth(FOk->fontMetrics().horizontalAdvance(QStringLiteral("OK (30)")) + 40);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(FOk);
    buttons->addWidget(FCancel);
    buttons->addStretch();
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 20, 24, 16);
    layout->setSpacing(18);
    layout->addWidget(FLabel);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(FOk, &QPushButton::clicked, this, [this] { done(ResultOk); });
    connect(FCancel, &QPushButton::clicked, this, [this] { done(ResultCancel); });
    connect(FCountdown, &TCountdownBox::OnChange, this, [this] { FOk->setText(FCountdown->OkCaption()); });
    connect(FCountdown, &TCountdownBox::OnExpired, this, [this] { done(ResultOk); });

    // The filter sits on the dialog and on each child, because key and mouse events go to the
    // focused widget or the one under the pointer, not the dialog.
    for (QWidget *w : {static_cast<QWidget *>(this), static_cast<QWidget *>(FLabel), static_cast<QWidget *>(FOk),
                       static_cast<QWidget *>(FCancel)})
        w->installEventFilter(this);
}

void TCountdownForm::SetMessage(const QString &text)
{
    FLabel->setText(text);
}

void TCountdownForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Begin runs after the base show, so the count restarts at 30 every time the dialog appears.
    FCountdown->Begin();
    raise();
    activateWindow();
}

bool TCountdownForm::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::MouseButtonPress:
        // the user is here: no answer on their behalf any more
        FCountdown->Stop();
        break;
    default:
        break;
    }
    // Stopping does not take the event: it is passed on, so the key or click still reaches its
    // widget.
    return QDialog::eventFilter(watched, event);
}

void TCountdownForm::changeEvent(QEvent *event)
{
    QDialog::changeEvent(event);
    // Losing activation while shown brings the dialog back in front of other windows.
    if (event->type() == QEvent::ActivationChange && !isActiveWindow() && isVisible())
        raise();
}

int TCountdownForm::CountdownBox(const QString &text, const QString &caption, QWidget *parent)
{
    TCountdownForm box(parent);
    box.setWindowTitle(caption);
    box.SetMessage(text);
    const int result = box.exec();
    // Any result other than ResultOk, such as Escape rejecting the dialog, counts as Cancel.
    return result == ResultOk ? ResultOk : ResultCancel;
}
