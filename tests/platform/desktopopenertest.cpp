// Opening with the desktop's program: a missing or failing program is reported, success is not.
#include "platform/desktopopener.h"
#include "common/testpeer.h"

#include <QCoreApplication>
#include <QObject>
#include <QUrl>
#include <gtest/gtest.h>
#include <memory>
#include <optional>

namespace {

TEST(DesktopOpener, TellsWhenNothingCouldOpenTheTarget)
{
    struct TCase
    {
        const char *Program;
        QStringList Args;
        const char *ReasonPart;   // empty: no report
    };
    const TCase cases[] = {
        {"true", {"/tmp"}, ""},
        {"/nonexistent/opener", {"/tmp/a file"}, "could not be started"},
        {"sh", {"-c", "exit 3", "/tmp/x.odd"}, "no program for this kind of file"},
        {"sh", {"-c", "exit 4", "/tmp/x.odd"}, "the program for it failed"},
        {"sh", {"-c", "exit 9", "/tmp/x.odd"}, "ended with code 9"},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Program);
        QObject context;
        std::optional<QString> reason;
        bool ended = false;
        TDesktopOpener::Run(QLatin1String(c.Program), c.Args, &context, [&](const QString &r) { reason = r; });
        // success says nothing: give it the time a failure would take
        ended = WaitUntil([&] { return reason.has_value(); }, *c.ReasonPart ? 10000 : 1000);
        if (*c.ReasonPart) {
            ASSERT_TRUE(ended);
            EXPECT_TRUE(reason->startsWith(QStringLiteral("Could not open ") + c.Args.last())) << reason->toStdString();
            EXPECT_TRUE(reason->contains(QLatin1String(c.ReasonPart))) << reason->toStdString();
        } else {
            EXPECT_FALSE(reason.has_value());
        }
    }

    // the opener gets a local file as its path; a window closed meanwhile hears nothing
    TDesktopOpener::SetOpenProgram(QStringLiteral("sh"));
    bool told = false;
    {
        auto context = std::make_unique<QObject>();
        TDesktopOpener::Open(QUrl::fromLocalFile(QStringLiteral("/tmp")), context.get(), [&](const QString &) { told = true; });
    }
    WaitUntil([] { return false; }, 500);
    EXPECT_FALSE(told);
    TDesktopOpener::SetOpenProgram(QStringLiteral("xdg-open"));
}

} // namespace
