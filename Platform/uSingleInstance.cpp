/*
 * Lets one running copy hold a lock and take text from other copies of the same user. The lock is
 * an flock on a file; the hand-over uses a Unix socket named by folder and name. A sender
 * connects, checks the server's user, sends one frame and waits for one answer byte. The server
 * accepts on its event loop, checks the peer's user and gives each peer a connection object, which
 * feeds the frame reader, runs the handler and answers. The sender blocks up to its deadline,
 * while the server needs a running event loop.
 */
#include "uSingleInstance.h"

#include "uPlatformLog.h"

#include <QDir>
#include <QFile>
#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>
#include <QtEndian>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

const QString RuntimeSubFolder = QStringLiteral("lumoria");
const QString TempSubFolderPrefix = QStringLiteral("lumoria-");
// The default caption equals the semaphore's name, and both live in one folder.
const QString LockFileSuffix = QStringLiteral(".lock");
constexpr int ListenBacklog = 16;
// The data id and the byte count of the text, four bytes each.
constexpr int HeaderBytes = 8;
constexpr int ConnectRetryMs = 10;
constexpr qsizetype ReadChunk = 64 * 1024;

QString ErrorText(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

void SetError(QString* error, const QString& text) {
    if (error)
        *error = text;
}

// Socket and lock names are single path elements.
bool IsValidName(const QString& name) {
    // A slash would lead out of the folder, and a zero character would cut the path short in the
    // system call.
    return !name.isEmpty() && name != u"." && name != u".." && !name.contains(u'/') &&
           !name.contains(QChar(0));
}

// False when the path does not fit in a socket address.
bool MakeAddress(const QString& path, sockaddr_un& address) {
    const QByteArray encoded = QFile::encodeName(path);
    std::memset(&address, 0, sizeof(address));
    address.sun_family = AF_UNIX;
    // The comparison keeps one byte for the terminating zero that the memset supplies. On Linux
    // sun_path has 108 bytes, so the longest path is 107. Listen relies on that zero when it hands
    // sun_path to lstat and unlink.
    if (encoded.size() >= qsizetype(sizeof(address.sun_path)))
        return false;
    std::memcpy(address.sun_path, encoded.constData(), size_t(encoded.size()));
    return true;
}

// Owns one descriptor and closes it on every early return. Release gives it away without closing
// and leaves -1 behind, which is how Create and Listen keep theirs on success.
class TDescriptor {
public:
    explicit TDescriptor(int handle = -1) : FHandle(handle) {}
    TDescriptor(const TDescriptor&) = delete;
    TDescriptor& operator=(const TDescriptor&) = delete;
    ~TDescriptor() { Reset(); }
    int Get() const { return FHandle; }
    int Release() { return std::exchange(FHandle, -1); }
    void Reset(int handle = -1) {
        if (FHandle >= 0)
            ::close(FHandle);
        FHandle = handle;
    }

private:
    int FHandle;
};

enum class TConnectResult { Connected, Busy, NoServer, Failed };

// A non-blocking connect: a server whose backlog is full answers Busy.
TConnectResult ConnectTo(const sockaddr_un& address, TDescriptor& socket) {
    // Each attempt starts with a fresh socket. Reset closes the one of a former try, so
    // SendLocalMessage can pass the same object again and again.
    socket.Reset(::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (socket.Get() < 0)
        return TConnectResult::Failed;
    int result;
    do
        result = ::connect(socket.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof(address));
    while (result != 0 && errno == EINTR);
    if (result == 0)
        return TConnectResult::Connected;
    switch (errno) {
    case EAGAIN:
    case EINPROGRESS:
        return TConnectResult::Busy;
    // ENOENT means there is no socket file, ECONNREFUSED that the file is there but nobody listens
    // on it, as after a crash.
    case ENOENT:
    case ECONNREFUSED:
    case ENOTDIR:
        return TConnectResult::NoServer;
    default:
        return TConnectResult::Failed;
    }
}

bool PeerCredentialsOf(int socket, TPeerCredentials& peer) {
    // The kernel records these itself, so they do not depend on anything the peer sends. On an
    // accepted socket they name the process that connected, on a client's socket the one that
    // listened.
    ucred credentials{};
    socklen_t length = sizeof(credentials);
    if (::getsockopt(socket, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0 ||
        length != sizeof(credentials))
        return false;
    peer.ProcessID = credentials.pid;
    peer.UserID = credentials.uid;
    return true;
}

bool PeerIsOurs(int socket) {
    TPeerCredentials peer;
    return PeerCredentialsOf(socket, peer) && IsSameUserPeer(peer, CurrentUserID());
}

// Milliseconds for poll: -1 for a deadline that never comes, 0 once it has passed.
int PollTimeout(const QDeadlineTimer& deadline) {
    const qint64 remaining = deadline.remainingTime();
    if (remaining < 0)
        return -1;
    return int(std::min<qint64>(remaining, INT_MAX));
}

// False when the deadline passed or the socket failed before the event came.
bool WaitFor(int socket, short events, const QDeadlineTimer& deadline) {
    for (;;) {
        pollfd entry{socket, events, 0};
        const int result = ::poll(&entry, 1, PollTimeout(deadline));
        // A hang-up counts as ready: the recv or send that follows then finds the bytes still
        // queued or reports the end itself.
        if (result > 0)
            return (entry.revents & events) != 0 || (entry.revents & POLLHUP) != 0;
        if (result == 0 || errno != EINTR)
            return false;
    }
}

bool SendAll(int socket, const QByteArray& bytes, const QDeadlineTimer& deadline) {
    qsizetype sent = 0;
    while (sent < bytes.size()) {
        // The socket is non-blocking, so one call may take only part of the frame, and sent marks
        // where the next one starts. MSG_NOSIGNAL turns a write to a closed peer into an error;
        // otherwise SIGPIPE would by default end the process.
        const ssize_t result =
            ::send(socket, bytes.constData() + sent, size_t(bytes.size() - sent), MSG_NOSIGNAL);
        if (result > 0) {
            sent += result;
        } else if (result < 0 && errno == EINTR) {
            continue;
        } else if (result < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (!WaitFor(socket, POLLOUT, deadline))
                return false;
        } else {
            return false;
        }
    }
    return true;
}

// Reads first and waits only when nothing has come yet, so an answer already queued is taken even
// if the deadline has just passed.
bool ReceiveAcknowledgement(int socket, const QDeadlineTimer& deadline, THandOverAnswer& answer) {
    for (;;) {
        char byte = 0;
        const ssize_t result = ::recv(socket, &byte, 1, 0);
        if (result == 1) {
            // Any other byte is a plain acknowledgement.
            answer = byte == char(THandOverAnswer::Failed) ? THandOverAnswer::Failed : THandOverAnswer::Done;
            return true;
        }
        if (result == 0)
            return false; // closed unanswered
        if (errno == EINTR)
            continue;
        if ((errno != EAGAIN && errno != EWOULDBLOCK) || !WaitFor(socket, POLLIN, deadline))
            return false;
    }
}

// One accepted peer: reads its frame, runs the handler, answers and goes.
class TConnection : public QObject {
public:
    TConnection(int socket, const TLocalMessageServer::THandler& handler, int readTimeoutMs, QObject* parent)
        : QObject(parent), FSocket(socket), FHandler(handler) {
        FNotifier = new QSocketNotifier(qintptr(socket), QSocketNotifier::Read, this);
        connect(FNotifier, &QSocketNotifier::activated, this, [this] { ReadAvailable(); });
        FTimer = new QTimer(this);
        FTimer->setSingleShot(true);
        connect(FTimer, &QTimer::timeout, this, [this] {
            PlatformLog(QStringLiteral("Hand-over: a peer sent no complete frame in time"));
            Finish(false);
        });
        // Started once and not restarted by arriving bytes: the limit covers the whole frame, so a
        // peer that trickles single bytes is dropped as well.
        FTimer->start(readTimeoutMs);
    }
    ~TConnection() override { ::close(FSocket); }

private:
    void ReadAvailable() {
        if (FHandling || FFinished)
            return;
        char buffer[ReadChunk];
        for (;;) {
            const ssize_t result = ::recv(FSocket, buffer, sizeof(buffer), 0);
            if (result < 0 && errno == EINTR)
                continue;
            // Everything queued has been read. The reader keeps the partial frame until the
            // notifier fires again.
            if (result < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
                return;
            if (result <= 0) {
                Finish(false); // closed before a whole frame, or failed
                return;
            }
            qsizetype used = 0;
            // NeedMore means that the reader took the whole chunk, so the buffer can be reused at
            // once. After Complete nothing more is read: a connection carries one frame, and bytes
            // behind it are ignored.
            switch (FReader.Feed(buffer, result, used)) {
            case THandOverFrameReader::TState::NeedMore:
                continue;
            case THandOverFrameReader::TState::Malformed:
                PlatformLog(QStringLiteral("Hand-over: malformed frame, connection closed"));
                Finish(false);
                return;
            case THandOverFrameReader::TState::Complete:
                Handle();
                return;
            }
        }
    }

    void Handle() {
        // Nothing may finish the connection while the handler runs, not even its own time limit.
        FHandling = true;
        FNotifier->setEnabled(false);
        FTimer->stop();
        // Turns null if this object is destroyed during the handler; after that no member may be
        // touched.
        QPointer<TConnection> self(this);
        THandOverAnswer answer = THandOverAnswer::Done;
        try {
            if (FHandler)
                answer = FHandler(FReader.DataID(), FReader.Text());
        } catch (const std::exception& e) {
            PlatformLog(QStringLiteral("Hand-over: the handler failed: ") + QString::fromLocal8Bit(e.what()));
        } catch (...) {
            PlatformLog(QStringLiteral("Hand-over: the handler failed"));
        }
        // The handler may run a nested event loop in which the server went away.
        if (self)
            Finish(true, answer);
    }

    // The single way out for success, failure and timeout. FFinished makes a second call do
    // nothing, so at most one answer is sent and one deletion queued.
    void Finish(bool acknowledge, THandOverAnswer answer = THandOverAnswer::Done) {
        if (FFinished)
            return;
        FFinished = true;
        FNotifier->setEnabled(false);
        FTimer->stop();
        if (acknowledge) {
            // One byte, sent without waiting, so a peer that does not read cannot hold up the
            // event loop.
            const char byte = char(answer);
            ssize_t result;
            do
                result = ::send(FSocket, &byte, 1, MSG_NOSIGNAL | MSG_DONTWAIT);
            while (result < 0 && errno == EINTR);
        }
        ::shutdown(FSocket, SHUT_RDWR);
        // Deferred because this can run inside a signal of the notifier or the timer, both
        // children that a direct delete would destroy in the middle of their call. The shutdown
        // already shows the peer the end; the descriptor itself is closed in the destructor.
        deleteLater();
    }

    int FSocket;
    TLocalMessageServer::THandler FHandler;
    QSocketNotifier* FNotifier = nullptr;
    QTimer* FTimer = nullptr;
    THandOverFrameReader FReader;
    bool FHandling = false;
    bool FFinished = false;
};

} // namespace

bool IsPrivateFolder(const QString& folder, QString* error) {
    struct stat info {};
    // With lstat a link is judged as a link and not by the folder it points to.
    if (::lstat(QFile::encodeName(folder).constData(), &info) != 0) {
        SetError(error, folder + QStringLiteral(": ") + ErrorText(errno));
        return false;
    }
    if (S_ISLNK(info.st_mode) || !S_ISDIR(info.st_mode)) {
        SetError(error, folder + QStringLiteral(": not a folder (or a link)"));
        return false;
    }
    if (info.st_uid != ::geteuid()) {
        SetError(error, folder + QStringLiteral(": belongs to another user"));
        return false;
    }
    // No permission bit may be set for group or others: 0700 passes, while 0750 leaves 050 and is
    // refused.
    if ((info.st_mode & 077) != 0) {
        SetError(error, folder + QStringLiteral(": open to other users"));
        return false;
    }
    return true;
}

QString PrivateRuntimeFolder(QString* error) {
    const QString runtime = QFile::decodeName(qgetenv("XDG_RUNTIME_DIR"));
    // A relative value is to be ignored, like an unset one.
    const QString folder =
        runtime.startsWith(u'/')
            ? runtime + u'/' + RuntimeSubFolder
            // Per user: a shared name in the common temporary folder would go to the first user only.
            : QDir::tempPath() + u'/' + TempSubFolderPrefix + QString::number(::geteuid());
    // An existing folder is no error here, but it may have been made by anyone, so IsPrivateFolder
    // judges it just like a new one.
    if (::mkdir(QFile::encodeName(folder).constData(), 0700) != 0 && errno != EEXIST) {
        SetError(error, folder + QStringLiteral(": ") + ErrorText(errno));
        return QString();
    }
    return IsPrivateFolder(folder, error) ? folder : QString();
}

TSingleInstanceSemaphore::TResult TSingleInstanceSemaphore::Create(const QString& folder, const QString& name,
                                                                   QString* error) {
    Close();
    if (!IsValidName(name)) {
        SetError(error, QStringLiteral("Bad lock name: ") + name);
        return TResult::Failed;
    }
    const QString path = folder + u'/' + name + LockFileSuffix;
    // The file is only something to lock; its content is never used. It stays on disk after Close,
    // so finding it there says nothing about a running copy. Only the flock does, and the kernel
    // drops that when the holder ends, even by a crash.
    TDescriptor handle(
        ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (handle.Get() < 0) {
        SetError(error, path + QStringLiteral(": ") + ErrorText(errno));
        return TResult::Failed;
    }
    int result;
    do
        result = ::flock(handle.Get(), LOCK_EX | LOCK_NB);
    while (result != 0 && errno == EINTR);
    if (result == 0) {
        // The lock lives as long as this descriptor, so it moves into the member. On the other
        // paths the local object closes it.
        FHandle = handle.Release();
        return TResult::Created;
    }
    if (errno == EWOULDBLOCK)
        return TResult::AlreadyExisted;
    SetError(error, path + QStringLiteral(": ") + ErrorText(errno));
    return TResult::Failed;
}

void TSingleInstanceSemaphore::Close() {
    if (FHandle >= 0)
        ::close(std::exchange(FHandle, -1)); // closing lets go of the lock
}

bool IsSameUserPeer(const TPeerCredentials& peer, quint32 ourUserID) {
    return peer.UserID == ourUserID;
}

quint32 CurrentUserID() {
    return quint32(::geteuid());
}

QByteArray EncodeHandOverFrame(quint32 dwData, const QString& text) {
    // Two bytes for each UTF-16 unit plus the closing zero: "Hi" counts 6, which makes a frame of
    // 14 bytes with the header.
    const qsizetype count = (text.size() + 1) * 2;
    if (count > qsizetype(MaxHandOverFrameBytes))
        return QByteArray();
    QByteArray frame(HeaderBytes + count, Qt::Uninitialized);
    char* out = frame.data();
    qToLittleEndian<quint32>(dwData, out);
    qToLittleEndian<quint32>(quint32(count), out + 4);
    out += HeaderBytes;
    for (QChar c : text) {
        qToLittleEndian<quint16>(c.unicode(), out);
        out += 2;
    }
    qToLittleEndian<quint16>(0, out);
    return frame;
}

// Takes a frame in pieces of any size and reports in used how many bytes it consumed. The 14 bytes
// of "Hi" arriving as 5 and 9: the first call stores 5 header bytes and wants more; the second
// takes 3 to complete the header, reads a count of 6, takes 6 for the body and is Complete with
// used at 9.
THandOverFrameReader::TState THandOverFrameReader::Feed(const char* data, qsizetype size, qsizetype& used) {
    used = 0;
    // Complete and Malformed are final: later calls consume nothing and return the same state.
    if (FState != TState::NeedMore || size <= 0 || !data)
        return FState;
    if (FHeader.size() < HeaderBytes) {
        const qsizetype take = std::min<qsizetype>(HeaderBytes - FHeader.size(), size);
        FHeader.append(data, take);
        used += take;
        if (FHeader.size() < HeaderBytes)
            return FState;
        FDataID = qFromLittleEndian<quint32>(FHeader.constData());
        FCount = qFromLittleEndian<quint32>(FHeader.constData() + 4);
        // The zero character is part of every text, so a count below 2 is no frame either.
        if (FCount % 2 != 0 || FCount > MaxHandOverFrameBytes || FCount < 2)
            return FState = TState::Malformed;
        // Reserved only after the count has passed its limit, so a false header cannot ask for
        // gigabytes.
        FBody.reserve(FCount);
    }
    const qsizetype take = std::min<qsizetype>(qsizetype(FCount) - FBody.size(), size - used);
    FBody.append(data + used, take);
    used += take;
    if (FBody.size() < qsizetype(FCount))
        return FState;
    // The last unit has to be the zero that the sender counted in.
    if (qFromLittleEndian<quint16>(FBody.constData() + FBody.size() - 2) != 0)
        return FState = TState::Malformed;
    return FState = TState::Complete;
}

QString THandOverFrameReader::Text() const {
    if (FState != TState::Complete)
        return QString();
    QString text;
    const qsizetype characters = FBody.size() / 2;
    text.reserve(characters);
    for (qsizetype i = 0; i < characters; ++i) {
        const quint16 c = qFromLittleEndian<quint16>(FBody.constData() + 2 * i);
        // Stops at the first zero, so a text with a zero inside comes out cut there, not only
        // without its closing one.
        if (c == 0)
            break;
        text += QChar(c);
    }
    return text;
}

TLocalMessageServer::TLocalMessageServer(THandler handler, int readTimeoutMs, QObject* parent)
    : QObject(parent), FHandler(std::move(handler)), FReadTimeoutMs(readTimeoutMs) {}

TLocalMessageServer::~TLocalMessageServer() {
    Close();
}

bool TLocalMessageServer::Listen(const QString& folder, const QString& name, QString* error) {
    Close();
    if (!IsValidName(name)) {
        SetError(error, QStringLiteral("Bad server name: ") + name);
        return false;
    }
    const QString path = folder + u'/' + name;
    sockaddr_un address;
    if (!MakeAddress(path, address)) {
        SetError(error, path + QStringLiteral(": too long for a socket"));
        return false;
    }
    // A socket file outlives its server, and bind refuses a path that exists. So a file found here
    // is probed by connecting, and removed before the bind below if no server answers.
    struct stat info {};
    if (::lstat(address.sun_path, &info) == 0) {
        if (!S_ISSOCK(info.st_mode)) {
            SetError(error, path + QStringLiteral(": exists and is no socket"));
            return false;
        }
        TDescriptor probe;
        const TConnectResult state = ConnectTo(address, probe);
        // Busy also proves a live server: its queue is full, but it is there.
        if (state == TConnectResult::Connected || state == TConnectResult::Busy) {
            SetError(error, path + QStringLiteral(": served by a running server"));
            return false;
        }
        ::unlink(address.sun_path); // stale: left behind by a copy that did not end in order
    }
    TDescriptor socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (socket.Get() < 0 ||
        ::bind(socket.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0 ||
        ::listen(socket.Get(), ListenBacklog) != 0) {
        SetError(error, path + QStringLiteral(": ") + ErrorText(errno));
        return false;
    }
    // Remembers which file the bind made, so that Close can tell it from a later one under the
    // same path.
    if (::lstat(address.sun_path, &info) == 0) {
        FDevice = quint64(info.st_dev);
        FInode = quint64(info.st_ino);
    }
    FListenHandle = socket.Release();
    FPath = path;
    auto* notifier = new QSocketNotifier(qintptr(FListenHandle), QSocketNotifier::Read, this);
    connect(notifier, &QSocketNotifier::activated, this, [this] { AcceptPending(); });
    FListenNotifier = notifier;
    return true;
}

void TLocalMessageServer::Close() {
    if (FListenHandle < 0)
        return;
    // The notifier goes before its descriptor is closed, or the event loop would go on watching a
    // number the system may give to another file.
    delete FListenNotifier;
    FListenNotifier = nullptr;
    ::close(std::exchange(FListenHandle, -1));
    // Only our own socket file: another server may have taken the name since.
    struct stat info {};
    const QByteArray path = QFile::encodeName(FPath);
    if (::lstat(path.constData(), &info) == 0 && quint64(info.st_dev) == FDevice &&
        quint64(info.st_ino) == FInode)
        ::unlink(path.constData());
    FPath.clear();
}

void TLocalMessageServer::AcceptPending() {
    // One activation may stand for several waiting peers, so it accepts until the queue is empty.
    // A peer that gave up before being accepted is skipped.
    for (;;) {
        const int socket = ::accept4(FListenHandle, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (socket < 0) {
            if (errno == EINTR || errno == ECONNABORTED)
                continue;
            return;
        }
        Serve(socket);
    }
}

// Takes over the accepted socket: it is either closed here or owned by the connection. The user is
// checked before any byte is read.
void TLocalMessageServer::Serve(int socket) {
    if (!PeerIsOurs(socket)) {
        PlatformLog(QStringLiteral("Hand-over: a peer of another user was turned away"));
        ::close(socket);
        return;
    }
    // Not leaked: the connection deletes itself in Finish, or goes with the server, its parent.
    new TConnection(socket, FHandler, FReadTimeoutMs, this);
}

// Asks by connecting, because a socket file alone may be a leftover. The probe is closed on return
// without sending a frame, which a server's connection object sees as an early end and drops
// without running the handler.
bool LocalServerListening(const QString& folder, const QString& name) {
    sockaddr_un address;
    if (!IsValidName(name) || !MakeAddress(folder + u'/' + name, address))
        return false;
    TDescriptor socket;
    const TConnectResult state = ConnectTo(address, socket);
    return state == TConnectResult::Connected || state == TConnectResult::Busy;
}

// NoServer is returned when the name gives no usable address or nobody listens there, NotDelivered
// for each failure after that, including a frame that was sent but not answered by the deadline.
// The answer is written only together with Delivered.
TSendResult SendLocalMessage(const QString& folder, const QString& name, quint32 dwData, const QString& text,
                             const QDeadlineTimer& deadline, THandOverAnswer* answer) {
    sockaddr_un address;
    if (!IsValidName(name) || !MakeAddress(folder + u'/' + name, address))
        return TSendResult::NoServer;
    const QByteArray frame = EncodeHandOverFrame(dwData, text);
    if (frame.isEmpty()) {
        PlatformLog(QStringLiteral("Hand-over: the text is too long for a frame"));
        return TSendResult::NotDelivered;
    }
    TDescriptor socket;
    for (;;) {
        const TConnectResult state = ConnectTo(address, socket);
        if (state == TConnectResult::Connected)
            break;
        if (state == TConnectResult::NoServer)
            return TSendResult::NoServer;
        if (state == TConnectResult::Failed || deadline.hasExpired())
            return TSendResult::NotDelivered;
        // Busy: its backlog is full; it may accept again before the deadline.
        const qint64 remaining = deadline.remainingTime();
        // Sleeps no longer than the deadline leaves: 10 ms as a rule, 4 ms when only 4 remain. A
        // negative remaining time means no deadline, so the full pause is used.
        std::this_thread::sleep_for(std::chrono::milliseconds(
            remaining < 0 ? ConnectRetryMs : std::min<qint64>(ConnectRetryMs, remaining)));
    }
    // Checked before sending, so the text does not reach a server that another user has put under
    // this name.
    if (!PeerIsOurs(socket.Get())) {
        PlatformLog(QStringLiteral("Hand-over: the server runs as another user; nothing sent"));
        return TSendResult::NotDelivered;
    }
    THandOverAnswer received = THandOverAnswer::Done;
    if (!SendAll(socket.Get(), frame, deadline) || !ReceiveAcknowledgement(socket.Get(), deadline, received))
        return TSendResult::NotDelivered;
    if (answer)
        *answer = received;
    return TSendResult::Delivered;
}
