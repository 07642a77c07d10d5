#pragma once
#include <QString>
#include <QtGlobal>
#include <deque>
#include <functional>

// A download's progress as velget shows it on stderr: on a terminal one line redrawn in place
// at most ten times a second; elsewhere (a log, a pipe) a plain line every few seconds; nothing
// when quiet. Speed is the rate of the last few seconds, so that a stall shows at once.
class TProgressLine
{
public:
    enum class TMode { Terminal, Lines, Quiet };
    using TWrite = std::function<void(const QString &)>;
    using TNowMs = std::function<qint64()>;

    TProgressLine(TMode mode, TWrite write, TNowMs nowMs);

    // A new attempt: the speed is measured afresh.
    void Begin();
    // done and total in bytes of the whole file; total < 0: unknown.
    void Update(qint64 done, qint64 total);
    // Ends the terminal line (with the figures the limit held back) so that the next message
    // starts on a line of its own.
    void End();

    // " 42%  12.3 MiB of 29.1 MiB  2.40 MiB/s  7 s left"; without total only size and speed.
    static QString Text(qint64 done, qint64 total, qint64 bytesPerSecond);

    static constexpr qint64 kTerminalEveryMs = 100;
    static constexpr qint64 kLinesEveryMs = 5000;

private:
    struct TFigures { qint64 Done = 0, Total = -1, Rate = 0; };
    qint64 Rate(qint64 now, qint64 done);
    void Draw(qint64 now, qint64 done, qint64 total, qint64 rate);

    TMode FMode;
    TWrite FWrite;
    TNowMs FNowMs;
    qint64 FLastDrawn = -1;   // ms of the last line drawn; -1: none this attempt
    qsizetype FWidth = 0;     // of the terminal line drawn last, to blank what is left of it
    bool FPending = false;    // figures came that the limit kept off the screen
    TFigures FLast;
    std::deque<std::pair<qint64, qint64>> FSamples;   // (ms, done) of the last few seconds
};
