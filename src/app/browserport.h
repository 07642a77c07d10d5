#pragma once
#include <QObject>

struct TBrowserRequest;
class TVELMainForm;

// Downloads the browser extension hands in through velmdi-native-host: the add-download dialog
// with the page as referrer, or straight into the queue when the extension asks so.
class TBrowserPort : public QObject
{
    Q_OBJECT
public:
    // The main window's port, created on first use.
    static TBrowserPort *Of(TVELMainForm *form);

    // A message of the single-instance socket; other messages are not this port's.
    void HandleMessage(const QString &name, const QStringList &args);

private:
    explicit TBrowserPort(TVELMainForm *form);
    void Take(const TBrowserRequest &request);

    TVELMainForm *FForm;
};
