/*
 * Builds a captioned box of radio buttons whose group ids equal their positions in the item list,
 * so the choice is read, set and reported as an index; an index that matches no button clears the
 * choice instead.
 */
#include "options/ui/radiogroup.h"

#include <QButtonGroup>
#include <QRadioButton>
#include <QBoxLayout>

TRadioGroup::TRadioGroup(const QString &caption, const QStringList &items, QWidget *parent, Qt::Orientation orientation)
    : QGroupBox(caption, parent), FButtons(new QButtonGroup(this))
{
    auto *layout = new QBoxLayout(orientation == Qt::Vertical ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight, this);
    for (int i = 0; i < items.size(); ++i) {
        auto *button = new QRadioButton(items[i], this);
        // Id i is position i, so checkedId() and idClicked give list indices directly.
        FButtons->addButton(button, i);
        layout->addWidget(button);
    }
    if (orientation == Qt::Horizontal)
        layout->addStretch();
    // Only user clicks raise OnClick; SetItemIndex checks buttons without emitting it.
    connect(FButtons, &QButtonGroup::idClicked, this, &TRadioGroup::OnClick);
}

int TRadioGroup::ItemIndex() const
{
    return FButtons->checkedId();
}

void TRadioGroup::SetItemIndex(int index)
{
    if (QAbstractButton *button = FButtons->button(index)) {
        button->setChecked(true);
        return;
    }
    // an exclusive group cannot uncheck its last button by itself
    if (QAbstractButton *checked = FButtons->checkedButton()) {
        FButtons->setExclusive(false);
        checked->setChecked(false);
        FButtons->setExclusive(true);
    }
}
