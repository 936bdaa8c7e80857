#pragma once
// Overwriting a file's contents in place before it is deleted. Blocks its thread; any thread.

#include <QString>
#include <functional>

// After each block: the file, a flag to set for stopping, the position reached in this pass, the size.
using TWipeProgress =
    std::function<void(const QString& fileName, bool& cancel, qint64 position, qint64 size)>;

// Overwrites the whole length of the file `passes` times with a block of pseudo-random bytes made anew
// for each pass, and waits for each pass to reach the disk. The file is held under an exclusive advisory
// lock (flock) and the call fails at once when someone else holds one. False when it failed or was
// stopped. File systems that write elsewhere (copy-on-write, SSD wear levelling) may keep old blocks.
bool WipeFile(const QString& fileName, int passes, const TWipeProgress& progress = {});
