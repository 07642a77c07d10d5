/*
 * Tests the dial-up line lookup and the watch that holds transfers on it, each case against a fake
 * NetworkManager on a private bus that is started fresh for that case. Conn builds the connection
 * records the fake serves. TRAS is driven through reset, list, select and address lookup.
 * TDialupWatch is loaded from an ini in a temporary directory, started, and observed through its
 * OnNotice and OnChecked callbacks. Changes are made on the fake with SetActive, and nm.Calls()
 * shows which activate or deactivate requests reached it.
 */
#include "common/testpeer.h"
#include "connectivity/dialupwatch.h"
#include "platform/ras.h"
#include "fakenetworkmanager.h"
#include "options/inifile.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Builds one record in the shape the fake takes. Every record gets the same local address, so only
// the gateway varies; passing "" gives a connection with no gateway, as the PPP row uses.
QJsonObject Conn(const char *id, const char *type, bool active, const char *gateway = "10.0.0.1")
{
    return {{"id", id}, {"type", type}, {"active", active}, {"address", "10.0.0.2"}, {"gateway", gateway}};
}

// Does the line count as up, by what NetworkManager has active and which names the user listed?
TEST(DialupComponent, WhatCountsAsAConnectedDialupLine)
{
    // One case of the table: the fake's connections, the names the user listed as dial-up, and the
    // connected flag and line name expected back.
    struct Row
    {
        const char *what;
        QJsonArray connections;
        QStringList dialupNames;
        bool connected;
        QString name;
    };
    const Row rows[] = {
        {"a wired network is no dial-up line", {Conn("Office", "802-3-ethernet", true)}, {}, false, ""},
        {"an active mobile-broadband modem is",
         {Conn("Office", "802-3-ethernet", true), Conn("Modem", "gsm", true)}, {}, true, "Modem"},
        {"a configured but inactive modem is not", {Conn("Modem", "gsm", false)}, {}, false, ""},
        {"a VPN the user did not list is not", {Conn("Work", "vpn", true)}, {}, false, ""},
        {"a VPN the user listed is", {Conn("Work", "vpn", true)}, {"Work"}, true, "Work"},
        {"a PPP link without a gateway is up by its own address", {Conn("DSL", "pppoe", true, "")}, {}, true, "DSL"},
    };
    // Each row gets its own fake and TRAS, so no state carries over from the row before.
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        TFakeNetworkManager nm;
        ASSERT_TRUE(nm.Start(row.connections)) << nm.Error().toStdString();
        TRAS ras(nm.Address());
        ras.SetDialupNames(row.dialupNames);
        ASSERT_TRUE(ras.RasAvailable());
        // Reset, list, select entry 0 and fetch addresses is the order a caller goes through;
        // ListConnections returns 0 when the whole list fit.
        ras.ResetConnection();
        EXPECT_EQ(ras.ListConnections(), 0);
        ras.SelectConnection(0);
        ras.GetAddresses();
        // A line counts as up only when both the connection name and the server address are filled
        // in.
        EXPECT_EQ(!ras.CurConnName().isEmpty() && !ras.ServerIP().isEmpty(), row.connected);
        EXPECT_EQ(ras.CurConnName(), row.name);
        EXPECT_EQ(ras.ConnectState(), row.connected ? TRAS::Connected : 0);
        // Rows that find no line report ErrorInvalidHandle as the last error rather than 0.
        EXPECT_EQ(ras.LastError(), row.connected ? 0 : TRAS::ErrorInvalidHandle);
    }
}

