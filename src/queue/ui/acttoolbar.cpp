/*
 * Builds the toolbar row that sets what happens once no downloads are active: a box of minutes to
 * wait and a drop-down check list of actions. User changes go straight into the TEmptyQueueAction,
 * and Sync then reads every choice back from it, so the action object decides which entries end up
 * checked, enabled and named on the button.
 */
#include "queue/ui/acttoolbar.h"

#include "queue/engine/emptyqueueaction.h"

#include <QLabel>
#include <QMenu>
#include <QSpinBox>
#include <QToolButton>

TActToolBar::TActToolBar(TEmptyQueueAction *action, QWidget *parent)
    : QToolBar(parent)
    , FAction(action)
{
    setObjectName(QStringLiteral("ActToolBar"));
    auto *wait = new QLabel(QStringLiteral("On 0 active downloads: Wait"), this);
    wait->setContentsMargins(6, 0, 4, 0);
    addWidget(wait);
    FWaitMinAct = new QSpinBox(this);
    FWaitMinAct->setObjectName(QStringLiteral("WaitMinAct"));
    FWaitMinAct->setRange(3, 600);
    addWidget(FWaitMinAct);
    auto *minutes = new QLabel(QStringLiteral("minutes and"), this);
    minutes->setContentsMargins(4, 0, 4, 0);
    addWidget(minutes);

    // The check list: several actions may be chosen at once.
    auto *menu = new QMenu(this);
    for (const char *caption : {"Do nothing", "Disconnect", "Shutdown", "Exit VEL", "Run"}) {
        QAction *entry = menu->addAction(QLatin1String(caption));
        entry->setCheckable(true);
        // The entry's position is cast to its TAction value, so the captions must follow that
        // enum's order.
        const int index = int(FEntries.size());
        connect(entry, &QAction::toggled, this, [this, index](bool on) {
            FAction->SetChecked(TEmptyQueueAction::TAction(index), on);
            // Sync after each toggle shows what the action object made of the click, which may
            // differ from it.
            Sync();
        });
        FEntries.append(entry);
    }
    ActToPerform = new QToolButton(this);
    ActToPerform->setObjectName(QStringLiteral("ActToPerform"));
    ActToPerform->setMenu(menu);
    ActToPerform->setPopupMode(QToolButton::InstantPopup);
    ActToPerform->setToolButtonStyle(Qt::ToolButtonTextOnly);
    addWidget(ActToPerform);
    connect(FWaitMinAct, &QSpinBox::valueChanged, this, [this](int minutes) { FAction->SetWaitMinAct(minutes); });
    Sync();
}

void TActToolBar::Sync()
{
    FWaitMinAct->setValue(FAction->WaitMinAct());
    FWaitMinAct->setEnabled(!FAction->Checked(TEmptyQueueAction::DoNothing));
    QStringList chosen;
    for (int i = 0; i < FEntries.size(); ++i) {
        const auto action = TEmptyQueueAction::TAction(i);
        // Signals are blocked so that setting the check here does not run the toggled handler
        // again.
        const QSignalBlocker block(FEntries[i]);
        FEntries[i]->setChecked(FAction->Checked(action));
        FEntries[i]->setEnabled(FAction->Enabled(action));
        if (FAction->Checked(action) && FAction->Enabled(action))
            chosen.append(FEntries[i]->text());
    }
    // The button names the entries that are both checked and enabled, joined by commas; none gives
    // "Do nothing".
    ActToPerform->setText(chosen.isEmpty() ? QStringLiteral("Do nothing") : chosen.join(QStringLiteral(", ")));
}
