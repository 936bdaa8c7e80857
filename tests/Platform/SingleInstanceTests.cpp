/*
 * Checks the hand-over between two running copies of a program on a POSIX system: a private
 * folder, a named lock, a framed text message over a Unix socket, and a shared-memory view. The
 * tests use real files, sockets and shared memory, mostly inside temporary folders, rather than
 * mocks. For the socket tests a fixture keeps the server on the test's thread and runs the
 * blocking peer on a second one, so the test must pump Qt events until the peer reports that it is
 * done, and only then join it and read its result. Raw sockets and hand-made headers stand in for
 * peers that break the protocol.
 */
#include "uSharedMemory.h"
#include "uSingleInstance.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <optional>
#include <thread>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// Only a hung test reaches it.
constexpr int HangTimeoutMs = 10000;
// A deadline the tests expect to pass.
constexpr int ShortTimeoutMs = 100;

// Processes events until the condition holds; false when it never did.
bool ProcessEventsUntil(const std::function<bool()>& condition) {
    // The condition is looked at before the deadline, so one that already holds succeeds without
    // processing events. The short sleep keeps the loop from spinning, since processEvents returns
    // at once when nothing is pending.
    QDeadlineTimer deadline(HangTimeoutMs);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Sets an environment variable for the test's length.
class TScopedEnv {
public:
    // The old state is read in the initialisers, before the body overwrites it. Whether the
    // variable was set is kept apart from its value, because qgetenv gives an empty array both for
    // an unset variable and for an empty one.
    TScopedEnv(const char* name, const QByteArray& value)
        : FName(name), FHad(qEnvironmentVariableIsSet(name)), FOld(qgetenv(name)) {
        qputenv(name, value);
    }
    ~TScopedEnv() {
        if (FHad)
            qputenv(FName, FOld);
        else
            qunsetenv(FName);
    }

private:
    // Not copied, so the name must outlive the object; string literals do.
    const char* FName;
    bool FHad;
    QByteArray FOld;
};

// Uses lstat, so a symbolic link reports its own mode and not its target's. The mask drops the
// file type bits, and the failure value lies outside the mask, so it can't equal a real mode.
quint32 ModeOf(const QString& path) {
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_mode & 07777 : 0xFFFFFFFF;
}

bool IsSocketFile(const QString& path) {
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISSOCK(info.st_mode);
}

// The struct starts zeroed, which supplies the zero after the copied bytes. The encoded path must
// therefore be shorter than sun_path.
sockaddr_un AddressOf(const QString& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray encoded = QFile::encodeName(path);
    std::memcpy(address.sun_path, encoded.constData(), size_t(encoded.size()));
    return address;
}

// A blocking client that writes raw bytes, then (unless it stalls) ends its side, and reads what comes
// back until the server closes.
struct TRawExchange {
    // Tells a refused connection from one that was accepted and closed without an answer, as
    // Answer is empty in both.
    bool Connected = false;
    QByteArray Answer;
};
TRawExchange ExchangeRaw(const QString& path, const QByteArray& bytes, bool stall) {
    TRawExchange result;
    const int socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address = AddressOf(path);
    if (::connect(socket, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0) {
        result.Connected = true;
        ::send(socket, bytes.constData(), size_t(bytes.size()), MSG_NOSIGNAL);
        // Shutting down only the write side gives the server an end of stream while its answer can
        // still be read. When stalling, the server sees neither more bytes nor an end.
        if (!stall)
            ::shutdown(socket, SHUT_WR);
        char buffer[16];
        ssize_t got;
        // Ends on 0 when the server closes and on -1 for an error; what arrived before that is
        // kept.
        while ((got = ::recv(socket, buffer, sizeof(buffer), 0)) > 0)
            result.Answer.append(buffer, got);
    }
    ::close(socket);
    return result;
}

// Builds the 8 bytes before a frame's text: the data ID at offset 0 and the byte count of the text
// at offset 4, both little-endian. The count is taken as given, so tests can announce a length
// that does not match what follows.
QByteArray Header(quint32 dwData, quint32 count) {
    QByteArray header(8, '\0');
    qToLittleEndian<quint32>(dwData, header.data());
    qToLittleEndian<quint32>(count, header.data() + 4);
    return header;
}

// ---- Private runtime folder ----

TEST(PrivateRuntimeFolder, IsMadeForUsUnderTheRuntimeFolderAndItsCheckTurnsAwayWhatIsNotOurs) {
    QTemporaryDir runtime;
    TScopedEnv env("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    const QString folder = PrivateRuntimeFolder();
    EXPECT_EQ(folder, runtime.path() + "/lumoria");
    EXPECT_EQ(ModeOf(folder), 0700u);
    // The second call meets a folder that already exists and must accept it, not fail because it
    // can't create it.
    EXPECT_EQ(PrivateRuntimeFolder(), folder) << "found again";

    const QString open = runtime.filePath("open");
    ASSERT_EQ(::mkdir(QFile::encodeName(open).constData(), 0755), 0);
    const QString link = runtime.filePath("link");
    ASSERT_TRUE(QFile::link(folder, link));
    const QString file = runtime.filePath("file");
    QFile(file).open(QIODevice::WriteOnly);
    // Each path fails for its own reason: a mode that lets others in, a link, a plain file, and
    // nothing there. The link leads to the folder that was just accepted, so a check that followed
    // it would wrongly pass.
    for (const QString& path : {open, link, file, runtime.filePath("missing")}) {
        QString error;
        EXPECT_FALSE(IsPrivateFolder(path, &error)) << path.toStdString();
        EXPECT_FALSE(error.isEmpty());
    }
}

TEST(PrivateRuntimeFolder, ALinkInItsPlaceIsRefused) {
    QTemporaryDir runtime, elsewhere;
    // The target is a real directory of the same user, so the refusal must come from the link
    // itself and not from where it leads.
    ASSERT_TRUE(QFile::link(elsewhere.path(), runtime.filePath("lumoria")));
    TScopedEnv env("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    QString error;
    EXPECT_EQ(PrivateRuntimeFolder(&error), QString());
    EXPECT_FALSE(error.isEmpty());
}

TEST(PrivateRuntimeFolder, WithoutAnAbsoluteRuntimeFolderItIsPerUserInTheTemporaryFolder) {
    QTemporaryDir temp;
    TScopedEnv tmp("TMPDIR", QFile::encodeName(temp.path()));
    // Both sides are compared in canonical form because the temporary folder's own path may
    // contain links.
    const QString expected = QDir(temp.path()).canonicalPath() + "/lumoria-" + QString::number(::geteuid());
    // An empty value and a relative path must both lead to the fallback. The second round finds
    // the folder made by the first.
    for (const QByteArray& runtime : {QByteArray(), QByteArray("relative/run")}) {
        TScopedEnv env("XDG_RUNTIME_DIR", runtime);
        EXPECT_EQ(QDir(PrivateRuntimeFolder()).canonicalPath(), expected) << runtime.constData();
        EXPECT_EQ(ModeOf(expected), 0700u);
    }
}

// ---- Semaphore ----

TEST(SingleInstanceSemaphore, ASecondHolderSeesThatItAlreadyExistedUntilTheFirstCloses) {
    QTemporaryDir dir;
    const QString name = "{E1446065-CB87-440D-9315-6FA356F921B5}";
    TSingleInstanceSemaphore first, second;
    EXPECT_EQ(first.Create(dir.path(), name), TSingleInstanceSemaphore::TResult::Created);
    EXPECT_TRUE(first.Held());
    // Both holders live in one process, so the lock has to tell objects apart and not just
    // processes. A classic fcntl record lock, which belongs to the process, would let the second
    // one through.
    EXPECT_EQ(second.Create(dir.path(), name), TSingleInstanceSemaphore::TResult::AlreadyExisted);
    EXPECT_FALSE(second.Held()) << "holds nothing then";
    // An empty handler is enough, as nothing is sent to this server.
    TLocalMessageServer server({});
    EXPECT_TRUE(server.Listen(dir.path(), name)) << "a caption equal to the name has room beside it";
    first.Close();
    EXPECT_FALSE(first.Held());
    EXPECT_EQ(second.Create(dir.path(), name), TSingleInstanceSemaphore::TResult::Created);
}

TEST(SingleInstanceSemaphore, BadNamesAndLinksFail) {
    QTemporaryDir dir;
    const QString target = dir.filePath("target");
    // The name "link" leads to the lock file "link.lock", here a link to a target that does not
    // exist. Opening it for creation through the link would make the target, which the last check
    // looks for.
    ASSERT_TRUE(QFile::link(target, dir.filePath("link.lock")));
    for (const QString& name :
         {QString(), QStringLiteral("a/b"), QStringLiteral(".."), QStringLiteral("link")}) {
        TSingleInstanceSemaphore semaphore;
        QString error;
        EXPECT_EQ(semaphore.Create(dir.path(), name, &error), TSingleInstanceSemaphore::TResult::Failed)
            << name.toStdString();
        EXPECT_FALSE(error.isEmpty());
        EXPECT_FALSE(semaphore.Held());
    }
    EXPECT_FALSE(QFile::exists(target)) << "the link was not followed";
}

// ---- Peer check ----

TEST(PeerCheck, OnlyPeersOfTheGivenUserPass) {
    const quint32 ours = CurrentUserID();
    // User 0 gets no exception: it passes only when the tests themselves run as user 0.
    const struct {
        quint32 PeerUser;
        bool Allowed;
    } cases[] = {{ours, true}, {ours + 1, false}, {0, ours == 0}, {0xFFFFFFFF, false}};
    for (const auto& c : cases) {
        TPeerCredentials peer;
        peer.ProcessID = 42;
        peer.UserID = c.PeerUser;
        EXPECT_EQ(IsSameUserPeer(peer, ours), c.Allowed) << c.PeerUser;
    }
}

// ---- Frames ----

TEST(HandOverFrame, RoundTripsFedWholeOrByteByByte) {
    for (const QString& text : {QString(), QStringLiteral("\"C:\\My Photos\\a.jpg\" /EXPLORER"),
                                QStringLiteral("Фото 写真 \U0001F600")}) {
        const QByteArray frame = EncodeHandOverFrame(3232, text);
        // The count covers UTF-16 units plus a closing zero, two bytes each. Empty text gives 8 +
        // 2 = 10 bytes. The last text has 10 units, since its emoji takes two, so its count is 22
        // and the frame 30 bytes.
        ASSERT_EQ(frame.size(), 8 + 2 * (text.size() + 1));
        EXPECT_EQ(qFromLittleEndian<quint32>(frame.constData()), 3232u);
        EXPECT_EQ(qFromLittleEndian<quint32>(frame.constData() + 4), quint32(2 * (text.size() + 1)));
        EXPECT_EQ(frame.right(2), QByteArray(2, '\0'));

        THandOverFrameReader whole;
        // Starts at a value Feed can't report, so a reader that leaves it untouched fails the
        // check below.
        qsizetype used = -1;
        const QByteArray withTrailer = frame + "trailing";
        EXPECT_EQ(whole.Feed(withTrailer.constData(), withTrailer.size(), used),
                  THandOverFrameReader::TState::Complete);
        EXPECT_EQ(used, frame.size()) << "nothing past the frame is taken";
        EXPECT_EQ(whole.Text(), text);

        THandOverFrameReader bytewise;
        for (qsizetype i = 0; i < frame.size(); ++i) {
            // Checked before each byte, so the reader may not finish early, neither at the end of
            // the header nor before the last byte of the closing zero.
            EXPECT_EQ(bytewise.State(), THandOverFrameReader::TState::NeedMore);
            bytewise.Feed(frame.constData() + i, 1, used);
            EXPECT_EQ(used, 1);
        }
        EXPECT_EQ(bytewise.State(), THandOverFrameReader::TState::Complete);
        EXPECT_EQ(bytewise.DataID(), 3232u);
        EXPECT_EQ(bytewise.Text(), text);
    }
}

TEST(HandOverFrame, TextEndsAtItsFirstZeroCharacter) {
    // The frame itself is well formed: five characters and the closing zero make a count of 12.
    // Only the text is cut at the inner zero, while the reader still takes the whole frame.
    const QByteArray frame = EncodeHandOverFrame(1, QStringLiteral("ab") + QChar(0) + QStringLiteral("cd"));
    THandOverFrameReader reader;
    qsizetype used = 0;
    ASSERT_EQ(reader.Feed(frame.constData(), frame.size(), used), THandOverFrameReader::TState::Complete);
    EXPECT_EQ(reader.Text(), QStringLiteral("ab"));
}

TEST(HandOverFrame, MalformedFramesAreRecognisedFromTheirHeaderOrEnd) {
    // An odd count would split a two-byte character. The next three cases send a bare header, so
    // they must be refused as soon as its eighth byte arrives; their counts are even, which leaves
    // the size as the only reason. The last case has an acceptable count and fails only once its
    // four bytes are in, because they end in 'b' and not in a zero character.
    const struct {
        const char* Name;
        QByteArray Bytes;
    } cases[] = {
        {"odd count", Header(3232, 3) + QByteArray(3, 'a')},
        {"over 1 MiB", Header(3232, MaxHandOverFrameBytes + 2)},
        {"huge count", Header(3232, 0xFFFFFFFE)},
        {"no text at all", Header(3232, 0)},
        {"no zero character at the end", Header(3232, 4) + QByteArray("a\0b\0", 4)},
    };
    for (const auto& c : cases) {
        THandOverFrameReader reader;
        qsizetype used = 0;
        EXPECT_EQ(reader.Feed(c.Bytes.constData(), c.Bytes.size(), used),
                  THandOverFrameReader::TState::Malformed)
            << c.Name;
        EXPECT_EQ(reader.Text(), QString()) << c.Name;
    }
}

TEST(HandOverFrame, TheLargestTextFitsAndOneMoreCharacterDoesNot) {
    // The limit applies to the bytes after the header and includes the closing zero. With a limit
    // of 1048576 bytes that leaves 524287 characters, and the whole frame is 8 bytes longer than
    // the limit.
    const qsizetype largest = MaxHandOverFrameBytes / 2 - 1;
    EXPECT_EQ(EncodeHandOverFrame(0, QString(largest, u'x')).size(), 8 + qsizetype(MaxHandOverFrameBytes));
    EXPECT_TRUE(EncodeHandOverFrame(0, QString(largest + 1, u'x')).isEmpty());
}

// ---- Server and sender ----

class LocalMessageServer : public testing::Test {
protected:
    struct TReceived {
        quint32 DataID;
        QString Text;
    };
    // Declared before Server and so destroyed after it: the folder is still there when the server
    // goes. The same order keeps Received and NextAnswer alive for the handler, which reaches them
    // through this.
    QTemporaryDir Dir;
    std::vector<TReceived> Received;
    // Read afresh for each message, so a test can change the answer between two sends.
    THandOverAnswer NextAnswer = THandOverAnswer::Done;
    TLocalMessageServer Server{[this](quint32 dwData, const QString& text) {
        Received.push_back({dwData, text});
        return NextAnswer;
    }};

    // Sends on a thread, serving events here meanwhile.
    TSendResult SendAndServe(const QString& name, quint32 dwData, const QString& text,
                             THandOverAnswer* answer = nullptr) {
        // Set after the result is written, and the result is read only after the join, so the
        // plain variable needs no lock.
        std::atomic<bool> done{false};
        TSendResult result = TSendResult::NotDelivered;
        std::thread sender([&] {
            result = SendLocalMessage(Dir.path(), name, dwData, text, QDeadlineTimer(HangTimeoutMs), answer);
            done = true;
        });
        // An EXPECT and not an ASSERT: returning early would destroy a joinable thread, which ends
        // the whole process through std::terminate.
        EXPECT_TRUE(ProcessEventsUntil([&] { return done.load(); }));
        sender.join();
        return result;
    }
    // Takes the server as a parameter so that a test can use one with its own time limit. The peer
    // needs its own thread because it blocks in recv until this thread has served it.
    TRawExchange ExchangeAndServe(TLocalMessageServer& server, const QByteArray& bytes, bool stall = false) {
        std::atomic<bool> done{false};
        TRawExchange result;
        std::thread peer([&] {
            result = ExchangeRaw(server.SocketPath(), bytes, stall);
            done = true;
        });
        EXPECT_TRUE(ProcessEventsUntil([&] { return done.load(); }));
        peer.join();
        return result;
    }
};

TEST_F(LocalMessageServer, DeliversAFrameToTheHandlerAndAcknowledgesIt) {
    ASSERT_TRUE(Server.Listen(Dir.path(), "{GUID}"));
    // Asked on the server's own thread with no events processed since Listen, so the check can't
    // wait for the server to respond. It must not reach the handler either: just one message is
    // counted below.
    EXPECT_TRUE(LocalServerListening(Dir.path(), "{GUID}"));
    const QString text = QStringLiteral("/usr/bin/lumoria \"/home/me/My Photos/Фото.jpg\"");
    EXPECT_EQ(SendAndServe("{GUID}", 3232, text), TSendResult::Delivered);
    ASSERT_EQ(Received.size(), 1u);
    EXPECT_EQ(Received[0].DataID, 3232u);
    EXPECT_EQ(Received[0].Text, text);
}

TEST_F(LocalMessageServer, TheSenderHearsWhetherTheHandlerCouldDoWhatTheFrameAsked) {
    ASSERT_TRUE(Server.Listen(Dir.path(), "{GUID}"));
    for (const THandOverAnswer expected : {THandOverAnswer::Failed, THandOverAnswer::Done}) {
        NextAnswer = expected;
        // Starts as the opposite of what is expected, so an answer that was never filled in fails.
        // The send counts as delivered in both rounds, because a handler's failure is not a failed
        // delivery.
        THandOverAnswer answer =
            expected == THandOverAnswer::Done ? THandOverAnswer::Failed : THandOverAnswer::Done;
        EXPECT_EQ(SendAndServe("{GUID}", 3232, "/usr/bin/lumoria /nothere.jpg", &answer),
                  TSendResult::Delivered);
        EXPECT_EQ(answer, expected);
    }
}

TEST_F(LocalMessageServer, BadFramesCloseTheConnectionUnansweredAndTheServerGoesOn) {
    ASSERT_TRUE(Server.Listen(Dir.path(), "name"));
    const struct {
        const char* Name;
        QByteArray Bytes;
    } cases[] = {
        {"odd count", Header(3232, 5) + QByteArray(5, 'a')},
        {"over 1 MiB", Header(3232, MaxHandOverFrameBytes + 2) + QByteArray(64, 'a')},
        {"closed halfway", Header(3232, 8) + QByteArray(3, 'a')},
        {"nothing sent", QByteArray()},
    };
    // One server takes all the cases in turn, so a bad frame that upset it would show in a later
    // one. "closed halfway" announces 8 bytes, sends 3 and then ends the stream, which must not
    // count as a frame.
    for (const auto& c : cases) {
        const TRawExchange exchange = ExchangeAndServe(Server, c.Bytes);
        EXPECT_TRUE(exchange.Connected) << c.Name;
        EXPECT_TRUE(exchange.Answer.isEmpty()) << c.Name;
    }
    EXPECT_TRUE(Received.empty());
    // An acknowledgement is a single byte.
    EXPECT_EQ(ExchangeAndServe(Server, EncodeHandOverFrame(7, "x")).Answer.size(), 1)
        << "a good frame still answered";
    ASSERT_EQ(Received.size(), 1u);
    EXPECT_EQ(Received[0].DataID, 7u);
}

TEST_F(LocalMessageServer, APeerThatStallsHalfwayIsClosedAfterTheReadTimeLimit) {
    bool handled = false;
    // A separate server, so that the read limit can be short.
    TLocalMessageServer server(
        [&](quint32, const QString&) {
            handled = true;
            return THandOverAnswer::Done;
        },
        ShortTimeoutMs);
    ASSERT_TRUE(server.Listen(Dir.path(), "stalled"));
    // Sends 3 of the 8 announced bytes and keeps the write side open. With no end of stream to
    // react to, the server has just its time limit to go by.
    const TRawExchange exchange = ExchangeAndServe(server, Header(3232, 8) + QByteArray(3, 'a'), true);
    EXPECT_TRUE(exchange.Connected);
    EXPECT_TRUE(exchange.Answer.isEmpty());
    EXPECT_FALSE(handled);
}

TEST_F(LocalMessageServer, FollowsItsNameAndRemovesOnlyItsOwnSocketFile) {
    ASSERT_TRUE(Server.Listen(Dir.path(), "first"));
    ASSERT_TRUE(IsSocketFile(Dir.filePath("first")));
    // Listening again without a Close in between moves the server: the first name's file has to go
    // with it.
    ASSERT_TRUE(Server.Listen(Dir.path(), "second"));
    EXPECT_FALSE(QFile::exists(Dir.filePath("first")));
    EXPECT_FALSE(LocalServerListening(Dir.path(), "first"));
    EXPECT_TRUE(LocalServerListening(Dir.path(), "second"));
    EXPECT_EQ(Server.SocketPath(), Dir.filePath("second"));
    Server.Close();
    EXPECT_FALSE(Server.IsListening());
    EXPECT_FALSE(QFile::exists(Dir.filePath("second")));
}

TEST_F(LocalMessageServer, AStaleSocketFileIsReplacedButALiveServerAndOtherFilesAreLeftAlone) {
    // A socket file nobody accepts on, as a copy that was killed leaves it.
    const int stale = ::socket(AF_UNIX, SOCK_STREAM, 0);
    // Binding creates the file, and closing the socket does not remove it. As nobody listens
    // there, a connection is refused, which is how a stale file differs from a live server's.
    sockaddr_un address = AddressOf(Dir.filePath("stale"));
    ASSERT_EQ(::bind(stale, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    ::close(stale);
    EXPECT_FALSE(LocalServerListening(Dir.path(), "stale"));
    EXPECT_TRUE(Server.Listen(Dir.path(), "stale"));
    EXPECT_EQ(SendAndServe("stale", 1, "x"), TSendResult::Delivered);

    TLocalMessageServer other({});
    QString error;
    EXPECT_FALSE(other.Listen(Dir.path(), "stale", &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_TRUE(IsSocketFile(Dir.filePath("stale"))) << "the live server's file stays";

    // An ordinary file that has the wanted name is not a leftover socket, so Listen must fail and
    // leave it in place.
    QFile plain(Dir.filePath("plain"));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    EXPECT_FALSE(other.Listen(Dir.path(), "plain"));
    EXPECT_TRUE(QFile::exists(Dir.filePath("plain")));
}

TEST_F(LocalMessageServer, BadNamesAreRefused) {
    // The 200-character name is valid as a file name but can't fit in a Unix socket address, whose
    // path on Linux holds 108 bytes.
    for (const QString& name : {QString(), QStringLiteral("a/b"), QStringLiteral("."), QString(200, u'x')}) {
        QString error;
        EXPECT_FALSE(Server.Listen(Dir.path(), name, &error)) << name.toStdString();
        EXPECT_FALSE(error.isEmpty());
        EXPECT_FALSE(LocalServerListening(Dir.path(), name));
        // The sender reports a name it can't use in the same way as a name nobody serves.
        EXPECT_EQ(SendLocalMessage(Dir.path(), name, 1, "x", QDeadlineTimer(ShortTimeoutMs)),
                  TSendResult::NoServer);
    }
}

TEST(LocalMessageSender, NoServerAndAServerThatNeverAnswers) {
    QTemporaryDir dir;
    EXPECT_EQ(SendLocalMessage(dir.path(), "none", 1, "x", QDeadlineTimer(ShortTimeoutMs)),
              TSendResult::NoServer);

    // Listens but never accepts: the connect goes through, the acknowledgement never comes.
    const int silent = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address = AddressOf(dir.filePath("silent"));
    ASSERT_EQ(::bind(silent, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    // Connections stay in the queue because none is accepted. A backlog of 4 leaves room for the
    // probe and both sends.
    ASSERT_EQ(::listen(silent, 4), 0);
    EXPECT_TRUE(LocalServerListening(dir.path(), "silent"));
    EXPECT_EQ(SendLocalMessage(dir.path(), "silent", 1, "x", QDeadlineTimer(ShortTimeoutMs)),
              TSendResult::NotDelivered);
    // This text needs more than twice the allowed bytes. The result is NotDelivered and not
    // NoServer, since a server does exist under the name.
    EXPECT_EQ(SendLocalMessage(dir.path(), "silent", 1, QString(MaxHandOverFrameBytes, u'x'),
                               QDeadlineTimer(ShortTimeoutMs)),
              TSendResult::NotDelivered)
        << "too long for a frame";
    ::close(silent);
}

// ---- Shared memory ----

// A shared-memory object of a given size for the test's length, as a requesting process makes it.
class TTestSharedMemory {
public:
    explicit TTestSharedMemory(qsizetype size) {
        // The process ID and the counter keep names apart between test processes and between
        // objects in one process; O_EXCL makes a clash fail instead of sharing an object.
        static std::atomic<int> counter{0};
        FName = QStringLiteral("lumoria-test-%1-%2").arg(::getpid()).arg(counter++);
        const int handle = ::shm_open(Path().constData(), O_RDWR | O_CREAT | O_EXCL, 0600);
        EXPECT_GE(handle, 0);
        // A new object has size 0 and gets its length here, filled with zeros. It outlives the
        // closed handle until shm_unlink removes its name.
        EXPECT_EQ(::ftruncate(handle, size), 0);
        ::close(handle);
    }
    ~TTestSharedMemory() { ::shm_unlink(Path().constData()); }
    const QString& Name() const { return FName; }
    // Opens the object anew by name, so it shows what another process would see and not what a
    // view holds in its own mapping.
    QByteArray Bytes() const {
        const int handle = ::shm_open(Path().constData(), O_RDONLY, 0);
        struct stat info {};
        ::fstat(handle, &info);
        QByteArray bytes(info.st_size, '\0');
        // An empty object has nothing to read, and its empty array is returned as it is.
        if (info.st_size > 0) {
            EXPECT_EQ(::pread(handle, bytes.data(), size_t(bytes.size()), 0), ssize_t(bytes.size()));
        }
        ::close(handle);
        return bytes;
    }

private:
    // Adds the leading slash that shm_open expects; Name() goes without it, which is the form the
    // view takes.
    QByteArray Path() const { return "/" + FName.toUtf8(); }
    QString FName;
};

TEST(SharedMemoryView, MapsAnExistingObjectWholeForWriting) {
    TTestSharedMemory object(32);
    TSharedMemoryView view;
    ASSERT_TRUE(view.Open(object.Name()));
    // The size is the object's own 32 bytes, not the whole memory page that a mapping occupies.
    ASSERT_EQ(view.Size(), 32);
    std::memcpy(view.Data(), "written", 7);
    view.Close();
    EXPECT_FALSE(view.IsOpen());
    // Read after the view has closed, so the bytes must have reached the object itself; a private
    // mapping would lose them. The eighth byte checks that nothing was written past the seven.
    EXPECT_EQ(object.Bytes().left(8), QByteArray("written\0", 8));
}

TEST(SharedMemoryView, RefusesBadNamesMissingAndEmptyObjects) {
    TTestSharedMemory empty(0);
    // The slash form names an object that does exist, so it is refused for its spelling. The last
    // name is valid and its object exists, but with 0 bytes there is nothing to map.
    for (const QString& name : {QString(), QStringLiteral("a/b"), QStringLiteral("/") + empty.Name(),
                                QStringLiteral("a") + QChar(0) + QStringLiteral("b"),
                                QStringLiteral("lumoria-test-missing"), empty.Name()}) {
        TSharedMemoryView view;
        QString error;
        EXPECT_FALSE(view.Open(name, &error)) << name.toStdString();
        EXPECT_FALSE(error.isEmpty());
        EXPECT_EQ(view.Data(), nullptr);
        EXPECT_EQ(view.Size(), 0);
    }
    EXPECT_FALSE(IsValidSharedMemoryName(""));
    EXPECT_TRUE(IsValidSharedMemoryName("map1"));
}

} // namespace
