#include "uRegistryStore.h"

#include <QHash>

#include "uAtomicFile.h"
#include "uFileLock.h"
#include "uPlatformLog.h"
#include "uRegistryFileFormat.h"

#include <QDir>
#include <QFileInfo>

#include <chrono>
#include <mutex>

namespace {

// Bounds the remembered key paths of a tree; callers that make paths from data cannot grow it.
constexpr qsizetype MaxResolvedPaths = 1024;

using TClock = std::chrono::steady_clock;

// How stale a read may be: other processes' writes show after at most this long.
constexpr auto CheckInterval = std::chrono::milliseconds(50);
// Settings files are a few kilobytes; anything near this is not ours and is not read into memory.
constexpr qint64 MaxFileSize = 64 << 20;

const QString DamagedSuffix = QStringLiteral(".damaged");
const QString DefaultUserFolder = QStringLiteral("Lumoria");
const QString DefaultUserName = QStringLiteral("user.reg");
const QString DefaultMachinePath = QStringLiteral("/etc/lumoria/machine.reg");

[[noreturn]] void Raise(const QString& message) {
    throw ERegistryException(message);
}

void RaiseOnError(const QString& error) {
    if (!error.isEmpty())
        Raise(error);
}

void LogProblems(const QString& fileName, const TRegistryFileContent& content) {
    for (const TRegistryFileProblem& problem : content.Problems)
        PlatformLog(problem.Line > 0 ? QStringLiteral(":TRegistryStore: %1, line %2 skipped: %3")
                                           .arg(fileName)
                                           .arg(problem.Line)
                                           .arg(problem.Text)
                                     : QStringLiteral(":TRegistryStore: %1: %2").arg(fileName, problem.Text));
    if (content.ProblemCount > static_cast<int>(content.Problems.size()))
        PlatformLog(QStringLiteral(":TRegistryStore: %1: %2 more lines skipped")
                        .arg(fileName)
                        .arg(content.ProblemCount - static_cast<int>(content.Problems.size())));
}

void RequireWritable(bool readOnly, const QString& fileName) {
    if (readOnly)
        Raise(QStringLiteral("The settings file %1 is read-only").arg(fileName));
}

QStringList Levels(const QString& key) {
    std::optional<QStringList> levels = SplitRegistryKeyPath(key);
    if (!levels)
        Raise(QStringLiteral("Invalid key path '%1'").arg(key));
    return *levels;
}

// The texts of the original platform's registry errors.
template <typename T> T Typed(const std::optional<TRegistryValue>& value, const QString& name) {
    if (!value)
        Raise(QStringLiteral("Failed to get data for '%1'").arg(name));
    if (const T* typed = std::get_if<T>(&value->Data))
        return *typed;
    Raise(QStringLiteral("Invalid data type for '%1'").arg(name));
}

struct TRoots {
    std::mutex Mutex;
    QString UserFile;
    QString MachineFile;
    std::shared_ptr<TRegistryStore> User;
    std::shared_ptr<TRegistryStore> Machine;
};

TRoots& Roots() {
    static TRoots roots;
    return roots;
}

} // namespace

// What the store holds in memory. Readers take one snapshot of the tree under the state lock and read
// it without locks; a writer builds a new tree and swaps it in only once it is on the disk.
class TRegistryStore::TState {
public:
    explicit TState(const QString& fileName) : FFileName(fileName) {}

    // The tree as the file holds it now, give or take the check interval. Blocks while a reload runs.
    std::shared_ptr<const TRegistryKey> Current() {
        std::lock_guard guard(FStateMutex);
        Refresh();
        return FRoot;
    }

    // The key at `path` in the current tree (nothing when missing), and that tree, which keeps the
    // key alive. Resolved paths are remembered per tree: settings read the same few keys all the time.
    const TRegistryKey* Resolve(const QString& path, std::shared_ptr<const TRegistryKey>& root) {
        std::lock_guard guard(FStateMutex);
        Refresh();
        root = FRoot;
        if (FResolvedIn != FRoot || FResolved.size() > MaxResolvedPaths) {
            FResolved.clear();
            FResolvedIn = FRoot;
        }
        if (const auto found = FResolved.constFind(path); found != FResolved.constEnd())
            return found.value();
        bool valid = true;
        const TRegistryKey* key = FRoot->FindPath(path, valid);
        if (!valid)
            Raise(QStringLiteral("Invalid key path '%1'").arg(path));
        FResolved.insert(path, key);
        return key;
    }

