#pragma once
#include <QByteArray>
#include <QList>
#include <QObject>
#include <functional>
#include <optional>

class QSocketNotifier;

// A scripted FTP server on 127.0.0.1 (or ::1) inside the test's event loop: it answers commands
// by rules, keeps the transcript, and serves LIST/RETR/STOR over PASV, EPSV or PORT with a chosen
// order of the final reply and the data connection's close.
class TFakeFtpServer : public QObject
{
public:
    explicit TFakeFtpServer(bool ipv6 = false);
    ~TFakeFtpServer() override;

    quint16 Port() const { return FPort; }

    QByteArray Greeting = "220 fake ready\r\n";
    // The first rule whose prefix starts the command answers it (reply may hold several lines);
    // a rule with times > 0 is used up after that many answers. Commands without a rule get
    // built-in answers: USER 331, PASS 230, SYST UNIX, REST 350, PWD "/", TYPE/NOOP/CWD 200,
    // PASV/PORT and the transfers served as below, anything else 500.
    void On(const QByteArray &prefix, const QByteArray &reply, int times = 0);
    // A rule like On's that closes the control connection instead of answering.
    void CloseOn(const QByteArray &prefix, int times = 0);

    // Transfers: data for LIST and RETR (each chunk sent with a short pause between them);
    // the final 226 before the data connection closes, or after it.
    QList<QByteArray> DataChunks;
    bool ReplyBeforeClose = true;
    bool HoldTransfer = false;    // keep the RETR data connection open until ABOR
    QByteArray Stored;            // what STOR received
    QByteArray Raw;               // every byte of the control connection
    QList<QByteArray> Commands;   // the transcript, one command per entry
    int Sessions = 0;             // control connections accepted
    QByteArray PasvReply;         // overrides the 227 text: "%1" becomes "127,0,0,1,p1,p2", "%P" "p1,p2"
    // A peer that never stops: sent again and again, as fast as the client takes it, until it
    // closes the connection; on the control connection after the greeting, and as the data of
    // LIST and RETR after DataChunks.
    QByteArray ControlFlood, DataFlood;
    // A busy server: ABOR during a DataFlood is answered only once a write to the data
    // connection fails, that is once the client has closed it.
    bool AbortWhenDataFails = false;
    QByteArray EpsvReply;         // overrides the 229 text: "%P" becomes the data port
    // PWD names the folder CWD went to ("/" at first) instead of always "/".
    bool TrackDirectory = false;
    // When set, LIST sends this instead of DataChunks: the current folder (see TrackDirectory)
    // and LIST's argument.
    std::function<QByteArray(const QByteArray &dir, const QByteArray &argument)> Listing;

    bool HasCommand(const QByteArray &command) const { return Commands.contains(command); }
    int Count(const QByteArray &prefix) const;
    bool Connected() const { return FControl >= 0; }
    void DropControl();

private:
    struct TRule { QByteArray Prefix, Reply; int Times; bool Close = false; };
    void AcceptControl();
    void ReadControl();
    void Handle(const QByteArray &command);
    void Send(const QByteArray &reply);
    void StartTransfer(const QByteArray &command);
    void DataReady();
    void SendDataChunks(int index);
    void FinishTransfer();
    void ReadStored();
    void AcceptData();
    void CloseData();
    void Flood(const int *fd, const QByteArray &data);
    void AnswerAbort();

    int FListen = -1, FControl = -1, FDataListen = -1, FData = -1;
    quint16 FPort = 0;
    QSocketNotifier *FListenNotifier = nullptr, *FControlNotifier = nullptr;
    QSocketNotifier *FDataListenNotifier = nullptr, *FDataNotifier = nullptr;
    QByteArray FBuffer;
    QList<TRule> FRules;
    QByteArray FPendingTransfer;   // LIST/RETR/STOR waiting for its data connection
    bool FAbortWaiting = false;    // ABOR came; its answer waits for the data connection to fail
    bool FDataFailed = false;      // a write to the flooded data connection failed
    quint32 FPortAddress = 0;
    quint16 FPortPort = 0;
    bool FActive = false;
    bool FIpv6 = false;
    QByteArray FDirectory = "/";
    std::optional<QByteArray> FListed;   // the listing Listing gave for the transfer under way
};
