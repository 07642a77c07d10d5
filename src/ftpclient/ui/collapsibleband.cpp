/*
 * Lays out the handle button on the left with the content stretched beside it. Clicking the handle
 * flips FExpanded through SetExpanded, which shows or hides the content and updates the arrow,
 * text and tooltip together.
 */
#include "ftpclient/ui/collapsibleband.h"

#include <QHBoxLayout>
#include <QToolButton>

TCollapsibleBand::TCollapsibleBand(const QString &title, QWidget *content, QWidget *parent)
    : QWidget(parent), FTitle(title), FContent(content), FHandle(new QToolButton(this))
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(2);
    FHandle->setAutoRaise(true);
    FHandle->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    FHandle->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    connect(FHandle, &QToolButton::clicked, this, [this] { SetExpanded(!FExpanded); });
    row->addWidget(FHandle, 0, Qt::AlignLeft | Qt::AlignTop);
    content->setParent(this);
    row->addWidget(content, 1);
    // Called once here so the arrow and tooltip match the initial unfolded state; the field's
    // default value sets none of them.
    SetExpanded(true);
}

void TCollapsibleBand::SetExpanded(bool expanded)
{
    FExpanded = expanded;
    FContent->setVisible(expanded);
    FHandle->setArrowType(expanded ? Qt::DownArrow : Qt::RightArrow);
    // folded, the handle names what it holds; unfolded, the band shows that itself
    FHandle->setText(expanded ? QString() : FTitle);
    FHandle->setToolTip(expanded ? QStringLiteral("Fold ") + FTitle : QStringLiteral("Show ") + FTitle);
}
