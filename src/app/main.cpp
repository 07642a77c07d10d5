#include "platform/paths.h"
#include "platform/singleinstance.h"
#include "shell/exceptionlog.h"
#include "shell/signalwatch.h"
#include "shell/ui/velapplication.h"
#include "shell/ui/velmainform.h"

#include <QDir>

int main(int argc, char **argv)
{
    // the program's own directory is where its state files live
    QDir::setCurrent(VelPaths::HomeDir());
    TExceptionLog::InstallProcessHandlers();

    TVELApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("Velmora"));
    app.setApplicationVersion(QStringLiteral(VEL_VERSION));
    app.setDesktopFileName(QStringLiteral("velmdi"));
    app.setQuitOnLastWindowClosed(false);

    // a stop request during start-up waits in the pipe until the window can close
    TSignalWatch signalWatch;

    TSingleInstance instance;
    if (instance.ActivatePreviousInstance())
        return 0;

    TVELMainForm form;
    QObject::connect(&instance, &TSingleInstance::OnMessage, &form, &TVELMainForm::HandleMessage);
    QObject::connect(&signalWatch, &TSignalWatch::OnSignal, &form, [&form] { form.close(); });

    form.CreateQueueWindow();
    form.Start();
    return app.exec();
}
