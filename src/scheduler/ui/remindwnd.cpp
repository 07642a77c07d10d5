#include "scheduler/ui/remindwnd.h"

#include "platform/clock.h"

#include <QKeyEvent>
#include <QApplication>
#include <QHBoxLayout>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {
// The alarm: three rounds of four 100 ms tones 70 ms apart, 500 ms between the rounds; the
// start of each tone in ms from the first.
QList<int> AlarmBeeps()
{
    QList<int> starts;
    for (int round = 0, at = 0; round < 3; ++round, at += 500 - 70)
        for (int tone = 0; tone < 4; ++tone, at += 170)
            starts << at;
    return starts;
}
} // namespace

TRemindWnd::TRemindWnd(const QString &text, bool alarm, QWidget *parent)
    : QWidget(parent, Qt::Tool | Qt::WindowStaysOnTopHint), FText(new QPlainTextEdit(this)), FFlash(new QTimer(this))
{
    setObjectName(QStringLiteral("RemindWnd"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("VEL reminder shown at ")
                   + QLocale::system().toString(TClock::Now(), QLocale::ShortFormat));
    resize(360, 200);

    FText->setObjectName(QStringLiteral("Memo1"));
    FText->setReadOnly(true);
    FText->setPlainText(text);
    auto *ok = new QPushButton(QStringLiteral("&OK"), this);
    ok->setObjectName(QStringLiteral("OKBtn"));
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QWidget::close);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(FText);
    auto *row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(ok);
    layout->addLayout(row);

    connect(FFlash, &QTimer::timeout, this, [this] {
        if (!isActiveWindow())
            QApplication::alert(this, 500);
    });
    FFlash->start(TClock::Ms(1000));
    if (alarm)
        for (int at : AlarmBeeps())
            QTimer::singleShot(TClock::Ms(at), this, [] { QApplication::beep(); });
}

// Escape closes it as it closes a dialog: only when no field took the key for itself.
void TRemindWnd::keyPressEvent(QKeyEvent *event)
{
    if (event->matches(QKeySequence::Cancel))
        close();
    else
        QWidget::keyPressEvent(event);
}
