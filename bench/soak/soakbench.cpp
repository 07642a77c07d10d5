// A bounded chaos soak of velmdi (offscreen): a queue of HTTP, HTTPS, FTP and FTPS downloads
// from nginx and vsftpd on loopback, every connection through relays that at random cut it,
// stall it past the time-out, reset it or cut the answer short.
//   Phase 1: velmdi is killed (SIGKILL) at random moments while its queue runs and started
//           again each time; then it finishes that batch and is ended as a user would (and
//           started again while its saved queue still holds jobs: a killed one saved it last
//           at its autosave, so finished jobs may come back and must end as finished again).
//   Phase 2: one long-lived velmdi runs the rest; its open descriptors idle before the work is
//           handed in and idle after it, its resident memory after the first jobs and at the
//           end.
// Every file must end byte-exact, no job may be lost or end in error. A synthetic click on the
// queue window every half second (VELMORA_CLICK_PROBE_MS) gives the click-to-paint latency.
// Work reaches velmdi through velcontrol.ini, as another program would hand it in.
//
// Environment (defaults in brackets): VEL_SOAK_JOBS [5000], VEL_SOAK_KILLS [100],
// VEL_SOAK_MINUTES [20], VEL_SOAK_MAX_KIB [1024] (sizes spread evenly on a log scale from
// 1 byte), VEL_SOAK_FAULT_MIB [0.5] (mean MiB a connection carries before its fault: a stall, a
// reset or the answer cut short), VEL_SOAK_CUT_S [10] (mean seconds before the connections
// whose fault is a cut are cut), VEL_SOAK_EARLY [0.1] (share of the faults that come within
// the first 4 KiB, in greetings, handshakes and headers), VEL_SOAK_TIMEOUT
// [4] (velmdi's time-outs, seconds), VEL_SOAK_ACTIVE [8] (jobs at once), VEL_SOAK_SEED [1].
// Usage: soak_bench BUILD_BIN_DIR
#include "chaosrelay.h"
#include "peers/nginxpeer.h"
#include "peers/testca.h"
#include "peers/vsftpdpeer.h"
#include "queue/sessionline.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSet>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <arpa/inet.h>
#include <cmath>
#include <csignal>
#include <functional>
#include <cstdio>
#include <cstring>
#include <unistd.h>
#include <random>

