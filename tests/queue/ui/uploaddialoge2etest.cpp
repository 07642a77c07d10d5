// The upload dialog as the user fills it, through the queue and real transfer runners, to a
// real vsftpd on loopback.
#include "common/needsroot.h"
#include "common/testpeer.h"
#include "options/inifile.h"
#include "peers/vsftpdpeer.h"
#include "platform/clock.h"
#include "queue/engine/queueengine.h"
#include "queue/queue.h"
#include "queue/ui/addulwnd.h"
#include "queue/ui/queuewnd.h"

#include <QDir>
#include <QLineEdit>
#include <QSpinBox>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

namespace {

TEST(UploadDialogEndToEnd, AFileAndADirectoryArriveByteForByte)
{
    VEL_NEEDS_ROOT("vsftpd");
    TVsftpdPeer server;
    ASSERT_TRUE(server.Start()) << server.Error().toStdString();
    QTemporaryDir home;
    // VELMORA_HOME points at the temporary home before the queue, engine and window are built, and
    // is unset only at the end.
    qputenv("VELMORA_HOME", home.path().toUtf8());
    TClock::SetScale(0.01);
    TIniFile settings(home.filePath("velmdi.ini"));
    // Both timeouts are written into the temporary velmdi.ini before the settings object is handed
    // to the queue and the engine.
    settings.WriteInteger("proxies", "GetDataTimeout_Value", 6000);
    settings.WriteInteger("proxies", "ConTimeout_Value", 6000);
    TQueue queue(&settings);
    TQueueEngine engine(&queue, &settings);
    // Set to 2, the same number as the jobs queued below.
    engine.SetDlActive(2);
    auto wnd = std::make_unique<TQueueWnd>(&queue, &engine, &settings);

    const QString up = home.filePath("up");
    QDir().mkpath(up + "/dir");
    ASSERT_TRUE(WriteRandomFile(up + "/single.bin", 700000, 41));
    ASSERT_TRUE(WriteRandomFile(up + "/dir/one.bin", 300000, 42));
    ASSERT_TRUE(WriteRandomFile(up + "/dir/two.txt", 1234, 43));

    struct TJob { bool Directory; QString Local; QString Remote; };
    // Each pass replaces OnExecUpload before calling NewUpload, so the hook fills and accepts the
    // form in place of a user. The hook captures job by reference; that is sound because NewUpload
    // calls it within the same pass.
    for (const TJob &job : {TJob{false, up + "/single.bin", "/files"}, TJob{true, up + "/dir", "/tree/"}}) {
        wnd->OnExecUpload = [&](TAddUlWnd &form) {
            form.SetDirectory(job.Directory);
            // The file form and the directory form name their fields differently. Both lists
            // follow the order of values: server, user, password, remote folder, local path.
            const QStringList names = job.Directory
                ? QStringList{"Edit1", "Edit2", "Edit3", "Edit4", "UlDirEdit"}
                : QStringList{"UlServer", "UlUser", "UlPass", "UlDirName", "UlFilename"};
            const QStringList values = {"127.0.0.1", server.User(), server.Password(), job.Remote, job.Local};
            for (int i = 0; i < names.size(); ++i)
                form.findChild<QLineEdit *>(names[i])->setText(values[i]);
            form.findChild<QSpinBox *>(job.Directory ? "RxSpinEdit2" : "UlPort")->setValue(server.Port());
            form.accept();
            return int(QDialog::Accepted);
        };
        wnd->NewUpload();
    }
    // Each accepted dialog adds one item, so two are queued before the engine starts.
    ASSERT_EQ(queue.Count(), 2);
    engine.Start();
    EXPECT_TRUE(WaitUntil([&] { return queue.Count() == 0; }, 120000));

    const QString remote = server.UserRoot();
    // single.bin lands under /files by its own name, while the contents of dir land directly in
    // /tree/, with no dir level between.
    EXPECT_EQ(FileSha256(remote + "/files/single.bin"), FileSha256(up + "/single.bin"));
    for (const char *name : {"one.bin", "two.txt"})
        EXPECT_EQ(FileSha256(remote + "/tree/" + name), FileSha256(up + "/dir/" + name)) << name;

    // The window is destroyed while the clock scale and VELMORA_HOME are still as the test set
    // them.
    wnd.reset();
    TClock::SetScale(1);
    qunsetenv("VELMORA_HOME");
}

} // namespace
