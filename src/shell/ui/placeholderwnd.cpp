/*
 * Builds a widget titled caption whose only content is text, centred, word-wrapped and drawn
 * disabled, at a starting size of 560 by 320.
 */
#include "shell/ui/placeholderwnd.h"

#include <QLabel>
#include <QVBoxLayout>

TPlaceholderWnd::TPlaceholderWnd(const QString &caption, const QString &text, QWidget *parent)
    : QWidget(parent)
{
    setWindowTitle(caption);
    auto *label = new QLabel(text, this);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    label->setEnabled(false);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(label);
    resize(560, 320);
}
