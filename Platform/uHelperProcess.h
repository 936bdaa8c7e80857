#pragma once
// Helper processes of ours that do risky work for the program: started with a socket pair to talk
// over, limited in memory and processor time, killed when they overrun. Large bytes travel as shared
// memory whose handle goes with a message. A helper and its channel belong to one thread at a time.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>

// Anonymous shared memory mapped whole (read and write); its handle passes to the other process.
class TSharedBytes {
public:
    TSharedBytes(const TSharedBytes&) = delete;
    TSharedBytes& operator=(const TSharedBytes&) = delete;
    ~TSharedBytes();

    // New memory of `size` bytes (at least 1), zero-filled; null when the system refuses.
    static std::unique_ptr<TSharedBytes> Create(qsizetype size);
    char* Data() const { return FData; }
    qsizetype Size() const { return FSize; }

private:
    friend class THelperChannel;
    TSharedBytes(int handle, char* data, qsizetype size) : FHandle(handle), FData(data), FSize(size) {}
    // Maps a received handle, taking it over; null for one that is not mappable memory.
    static std::unique_ptr<TSharedBytes> Adopt(int handle);

    int FHandle;
    char* FData;
    qsizetype FSize;
};

// One end of a connected packet socket. Messages keep their bounds; each may carry shared bytes.
class THelperChannel {
public:
    // Owns `handle` (a socket end); -1 gives a closed channel.
    explicit THelperChannel(int handle = -1) : FHandle(handle) {}
    THelperChannel(const THelperChannel&) = delete;
    THelperChannel& operator=(const THelperChannel&) = delete;
    ~THelperChannel() { Close(); }

    bool IsOpen() const { return FHandle >= 0; }
    void Close();
    // False when the other end is gone. Blocks only while the socket buffer is full.
    bool Send(const QByteArray& message, const TSharedBytes* attached = nullptr);

    enum class TReceived { Message, Closed, TimedOut, Failed };
    // Waits at most `timeoutMs` (negative: without end) for a message of at most 64 KiB.
    TReceived Receive(QByteArray& message, std::unique_ptr<TSharedBytes>& attached, int timeoutMs);

private:
    int FHandle;
};

// A helper program we started; the child sees its end of the channel as ChannelToParent().
class THelperProcess {
public:
    THelperProcess() = default;
    THelperProcess(const THelperProcess&) = delete;
    THelperProcess& operator=(const THelperProcess&) = delete;
    // Kills a helper still running.
    ~THelperProcess();

    // Starts `program` with the arguments; false with the reason in `error`.
    bool Start(const QString& program, const QStringList& arguments, QString* error = nullptr);
    qint64 Id() const { return FId; }
    THelperChannel& Channel() { return *FChannel; }
    // Closes the channel, gives the helper `graceMs` to end by itself, then kills it; reaps it and
    // says how it ended ("exited with code 0", "was ended by signal 6"). Blocks.
    QString Finish(int graceMs = 0);

private:
    qint64 FId = 0;
    std::unique_ptr<THelperChannel> FChannel = std::make_unique<THelperChannel>();
};

// ---- in the helper ---------------------------------------------------------------------------------

// The channel the parent handed over at start; closed when this process was not started so.
std::unique_ptr<THelperChannel> ChannelToParent();
// This process may map at most `bytes` of address space from now on.
bool LimitAddressSpace(quint64 bytes);
// This process is ended by the system once it has used `seconds` more of processor time than now.
bool LimitProcessorSecondsFromNow(int seconds);
// This process writes no core file when it dies.
bool DisableCoreFiles();
