/*
 * Draws the traffic graph widget. The setters forward to the TTrendData in FData and repaint only
 * when it reports a change, while adding or clearing values always repaints. paintEvent fills the
 * whole rectangle with the button colour, then draws each filled quad that FData computes for the
 * current size.
 */
#include "connectivity/ui/trend.h"

#include <QPainter>
#include <QPolygon>
#include <utility>

TTrend::TTrend(QWidget *parent) : QWidget(parent)
{
    // every pixel is painted; nothing behind shows through
    setAttribute(Qt::WA_OpaquePaintEvent);
}

// Shared by the setters: update() only schedules a repaint, so a setter that leaves the value as
// it was costs no paint.
void TTrend::Changed(bool changed)
{
    if (changed)
        update();
}

void TTrend::SetMinVal(int value)
{
    Changed(FData.SetMinVal(value));
}

void TTrend::SetMaxVal(int value)
{
    Changed(FData.SetMaxVal(value));
}

void TTrend::SetDivisions(int value)
{
    Changed(FData.SetDivisions(value));
}

void TTrend::SetColor(const QColor &color)
{
    // exchange stores the new colour and yields the old one, so comparing the two repaints only on
    // a real change.
    Changed(std::exchange(FColor, color) != color);
}

void TTrend::AddValue(int value)
{
    FData.AddValue(value);
    update();
}

void TTrend::ClearMain()
{
    FData.ClearMain();
    update();
}

void TTrend::ClearSecond()
{
    FData.ClearSecond();
    update();
}

QSize TTrend::sizeHint() const
{
    return {160, 28};
}

void TTrend::paintEvent(QPaintEvent *)
{
    // Qt paints through a back buffer already, so the picture reaches the screen in one step
    QPainter painter(this);
    painter.fillRect(rect(), palette().button());
    painter.setPen(Qt::NoPen);
    // An invalid colour, which is what FColor holds until SetColor, falls back to the palette's
    // highlight.
    painter.setBrush(FColor.isValid() ? FColor : palette().highlight().color());
    for (const TTrendData::TQuad &q : FData.FilledQuads(width(), height()))
        painter.drawPolygon(QPolygon({q[0], q[1], q[2], q[3]}));
}
