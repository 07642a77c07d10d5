/*
 * Measures how wide a tree view's columns must be. Caption asks the header once per column and
 * keeps the answer. Content takes the widest cell among the rows in the viewport and reuses a
 * per-column table of widths already measured for the same text.
 */
#include "queue/ui/columnwidths.h"

#include <QHeaderView>
#include <QTreeView>
#include <algorithm>

int TColumnWidths::Caption(int col)
{
    // Slots are added on first use and start at -1; once measured, a caption's width is kept for
    // the object's life.
    if (size_t(col) >= FCaptions.size())
        FCaptions.resize(size_t(col) + 1, -1);
    int &width = FCaptions[size_t(col)];
    if (width < 0)
        width = FView->header()->sectionSizeHint(col);
    return width;
}

int TColumnWidths::Content(int col)
{
    const QAbstractItemModel *model = FView->model();
    const int rows = model->rowCount();
    if (rows == 0)
        return 0;
    const QModelIndex top = FView->indexAt(QPoint(0, 0));
    const QModelIndex bottom = FView->indexAt(QPoint(0, FView->viewport()->height() - 1));
    const int first = top.isValid() ? top.row() : 0;
    // With no row under the top or bottom pixel, the range falls back to the first or the last
    // row.
    const int last = bottom.isValid() ? bottom.row() : rows - 1;
    if (size_t(col) >= FTexts.size())
        FTexts.resize(size_t(col) + 1);
    QHash<QString, int> &known = FTexts[size_t(col)];
    int widest = 0;
    for (int row = first; row <= last; ++row) {
        const QModelIndex index = model->index(row, col);
        const QVariant value = index.data();
        if (!value.isValid())
            continue;   // a row on its way out
        const QString text = value.toString();
        auto width = known.constFind(text);
        if (width == known.cend()) {
            if (known.size() >= MaxRemembered)
                known.clear();
            width = known.insert(text, FView->sizeHintForIndex(index).width());
        }
        widest = std::max(widest, *width);
    }
    return widest;
}
