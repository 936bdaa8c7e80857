#pragma once
// The home every test process runs in: a fresh temporary folder holding HOME, the XDG folders, the
// Documents and Pictures folders and a 0700 runtime folder, with XDG_DATA_DIRS and XDG_CONFIG_DIRS
// holding nothing of the machine's but its MIME database, and no session bus to reach. The test main
// makes it before anything reads the environment. Programs a test starts inherit it; a test executable
// started by a test keeps the environment it was given instead of making a home of its own.

#include <map>
#include <string>
#include <vector>

// Notes what some folders hold (every entry's kind, size, mode, inode and times) to tell later whether
// anything in them was made, removed or written. A folder missing at the start is watched for appearing.
class TFolderWatch {
public:
    explicit TFolderWatch(std::vector<std::string> folders = {});
    // The paths of the entries that differ from the start; empty when nothing changed.
    std::vector<std::string> Changes() const;

private:
    using TSnapshot = std::map<std::string, std::string>;
    TSnapshot Snapshot() const;

    std::vector<std::string> FFolders;
    TSnapshot FBefore;
};

class TTestSandbox {
public:
    // Points the environment at a fresh home, or keeps the parent test's.
    TTestSandbox();
    // Removes the home it made.
    ~TTestSandbox();
    TTestSandbox(const TTestSandbox&) = delete;
    TTestSandbox& operator=(const TTestSandbox&) = delete;

    // The exit code of the run: `testsResult`, or 1 with a report when the real home's settings of ours
    // (~/.config/Lumoria) changed meanwhile.
    int Finish(int testsResult) const;

private:
    std::string FRoot; // empty when the home is the parent test's
    TFolderWatch FRealSettings;
};
