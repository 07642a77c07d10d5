#pragma once
#include "connectivity/trenddata.h"

#include <QColor>
#include <QWidget>

// The traffic graph: the last Divisions values of the main series, filled from the bottom,
// on the button-face colour. Changing the scale repaints.
class TTrend : public QWidget
{
    Q_OBJECT
public:
    explicit TTrend(QWidget *parent = nullptr);

    const TTrendData &Data() const { return FData; }
    int MinVal() const { return FData.MinVal(); }
    int MaxVal() const { return FData.MaxVal(); }
    int Divisions() const { return FData.Divisions(); }
    void SetMinVal(int value);
    void SetMaxVal(int value);
    void SetDivisions(int value);
    // The main series' colour; the highlight colour until set.
    void SetColor(const QColor &color);

    void AddValue(int value);
    void ClearMain();
    void ClearSecond();

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void Changed(bool changed);

    TTrendData FData;
    QColor FColor;
};