namespace {

int EnvInt(const char *name, int fallback)
{
    bool ok = false;
    const int value = qEnvironmentVariableIntValue(name, &ok);
    return ok ? value : fallback;
}

double EnvDouble(const char *name, double fallback)
{
    bool ok = false;
    const double value = qEnvironmentVariable(name).toDouble(&ok);
    return ok ? value : fallback;
}

struct TParams
{
    int Jobs = EnvInt("VEL_SOAK_JOBS", 5000);
    int Kills = EnvInt("VEL_SOAK_KILLS", 100);
    int Minutes = EnvInt("VEL_SOAK_MINUTES", 20);
    int MaxKiB = EnvInt("VEL_SOAK_MAX_KIB", 1024);
    double Early = EnvDouble("VEL_SOAK_EARLY", 0.1);
    double FaultMiB = EnvDouble("VEL_SOAK_FAULT_MIB", 0.5);
    int CutSeconds = EnvInt("VEL_SOAK_CUT_S", 10);
    int Timeout = EnvInt("VEL_SOAK_TIMEOUT", 4);
    int Active = EnvInt("VEL_SOAK_ACTIVE", 8);
    quint32 Seed = quint32(EnvInt("VEL_SOAK_SEED", 1));
};

enum TScheme { Http, Https, Ftp, Ftps, SchemeCount };
constexpr const char *kSchemeNames[] = {"http", "https", "ftp", "ftpes"};

struct TJob
{
    TScheme Scheme;
    QString Source;   // the served file
    QString Url;
    QString Name;
};

// /proc figures of a running process.
long RssKiB(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    return -1;
}

int OpenFds(qint64 pid)
{
    return int(QDir(QStringLiteral("/proc/%1/fd").arg(pid)).entryList(QDir::NoDotAndDotDot | QDir::System).size());
}

int OpenSockets(qint64 pid)
{
    const QString dir = QStringLiteral("/proc/%1/fd/").arg(pid);
    int sockets = 0;
    for (const QString &fd : QDir(dir).entryList(QDir::NoDotAndDotDot | QDir::System)) {
        char target[64] = {};
        if (::readlink(QFile::encodeName(dir + fd).constData(), target, sizeof target - 1) > 0
            && std::strncmp(target, "socket:", 7) == 0)
            ++sockets;
    }
    return sockets;
}

QByteArray ReadAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool SameBytes(const QString &a, const QString &b)
{
    QFile fa(a), fb(b);
    if (!fa.open(QIODevice::ReadOnly) || !fb.open(QIODevice::ReadOnly) || fa.size() != fb.size())
        return false;
    while (!fa.atEnd()) {
        if (fa.read(1 << 20) != fb.read(1 << 20))
            return false;
    }
    return true;
}

// A passive port range whose ports are all free on 127.0.0.1 for the relay to take.
quint16 FreeRange(TChaosRelay &relay, int count, quint32 upstream, std::mt19937 &random)
{
    for (int attempt = 0; attempt < 50; ++attempt) {
        const quint16 base = quint16(std::uniform_int_distribution<int>(20000, 30000)(random));
        int bound = 0;
        while (bound < count && relay.Add(quint16(base + bound), upstream, 0))
            ++bound;
        if (bound == count)
            return base;
        // ports taken stay in the relay but lead nowhere vsftpd listens; the next range goes on
    }
    return 0;
}

class TSoak
{
public:
    TSoak(const TParams &params, const QString &binDir)
        : P(params)
        , FBin(binDir)
        , FRelay(params.Early, qint64(params.FaultMiB * 1048576), params.CutSeconds * 1000, params.Timeout * 3000, params.Seed)
        , FRandom(params.Seed)
    {
    }
    int Run();

private:
    bool SetUpServers();
    void MakeJobs();
    void WriteIni();
    // Adds the jobs to velcontrol.ini (a fresh one unless append).
    void HandIn(int first, int last, bool append);
    int CatalogueLines() const;
    // Ends velmdi as a user would, and while its saved queue still holds jobs that are not in
    // error, starts it again until they are done; false when they are not.
    bool Settle();
    int SteadyFds(qint64 pid) const;
    bool Launch();
    void Kill();
    bool Terminate();
    // Job indices velmdi's catalogue of downloaded files names.
    QSet<int> Catalogued() const;
    int CataloguedIn(int first, int last) const;
    // Waits until every job of [first, last) is catalogued, or nothing new has come for a long
    // while (unless onTick, called between looks, says it is still driving the run), or the
    // run's time is up.
    bool WaitBatch(int first, const int &last, const std::function<bool(int)> &onTick);
    QList<TSessionLine> Session() const;
    double SecondsLeft() const { return P.Minutes * 60.0 - FClock.elapsed() / 1000.0; }
    QString Home(const QString &name = QString()) const { return FWork.filePath(QStringLiteral("home/") + name); }