    using TChange = std::function<bool(TRegistryKey& root)>;
    // Applies `change` to the file's current tree and commits the result, unless it reports no change.
    void Modify(const TChange& change) {
        std::lock_guard writing(FWriteMutex);
        RaiseOnError(MakePrivateFolders(QFileInfo(FFileName).path()));
        TFileLock lock;
        QString error;
        if (!lock.Acquire(FFileName + RegistryLockSuffix, &error))
            Raise(error);
        const TWholeFile file = ReadWholeFile(FFileName, MaxFileSize);
        RaiseOnError(file.Error);

        std::shared_ptr<const TRegistryKey> base;
        bool damaged = false;
        {
            // Another process may have written since we last looked; readers may as well see it.
            std::lock_guard guard(FStateMutex);
            Install(file);
            base = FRoot;
            damaged = FDamaged;
        }
        auto next = std::make_shared<TRegistryKey>(*base);
        if (!change(*next))
            return;
        if (damaged)
            RaiseOnError(ReplaceFileAtomically(FFileName + DamagedSuffix, file.Bytes));
        QByteArray bytes = FormatRegistryFile(*next);
        TFileStamp stamp;
        RaiseOnError(ReplaceFileAtomically(FFileName, bytes, &stamp));

        std::lock_guard guard(FStateMutex);
        FRoot = std::move(next);
        FBytes = std::move(bytes);
        FStamp = stamp;
        FDamaged = false;
        FLastCheck = TClock::now();
    }

private:
    // Called with FStateMutex held.
    void Refresh() {
        const TClock::time_point now = TClock::now();
        if (FLoaded && now - FLastCheck < CheckInterval)
            return;
        FLastCheck = now;
        if (FLoaded) {
            const TFileStamp stamp = GetFileStamp(FFileName);
            if (stamp == FStamp && !stamp.Recent())
                return;
        }
        const TWholeFile file = ReadWholeFile(FFileName, MaxFileSize);
        if (!file.Error.isEmpty()) {
            // Keep what we have; the next check tries again, and the log hears of it once.
            if (file.Error != FLastReadError)
                PlatformLog(QStringLiteral(":TRegistryStore: ") + file.Error);
            FLastReadError = file.Error;
            if (!FLoaded) {
                FRoot = std::make_shared<const TRegistryKey>();
                FLoaded = true;
            }
            return;
        }
        FLastReadError.clear();
        Install(file);
    }

    // Makes `file` the current tree; parses only when its bytes differ. Called with FStateMutex held.
    void Install(const TWholeFile& file) {
        if (!FLoaded || file.Stamp.Exists != FStamp.Exists || file.Bytes != FBytes) {
            TRegistryFileContent content =
                file.Stamp.Exists ? ParseRegistryFile(file.Bytes) : TRegistryFileContent();
            LogProblems(FFileName, content);
            FRoot = std::make_shared<const TRegistryKey>(std::move(content.Root));
            FBytes = file.Bytes;
            FDamaged = content.Damaged();
            FLoaded = true;
        }
        FStamp = file.Stamp;
    }

    const QString FFileName;
    // Held for a whole write, so that this object's writers queue before taking the file lock.
    std::mutex FWriteMutex;
    // Guards the fields below; never held across a disk write.
    std::mutex FStateMutex;
    bool FLoaded = false;
    std::shared_ptr<const TRegistryKey> FRoot;
    QByteArray FBytes; // what FRoot was read from or written as
    TFileStamp FStamp;
    bool FDamaged = false; // FBytes has lines that did not parse
    TClock::time_point FLastCheck;
    QString FLastReadError;
    // The tree FResolved belongs to; held, so that no new tree can take its address meanwhile.
    std::shared_ptr<const TRegistryKey> FResolvedIn;
    QHash<QString, const TRegistryKey*> FResolved;
};

TRegistryStore::TRegistryStore(const QString& fileName, bool readOnly)
    : FFileName(fileName), FReadOnly(readOnly), FState(std::make_unique<TState>(fileName)) {}

TRegistryStore::~TRegistryStore() = default;

std::shared_ptr<TRegistryStore> TRegistryStore::UserRoot() {
    TRoots& roots = Roots();
    std::lock_guard guard(roots.Mutex);
    if (!roots.User)
        roots.User = std::make_shared<TRegistryStore>(
            roots.UserFile.isEmpty() ? DefaultUserFile() : roots.UserFile, false);
    return roots.User;
}

std::shared_ptr<TRegistryStore> TRegistryStore::MachineRoot() {
    TRoots& roots = Roots();
    std::lock_guard guard(roots.Mutex);
    if (!roots.Machine)
        roots.Machine = std::make_shared<TRegistryStore>(
            roots.MachineFile.isEmpty() ? DefaultMachineFile() : roots.MachineFile, true);
    return roots.Machine;
}

void TRegistryStore::SetRootFiles(const QString& userFile, const QString& machineFile) {
    TRoots& roots = Roots();
    std::lock_guard guard(roots.Mutex);
    roots.UserFile = userFile;
    roots.MachineFile = machineFile;
    roots.User.reset();
    roots.Machine.reset();
}

QString TRegistryStore::DefaultUserFile() {
    // The XDG rules ignore a relative XDG_CONFIG_HOME.
    QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (config.isEmpty() || QDir::isRelativePath(config))
        config = QDir::homePath() + QStringLiteral("/.config");
    return QDir::cleanPath(config + u'/' + DefaultUserFolder + u'/' + DefaultUserName);
}

