#pragma once
// Access to the settings store by key, in the manner of the original registry class: one object
// stands for one key under one root. Reads never raise: a failed read is logged and gives the
// caller's default. Writes, deletes and OpenKey let failures through. Safe from any thread.

#include "uDateTime.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <mutex>

class TRegistryStore;

// Roots: the machine's (read only), the user's, and the classes root, which has no store here
// (file associations are desktop entries): there keys never open, reads give their defaults and
// writes raise. Any other value means the user's root.
constexpr int RootLocalMachine = 0;
constexpr int RootCurrentUser = 1;
constexpr int RootClassesRoot = 2;

class TBDRegistry {
public:
    TBDRegistry(int rootType, bool readOnly);

    // Remembers the key; creates it when asked and the object is not read-only. The key is
    // addressed by path on every later call, so keys made or deleted by others are seen.
    bool OpenKey(const QString& keyPath, bool canCreate);
    void CloseKey();
    // Deletes the key with all its sub-keys.
    bool DeleteKey(const QString& keyPath);
    bool DeleteValue(const QString& name);
    bool ValueExists(const QString& name);
    // Append the names of the open key's sub-keys / values.
    void GetKeyNames(QStringList& list);
    void GetValueNames(QStringList& list);

    bool ReadBool(const QString& name, bool defaultValue);
    qint32 ReadInteger(const QString& name, qint32 defaultValue);
    TDateTime ReadDateTime(const QString& name, TDateTime defaultValue);
    // A missing value reads as ""; a failed read gives the default.
    QString ReadString(const QString& name, const QString& defaultValue = QString());

    void WriteBool(const QString& name, bool value);
    void WriteInteger(const QString& name, qint32 value);
    void WriteDateTime(const QString& name, TDateTime value);
    void WriteString(const QString& name, const QString& value);
    // Replaces a text value by fn(old text, "" when missing) under the store's write lock, so
    // that changes from other threads and processes in between are not lost.
    void UpdateString(const QString& name, const std::function<QString(const QString&)>& fn);

    int RootType() const { return FRootType; }
    bool IsReadOnly() const { return FReadOnly; }
    const QString& KeyPath() const { return FKeyPath; }

private:
    TRegistryStore& Store() const; // raises for the classes root

    std::shared_ptr<TRegistryStore> FStore;
    bool FReadOnly;
    QString FKeyPath;
    int FRootType;
};

// Objects per (root, exact key path, read-only), opened once. Objects stay valid for whoever
// still holds one after Clear.
class TDBRegistryCache {
public:
    // The cached object, or a new one opened with "can create" (read-only ones create nothing).
    std::shared_ptr<TBDRegistry> GetSection(int rootType, const QString& keyPath, bool readOnly);
    void Clear();

private:
    struct TKey {
        int RootType;
        bool ReadOnly;
        QString KeyPath;
        bool operator==(const TKey&) const = default;
    };
    friend size_t qHash(const TKey& key, size_t seed) {
        return qHashMulti(seed, key.RootType, key.ReadOnly, key.KeyPath);
    }

    std::mutex FLock;
    QHash<TKey, std::shared_ptr<TBDRegistry>> FItems;
};