    TParams P;
    QString FBin;
    QTemporaryDir FWork;
    TTestCa FCa;
    TNginxPeer FNginx;
    TVsftpdPeer FFtp, FFtps;
    TChaosRelay FRelay;
    quint16 FPorts[SchemeCount] = {};
    std::mt19937 FRandom;
    QList<TJob> FJobs;
    QProcess FVelmdi;
    QElapsedTimer FClock;
    int FStarts = 0;
    std::vector<int> FSocketsAtKill;   // velmdi's open sockets at each kill
};

bool TSoak::SetUpServers()
{
    constexpr int kPassivePorts = 32;
    const quint32 second = inet_addr("127.0.0.2");   // where vsftpd listens: its passive ports are the relay's on .1
    if (!FCa.MakeForLoopback()) {
        std::fprintf(stderr, "test CA: %s\n", qPrintable(FCa.Error()));
        return false;
    }
    FNginx.UseCertificate(FCa.ServerCert(), FCa.ServerKey());
    FFtps.UseTls(FCa.ServerCert(), FCa.ServerKey(), false);
    TVsftpdPeer *servers[] = {&FFtp, &FFtps};
    for (TVsftpdPeer *server : servers) {
        const quint16 base = FreeRange(FRelay, kPassivePorts, second, FRandom);
        if (!base)
            return false;
        server->SetHost(QStringLiteral("127.0.0.2"));
        server->AddOptions(QStringLiteral("pasv_min_port=%1\npasv_max_port=%2\nidle_session_timeout=600\n")
                               .arg(base)
                               .arg(base + kPassivePorts - 1));
    }
    if (!FNginx.Start() || !FFtp.Start() || !FFtps.Start()) {
        std::fprintf(stderr, "servers: %s %s %s\n", qPrintable(FNginx.Error()), qPrintable(FFtp.Error()),
                     qPrintable(FFtps.Error()));
        return false;
    }
    const quint32 loopback = htonl(INADDR_LOOPBACK);
    FPorts[Http] = FRelay.Add(0, loopback, FNginx.Port());
    FPorts[Https] = FRelay.Add(0, loopback, FNginx.TlsPort());
    FPorts[Ftp] = FRelay.Add(0, second, FFtp.Port());
    FPorts[Ftps] = FRelay.Add(0, second, FFtps.Port());
    FRelay.Start();
    return true;
}

void TSoak::MakeJobs()
{
    const QString roots[] = {FNginx.Root(), FNginx.Root(), FFtp.Root(), FFtps.Root()};
    const double maxBytes = P.MaxKiB * 1024.0;
    std::vector<char> bytes;
    for (int i = 0; i < P.Jobs; ++i) {
        TJob job;
        job.Scheme = TScheme(std::uniform_int_distribution<int>(0, SchemeCount - 1)(FRandom));
        job.Name = QStringLiteral("j%1.bin").arg(i, 5, 10, QLatin1Char('0'));
        job.Source = roots[job.Scheme] + QLatin1Char('/') + job.Name;
        job.Url = QStringLiteral("%1://127.0.0.1:%2/%3").arg(QLatin1String(kSchemeNames[job.Scheme])).arg(FPorts[job.Scheme]).arg(job.Name);
        const qint64 size = qint64(std::exp(std::uniform_real_distribution<double>(0, std::log(maxBytes))(FRandom)));
        bytes.resize(size_t(size));
        std::independent_bits_engine<std::mt19937, 8, unsigned> fill(FRandom());
        std::generate(bytes.begin(), bytes.end(), [&fill] { return char(fill()); });
        QFile file(job.Source);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes.data(), size) != size)
            std::fprintf(stderr, "cannot write %s\n", qPrintable(job.Source));
        file.setPermissions(file.permissions() | QFileDevice::ReadOther);
        FJobs << job;
    }
}

void TSoak::WriteIni()
{
    QDir().mkpath(Home(QStringLiteral("out")));
    QFile ini(Home(QStringLiteral("velmdi.ini")));
    ini.open(QIODevice::WriteOnly);
    // nothing modal; short time-outs and pauses so stalls cost seconds; the queue saved every minute
    ini.write(QStringLiteral("[setup]\nfirst_run=false\n[hints]\nshow=false\n[Queue]\nDlActive_Value=%1\n"
                             "[proxies]\nGetDataTimeout_Value=%2\nConTimeout_Value=%2\nConpause_Value=1\n"
                             "[options]\nAutosave_Value=1\n")
                  .arg(P.Active)
                  .arg(P.Timeout)
                  .toUtf8());
}

void TSoak::HandIn(int first, int last, bool append)
{
    // appending only while velmdi is down: it rewrites the file as it takes entries
    QFile control(Home(QStringLiteral("velcontrol.ini")));
    const QByteArray kept = append && control.open(QIODevice::ReadOnly) ? control.readAll() : QByteArray();
    control.close();
    QByteArray text = kept.contains("[Downloads]") ? kept : QByteArray("[Downloads]\n");
    if (!text.endsWith('\n'))
        text += '\n';
    for (int i = first; i < last; ++i)
        text += (FJobs[i].Url + QLatin1Char('=') + Home(QStringLiteral("out"))).toUtf8() + '\n';
    // whole or not at all: a running velmdi may read it at any moment
    QSaveFile out(control.fileName());
    out.open(QIODevice::WriteOnly);
    out.write(text);
    out.commit();
}

