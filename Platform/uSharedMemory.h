#pragma once
// Named shared memory of another process of ours: a POSIX shared-memory object "/" + name, opened
// for writing (never made here) and mapped whole. Any thread; each view is used by one at a time.

#include <QString>

// A name that may be opened: not empty, and neither "/" nor a zero character in it.
bool IsValidSharedMemoryName(const QString& name);

class TSharedMemoryView {
public:
    TSharedMemoryView() = default;
    TSharedMemoryView(const TSharedMemoryView&) = delete;
    TSharedMemoryView& operator=(const TSharedMemoryView&) = delete;
    ~TSharedMemoryView() { Close(); }

    // Maps the existing object for writing. False, with the reason in `error` and nothing mapped,
    // for a bad name, a missing or empty object, one of another user, or a system refusal.
    bool Open(const QString& name, QString* error = nullptr);
    void Close();
    bool IsOpen() const { return FData != nullptr; }
    // The mapped bytes, Size() of them; nullptr while closed.
    char* Data() const { return FData; }
    qsizetype Size() const { return FSize; }

private:
    char* FData = nullptr;
    qsizetype FSize = 0;
};
