/*
 * Drives ToptionsWnd the way a user would, finding its controls by object name. It checks the
 * defaults the window opens with, then what accept writes: the ini file, the ascii extension list
 * and the autostart entry. A second window, built after accept, reads everything back, so each
 * round trip goes through the files on disk and not through window state. Reject and the
 * OnAutosaveChange signal show which edits wait for OK and which act at once.
 */
#include "homefixture.h"
#include "options/asciilist.h"
#include "options/autostart.h"
#include "options/inifile.h"
#include "options/ui/optionswnd.h"
#include "options/ui/radiogroup.h"
#include "platform/paths.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>

// The fixture adds only the control lookup helper. Everything else comes from THomeFixture: Write,
// Contents and Home.
class OptionsWndTest : public THomeFixture
{
protected:
    template <class T> static T *Control(ToptionsWnd &w, const char *name)
    {
        // If the name is missing, the test records a failure that names the control, and null is
        // returned.
        T *c = w.findChild<T *>(QLatin1String(name));
        EXPECT_NE(c, nullptr) << name;
        return c;
    }
};

// With nothing stored, the window shows the built-in settings, no autostart and the default
// extension list.
TEST_F(OptionsWndTest, OpensWithTheDefaults)
{
    ToptionsWnd w;
    EXPECT_EQ(w.windowTitle(), QStringLiteral("VEL Options"));
    EXPECT_TRUE(w.Settings() == TOptionsSettings());
    EXPECT_FALSE(w.Autoload());
    EXPECT_EQ(w.AsciiFiles(), TAsciiList::Defaults());
    EXPECT_EQ(Control<TRadioGroup>(w, "FTPproxyType")->ItemIndex(), 0);
    // Index 1 is the choice that matches Autoload() returning false. The round-trip test sets 0 to
    // create the autostart entry and 1 to remove it.
    EXPECT_EQ(Control<TRadioGroup>(w, "Autoload")->ItemIndex(), 1);
    EXPECT_EQ(Control<QSpinBox>(w, "HTTPproxyPort")->value(), 3128);
    EXPECT_EQ(Control<QSpinBox>(w, "GetDataTimeout")->minimum(), 30);
    EXPECT_EQ(Control<QSpinBox>(w, "Loglines")->maximum(), 200);
    // Both password fields mask what is typed.
    EXPECT_EQ(Control<QLineEdit>(w, "HTTPppassword")->echoMode(), QLineEdit::Password);
    EXPECT_EQ(Control<QLineEdit>(w, "SFTPpassword")->echoMode(), QLineEdit::Password);
}

