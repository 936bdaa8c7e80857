#pragma once
// A computer's shares, read with libsmbclient from "smb://host/". The read blocks (each request waits
// at most a few seconds) and runs one at a time: the library's setup is not safe to run in parallel.
// Any thread.

#include <QString>

#include <functional>
#include <vector>

enum class TSmbEntryKind { FileShare, PrinterShare, Other };

struct TSmbEntry {
    QString Name;
    TSmbEntryKind Kind = TSmbEntryKind::Other;
};

// Reads the entries of the computer `host` (a host name or address) as the user, or anonymously when
// the server asks for no credentials. Returns 0, or the errno of the failure with `entries` empty.
int ReadSmbComputer(const QString& host, std::vector<TSmbEntry>& entries);

// What reads a computer's entries: ReadSmbComputer, or a test's own.
using TSmbComputerReader = std::function<int(const QString& host, std::vector<TSmbEntry>& entries)>;
