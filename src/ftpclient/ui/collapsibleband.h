#pragma once
#include <QWidget>

class QToolButton;

// A toolbar band that folds down to its handle: a narrow button with the band's title. The
// handle folds and unfolds it by hand; the window folds it when the session changes.
class TCollapsibleBand : public QWidget
{
public:
    TCollapsibleBand(const QString &title, QWidget *content, QWidget *parent = nullptr);

    void SetExpanded(bool expanded);
    bool Expanded() const { return FExpanded; }
    QToolButton *Handle() const { return FHandle; }

private:
    QString FTitle;
    QWidget *FContent;
    QToolButton *FHandle;
    bool FExpanded = true;
};
