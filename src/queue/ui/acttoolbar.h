#pragma once
#include <QToolBar>

class QSpinBox;
class QToolButton;
class TEmptyQueueAction;

// "On 0 active downloads: Wait N minutes and ...": the controls of the empty-queue action.
class TActToolBar : public QToolBar
{
public:
    TActToolBar(TEmptyQueueAction *action, QWidget *parent = nullptr);

    QSpinBox *WaitMinAct() const { return FWaitMinAct; }
    QAction *Entry(int action) const { return FEntries.value(action); }
    // Brings the controls in line with the choices (after loading, or a refused confirmation).
    void Sync();

private:
    TEmptyQueueAction *FAction;
    QSpinBox *FWaitMinAct;
    QToolButton *ActToPerform;
    QList<QAction *> FEntries;
};
