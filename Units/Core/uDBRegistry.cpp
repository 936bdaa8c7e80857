/*
 * Gives access to settings by key on top of the store that belongs to a root. A TBDRegistry holds
 * no values, only the store and the current key path, which it passes along with each value call;
 * OpenKey therefore comes before reads and writes. Without a store, reads fall back to their
 * defaults, while writes and deletes raise through Store(). TDBRegistryCache shares opened objects
 * between callers under its own lock.
 */
#include "uDBRegistry.h"

#include "uExceptions.h"
#include "uLogger.h"
#include "uRegistryStore.h"

namespace {

const QString ClassesRootHasNoStore = QStringLiteral("The classes root has no settings store");

std::shared_ptr<TRegistryStore> StoreOfRoot(int rootType) {
    switch (rootType) {
    case RootLocalMachine:
        return TRegistryStore::MachineRoot();
    case RootClassesRoot:
        return nullptr;
    default:
        return TRegistryStore::UserRoot();
    }
}

// Runs a read; a failure is logged with the operation's text and the fallback is returned.
template <typename T, typename F> T GuardedRead(const char* operation, T fallback, F&& read) {
    try {
        return read();
    } catch (const std::exception& e) {
        EventLog(QStringLiteral(":TBDRegistry::%1() throw exception: ").arg(QLatin1String(operation)) +
                 ExceptionMessage(e));
        return fallback;
    }
}

} // namespace

TBDRegistry::TBDRegistry(int rootType, bool readOnly)
    : FStore(StoreOfRoot(rootType)), FReadOnly(readOnly), FRootType(rootType) {}

TRegistryStore& TBDRegistry::Store() const {
    if (!FStore)
        throw Exception(ClassesRootHasNoStore);
    return *FStore;
}

bool TBDRegistry::OpenKey(const QString& keyPath, bool canCreate) {
    // The path is remembered before anything can fail, so later calls address it even when this
    // one returns false.
    FKeyPath = keyPath;
    if (!FStore)
        return false;
    if (canCreate && !FReadOnly)
        FStore->CreateKey(keyPath);
    return FStore->KeyExists(keyPath);
}

void TBDRegistry::CloseKey() {
    // The store stays attached; until the next OpenKey, value calls address the empty path.
    FKeyPath.clear();
}

bool TBDRegistry::DeleteKey(const QString& keyPath) {
    // Takes the path as given and ignores the open key, unlike DeleteValue, which works inside
    // FKeyPath.
    return Store().DeleteKey(keyPath);
}

bool TBDRegistry::DeleteValue(const QString& name) {
    return Store().DeleteValue(FKeyPath, name);
}

bool TBDRegistry::ValueExists(const QString& name) {
    return FStore && FStore->ValueExists(FKeyPath, name);
}

void TBDRegistry::GetKeyNames(QStringList& list) {
    if (!FStore)
        return;
    // GuardedRead needs a result, hence the unused 0. Names are appended only after KeyNames has
    // returned, so a failed read leaves the caller's list as it was.
    GuardedRead("GetKeyNames", 0, [&] {
        list << FStore->KeyNames(FKeyPath);
        return 0;
    });
}

void TBDRegistry::GetValueNames(QStringList& list) {
    if (!FStore)
        return;
    // As in GetKeyNames, a failed read appends nothing.
    GuardedRead("GetValueNames", 0, [&] {
        list << FStore->ValueNames(FKeyPath);
        return 0;
    });
}

bool TBDRegistry::ReadBool(const QString& name, bool defaultValue) {
    if (!FStore)
        return defaultValue;
    // Booleans share the integer form: WriteBool stores 1 or 0, and any other non-zero number
    // reads as true too.
    return GuardedRead("ReadBool", defaultValue, [&] { return FStore->ReadInteger(FKeyPath, name) != 0; });
}

qint32 TBDRegistry::ReadInteger(const QString& name, qint32 defaultValue) {
    if (!FStore)
        return defaultValue;
    return GuardedRead("ReadInteger", defaultValue, [&] { return FStore->ReadInteger(FKeyPath, name); });
}

TDateTime TBDRegistry::ReadDateTime(const QString& name, TDateTime defaultValue) {
    if (!FStore)
        return defaultValue;
    return GuardedRead("ReadDateTime", defaultValue, [&] {
        // Asking for the value first gives a missing one the caller's default, whatever the store
        // itself would return for it.
        return FStore->ValueExists(FKeyPath, name) ? FStore->ReadDateTime(FKeyPath, name) : defaultValue;
    });
}

QString TBDRegistry::ReadString(const QString& name, const QString& defaultValue) {
    if (!FStore)
        return defaultValue;
    return GuardedRead("ReadString", defaultValue, [&] { return FStore->ReadString(FKeyPath, name); });
}

void TBDRegistry::WriteBool(const QString& name, bool value) {
    Store().WriteInteger(FKeyPath, name, value ? 1 : 0);
}

void TBDRegistry::WriteInteger(const QString& name, qint32 value) {
    Store().WriteInteger(FKeyPath, name, value);
}

void TBDRegistry::WriteDateTime(const QString& name, TDateTime value) {
    Store().WriteDateTime(FKeyPath, name, value);
}

void TBDRegistry::WriteString(const QString& name, const QString& value) {
    Store().WriteString(FKeyPath, name, value);
}

void TBDRegistry::UpdateString(const QString& name, const std::function<QString(const QString&)>& fn) {
    Store().Update(
        FKeyPath, name, [&](const std::optional<TRegistryValue>& old) -> std::optional<TRegistryValue> {
            // A value of another type counts as missing: with a number stored, fn receives "". The
            // type is tested before std::get, which throws when the variant holds something else.
            const bool isText = old && old->Type() == TRegistryValueType::String;
            return TRegistryValue::FromString(fn(isText ? std::get<QString>(old->Data) : QString()));
        });
}

std::shared_ptr<TBDRegistry> TDBRegistryCache::GetSection(int rootType, const QString& keyPath,
                                                          bool readOnly) {
    const TKey id{rootType, readOnly, keyPath};
    // Held from the lookup to the insertion, so two threads asking for the same section share one
    // object instead of opening two.
    std::lock_guard guard(FLock);
    if (auto found = FItems.constFind(id); found != FItems.constEnd())
        return found.value();
    auto registry = std::make_shared<TBDRegistry>(rootType, readOnly);
    // When this raises, nothing has been inserted yet and the next call tries again. A false
    // result is not an obstacle: the object is cached with its path and can find the key once it
    // exists.
    registry->OpenKey(keyPath, true);
    FItems.insert(id, registry);
    return registry;
}

void TDBRegistryCache::Clear() {
    std::lock_guard guard(FLock);
    // Drops only the cache's own references; the next GetSection opens a new object.
    FItems.clear();
}
