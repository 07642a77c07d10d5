#pragma once
#include <QHash>
#include <QString>
#include <vector>

class QTreeView;

// The width a list's column needs for its caption and the texts of the rows in sight. Each
// text is measured once and its width remembered, so a list whose rows change many times a
// second costs a look-up per cell when it is sized, not a text layout.
class TColumnWidths
{
public:
    explicit TColumnWidths(QTreeView *view) : FView(view) {}

    // The caption's width, and the widest cell among the visible rows; 0 without rows.
    int Caption(int col);
    int Content(int col);

private:
    static constexpr int MaxRemembered = 4096;   // texts per column; then it starts afresh

    QTreeView *FView;
    std::vector<int> FCaptions;                  // -1 until measured
    std::vector<QHash<QString, int>> FTexts;     // by column: text -> width
};
