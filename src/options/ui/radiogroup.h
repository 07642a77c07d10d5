#pragma once
#include <QGroupBox>

class QButtonGroup;

// A titled group of radio buttons with one chosen entry, addressed by its index.
class TRadioGroup : public QGroupBox
{
    Q_OBJECT
public:
    TRadioGroup(const QString &caption, const QStringList &items, QWidget *parent = nullptr,
                Qt::Orientation orientation = Qt::Vertical);

    // -1 when nothing is chosen; an index outside the items chooses nothing.
    int ItemIndex() const;
    void SetItemIndex(int index);

signals:
    void OnClick(int index);

private:
    QButtonGroup *FButtons;
};
