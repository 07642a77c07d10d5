// Extracts the links of hostile and ordinary pages of N MB (default 50) and of N/10 MB, and
// prints MB/s beside a plain linear scan of the same file (grep -c). Linear work shows as the
// same MB/s at both sizes.
#include "links/extractlinks.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdio>
#include <functional>

namespace {

using TPage = std::function<QByteArray(qint64 bytes)>;

// Starts from head and appends whole copies of piece until the size reaches bytes, so the page may
// overshoot by less than one piece; the reserve counts one extra piece so the last append never
// grows the buffer.
QByteArray Repeat(const QByteArray &piece, qint64 bytes, const QByteArray &head = {})
{
    QByteArray page = head;
    page.reserve(bytes + piece.size());
    while (page.size() < bytes)
        page += piece;
    return page;
}

// Wall time of one call to work, from the timer's nanoseconds; both the extractor and grep are
// timed this way.
double Seconds(const std::function<void()> &work)
{
    QElapsedTimer timer;
    timer.start();
    work();
    return timer.nsecsElapsed() / 1e9;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const qint64 mb = argc > 1 ? QString::fromLocal8Bit(argv[1]).toLongLong() : 50;
    QTemporaryDir dir;
    const std::pair<const char *, TPage> pages[] = {
        {"all \"<\"", [](qint64 n) { return QByteArray(n, '<'); }},
        {"one endless tag", [](qint64 n) { return Repeat("x=y ", n, "<a title=\"t\" "); }},
        {"one endless word", [](qint64 n) { return Repeat("xxxxxxxx", n, "<a href="); }},
        {"ordinary links", [](qint64 n) { return Repeat("<p>Text <a href=\"page.html\">link</a> <img src=pic.gif>\n", n); }},
    };
    std::printf("%-18s %8s %10s %10s %8s %12s\n", "page", "MB", "ours MB/s", "grep MB/s", "ratio", "MB/s at 1/10");
    for (const auto &[name, make] : pages) {
        double rates[2] = {};
        double grepRate = 0;
        for (int i = 0; i < 2; ++i) {
            // The second size is a tenth of the first, at least 1 MB: 50 gives 50 MiB and then 5
            // MiB, and 5 gives 5 MiB and then 1 MiB.
            const qint64 bytes = (i == 0 ? mb : std::max<qint64>(1, mb / 10)) * 1024 * 1024;
            const QString file = dir.filePath(QStringLiteral("page.html"));
            QFile out(file);
            // The same file is rewritten for each size and page, since opening WriteOnly truncates
            // it.
            if (!out.open(QIODevice::WriteOnly) || out.write(make(bytes)) < 0)
                return 1;
            out.close();
            qsizetype found = 0;
            // value_or turns a failed extraction into an empty list, so it is counted as zero
            // links and still timed.
            const double ours = Seconds([&] { found = ExtractLinks(file, QStringLiteral("http://h.test/")).value_or(QStringList()).size(); });
            rates[i] = bytes / 1048576.0 / ours;
            // grep runs only on the full size; its rate is the baseline of the ratio column.
            if (i == 0) {
                const double grep = Seconds([&] {
                    QProcess::execute(QStringLiteral("grep"), {QStringLiteral("-c"), QStringLiteral("href"), file});
                });
                grepRate = bytes / 1048576.0 / grep;
                // Link counts go to stderr so stdout holds only the table and the result lines.
                std::fprintf(stderr, "%s: %lld link(s)\n", name, qlonglong(found));
            }
        }
        std::printf("%-18s %8lld %10.1f %10.1f %8.2f %12.1f\n", name, qlonglong(mb), rates[0], grepRate,
                    rates[0] / grepRate, rates[1]);
        std::printf("result: %s | %.1f MB/s | grep -c | %.1f MB/s\n", name, rates[0], grepRate);
    }
    return 0;
}
