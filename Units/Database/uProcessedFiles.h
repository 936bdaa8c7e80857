#pragma once
// The files that background jobs (refreshing records, rotating, converting, encrypting …) are
// rewriting right now, so that lists can mark them busy and other jobs can see them in work.
// Counted: each job adds a file once and removes it once; the file is in work until the last job
// removes it. Names compare exactly (two names that differ in case are two files). Safe from any
// thread; the one lock is held only inside these calls.

#include <QString>

#include <mutex>
#include <vector>

class TProcessedFilesCollection {
public:
    // One more job works on the file. True when another job had it in work already.
    bool AddFile(const QString& fileName);
    bool Contains(const QString& fileName);
    // One job less; the file leaves when no job is left. An unknown file changes nothing.
    void RemoveFile(const QString& fileName);

private:
    struct TEntry {
        QString FileName;
        quint32 CRC; // compared first, as it is cheaper than the text
        int Count;
    };
    // Under the lock.
    std::vector<TEntry>::iterator Find(const QString& fileName, quint32 crc);

    std::mutex FLock;
    std::vector<TEntry> FEntries;
};

// The process's registry, made on first use.
TProcessedFilesCollection& ProcessedFilesCollection();