int TSoak::CatalogueLines() const
{
    return int(ReadAll(Home(QStringLiteral("Downloaded files/veldl.lst"))).count('\n'));
}

bool TSoak::Settle()
{
    for (int round = 0; SecondsLeft() > 0; ++round) {
        if (!Terminate())
            std::printf("velmdi did not end cleanly\n");
        const QList<TSessionLine> left = Session();
        const int pending = int(std::count_if(left.begin(), left.end(),
                                              [](const TSessionLine &l) { return l.State != QueueItem::Error; }));
        if (pending == 0)
            return true;
        if (round == 5 || !Launch())
            return false;
        // a job run again is recorded again
        const int lines = CatalogueLines();
        QElapsedTimer quiet;
        quiet.start();
        for (int seen = lines; SecondsLeft() > 0 && CatalogueLines() < lines + pending; QThread::msleep(200)) {
            if (CatalogueLines() != seen) {
                seen = CatalogueLines();
                quiet.restart();
            } else if (quiet.elapsed() > 30000 + 10000 * P.Timeout) {
                break;
            }
        }
    }
    return false;
}

int TSoak::SteadyFds(qint64 pid) const
{
    // the same count for 3 s running (start-up and closing connections settle first), at most 30 s
    int last = -1, same = 0;
    for (int i = 0; i < 60 && same < 6; ++i) {
        const int now = OpenFds(pid);
        same = now == last ? same + 1 : 0;
        last = now;
        QThread::msleep(500);
    }
    return last;
}

bool TSoak::Launch()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("VELMORA_HOME"), Home());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), Home(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_DATA_HOME"), Home(QStringLiteral("data")));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("SSL_CERT_FILE"), FCa.CaFile());
    env.insert(QStringLiteral("VELMORA_CLICK_PROBE_MS"), QStringLiteral("500"));
    FVelmdi.setProcessEnvironment(env);
    FVelmdi.setStandardOutputFile(QProcess::nullDevice());
    FVelmdi.setStandardErrorFile(FWork.filePath(QStringLiteral("velmdi.err")), QIODevice::Append);
    FVelmdi.start(FBin + QStringLiteral("/velmdi"), {});
    ++FStarts;
    return FVelmdi.waitForStarted(10000);
}

void TSoak::Kill()
{
    FSocketsAtKill.push_back(OpenSockets(FVelmdi.processId()));
    ::kill(pid_t(FVelmdi.processId()), SIGKILL);
    FVelmdi.waitForFinished(10000);
}

bool TSoak::Terminate()
{
    ::kill(pid_t(FVelmdi.processId()), SIGTERM);
    return FVelmdi.waitForFinished(120000) && FVelmdi.exitStatus() == QProcess::NormalExit;
}

QSet<int> TSoak::Catalogued() const
{
    static const QRegularExpression name(QStringLiteral("/j(\\d{5})\\.bin\\r?$"), QRegularExpression::MultilineOption);
    QSet<int> jobs;
    const QString text = QString::fromUtf8(ReadAll(Home(QStringLiteral("Downloaded files/veldl.lst"))));
    for (auto it = name.globalMatch(text); it.hasNext();)
        jobs.insert(it.next().captured(1).toInt());
    return jobs;
}

int TSoak::CataloguedIn(int first, int last) const
{
    const QSet<int> jobs = Catalogued();
    return int(std::count_if(jobs.begin(), jobs.end(), [&](int j) { return j >= first && j < last; }));
}

