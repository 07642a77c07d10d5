#pragma once
#include <QStyledItemDelegate>

// Paints each queue log line in the colour of its kind.
class TLogDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override;
};
