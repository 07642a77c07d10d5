/*
 * Recolours a log row's text from the model's ColourRole, read as an RGB value; WindowText or no
 * value keeps the style's colour.
 */
#include "queue/ui/logdelegate.h"

#include "queue/engine/queuelogmodel.h"

void TLogDelegate::initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    const int colour = index.data(TQueueLogModel::ColourRole).toInt();
    if (colour != TQueueLogModel::WindowText && index.data(TQueueLogModel::ColourRole).isValid()) {
        const QColor rgb = QColor::fromRgb(QRgb(colour));
        option->palette.setColor(QPalette::Text, rgb);
    }
}