bool TSoak::WaitBatch(int first, const int &last, const std::function<bool(int)> &onTick)
{
    QElapsedTimer quiet;
    quiet.start();
    int seen = -1;
    while (SecondsLeft() > 0) {
        const int done = CataloguedIn(first, last);
        const bool driving = onTick(done);
        if (done == last - first)
            return true;
        if (done != seen || driving) {
            seen = done;
            quiet.restart();
        } else if (quiet.elapsed() > 30000 + 10000 * P.Timeout) {
            return false;   // nothing finishes any more: the rest failed or hangs
        }
        QThread::msleep(200);
    }
    return false;
}

QList<TSessionLine> TSoak::Session() const
{
    QList<TSessionLine> jobs;
    for (const QByteArray &line : ReadAll(Home(QStringLiteral("velmdi.vel"))).split('\n'))
        if (const auto job = TSessionLine::Parse(line.trimmed()))
            jobs << *job;
    return jobs;
}

int TSoak::Run()
{
    if (!FWork.isValid() || !SetUpServers())
        return 1;
    MakeJobs();
    WriteIni();
    // Phase 1 takes at most half of the jobs, handed in slice by slice while velmdi is down, so
    // that every start finds work; phase 2 the rest.
    const int killCap = P.Kills > 0 ? P.Jobs / 2 : 0;
    const int slice = 8 * P.Active;
    std::printf("chaos soak: %d jobs, up to %d KiB, %d kills; a fault every %.1f MiB or %d s of a connection, "
                "%.0f%% of them early; time-outs %d s, %d at once, at most %d min\n",
                P.Jobs, P.MaxKiB, P.Kills, P.FaultMiB, P.CutSeconds, P.Early * 100, P.Timeout, P.Active, P.Minutes);
    std::fflush(stdout);
    FClock.start();
    bool complete = true;
    int kills = 0, handed = 0;

    // Phase 1: a kill at a random moment 0.5 to 3 s after each start.
    if (killCap > 0) {
        handed = std::min(killCap, slice);
        HandIn(0, handed, false);
        if (!Launch())
            return 1;
        std::uniform_int_distribution<int> gap(500, 3000);
        QElapsedTimer since;
        since.start();
        int due = gap(FRandom);
        complete = WaitBatch(0, handed, [&](int done) {
            // a batch run dry before its kills are done is given more work at once
            if (kills >= P.Kills)
                return false;
            if (since.elapsed() < due && (done < handed || handed >= killCap))
                return true;
            Kill();
            ++kills;
            if (handed - done < 2 * slice && handed < killCap) {
                const int more = std::min(killCap, done + 2 * slice);
                HandIn(handed, more, true);
                handed = more;
            }
            Launch();
            since.restart();
            due = gap(FRandom);
            return true;
        });
        complete = Settle() && complete;
    }
    const int killJobs = handed;

    // Phase 2: one velmdi from idle to idle.
    long rssFirst = -1, rssEnd = -1;
    const int rssAt = std::min(1000, (P.Jobs - killJobs) / 2);
    int fdStart = -1, fdEnd = -1, idleSockets = -1;
    if (killJobs < P.Jobs) {
        if (!Launch())
            return 1;
        const qint64 pid = FVelmdi.processId();
        fdStart = SteadyFds(pid);
        idleSockets = OpenSockets(pid);
        HandIn(killJobs, P.Jobs, false);
        complete = WaitBatch(killJobs, P.Jobs, [&](int done) {
                       if (rssFirst < 0 && done >= rssAt)
                           rssFirst = RssKiB(pid);
                       return false;
                   })
                   && complete;
        // idle again: kept connections are dropped after 15 s unused
        QThread::msleep(16000);
        fdEnd = SteadyFds(pid);
        rssEnd = RssKiB(pid);
        complete = Settle() && complete;
    }
    const double minutes = FClock.elapsed() / 60000.0;
    const QList<TSessionLine> left = Session();

    // The verdict: every file byte-exact, nothing left in the queue, nothing in error.
    int exact = 0;
    QStringList bad;
    for (const TJob &job : FJobs) {
        if (SameBytes(job.Source, Home(QStringLiteral("out/")) + job.Name))
            ++exact;
        else if (bad.size() < 10)
            bad << job.Url;
    }
    const QStringList out = QDir(Home(QStringLiteral("out"))).entryList(QDir::Files);
    const int strays = int(out.size()) - int(std::count_if(out.begin(), out.end(), [](const QString &n) {
                           return QRegularExpression(QStringLiteral("^j\\d{5}\\.bin$")).match(n).hasMatch();
                       }));
    int errors = 0, waiting = 0;
    for (const TSessionLine &line : left)
        (line.State == QueueItem::Error ? errors : waiting) += 1;
    const int catalogued = int(Catalogued().size());
    double worstClick = 0, sumClick = 0;
    int clicks = 0;
    static const QRegularExpression probe(QStringLiteral("^click-to-paint-ms ([0-9.]+)"), QRegularExpression::MultilineOption);
    for (auto it = probe.globalMatch(QString::fromUtf8(ReadAll(FWork.filePath(QStringLiteral("velmdi.err"))))); it.hasNext();) {
        const double ms = it.next().captured(1).toDouble();
        worstClick = std::max(worstClick, ms);
        sumClick += ms;
        ++clicks;
    }

    std::printf("ran %.1f min; velmdi started %d times, killed %d times (%d jobs then, %d in one run); relay: %d connections, faults: "
                "%d cut, %d stalled, %d reset, %d cut short\n",
                minutes, FStarts, kills, killJobs, P.Jobs - killJobs, FRelay.Connections(), FRelay.Faults(TChaosRelay::Cut),
                FRelay.Faults(TChaosRelay::Stall), FRelay.Faults(TChaosRelay::Reset), FRelay.Faults(TChaosRelay::Short));
    if (idleSockets >= 0)
        std::printf("kills while connections were open: %d of %d (velmdi idle has %d sockets)\n",
                    int(std::count_if(FSocketsAtKill.begin(), FSocketsAtKill.end(), [&](int n) { return n > idleSockets; })),
                    kills, idleSockets);
    std::printf("files byte-exact:              %d of %d%s\n", exact, P.Jobs, exact == P.Jobs ? "" : "   FAIL");
    for (const QString &url : bad)
        std::printf("  not byte-exact: %s\n", qPrintable(url));
    std::printf("jobs recorded as downloaded:   %d of %d (%d records: jobs finished again after a kill)\n",
                catalogued, P.Jobs, CatalogueLines());
    std::printf("jobs ended other than success: %d in error, %d still queued%s\n", errors, waiting,
                errors + waiting ? "   FAIL" : "");
    std::printf("files besides the jobs' own:   %d%s\n", strays, strays ? "   FAIL" : "");
    if (rssFirst >= 0)
        std::printf("resident memory:               %ld KiB after %d jobs, %ld KiB at the end (%.2fx)%s\n", rssFirst,
                    rssAt, rssEnd, double(rssEnd) / rssFirst, rssEnd <= 1.2 * rssFirst ? "" : "   FAIL");
    if (fdStart >= 0)
        std::printf("open descriptors (idle):       %d at the start, %d at the end%s\n", fdStart, fdEnd,
                    fdStart == fdEnd ? "" : "   FAIL");
    std::printf("click-to-paint of the queue window: worst %.1f ms, mean %.1f ms over %d samples\n", worstClick,
                clicks ? sumClick / clicks : 0.0, clicks);
    if (kills < P.Kills)
        std::printf("killed only %d of %d times: phase 1 ran out of jobs   FAIL\n", kills, P.Kills);
    const bool pass = complete && kills == P.Kills && exact == P.Jobs && errors + waiting == 0 && strays == 0
                      && (rssFirst < 0 || rssEnd <= 1.2 * rssFirst) && fdStart == fdEnd;
    std::printf("%s\n", pass ? "PASS" : "FAIL");
    if (!pass)
        std::printf("work kept for a look: %s\n", qPrintable(FWork.path()));
    FWork.setAutoRemove(pass);
    return pass ? 0 : 1;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: soak_bench BUILD_BIN_DIR\n");
        return 2;
    }
    ::signal(SIGPIPE, SIG_IGN);
    TSoak soak{TParams(), QString::fromLocal8Bit(argv[1])};
    return soak.Run();
}
