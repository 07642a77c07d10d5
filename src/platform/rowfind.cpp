/*
 * Searches a model's rows for text, starting just after a given row and wrapping round, so that
 * row itself is checked last.
 */
#include "platform/rowfind.h"

#include <QAbstractItemModel>

int TRowFind::Next(const QAbstractItemModel &model, int after, const QString &text)
{
    const int rows = model.rowCount();
    if (text.isEmpty() || rows == 0)
        return -1;
    // An out-of-range row starts the search at row 0. With 5 rows and after = 3, the rows are
    // checked in the order 4, 0, 1, 2, 3.
    const int start = after < 0 || after >= rows ? -1 : after;
    for (int step = 1; step <= rows; ++step) {
        const int row = (start + step) % rows;
        for (int column = 0; column < model.columnCount(); ++column)
            if (model.index(row, column).data().toString().contains(text, Qt::CaseInsensitive))
                return row;
    }
    return -1;
}
