// Hashes one file with SHA-256 the way a finished download is checked, and times sha256sum on the
// same file in the same run (file in the page cache for both: each is run once before timing).
#include "platform/filechecksum.h"

#include <QElapsedTimer>
#include <QProcess>

#include <algorithm>
#include <cstdio>
#include <vector>

static double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

int main(int argc, char **argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: checksum_bench FILE [rounds]\n");
        return 2;
    }
    const QString path = QString::fromLocal8Bit(argv[1]);
    const int rounds = argc > 2 ? std::max(1, atoi(argv[2])) : 5;
    std::vector<double> ours, theirs;
    QByteArray ourHex, theirHex;
    for (int i = 0; i <= rounds; ++i) {
        QElapsedTimer t;
        t.start();
        ourHex = HashFile(path, TChecksumAlgorithm::Sha256).Hex;
        const double a = t.nsecsElapsed() / 1e9;
        QProcess p;
        t.restart();
        p.start(QStringLiteral("sha256sum"), {path});
        p.waitForFinished(-1);
        const double b = t.nsecsElapsed() / 1e9;
        theirHex = p.readAllStandardOutput().left(64);
        if (i > 0) {   // the first round warms the cache
            ours.push_back(a);
            theirs.push_back(b);
        }
    }
    if (ourHex != theirHex) {
        std::fprintf(stderr, "digests differ: %s vs %s\n", ourHex.constData(), theirHex.constData());
        return 1;
    }
    std::printf("sha-256, median of %d: velmora %.3f s, sha256sum %.3f s, ratio %.2f\n", rounds, Median(ours),
                Median(theirs), Median(ours) / Median(theirs));
    return 0;
}
