/*
 * Formats and throttles download progress. Update measures a rate over a sliding window of
 * samples, then either draws at once or keeps the figures as pending when the last drawing is too
 * recent. End draws the pending figures on a terminal and closes the line. Begin resets samples
 * and drawing time for each attempt. Time comes only from the nowMs callback and output goes only
 * through write.
 */
#include "velget/progressline.h"

#include "platform/readablebytes.h"
#include "queue/rowtext.h"

namespace {
// A new rate sample is taken at most every 100 ms, and samples older than 5 s are dropped.
constexpr qint64 kSampleEveryMs = 100;
constexpr qint64 kRateWindowMs = 5000;
} // namespace

TProgressLine::TProgressLine(TMode mode, TWrite write, TNowMs nowMs)
    : FMode(mode)
    , FWrite(std::move(write))
    , FNowMs(std::move(nowMs))
{
}

void TProgressLine::Begin()
{
    FSamples.clear();
    // A log gets its first line after one interval: a short file needs none.
    FLastDrawn = FMode == TMode::Lines ? FNowMs() : -1;
}

void TProgressLine::Update(qint64 done, qint64 total)
{
    if (FMode == TMode::Quiet)
        return;
    const qint64 now = FNowMs();
    const qint64 rate = Rate(now, done);
    const bool complete = total > 0 && done >= total;
    const qint64 every = FMode == TMode::Terminal ? kTerminalEveryMs : kLinesEveryMs;
    // On a terminal, figures that complete the file are drawn even inside the interval, so 100 %
    // appears. In Lines mode held-back figures are never drawn, because End does nothing there.
    if (FLastDrawn >= 0 && now - FLastDrawn < every && !(complete && FMode == TMode::Terminal)) {
        FPending = true;
        FLast = {done, total, rate};
        return;
    }
    Draw(now, done, total, rate);
}

void TProgressLine::Draw(qint64 now, qint64 done, qint64 total, qint64 rate)
{
    FLastDrawn = now;
    FPending = false;
    const QString text = Text(done, total, rate);
    if (FMode == TMode::Lines) {
        FWrite(text + QLatin1Char('\n'));
        return;
    }
    // Blanks what a longer line drawn before left on the screen.
    const qsizetype width = text.size();
    // For example, after a 40-character line a 35-character one is padded with 5 blanks.
    FWrite(QLatin1Char('\r') + text + QString(qMax<qsizetype>(FWidth - width, 0), QLatin1Char(' ')));
    FWidth = width;
}

void TProgressLine::End()
{
    if (FMode != TMode::Terminal)
        return;
    if (FPending)
        Draw(FNowMs(), FLast.Done, FLast.Total, FLast.Rate);   // the figures the limit held back
    if (FWidth > 0)
        FWrite(QStringLiteral("\n"));
    FWidth = 0;
    FPending = false;
}

qint64 TProgressLine::Rate(qint64 now, qint64 done)
{
    // At least one sample always stays, so the front sample is never missing.
    if (FSamples.empty() || now - FSamples.back().first >= kSampleEveryMs)
        FSamples.emplace_back(now, done);
    while (FSamples.size() > 1 && now - FSamples.front().first > kRateWindowMs)
        FSamples.pop_front();
    const auto &[since, from] = FSamples.front();
    // For example, a front sample of (1000 ms, 0) with now 3000 and done 4000000 gives 2000000
    // bytes per second. The rate is 0 when no time has passed or no bytes came.
    return now > since && done > from ? (done - from) * 1000 / (now - since) : 0;
}

QString TProgressLine::Text(qint64 done, qint64 total, qint64 bytesPerSecond)
{
    const QString speed = ReadableRate(quint64(qMax<qint64>(bytesPerSecond, 0)));
    if (total <= 0)
        return ReadableBytes(quint64(qMax<qint64>(done, 0))) + QStringLiteral("  ") + speed;
    // Never 100 % before the last byte.
    const qint64 percent = done >= total ? 100 : qMin<qint64>(done * 100 / total, 99);
    QString text = QStringLiteral("%1%  %2 of %3  %4")
                       .arg(percent, 3)
                       .arg(ReadableBytes(quint64(qMax<qint64>(done, 0))), ReadableBytes(quint64(total)), speed);
    if (bytesPerSecond > 0 && done < total)
        text += QStringLiteral("  ") + TRowText::Duration((total - done + bytesPerSecond - 1) / bytesPerSecond)
                + QStringLiteral(" left");
    return text;
}
