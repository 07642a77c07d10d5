#pragma once
#include <QObject>
#include <memory>

class QSocketNotifier;
class TTlsChannel;

// Ends a TLS stream after its owner has let go of it: close_notify goes out (once the socket has
// room for it), our side is shut, and whatever the peer still sends is read and dropped until it
// closes too, or a few seconds pass. A server takes an upload that ends without close_notify for
// a cut one, and bytes left unread in the socket would turn our close into a reset.
class TTlsCloser : public QObject
{
public:
    // Takes over the handle (closed at the end) and the channel on it.
    static void Start(int handle, std::unique_ptr<TTlsChannel> tls);
    ~TTlsCloser() override;

private:
    TTlsCloser(int handle, std::unique_ptr<TTlsChannel> tls);
    void Step();

    int FHandle;
    std::unique_ptr<TTlsChannel> FTls;
    bool FNotifySent = false;
    QSocketNotifier *FRead;
    QSocketNotifier *FWrite;
};
