#pragma once
#include <QList>
#include <QPoint>
#include <array>

// The values behind the traffic graph: two series of up to 100 points, the scale, and the
// shapes the filled style paints. Only the first Divisions slots of each series are used.
class TTrendData
{
public:
    static constexpr int Slots = 100;
    using TQuad = std::array<QPoint, 4>;

    int MinVal() const { return FMinVal; }
    int MaxVal() const { return FMaxVal; }
    int Divisions() const { return FDivisions; }
    // Each setter returns whether the value changed (the widget repaints then).
    bool SetMinVal(int value);
    bool SetMaxVal(int value);
    bool SetDivisions(int value);   // clamped to 2..100

    // Shifts the main series one slot left within Divisions and stores value, clamped to
    // [MinVal, MaxVal], in the last slot.
    void AddValue(int value);
    void ClearMain() { FMain.fill(0); }
    void ClearSecond() { FSecond.fill(0); }
    int Main(int slot) const { return FMain[slot]; }
    int Second(int slot) const { return FSecond[slot]; }

    // The filled style on a width x height canvas: one quadrilateral per pair of neighbouring
    // points, from the bottom line (3 pixels in) up to the two values; none when MaxVal equals
    // MinVal.
    QList<TQuad> FilledQuads(int width, int height) const;

private:
    int FMinVal = 0;
    int FMaxVal = 100;
    int FDivisions = 100;
    std::array<int, Slots> FMain{};
    std::array<int, Slots> FSecond{};
};
