/*
 * Copies the notices plug-in with its ini, plus a test plug-in with a handwritten ini, into the
 * home's plugins directory, then starts plug-ins through the form's hook. The test checks the
 * loaded names, the commands added at the end of the menus each ini names, and the plug-in's
 * shortcut action. It then reads the notice log, after the form's destruction has unloaded the
 * plug-ins. Captions reads a top menu the way a user would see it.
 */
#include "app/pluginport.h"
#include "app/queueadapter.h"
#include "options/inifile.h"
#include "platform/paths.h"
#include "shell/ui/velmainform.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QTimer>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QMenuBar>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// The menu is found by its title with accelerator ampersands removed; a title that matches nothing
// gives an empty list.
QStringList Captions(TVELMainForm &form, const QString &title)
{
    for (QAction *action : form.menuBar()->actions())
        if (action->menu() && action->menu()->title().remove('&') == title) {
            // aboutToShow lets menus built on opening fill in, so a menu reads as it would look
            // when shown.
            emit action->menu()->aboutToShow();   // the window menu is rebuilt here
            QStringList captions;
            for (QAction *item : action->menu()->actions())
                if (!item->isSeparator())
                    captions << item->text();
            return captions;
        }
    return {};
}

} // namespace

// The plug-ins of the home directory add their commands at the end of the main menus they name.
TEST(PluginPort, MenuCommandsLandInTheirMenusAndRunThePlugin)
{
    QTemporaryDir home;
    qputenv("VELMORA_HOME", home.path().toUtf8());
    {
        TIniFile ini(VelPaths::IniFile());
        ini.WriteBool("setup", "first_run", false);
        ini.UpdateFile();
    }
    const QString plugins = home.filePath("plugins");
    ASSERT_TRUE(QDir().mkpath(plugins));
    for (const QString &file : {QString(VEL_PLUGINS_DIR) + "/velplug-notices.so", QString(VEL_PLUGINS_DIR) + "/velplug-notices.ini",
                                QString(VEL_TEST_PLUGINS) + "/d_unloadonly.so"})
        ASSERT_TRUE(QFile::copy(file, plugins + "/" + QFileInfo(file).fileName()));
    QFile ini(plugins + "/d_unloadonly.ini");
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    // Each section names a main menu, with menu.count entries of a procedure and a caption.
    ini.write("[file]\nmenu.count=1\nmenu1.proc=CmdOne\nmenu1.caption=File command\n"
              "[window]\nmenu.count=1\nmenu1.proc=CmdOne\nmenu1.caption=Window command\n"
              "[help]\nmenu.count=1\nmenu1.proc=CmdTwo\nmenu1.caption=Help command\n");
    ini.close();
    const QString log = home.filePath("notices.log");
    // Set before the form exists, so the notices plug-in writes its log into the home.
    qputenv("VELMORA_PLUGIN_LOG", log.toUtf8());

    TVELMainForm::THooks hooks;
    hooks.CreateQueueWindow = [](TVELMainForm *form) { return std::make_unique<TQueueAdapter>(form); };
    hooks.StartPlugins = [](TVELMainForm *form) { TPluginPort::Of(form)->Start(); };
    {
        TVELMainForm form(hooks);
        form.CreateQueueWindow();
        TPluginPort *port = TPluginPort::Of(&form);
        // The names appear only after loading ends, so they are polled for up to 5 seconds.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !port->Host().PluginsNames().isEmpty(); }, 5000));
        // The test plug-in is not listed by name, though its commands are checked below.
        EXPECT_EQ(port->Host().PluginsNames(), QStringList({"Notice logger"}));
        EXPECT_EQ(form.StatusText(2), QString());

        EXPECT_EQ(Captions(form, "File").last(), "File command");
        EXPECT_EQ(Captions(form, "Tools").last(), "Mark notice log");
        EXPECT_EQ(Captions(form, "Window").last(), "Window command");
        // Captions has emitted aboutToShow for this menu twice now; a single entry shows that the
        // rebuild adds the command once.
        EXPECT_EQ(Captions(form, "Window").count("Window command"), 1);
        EXPECT_EQ(Captions(form, "Help").last(), "Help command");
        // No [edit] section exists, so the Edit menu gets nothing.
        EXPECT_FALSE(Captions(form, "Edit").contains("File command"));

        // the add-download dialog is announced when it opens; it is closed as soon as it shows,
        // and when it never becomes the modal window the test fails instead of waiting forever
        QElapsedTimer waited;
        waited.start();
        QTimer closer;
        // NewDownload blocks in the dialog's modal loop, and this timer runs inside that loop: it
        // closes the modal widget, or after 10 seconds records a failure and rejects any visible
        // dialog so the call returns.
        QObject::connect(&closer, &QTimer::timeout, [&] {
            if (QWidget *dialog = QApplication::activeModalWidget()) {
                dialog->close();
            } else if (waited.elapsed() > 10000) {
                ADD_FAILURE() << "the add-download dialog did not become the modal window";
                for (QWidget *widget : QApplication::topLevelWidgets())
                    if (auto *dialog = qobject_cast<QDialog *>(widget); dialog && dialog->isVisible())
                        dialog->reject();
                closer.stop();
            }
        });
        closer.start(20);
        form.Queue()->NewDownload();
        // Stopped once NewDownload returns, so the timer cannot touch later dialogs.
        closer.stop();

        for (QAction *action : form.findChildren<QAction *>())
            if (action->text() == "Mark notice log") {
                // The shortcut comes from the plug-in's own ini.
                EXPECT_EQ(action->shortcut(), QKeySequence("Ctrl+Shift+M"));
                action->trigger();
            }
    }
    // The log is read after the block, so the lines written while the plug-ins unload with the
    // form are present.
    QFile file(log);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
    EXPECT_TRUE(lines.contains("mark"));
    EXPECT_TRUE(lines.contains("32776"));
    // "unload" must be the very last line, right after "32760".
    EXPECT_EQ(lines.mid(lines.size() - 2), QStringList({"32760", "unload"}));
    qunsetenv("VELMORA_PLUGIN_LOG");
    qunsetenv("VELMORA_HOME");
}
