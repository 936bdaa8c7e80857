#pragma once
// A descriptor of an open file with the few system calls a stream needs. Each call blocks its thread,
// never throws and reports failure as the system's error number (errno); 0 means success.
// One handle belongs to one thread at a time.

#include <QString>
#include <QtGlobal>

enum class TFileAccess { Read, ReadWrite };

// The answer of a read or a size query: Value is the byte count, valid when Error is 0.
struct TFileIoResult {
    qint64 Value = 0;
    int Error = 0;
    bool Ok() const { return Error == 0; }
};

class TFileHandle {
public:
    TFileHandle() = default;
    TFileHandle(TFileHandle&& other) noexcept;
    TFileHandle& operator=(TFileHandle&& other) noexcept;
    TFileHandle(const TFileHandle&) = delete;
    TFileHandle& operator=(const TFileHandle&) = delete;
    ~TFileHandle(); // closes the descriptor when it is owned

    // Opens an existing regular file (links followed) and owns the descriptor. A folder gives EISDIR,
    // any other kind of entry (pipe, device, socket) EINVAL, so opening never blocks on a pipe.
    // Linux knows no share modes: others may read and write the file meanwhile.
    int Open(const QString& path, TFileAccess access);
    // Uses a descriptor that somebody else opened and closes; it is never closed here.
    static TFileHandle Borrow(int descriptor);

    bool IsOpen() const { return FDescriptor >= 0; }
    bool OwnsDescriptor() const { return FOwned; }
    int Descriptor() const { return FDescriptor; }
    void Close();
    // Gives the descriptor up without closing it; the caller closes it from now on.
    int Release();

    // One system read of up to `count` bytes at `offset`, leaving the file pointer alone; fewer bytes
    // (0 at the end) is success. Counted in FileSystemReadCount.
    TFileIoResult ReadAt(qint64 offset, void* buffer, qint64 count) const;
    TFileIoResult Size() const;
    // Ends the file at `size` (shortens or lengthens it); needs a handle opened for writing.
    int Truncate(qint64 size) const;

private:
    int FDescriptor = -1;
    bool FOwned = false;
};

// Read calls that reached the system through any handle since the process started, from all threads.
quint64 FileSystemReadCount();
