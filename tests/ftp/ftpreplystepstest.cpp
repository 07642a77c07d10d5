// What each operation does with a reply in a given state: the next command and the outcome,
// without a socket. Rows start an operation the way the client does, then feed one reply.
#include "ftp/ftpcommands.h"
#include "ftp/ftpfolder.h"
#include "ftp/ftplogin.h"

#include <QList>
#include <functional>
#include <gtest/gtest.h>

namespace {
// Bundles the state one session shares. Login, Folder and Commands are built from the Session,
// Facts and ServerType members, which are declared first so they are constructed first.
// LoginLearnsTheServer shows Login writing back into ServerType and Facts.
struct TSteps
{
    TSteps()
    {
        Session.Host = QStringLiteral("ftp.example");
        Session.User = QStringLiteral("anonymous");
        Session.Password = QStringLiteral("secret");
        Session.ProxyUser = QStringLiteral("pu");
        Session.ProxyPassword = QStringLiteral("pp");
    }
    TFtpSessionSettings Session;
    TFtpSessionFacts Facts;
    TMFtpServerType ServerType = ftpstAutoDetect;
    // The callback answers every info request. It gives "acc" for an account, which is why the
    // "PASS wants an account" row expects "ACCT acc", and "asked" for anything else.
    TFtpLogin Login{Session, Facts, ServerType, [](TMFtpInfoNeeded need, const QString &) {
                        return need == needAccount ? QStringLiteral("acc") : QStringLiteral("asked");
                    }};
    TFtpFolder Folder{Facts, ServerType};
    TFtpCommands Commands{Facts};
};

// One outcome as text: the command sent ("" for none) and what the step reports.
QString Outcome(const TFtpLogin::TStep &step)
{
    // The action's integer value indexes this table, so the strings must stay in the order of the
    // TAction values, with index 0 for a step that reports nothing.
    static const char *const actions[] = {"", "starttls", "tlsrefused", "fail", "canresume", "cannotresume", "loggedin"};
    QString action = QLatin1String(actions[int(step.Action)]);
    if (step.Action == TFtpLogin::TAction::Fail)
        action += QLatin1Char(':') + QString::number(int(step.Error));
    // The text is "command|action". For example, a step that sends PASS and reports nothing reads
    // "PASS secret|", and one that sends nothing and fails reads "|fail:26".
    return step.Command + QLatin1Char('|') + action;
}

QString Outcome(const TFtpFolder::TStep &step)
{
    // As with the login table, the result's integer value is the index, so the order must follow
    // TFtpFolder's result values. The commands table below follows its own.
    static const char *const results[] = {"pending", "changed", "failed"};
    return step.Command + QLatin1Char('|') + QLatin1String(results[int(step.Result)]);
}

QString Outcome(const TFtpCommands::TStep &step)
{
    static const char *const results[] = {"pending", "done", "failed"};
    return step.Command + QLatin1Char('|') + QLatin1String(results[int(step.Result)]);
}

using TLoginState = TFtpLogin::TState;

// One login row: the state to jump to, the one reply fed in, a setup that adjusts TSteps first,
// and the expected outcome text.
struct TLoginRow
{
    const char *Name;
    TLoginState State;
    const char *Reply;
    std::function<void(TSteps &)> Setup;
    const char *Expected;
};

TEST(FtpReplySteps, Login)
{
    const auto none = [](TSteps &) {};
    const auto explicitTls = [](TSteps &s) { s.Session.Tls = secExplicit; };
    const auto implicitTls = [](TSteps &s) { s.Session.Tls = secImplicit; };
    const auto knownType = [](TSteps &s) { s.ServerType = ftpstUNIX; };
    const auto startDir = [](TSteps &s) { s.Login.InitialDirectory = QStringLiteral("/pub"); };
    // The rows show that the TLS setting picks the path after the greeting. Explicit TLS sends
    // AUTH TLS, implicit TLS goes straight to PBSZ 0, and plain goes to USER. They also show that
    // REST 0 follows REST 100 whether or not resuming was accepted.
    const QList<TLoginRow> rows = {
        {"greeting, plain", TLoginState::Greeting, "220 hi", none, "USER anonymous|"},
        {"greeting, TLS asked for", TLoginState::Greeting, "220 hi", explicitTls, "AUTH TLS|"},
        {"greeting inside TLS", TLoginState::Greeting, "220 hi", implicitTls, "PBSZ 0|"},
        {"greeting refused", TLoginState::Greeting, "421 busy", none, "|fail:25"},
        {"AUTH TLS taken", TLoginState::AuthTls, "234 go", explicitTls, "|starttls"},
        {"AUTH TLS refused", TLoginState::AuthTls, "500 no", explicitTls, "|tlsrefused"},
        {"PBSZ taken", TLoginState::Pbsz, "200 ok", implicitTls, "PROT P|"},
        {"PROT taken", TLoginState::Prot, "200 ok", implicitTls, "USER anonymous|"},
        {"PROT refused", TLoginState::Prot, "534 no", implicitTls, "|tlsrefused"},
        {"USER wants a password", TLoginState::User, "331 pass", none, "PASS secret|"},
        {"USER alone logs in", TLoginState::User, "230 in", none, "SYST|"},
        {"USER alone, server type known", TLoginState::User, "230 in", knownType, "TYPE I|"},
        {"USER refused", TLoginState::User, "530 no", none, "|fail:26"},
        {"PASS wants an account", TLoginState::Pass, "332 acct", none, "ACCT acc|"},
        {"PASS taken", TLoginState::Pass, "230 in", none, "SYST|"},
        {"PASS refused", TLoginState::Pass, "530 no", none, "|fail:26"},
        {"ACCT refused", TLoginState::Acct, "530 no", none, "|fail:26"},
        {"HOST answered with 3xx", TLoginState::Host, "331 go on", none, "USER anonymous|"},
        {"HOST answered with 2xx", TLoginState::Host, "220 hm", none, "|fail:25"},
        {"OPEN taken", TLoginState::Open, "220 open", none, "USER anonymous|"},
        {"proxy USER wants a password", TLoginState::ProxyUser, "331 pass", none, "PASS pp|"},
        {"proxy USER alone", TLoginState::ProxyUser, "230 in", none, "SITE ftp.example|"},
        {"proxy PASS taken", TLoginState::ProxyPass, "230 in", none, "SITE ftp.example|"},
        {"SITE refused", TLoginState::Site, "500 no", none, "|fail:12"},
        {"SYST answered", TLoginState::Syst, "215 UNIX Type: L8", none, "TYPE I|"},
        {"TYPE refused: probed anyway", TLoginState::Type, "500 no", none, "REST 100|"},
        {"REST 100 taken", TLoginState::Rest100, "350 ok", none, "REST 0|canresume"},
        {"REST 100 refused", TLoginState::Rest100, "502 no", none, "REST 0|cannotresume"},
        {"REST 0, login directory", TLoginState::Rest0, "350 ok", none, "PWD|"},
        {"REST 0, initial directory", TLoginState::Rest0, "350 ok", startDir, "CWD /pub|"},
        {"initial CWD refused: PWD all the same", TLoginState::InitialCwd, "550 no", startDir, "PWD|"},
        {"PWD", TLoginState::FirstPwd, "257 \"/pub\" is current", none, "|loggedin"},
        {"PWD refused", TLoginState::FirstPwd, "550 no", none, "|fail:12"},
    };
    // Each row gets a fresh TSteps, so no row sees facts or a server type left behind by another.
    for (const TLoginRow &row : rows) {
        SCOPED_TRACE(row.Name);
        TSteps s;
        // Setup runs before the state is set and the reply fed, so settings such as Tls,
        // ServerType and InitialDirectory are in place when the step is decided.
        row.Setup(s);
        // SetState jumps straight to the state under test, skipping the commands that would
        // normally lead there.
        s.Login.SetState(row.State);
        EXPECT_EQ(Outcome(s.Login.Reply(TFtpReply::Parse(QLatin1String(row.Reply)))), QLatin1String(row.Expected));
    }
}

// Without SetState between them, the SYST, TYPE and REST 100 replies each record a fact and move
// Login on. The 215 sets ServerType, the 200 sets binary transfer and the 350 sets CanResume. The
// 257 then fills both the current and the login directory from the quoted path and leaves Login
// Idle.
TEST(FtpReplySteps, LoginLearnsTheServer)
{
    TSteps s;
    s.Login.SetState(TLoginState::Syst);
    s.Login.Reply(TFtpReply::Parse(QStringLiteral("215 UNIX Type: L8")));
    EXPECT_EQ(s.ServerType, ftpstUNIX);
    s.Login.Reply(TFtpReply::Parse(QStringLiteral("200 binary")));
    EXPECT_EQ(s.Facts.Type, BinaryTransfer);
    s.Login.Reply(TFtpReply::Parse(QStringLiteral("350 restarting")));
    EXPECT_TRUE(s.Facts.CanResume);
    s.Login.SetState(TLoginState::FirstPwd);
    s.Login.Reply(TFtpReply::Parse(QStringLiteral("257 \"/home/bob\"")));
    EXPECT_EQ(s.Facts.CurrentDirectory, QStringLiteral("/home/bob"));
    EXPECT_EQ(s.Facts.LoginDirectory, QStringLiteral("/home/bob"));
    EXPECT_EQ(s.Login.State(), TLoginState::Idle);
}

struct TRow
{
    const char *Name;
    // The returned outcome of the first command is ignored by the loop; only the reply fed
    // afterwards is checked.
    std::function<QString(TSteps &)> Start;   // starts the operation; the first command's outcome
    const char *Reply;
    const char *Expected;
};

TEST(FtpReplySteps, FoldersAndCommands)
{
    const auto cwd = [](TSteps &s) { return Outcome(s.Folder.ChangeTo(QStringLiteral("/x"))); };
    // A 250 without the folder in its text makes the folder ask PWD, so the row's reply is then
    // the answer to PWD.
    const auto pwd = [](TSteps &s) {
        s.Folder.ChangeTo(QStringLiteral("/x"));
        return Outcome(s.Folder.Reply(TFtpReply::Parse(QStringLiteral("250 ok"))));
    };
    const auto mkd = [](TSteps &s) { return Outcome(s.Commands.MakeDirectory(QStringLiteral("d"))); };
    const auto rmd = [](TSteps &s) { return Outcome(s.Commands.RemoveDirectory(QStringLiteral("d"))); };
    // Clearing RmdRAccepted first, as a failed RMD -r would, makes a refused RMD fail at once
    // instead of retrying.
    const auto rmdNoR = [](TSteps &s) {
        s.Facts.RmdRAccepted = false;
        return Outcome(s.Commands.RemoveDirectory(QStringLiteral("d")));
    };
    const auto rnfr = [](TSteps &s) { return Outcome(s.Commands.Rename(QStringLiteral("a"), QStringLiteral("b"))); };
    const QList<TRow> rows = {
        {"CWD without the folder in its reply", cwd, "250 ok", "PWD|pending"},
        {"CWD naming the folder", cwd, "250 \"/x\" is current", "|changed"},
        {"CWD refused", cwd, "550 no", "|failed"},
        {"PWD after CWD", pwd, "257 \"/x\"", "|changed"},
        {"PWD refused", pwd, "550 no", "|failed"},
        {"MKD", mkd, "257 made", "|done"},
        {"MKD refused", mkd, "550 no", "|failed"},
        {"RMD", rmd, "250 gone", "|done"},
        {"RMD refused: RMD -r", rmd, "550 not empty", "RMD -r d|pending"},
        {"RMD refused, RMD -r known to fail", rmdNoR, "550 not empty", "|failed"},
        {"RNFR", rnfr, "350 go on", "RNTO b|pending"},
        {"RNFR refused", rnfr, "550 no", "|failed"},
        {"NOOP unknown", [](TSteps &s) { return Outcome(s.Commands.Noop()); }, "500 what", "|done"},
    };
    for (const TRow &row : rows) {
        SCOPED_TRACE(row.Name);
        TSteps s;
        row.Start(s);
        const TFtpReply reply = TFtpReply::Parse(QLatin1String(row.Reply));
        // The reply goes to Commands while it is mid-operation and otherwise to Folder. Folder
        // rows never start Commands, so it stays Idle for them.
        const QString outcome = s.Commands.State() != TFtpCommands::TState::Idle ? Outcome(s.Commands.Reply(reply))
                                                                                 : Outcome(s.Folder.Reply(reply));
        EXPECT_EQ(outcome, QLatin1String(row.Expected));
    }
}

// After a refused RMD sends RMD -r, a 501 to it fails the operation and clears RmdRAccepted.
// Likewise, a 502 to NOOP clears NoopAccepted.
TEST(FtpReplySteps, UnsupportedCommandsAreNotAskedAgain)
{
    TSteps s;
    s.Commands.RemoveDirectory(QStringLiteral("d"));
    s.Commands.Reply(TFtpReply::Parse(QStringLiteral("550 not empty")));
    EXPECT_EQ(Outcome(s.Commands.Reply(TFtpReply::Parse(QStringLiteral("501 no options")))), QStringLiteral("|failed"));
    EXPECT_FALSE(s.Facts.RmdRAccepted);
    s.Commands.Noop();
    s.Commands.Reply(TFtpReply::Parse(QStringLiteral("502 not here")));
    EXPECT_FALSE(s.Facts.NoopAccepted);
}

// Parse takes the class from the first digit, 1 to 6, and a code only from three digits. A line
// without a leading digit gives no class and code 0.
TEST(FtpReplySteps, ReplyClassAndCode)
{
    struct TCase { const char *Line; TFtpReplyClass Class; int Code; };
    const TCase cases[] = {
        {"226 done", TFtpReplyClass::Completion, 226},
        {"150 opening", TFtpReplyClass::Preliminary, 150},
        {"350 restarting", TFtpReplyClass::Intermediate, 350},
        {"421 closing", TFtpReplyClass::Transient, 421},
        {"550 no", TFtpReplyClass::Permanent, 550},
        {"631 protected", TFtpReplyClass::Protected, 631},
        {"2x6 odd", TFtpReplyClass::Completion, 0},   // the class from the first digit, no code
        {"hello", TFtpReplyClass::None, 0},
        {"", TFtpReplyClass::None, 0},
    };
    for (const TCase &c : cases) {
        const TFtpReply reply = TFtpReply::Parse(QLatin1String(c.Line));
        EXPECT_EQ(reply.Class, c.Class) << c.Line;
        EXPECT_EQ(reply.Code, c.Code) << c.Line;
    }
}
} // namespace
