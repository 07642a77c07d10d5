#include "platform/rowfind.h"

#include <QStringListModel>
#include <gtest/gtest.h>

namespace {

TEST(RowFind, NextMatchingRowWrapsRound)
{
    QStringListModel model({"alpha.iso", "Beta.zip", "gamma.iso", "delta.txt"});
    struct TCase
    {
        int After;
        const char *Text;
        int Row;
    };
    const TCase cases[] = {
        {-1, "iso", 0}, {0, "iso", 2}, {2, "iso", 0},   // on from the current row, round to the top
        {-1, "BETA", 1},                                 // case ignored
        {3, "delta", 3},                                 // the current row itself, last
        {-1, "none", -1}, {-1, "", -1}, {7, "alpha", 0},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Text);
        EXPECT_EQ(TRowFind::Next(model, c.After, QString::fromUtf8(c.Text)), c.Row);
    }
    EXPECT_EQ(TRowFind::Next(QStringListModel(), -1, "a"), -1);
}

} // namespace