QString TRegistryStore::DefaultMachineFile() {
    return QDir::cleanPath(QString::fromUtf8(LUMORIA_INSTALL_PREFIX) + DefaultMachinePath);
}

bool TRegistryStore::KeyExists(const QString& key) const {
    std::shared_ptr<const TRegistryKey> root;
    return FState->Resolve(key, root) != nullptr;
}

QStringList TRegistryStore::KeyNames(const QString& key) const {
    std::shared_ptr<const TRegistryKey> root;
    QStringList names;
    if (const TRegistryKey* found = FState->Resolve(key, root))
        for (const TRegistryKey& subKey : found->SubKeys())
            names.append(subKey.Name());
    return names;
}

QStringList TRegistryStore::ValueNames(const QString& key) const {
    std::shared_ptr<const TRegistryKey> root;
    QStringList names;
    if (const TRegistryKey* found = FState->Resolve(key, root))
        for (const TRegistryNamedValue& value : found->Values())
            names.append(value.Name);
    return names;
}

bool TRegistryStore::ValueExists(const QString& key, const QString& name) const {
    return ReadValue(key, name).has_value();
}

std::optional<TRegistryValue> TRegistryStore::ReadValue(const QString& key, const QString& name) const {
    std::shared_ptr<const TRegistryKey> root;
    const TRegistryKey* found = FState->Resolve(key, root);
    const TRegistryValue* value = found ? found->Value(name) : nullptr;
    return value ? std::optional<TRegistryValue>(*value) : std::nullopt;
}

QString TRegistryStore::ReadString(const QString& key, const QString& name) const {
    const std::optional<TRegistryValue> value = ReadValue(key, name);
    return value ? Typed<QString>(value, name) : QString();
}

qint32 TRegistryStore::ReadInteger(const QString& key, const QString& name) const {
    return Typed<qint32>(ReadValue(key, name), name);
}

double TRegistryStore::ReadDateTime(const QString& key, const QString& name) const {
    return Typed<double>(ReadValue(key, name), name);
}

QByteArray TRegistryStore::ReadBinary(const QString& key, const QString& name) const {
    return Typed<QByteArray>(ReadValue(key, name), name);
}

void TRegistryStore::CreateKey(const QString& key) {
    const QStringList levels = Levels(key);
    RequireWritable(FReadOnly, FFileName);
    FState->Modify([&](TRegistryKey& root) {
        if (root.Find(levels))
            return false;
        root.Make(levels);
        return true;
    });
}

bool TRegistryStore::DeleteKey(const QString& key) {
    const QStringList levels = Levels(key);
    RequireWritable(FReadOnly, FFileName);
    bool deleted = false;
    FState->Modify([&](TRegistryKey& root) {
        TRegistryKey* parent = levels.isEmpty() ? nullptr : root.Find(levels.mid(0, levels.size() - 1));
        deleted = parent && parent->RemoveSubKey(levels.last());
        return deleted;
    });
    return deleted;
}

void TRegistryStore::WriteValue(const QString& key, const QString& name, const TRegistryValue& value) {
    Update(key, name, [&value](const std::optional<TRegistryValue>&) { return value; });
}

void TRegistryStore::WriteString(const QString& key, const QString& name, const QString& value) {
    WriteValue(key, name, TRegistryValue::FromString(value));
}

void TRegistryStore::WriteInteger(const QString& key, const QString& name, qint32 value) {
    WriteValue(key, name, TRegistryValue::FromInteger(value));
}

void TRegistryStore::WriteDateTime(const QString& key, const QString& name, double value) {
    WriteValue(key, name, TRegistryValue::FromDateTime(value));
}

void TRegistryStore::WriteBinary(const QString& key, const QString& name, const QByteArray& value) {
    WriteValue(key, name, TRegistryValue::FromBinary(value));
}

bool TRegistryStore::DeleteValue(const QString& key, const QString& name) {
    const QStringList levels = Levels(key);
    RequireWritable(FReadOnly, FFileName);
    bool deleted = false;
    FState->Modify([&](TRegistryKey& root) {
        TRegistryKey* found = root.Find(levels);
        deleted = found && found->RemoveValue(name);
        return deleted;
    });
    return deleted;
}

std::optional<TRegistryValue> TRegistryStore::Update(const QString& key, const QString& name,
                                                     const TUpdateFunction& update) {
    const QStringList levels = Levels(key);
    RequireWritable(FReadOnly, FFileName);
    std::optional<TRegistryValue> stored;
    FState->Modify([&](TRegistryKey& root) {
        TRegistryKey* found = root.Find(levels);
        const TRegistryValue* current = found ? found->Value(name) : nullptr;
        stored = current ? std::optional<TRegistryValue>(*current) : std::nullopt;
        std::optional<TRegistryValue> next = update(stored);
        if (!next || (current && *next == *current))
            return false;
        root.Make(levels).SetValue(name, *next);
        stored = std::move(next);
        return true;
    });
    return stored;
}
