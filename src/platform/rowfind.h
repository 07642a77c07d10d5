#pragma once
#include <QString>

class QAbstractItemModel;

// "Find" in a list: the next row after a given one (wrapping round) any of whose columns shows
// the text, case ignored; -1 when none does.
class TRowFind
{
public:
    static int Next(const QAbstractItemModel &model, int after, const QString &text);
};