TEST(DialupComponent, ListingSelectionAndStatusCodes)
{
    // Five active modems are more than the list holds, which is why ListConnections reports
    // ErrorBufferTooSmall below.
    QJsonArray five;
    for (const char *id : {"M1", "M2", "M3", "M4", "M5"})
        five.append(Conn(id, "gsm", true));
    TFakeNetworkManager nm;
    ASSERT_TRUE(nm.Start(five)) << nm.Error().toStdString();
    TRAS ras(nm.Address());
    // Before any listing or selection, the status call already answers ErrorNoConnection.
    EXPECT_EQ(ras.GetStatus(), TRAS::ErrorNoConnection);   // nothing selected
    EXPECT_EQ(ras.ListConnections(), TRAS::ErrorBufferTooSmall);
    // The count still reports all five, while Connections() keeps only the first MaxListed
    // entries.
    EXPECT_EQ(ras.NumConns(), 5);
    EXPECT_EQ(ras.Connections().size(), TRAS::MaxListed);
    EXPECT_EQ(ras.FirstConnectionName(), "M1");
    EXPECT_EQ(ras.Connections().size(), TRAS::MaxListed);   // the name alone does not drop the list
    ras.SelectConnection(2);
    EXPECT_EQ(ras.ConnectState(), TRAS::Connected);
    // The selected handle is the one at index 2 of the capped list.
    EXPECT_EQ(ras.RASConn(), ras.Connections()[2].Handle);
    // ListEntries is not cut to MaxListed: it returns every name the fake serves.
    EXPECT_EQ(ras.ListEntries(), QStringList({"M1", "M2", "M3", "M4", "M5"}));
}

TEST(DialupComponent, WithoutNetworkManagerEverythingIsNotAvailable)
{
    TFakeNetworkManager nm;
    // Only the bus is started, so no NetworkManager name is registered on it.
    ASSERT_TRUE(nm.StartBus()) << nm.Error().toStdString();
    TRAS ras(nm.Address());
    EXPECT_FALSE(ras.RasAvailable());
    EXPECT_EQ(ras.LastError(), TRAS::ErrorNotAvailable);
    EXPECT_EQ(ras.StatusStr(), "NetworkManager Not Available");
    EXPECT_EQ(ras.ListConnections(), TRAS::ErrorNotAvailable);
    EXPECT_EQ(ras.Dial("Modem"), TRAS::ErrorNotAvailable);

    // the watch lets transfers go whatever the button says, and never asks to hang up
    QTemporaryDir home;
    // The ini asks for watching, to show that the watch still lets transfers go when
    // NetworkManager is missing.
    TIniFile ini(home.filePath("velmdi.ini"));
    ini.WriteString("Options", "WatchDialup_Checked", "True");
    TDialupWatch watch(nm.Address());
    watch.Load(ini);
    QList<int> notices;
    watch.OnNotice = [&](int code) { notices << code; };
    EXPECT_FALSE(watch.Available());
    watch.Start();
    EXPECT_TRUE(watch.Watching());
    EXPECT_TRUE(watch.DialupOnline());
    // The callback fails the test if it is ever called, and DisconnectRas still returns true.
    EXPECT_TRUE(watch.DisconnectRas([](const QString &) {
        ADD_FAILURE() << "asked";
        return true;
    }));
    EXPECT_TRUE(notices.isEmpty());
}

