#pragma once
#include <QWidget>

// An MDI child standing in for a window that is not part of the program yet: it carries the
// real window's caption and says so.
class TPlaceholderWnd : public QWidget
{
    Q_OBJECT
public:
    TPlaceholderWnd(const QString &caption, const QString &text, QWidget *parent = nullptr);
};
