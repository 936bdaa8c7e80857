/*
 * Counts how many jobs have each file in work, in a plain vector behind one mutex. AddFile,
 * Contains and RemoveFile hash the name before taking the lock, then let Find search the entries
 * from the front.
 */
#include "uProcessedFiles.h"

#include "uCRC32.h"

#include <algorithm>

bool TProcessedFilesCollection::AddFile(const QString& fileName) {
    const quint32 crc = StringCRC(fileName);
    const std::lock_guard guard(FLock);
    const auto entry = Find(fileName, crc);
    if (entry != FEntries.end()) {
        ++entry->Count;
        return true;
    }
    // Starts at 1, so one RemoveFile takes the file out again.
    FEntries.push_back({fileName, crc, 1});
    return false;
}

bool TProcessedFilesCollection::Contains(const QString& fileName) {
    const quint32 crc = StringCRC(fileName);
    const std::lock_guard guard(FLock);
    return Find(fileName, crc) != FEntries.end();
}

void TProcessedFilesCollection::RemoveFile(const QString& fileName) {
    const quint32 crc = StringCRC(fileName);
    const std::lock_guard guard(FLock);
    const auto entry = Find(fileName, crc);
    if (entry == FEntries.end())
        return;
    // Added twice, the count goes 2, 1, then the entry is erased: no stored count falls below 1.
    if (entry->Count < 2)
        FEntries.erase(entry);
    else
        --entry->Count;
}

std::vector<TProcessedFilesCollection::TEntry>::iterator
TProcessedFilesCollection::Find(const QString& fileName, quint32 crc) {
    return std::find_if(FEntries.begin(), FEntries.end(),
                        [&](const TEntry& entry) { return entry.CRC == crc && entry.FileName == fileName; });
}

TProcessedFilesCollection& ProcessedFilesCollection() {
    static TProcessedFilesCollection collection;
    return collection;
}