// The watch holds transfers while the line is down and lets them go as soon as it comes up,
// telling the plug-ins each change once.
TEST(DialupWatch, FollowsTheLineAndTellsThePluginsOfEachChange)
{
    // The ethernet link is up and the modem is down, so whether the line is online depends only on
    // the modem.
    TFakeNetworkManager nm;
    ASSERT_TRUE(nm.Start({Conn("Office", "802-3-ethernet", true), Conn("Modem", "gsm", false)}))
        << nm.Error().toStdString();
    QTemporaryDir home;
    TIniFile ini(home.filePath("velmdi.ini"));
    TDialupWatch watch(nm.Address());
    watch.Load(ini);
    QList<int> notices;
    QList<bool> checks;
    watch.OnNotice = [&](int code) { notices << code; };
    watch.OnChecked = [&](bool online) { checks << online; };
    ASSERT_TRUE(watch.Available());
    watch.Start();
    EXPECT_FALSE(watch.Watching());   // off by default: the line does not matter
    EXPECT_TRUE(watch.DialupOnline());

    // WatchClick flips watching on and writes the new state to the ini at once. With the modem
    // down the line now reads as offline, and OnChecked reports false.
    watch.WatchClick(ini);
    EXPECT_TRUE(watch.Watching());
    EXPECT_EQ(ini.ReadString("Options", "WatchDialup_Checked"), "True");
    EXPECT_FALSE(watch.DialupOnline());
    EXPECT_EQ(checks.last(), false);
    EXPECT_TRUE(notices.isEmpty());   // down from the start: nothing changed

    // NetworkManager's signal runs the check at once, long before the 5-second timer
    ASSERT_TRUE(nm.SetActive("Modem", true));
    // The 3-second limit is shorter than the timer, so passing proves the check ran off the
    // signal. Exactly one notice comes after the modem goes up.
    ASSERT_TRUE(WaitUntil([&] { return watch.DialupOnline(); }, 3000));
    EXPECT_EQ(notices, QList<int>({32779}));
    ASSERT_TRUE(nm.SetActive("Modem", false));
    // Going down adds exactly one more notice, and the list of notices keeps their order.
    ASSERT_TRUE(WaitUntil([&] { return !watch.DialupOnline(); }, 3000));
    EXPECT_EQ(notices, QList<int>({32779, 32780}));

    // A second click turns watching off and writes "False"; the line then reads as online again.
    watch.WatchClick(ini);
    EXPECT_EQ(ini.ReadString("Options", "WatchDialup_Checked"), "False");
    EXPECT_TRUE(watch.DialupOnline());
}

TEST(DialupWatch, DisconnectAsksForEachConnectionAndStopsAtTheFirstNo)
{
    // The ethernet entry is never offered for disconnect; only the two modems, of different types,
    // are.
    const QJsonArray lines = {Conn("Office", "802-3-ethernet", true), Conn("Modem A", "gsm", true),
                              Conn("Modem B", "cdma", true)};
    {
        // Each block has its own fake, so Calls() starts empty in both.
        TFakeNetworkManager nm;
        ASSERT_TRUE(nm.Start(lines)) << nm.Error().toStdString();
        TDialupWatch watch(nm.Address());
        QStringList asked;
        EXPECT_TRUE(watch.DisconnectRas([&](const QString &name) {
            asked << name;
            return true;
        }));
        EXPECT_EQ(asked, QStringList({"Modem A", "Modem B"}));
        // Each yes deactivates that modem, in listing order.
        EXPECT_EQ(nm.Calls(), QStringList({"deactivate Modem A", "deactivate Modem B"}));
    }
    {
        TFakeNetworkManager nm;
        ASSERT_TRUE(nm.Start(lines)) << nm.Error().toStdString();
        TDialupWatch watch(nm.Address());
        QStringList asked;
        // On the first no, DisconnectRas returns false and the second modem is not asked. No
        // deactivation is sent at all, not even for the modem that was asked.
        EXPECT_FALSE(watch.DisconnectRas([&](const QString &name) {
            asked << name;
            return false;
        }));
        EXPECT_EQ(asked, QStringList({"Modem A"}));
        EXPECT_TRUE(nm.Calls().isEmpty());
    }
}

TEST(DialupComponent, DialAndHangUpAnEntryByName)
{
    TFakeNetworkManager nm;
    ASSERT_TRUE(nm.Start({Conn("Office", "802-3-ethernet", true), Conn("Modem", "gsm", false)}))
        << nm.Error().toStdString();
    TRAS ras(nm.Address());
    // Dial and HangUpEntry return 0 on success and look the entry up by its connection id.
    EXPECT_EQ(ras.Dial("Modem"), 0);
    EXPECT_EQ(ras.HangUpEntry("Modem"), 0);
    EXPECT_EQ(ras.Dial("Nowhere"), TRAS::ErrorService);
    EXPECT_EQ(ras.StatusStr(), "No connection named Nowhere");
    EXPECT_EQ(ras.HangUpEntry("Modem"), TRAS::ErrorService);   // no longer up
    // Only the two requests that found a connection reached the fake; the failed dial and hang-up
    // added nothing.
    EXPECT_EQ(nm.Calls(), QStringList({"activate Modem", "deactivate Modem"}));
}

} // namespace
