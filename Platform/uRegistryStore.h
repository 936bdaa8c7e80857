#pragma once
// The settings store that stands in for the system registry: a tree of keys with typed values
// (uRegistryTree.h) kept in one text file (uRegistryFileFormat.h). Safe from any thread; several
// processes may share a file.
//
// Reads come from memory. At most every 50 ms a read first looks whether the file changed (device,
// inode, size, nanosecond times; a file written in the last two seconds by its bytes) and reloads it,
// blocking that read briefly. A missing file is an empty store; reads never create anything.
// Writes block their thread: under an in-process lock and a flock on "<file>.lock" (left in place) they
// re-read the file, apply the change, write "<file>.tmp", fsync it and rename it over the file (mode
// 0600; missing folders are made 0700). A write has committed when it returns; a failed one raises
// and leaves the file and what readers see unchanged. A write that changes nothing touches no file.
// Readers never wait for a write's disk work.
// Lines of the file that do not parse are logged through PlatformLog and skipped; the rest is read.
// Before the first write over such a file, its bytes are kept as "<file>.damaged".
// Key paths: see SplitRegistryKeyPath. A path it refuses ("a\\b") raises in every call.

#include "uRegistryTree.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

// Raised for a missing or mistyped value, a refused key path, and a write that failed or was
// refused. The message is UTF-8.
class ERegistryException : public std::runtime_error {
public:
    explicit ERegistryException(const QString& message) : std::runtime_error(message.toStdString()) {}
    QString Message() const { return QString::fromUtf8(what()); }
};

// The inter-process lock beside a store's file: its name + this.
inline const QString RegistryLockSuffix = QStringLiteral(".lock");

class TRegistryStore {
public:
    // Nothing is read until the first call.
    TRegistryStore(const QString& fileName, bool readOnly);
    ~TRegistryStore();
    TRegistryStore(const TRegistryStore&) = delete;
    TRegistryStore& operator=(const TRegistryStore&) = delete;

    // The process-wide roots: the current user's (writable) and the machine's (read-only).
    static std::shared_ptr<TRegistryStore> UserRoot();
    static std::shared_ptr<TRegistryStore> MachineRoot();
    // Points the roots at these files ("" for the default); may be called at any time. The current
    // roots are dropped, so the next UserRoot/MachineRoot makes new ones; holders of the old objects
    // keep using the old files.
    static void SetRootFiles(const QString& userFile, const QString& machineFile);
    // $XDG_CONFIG_HOME/Lumoria/user.reg (XDG_CONFIG_HOME falling back to ~/.config).
    static QString DefaultUserFile();
    // <install prefix>/etc/lumoria/machine.reg
    static QString DefaultMachineFile();

    const QString& FileName() const { return FFileName; }
    bool ReadOnly() const { return FReadOnly; }

    // The root key ("") always exists.
    bool KeyExists(const QString& key) const;
    // The direct sub-keys in case-insensitive name order; empty for a missing key.
    QStringList KeyNames(const QString& key) const;
    // In the order first written; empty for a missing key.
    QStringList ValueNames(const QString& key) const;
    bool ValueExists(const QString& key, const QString& name) const;
    std::optional<TRegistryValue> ReadValue(const QString& key, const QString& name) const;
    // A missing value reads ""; one of another type raises.
    QString ReadString(const QString& key, const QString& name) const;
    // These raise for a missing value or one of another type.
    qint32 ReadInteger(const QString& key, const QString& name) const;
    double ReadDateTime(const QString& key, const QString& name) const;
    QByteArray ReadBinary(const QString& key, const QString& name) const;

    // Writes make the key and its missing parents. All raise on a read-only store.
    void CreateKey(const QString& key);
    // With all its sub-keys and values; false when there is no such key (or it is the root).
    bool DeleteKey(const QString& key);
    void WriteValue(const QString& key, const QString& name, const TRegistryValue& value);
    void WriteString(const QString& key, const QString& name, const QString& value);
    void WriteInteger(const QString& key, const QString& name, qint32 value);
    void WriteDateTime(const QString& key, const QString& name, double value);
    void WriteBinary(const QString& key, const QString& name, const QByteArray& value);
    bool DeleteValue(const QString& key, const QString& name);

    // Gets the current value (nothing when missing) and returns the one to store, or nothing to leave it.
    using TUpdateFunction =
        std::function<std::optional<TRegistryValue>(const std::optional<TRegistryValue>&)>;
    // A read-modify-write of one value under the write lock, so that updates of other threads and
    // processes are not lost. `update` runs on the calling thread with the lock held: it must be quick
    // and must not write to this store (reads are fine). Returns the value stored afterwards; an
    // exception of `update` passes on and nothing is written.
    std::optional<TRegistryValue> Update(const QString& key, const QString& name,
                                         const TUpdateFunction& update);

private:
    class TState;
    const QString FFileName;
    const bool FReadOnly;
    const std::unique_ptr<TState> FState;
};