// Sets controls of every kind and accepts. Then it inspects the raw file, single ini keys, the
// extension list file and the autostart entry, and finally reads the settings back through a fresh
// window.
TEST_F(OptionsWndTest, ControlsRoundTripThroughTheFiles)
{
    {
        // The inner scope destroys this window before any file is inspected.
        ToptionsWnd w;
        Control<QCheckBox>(w, "EnableHTTPproxy")->setChecked(true);
        Control<QLineEdit>(w, "HTTPproxySite")->setText(QStringLiteral("proxy.lan"));
        Control<QSpinBox>(w, "HTTPproxyPort")->setValue(99999);   // beyond the range: 9999
        Control<QLineEdit>(w, "HTTPppassword")->setText(QStringLiteral("pa55word"));
        // Three lines with a trailing newline are stored with Count 3, so the empty last line is
        // dropped.
        Control<QPlainTextEdit>(w, "HTTPQNoProxy")->setPlainText(QStringLiteral("a.lan\nb.lan\nc.lan\n"));
        Control<TRadioGroup>(w, "FTPproxyType")->SetItemIndex(4);
        Control<QSpinBox>(w, "Conpause")->setValue(12);
        // Only item 6 is unchecked. Item 5 is checked after reopening to show that neighbouring
        // entries keep their state.
        Control<QListWidget>(w, "LogChecks")->item(6)->setCheckState(Qt::Unchecked);
        Control<QLineEdit>(w, "SFTPpassword")->setText(QStringLiteral("cl1ent"));
        Control<QPlainTextEdit>(w, "FTPcliNoProxy")->setPlainText(QStringLiteral("x.lan"));
        Control<TRadioGroup>(w, "hchime")->SetItemIndex(3);
        Control<TRadioGroup>(w, "Autoload")->SetItemIndex(0);
        // The read below uses the default "unset", so an empty result means an empty value was
        // written, not that the key is missing.
        Control<QLineEdit>(w, "descname")->setText(QString());
        Control<QLineEdit>(w, "TrustFile")->setText(QStringLiteral("/etc/velmora/ca.pem"));
        EXPECT_FALSE(Control<QCheckBox>(w, "AllowHttpsToHttp")->isChecked());   // off unless the user allows it
        Control<QCheckBox>(w, "AllowHttpsToHttp")->setChecked(true);
        // Spaces around the extension are trimmed, so "  .xml " ends up as ".xml" in the sorted
        // list.
        w.AddExtension(QStringLiteral("  .xml "));
        w.AddExtension(QStringLiteral("   "));   // blanks add nothing
        w.accept();
    }
    const QString iniPath = VelPaths::IniFile();
    const QByteArray file = Contents(iniPath);
    // Neither password appears in the file as plain text, yet the reopened window gets both back.
    EXPECT_FALSE(file.contains("pa55word"));
    EXPECT_FALSE(file.contains("cl1ent"));
    TIniFile ini(iniPath);
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("proxies"), QStringLiteral("HTTPproxyPort_Value")), 9999);
    EXPECT_EQ(ini.ReadString(QStringLiteral("proxies.HTTPQNoProxy_Lines"), QStringLiteral("Count")), QStringLiteral("3"));
    // The FTP no-proxy list was never touched, and it is still written, with Count 0.
    EXPECT_EQ(ini.ReadString(QStringLiteral("proxies.FTPQNoProxy_Lines"), QStringLiteral("Count")), QStringLiteral("0"));
    // Log checks are stored one key per item, with 0 for unchecked. The default of 1 makes the
    // check fail if the key is missing.
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("Options\\ToptionsWndLogChecks"), QStringLiteral("Item6"), 1), 0);
    EXPECT_EQ(ini.ReadString(QStringLiteral("options"), QStringLiteral("descname_Text"), QStringLiteral("unset")), QString());
    EXPECT_TRUE(ini.ReadBool(QStringLiteral("Options"), QStringLiteral("AllowHttpsToHttp_Checked"), false));
    EXPECT_TRUE(TAutostart::Exists());
    // The expected list is the defaults plus ".xml", ordered by TAsciiList::Sort. Both the stored
    // file and the reopened window must match that order.
    QStringList ascii = TAsciiList::Defaults() << QStringLiteral(".xml");
    TAsciiList::Sort(ascii);
    EXPECT_EQ(TAsciiList::Load(), ascii);

    // A new window built here can only know what accept stored.
    ToptionsWnd again;
    TOptionsSettings s = again.Settings();
    EXPECT_TRUE(s.EnableHTTPproxy);
    EXPECT_EQ(s.HTTPproxySite, QStringLiteral("proxy.lan"));
    EXPECT_EQ(s.HTTPppassword, QStringLiteral("pa55word"));
    EXPECT_EQ(s.HTTPQNoProxy, (QStringList{QStringLiteral("a.lan"), QStringLiteral("b.lan"), QStringLiteral("c.lan")}));
    EXPECT_EQ(s.FTPproxyType, 4);
    EXPECT_EQ(s.Conpause, 12);
    EXPECT_FALSE(s.LogChecks[6]);
    EXPECT_TRUE(s.LogChecks[5]);
    EXPECT_EQ(s.SFTPpassword, QStringLiteral("cl1ent"));
    EXPECT_EQ(s.FTPcliNoProxy, QStringList{QStringLiteral("x.lan")});
    EXPECT_EQ(s.Hchime, 3);
    EXPECT_EQ(s.Descname, QString());   // emptied on purpose: no description files
    EXPECT_EQ(s.TrustFile, QStringLiteral("/etc/velmora/ca.pem"));
    EXPECT_TRUE(s.AllowHttpsToHttp);
    EXPECT_TRUE(again.Autoload());
    EXPECT_EQ(again.AsciiFiles(), ascii);

    // "No" removes the entry again
    again.findChild<TRadioGroup *>(QStringLiteral("Autoload"))->SetItemIndex(1);
    // Accepting again with index 1 deletes the autostart entry that the first accept created.
    again.accept();
    EXPECT_FALSE(TAutostart::Exists());
}

// Section and key names are looked up without regard to case: "[OPTIONS]", "HCHIME_ITEMINDEX" and
// "conpause_value" all reach their settings.
TEST_F(OptionsWndTest, ReadsWhatWasWrittenUnderAnotherCase)
{
    Write(VelPaths::IniFile(), "[OPTIONS]\r\nautosave_value=4\r\nHCHIME_ITEMINDEX=1\r\n[PROXIES]\r\nconpause_value=9\r\n");
    ToptionsWnd w;
    EXPECT_EQ(w.Settings().Autosave, 4);
    EXPECT_EQ(w.Settings().Hchime, 1);
    EXPECT_EQ(w.Settings().Conpause, 9);
}

// A spin-box value of 1 is handed out at once as 60, before any OK. The site text and the added
// extension wait for accept.
TEST_F(OptionsWndTest, CancelWritesNothingButAutosaveChangesAtOnce)
{
    ToptionsWnd w;
    QList<int> handedOut;
    QObject::connect(&w, &ToptionsWnd::OnAutosaveChange, [&](int seconds) { handedOut << seconds; });
    Control<QSpinBox>(w, "Autosave")->setValue(1);
    Control<QLineEdit>(w, "HTTPproxySite")->setText(QStringLiteral("changed"));
    w.AddExtension(QStringLiteral(".xml"));
    EXPECT_EQ(handedOut, QList<int>{60});
    // After reject, neither the ini file nor the extension list file exists, even though three
    // edits were made.
    w.reject();
    EXPECT_FALSE(QFile::exists(VelPaths::IniFile()));
    EXPECT_FALSE(QFile::exists(TAsciiList::FileName()));
}

// DelBtn stays disabled until a row is current. The delete then removes exactly that row's
// extension, leaving one fewer than the defaults.
TEST_F(OptionsWndTest, DeleteNeedsASelectedExtension)
{
    ToptionsWnd w;
    auto *list = Control<QListWidget>(w, "Asciifiles");
    auto *del = Control<QPushButton>(w, "DelBtn");
    EXPECT_FALSE(del->isEnabled());
    list->setCurrentRow(0);
    EXPECT_TRUE(del->isEnabled());
    const QString first = list->item(0)->text();
    w.DeleteSelectedExtension();
    EXPECT_FALSE(w.AsciiFiles().contains(first));
    EXPECT_EQ(w.AsciiFiles().size(), TAsciiList::Defaults().size() - 1);
}
