#pragma once
// One copy of the program per user: the private runtime folder, the lock file that stands for the
// named semaphore, the local socket server that stands for the hidden window found by its caption,
// and the framed hand-over message sent to it. Only peers of our own user are served or sent to.
//
// A frame is dwData (32-bit), a byte count (32-bit) and that many bytes of UTF-16 text ending in a
// zero character, all little-endian. The server answers each well-formed frame with one byte once
// its handler has returned (THandOverAnswer); a bad frame closes the connection unanswered.

#include <QByteArray>
#include <QDeadlineTimer>
#include <QObject>
#include <QString>

#include <functional>

// $XDG_RUNTIME_DIR/lumoria, or lumoria-<uid> in the temporary folder without that variable: made
// with mode 0700 when missing. Empty, with the reason in `error`, when it cannot be made or is not
// a folder of ours (a link, another owner, open to others).
QString PrivateRuntimeFolder(QString* error = nullptr);
// The check alone: a real folder (not a link) of our user with no rights for anybody else.
bool IsPrivateFolder(const QString& folder, QString* error = nullptr);

// An exclusive flock on the file folder/name + ".lock", taken without waiting and kept until Close.
class TSingleInstanceSemaphore {
public:
    enum class TResult { Created, AlreadyExisted, Failed };

    TSingleInstanceSemaphore() = default;
    TSingleInstanceSemaphore(const TSingleInstanceSemaphore&) = delete;
    TSingleInstanceSemaphore& operator=(const TSingleInstanceSemaphore&) = delete;
    ~TSingleInstanceSemaphore() { Close(); }

    // Created: the lock is ours now. AlreadyExisted: another holder has it, and this object holds
    // nothing. Failed: the reason in `error`. A held lock is closed first.
    TResult Create(const QString& folder, const QString& name, QString* error = nullptr);
    void Close();
    bool Held() const { return FHandle >= 0; }

private:
    int FHandle = -1;
};

struct TPeerCredentials {
    qint64 ProcessID = 0;
    quint32 UserID = 0;
};
// The rule applied to every peer: it runs as the given user (ours, in the program).
bool IsSameUserPeer(const TPeerCredentials& peer, quint32 ourUserID);
quint32 CurrentUserID();

// The largest byte count a frame may carry.
constexpr quint32 MaxHandOverFrameBytes = 1u << 20;

// The frame of a text (its zero character added); empty when the text does not fit in one.
QByteArray EncodeHandOverFrame(quint32 dwData, const QString& text);

// Reads one frame from bytes as they arrive; never takes a byte past the frame's end.
class THandOverFrameReader {
public:
    enum class TState { NeedMore, Complete, Malformed };

    // Takes bytes up to the frame's end and tells how many it used. Malformed: an odd count, one
    // over MaxHandOverFrameBytes, or text that does not end in a zero character.
    TState Feed(const char* data, qsizetype size, qsizetype& used);
    TState State() const { return FState; }
    quint32 DataID() const { return FDataID; }
    // The text up to its first zero character, once Complete.
    QString Text() const;

private:
    TState FState = TState::NeedMore;
    QByteArray FHeader;
    QByteArray FBody;
    quint32 FDataID = 0;
    quint32 FCount = 0;
};

// The byte a frame is answered with: its handler did what the frame asked, or took it but could not
// (a command line naming a file that is not there), so the sender can fail as it would alone.
enum class THandOverAnswer : char { Done = 1, Failed = 2 };

// Serves folder/name on the thread it lives on (the GUI thread in the program): runs the handler
// for each frame of a peer of our user, then acknowledges. Removes its socket file when it stops.
class TLocalMessageServer : public QObject {
public:
    using THandler = std::function<THandOverAnswer(quint32 dwData, const QString& text)>;
    static constexpr int DefaultReadTimeoutMs = 5000;

    // A connection whose frame is not complete within readTimeoutMs is closed unanswered.
    explicit TLocalMessageServer(THandler handler, int readTimeoutMs = DefaultReadTimeoutMs,
                                 QObject* parent = nullptr);
    ~TLocalMessageServer() override;

    // Stops serving the old name, then serves the new one. A socket file nobody accepts on is
    // removed first; a name served by a live server, one that is empty, holds "/" or is too long
    // for a socket address gives false with the reason in `error`.
    bool Listen(const QString& folder, const QString& name, QString* error = nullptr);
    void Close();
    bool IsListening() const { return FListenHandle >= 0; }
    QString SocketPath() const { return FPath; }

private:
    void AcceptPending();
    void Serve(int socket);

    THandler FHandler;
    int FReadTimeoutMs;
    int FListenHandle = -1;
    QString FPath;
    quint64 FDevice = 0;
    quint64 FInode = 0;
    QObject* FListenNotifier = nullptr;
};

// Whether a server listens on folder/name (perhaps too busy to accept). Any thread; never blocks.
bool LocalServerListening(const QString& folder, const QString& name);

enum class TSendResult { Delivered, NoServer, NotDelivered };
// Any thread, blocking until the deadline at most: connects to folder/name, sends the frame and
// waits for the acknowledgement, whose answer goes to `answer` once Delivered. A server of another
// user is not sent to.
TSendResult SendLocalMessage(const QString& folder, const QString& name, quint32 dwData, const QString& text,
                             const QDeadlineTimer& deadline, THandOverAnswer* answer = nullptr);
