/*
 * Stores typed settings as registry values under SettingsPath, and a few directly under
 * ProgramRegKey. Reads and writes of a section go through Section, which first waits for that
 * section's background increments and then takes a registry object from FCache. Background
 * increments bypass the cache: each brings its own registry object to one serial worker, and
 * counts of pending work tell other calls how long to wait. The EXIF settings keep their values in
 * atomics, loaded at the first getter call and written through by the setters.
 */
#include "uSettings.h"

#include "uCRC32.h"
#include "uSerialWorker.h"
#include "uSpecialFolders.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>

namespace {

const QString SettingsPath = ProgramRegKey + QStringLiteral("UserData\\");
const QString CollectionsKey = QStringLiteral("Collections\\");
const QString TrueText = QStringLiteral("True");
const QString FalseText = QStringLiteral("False");
const QString ExifSection = QStringLiteral("EXIF");
const QString ReadInfoFromExifName = QStringLiteral("ReadInfoFromExif");
const QString SaveInfoToExifName = QStringLiteral("SaveInfoToExif");
const QString UpdateExifInfoInBackgroundName = QStringLiteral("UpdateExifInfoInBackground");
const QString DataBaseName = QStringLiteral("DBDefaultName");
const QString SettingsSection = QStringLiteral("Settings");
const QString AppDataName = QStringLiteral("AppData");

// An optional sign and decimal digits within 32 bits; nothing else (no blanks, no hex).
std::optional<qint32> ParseDecimal(const QString& text) {
    const qsizetype start = (text.startsWith(u'-') || text.startsWith(u'+')) ? 1 : 0;
    // Empty text and a lone sign have no digits and are refused.
    if (text.size() == start)
        return std::nullopt;
    // Checked by hand because toInt alone would also accept blanks around the number, such as "
    // 12".
    for (qsizetype i = start; i < text.size(); ++i)
        if (text[i] < u'0' || text[i] > u'9')
            return std::nullopt;
    bool ok = false;
    // Only the range can still fail here: "2147483648" is one too large for 32 bits and gives
    // nullopt.
    const qint32 value = text.toInt(&ok);
    return ok ? std::optional<qint32>(value) : std::nullopt;
}

// Case is ignored. Other text, "1" and empty text included, gives nullopt, which lets the callers
// fall back to their default.
std::optional<bool> ParseBool(const QString& text) {
    const QString lower = text.toLower();
    if (lower == QLatin1String("true"))
        return true;
    if (lower == QLatin1String("false"))
        return false;
    return std::nullopt;
}

// The new text is worked out from the old inside one UpdateString call rather than by a separate
// read and write. Text that is not a decimal number counts as 0: "41" becomes "42", and "abc"
// becomes "1".
void Increment(TBDRegistry& section, const QString& name) {
    section.UpdateString(name, [](const QString& old) {
        return QString::number(static_cast<qint64>(ParseDecimal(old).value_or(0)) + 1);
    });
}

// Increments stored on a thread of their own, in the order made, each on the section (and so the
// files) it was made for: a write rewrites the settings file with fsync, which on a busy disk takes
// tens of milliseconds. A section's other calls wait for its increments first, so they see them and
// keep their order.
class TBackgroundIncrements {
public:
    void Add(std::shared_ptr<TBDRegistry> registry, const QString& section, const QString& name,
             TAppSettings::TWriteFailure onFailure) {
        const QString key = section.toLower();
        {
            const std::lock_guard lock(FLock);
            // Stored before the application object goes.
            if (QCoreApplication* application = QCoreApplication::instance();
                application && application != FHooked) {
                qAddPostRoutine([] { AppSettings().WaitForBackgroundWrites(); });
                // Remembered so that later increments under the same application object do not
                // register the routine again.
                FHooked = application;
            }
            // Counted before the job is queued, so a WaitFor made after Add returns cannot miss
            // it. The key is in lower case, which makes "EXIF" and "exif" one section here and in
            // WaitFor.
            ++FPending[key];
            ++FTotal;
        }
        FWorker.Add(
            [this, registry = std::move(registry), section, key, name, onFailure = std::move(onFailure)] {
                try {
                    // Opening the key reads the file too: off the caller's thread as well.
                    registry->OpenKey(SettingsPath + section, false);
                    Increment(*registry, name);
                } catch (const std::exception& e) {
                    // Runs on the worker thread while this increment still counts as pending. The
                    // handler must therefore not use the same section through AppSettings or call
                    // WaitForBackgroundWrites: it would wait for itself.
                    if (onFailure)
                        onFailure(e);
                }
                const std::lock_guard lock(FLock);
                // An entry is erased when its count reaches 0, because WaitFor takes the mere
                // presence of a key as work pending. Two increments of one section go 2, 1,
                // erased.
                if (const auto found = FPending.find(key); found != FPending.end() && --found->second <= 0)
                    FPending.erase(found);
                --FTotal;
                FDone.notify_all();
            });
    }

    // An empty section waits for all.
    void WaitFor(const QString& section) {
        // The usual case of nothing pending costs one atomic read and no lock; this is why FTotal
        // is atomic although it changes under FLock.
        if (FTotal.load() == 0)
            return;
        const QString key = section.toLower();
        std::unique_lock lock(FLock);
        // Matches the exact section only: increments of its sub-keys are not waited for.
        FDone.wait(lock, [&] { return key.isEmpty() ? FTotal.load() == 0 : !FPending.contains(key); });
    }

private:
    std::mutex FLock;
    std::condition_variable FDone;
    std::map<QString, int> FPending;
    std::atomic<int> FTotal{0};
    const QCoreApplication* FHooked = nullptr;
    // Last: it finishes its jobs, which use the fields above, before they go.
    TSerialWorker FWorker;
};

TBackgroundIncrements& BackgroundIncrements() {
    static TBackgroundIncrements increments;
    return increments;
}

} // namespace

QString GetSettingsRegKey() {
    return SettingsPath;
}

QString EscapeKeyName(const QString& name) {
    QString escaped = name;
    // The percent sign has to go first, or the one in "%5C" would itself be escaped. "50%\x"
    // becomes "50%25%5Cx", a single key level since no backslash is left.
    escaped.replace(u'%', QStringLiteral("%25"));
    escaped.replace(u'\\', QStringLiteral("%5C"));
    return escaped;
}

QString GetCollectionRegKey(const QString& collectionFile) {
    // The checksum covers the text of collectionFile as passed, not just its file name, so
    // collections of the same name in different folders get different keys unless their checksums
    // agree. It is padded to eight upper-case hex digits: 0xAB12 gives "0000AB12".
    return SettingsPath + CollectionsKey + EscapeKeyName(QFileInfo(collectionFile).fileName()) + u'.' +
           QStringLiteral("%1").arg(StringCRC(collectionFile), 8, 16, QLatin1Char('0')).toUpper();
}

void TSettingsNode::CheckLoaded(bool force) {
    if (force || !FLoaded.load()) {
        ReadSettings();
        // Set after ReadSettings, so a thread that finds the flag set also finds the values
        // loaded. Threads that arrive together before that may each run ReadSettings.
        FLoaded.store(true);
    }
}

bool TExifSettings::ReadInfoFromExif() {
    CheckLoaded(false);
    return FReadInfoFromExif.load();
}

bool TExifSettings::SaveInfoToExif() {
    CheckLoaded(false);
    return FSaveInfoToExif.load();
}

bool TExifSettings::UpdateExifInfoInBackground() {
    CheckLoaded(false);
    return FUpdateExifInfoInBackground.load();
}

void TExifSettings::SetReadInfoFromExif(bool value) {
    // Does not mark the node as loaded: if no getter has run yet, the first one still calls
    // ReadSettings and takes all three values from the settings.
    FReadInfoFromExif.store(value);
    AppSettings().WriteBool(ExifSection, ReadInfoFromExifName, value);
}

void TExifSettings::SetSaveInfoToExif(bool value) {
    FSaveInfoToExif.store(value);
    AppSettings().WriteBool(ExifSection, SaveInfoToExifName, value);
}

void TExifSettings::SetUpdateExifInfoInBackground(bool value) {
    FUpdateExifInfoInBackground.store(value);
    AppSettings().WriteBool(ExifSection, UpdateExifInfoInBackgroundName, value);
}

void TExifSettings::ReadSettings() {
    FReadInfoFromExif.store(AppSettings().ReadBool(ExifSection, ReadInfoFromExifName, true));
    FSaveInfoToExif.store(AppSettings().ReadBool(ExifSection, SaveInfoToExifName, true));
    FUpdateExifInfoInBackground.store(
        AppSettings().ReadBool(ExifSection, UpdateExifInfoInBackgroundName, true));
}

std::shared_ptr<TBDRegistry> TAppSettings::Section(const QString& section, bool readOnly) {
    // Has to come before the section is handed out, so that a read sees the increments already
    // made and a write lands after them.
    BackgroundIncrements().WaitFor(section);
    return FCache.GetSection(RootCurrentUser, SettingsPath + section, readOnly);
}

// Does not wait, since background increments are made under SettingsPath.
std::shared_ptr<TBDRegistry> TAppSettings::RootSection(const QString& section, bool readOnly) {
    return FCache.GetSection(RootCurrentUser, ProgramRegKey + section, readOnly);
}

QString TAppSettings::ReadString(const QString& section, const QString& name, const QString& defaultValue) {
    const QString text = Section(section, true)->ReadString(name);
    // A value stored as empty text cannot be told from a missing one: both give the default.
    return text.isEmpty() ? defaultValue : text;
}

bool TAppSettings::ReadBool(const QString& section, const QString& name, bool defaultValue) {
    return ParseBool(Section(section, true)->ReadString(name)).value_or(defaultValue);
}

qint32 TAppSettings::ReadInteger(const QString& section, const QString& name, qint32 defaultValue) {
    return ParseDecimal(Section(section, true)->ReadString(name)).value_or(defaultValue);
}

TDateTime TAppSettings::ReadDateTime(const QString& section, const QString& name, TDateTime defaultValue) {
    const auto registry = Section(section, true);
    // The default stands in for a missing name only; a date that is stored as 0 is still returned
    // as 0.
    return registry->ValueExists(name) ? registry->ReadDateTime(name, 0) : defaultValue;
}

void TAppSettings::WriteString(const QString& section, const QString& name, const QString& value) {
    Section(section, false)->WriteString(name, value);
}

void TAppSettings::WriteBool(const QString& section, const QString& name, bool value) {
    Section(section, false)->WriteString(name, value ? TrueText : FalseText);
}

void TAppSettings::WriteInteger(const QString& section, const QString& name, qint32 value) {
    Section(section, false)->WriteString(name, QString::number(value));
}

void TAppSettings::WriteDateTime(const QString& section, const QString& name, TDateTime value) {
    Section(section, false)->WriteDateTime(name, value);
}

void TAppSettings::IncrementInteger(const QString& section, const QString& name) {
    // Done on the calling thread, after the section's background increments, so the counts add up
    // in the order made.
    Increment(*Section(section, false), name);
}

void TAppSettings::IncrementIntegerInBackground(const QString& section, const QString& name,
                                                TWriteFailure onFailure) {
    // Made on the files in use now; the key is opened, or made by the write, on the worker.
    auto registry = std::make_shared<TBDRegistry>(RootCurrentUser, false);
    BackgroundIncrements().Add(std::move(registry), section, name, std::move(onFailure));
}

void TAppSettings::WaitForBackgroundWrites() {
    BackgroundIncrements().WaitFor(QString());
}

QStringList TAppSettings::ReadKeys(const QString& section) {
    QStringList names;
    Section(section, true)->GetKeyNames(names);
    return names;
}

QStringList TAppSettings::ReadValues(const QString& section) {
    QStringList names;
    Section(section, true)->GetValueNames(names);
    return names;
}

void TAppSettings::DeleteValues(const QString& section) {
    // Needed here because the registry object below is opened directly and not through Section,
    // which would have waited.
    BackgroundIncrements().WaitFor(section);
    TBDRegistry registry(RootCurrentUser, false);
    registry.OpenKey(SettingsPath + section, true);
    QStringList names;
    // The names are collected before the first deletion, so the list does not change while it is
    // walked. Sub-keys stay.
    registry.GetValueNames(names);
    for (const QString& name : names)
        registry.DeleteValue(name);
}

void TAppSettings::DeleteKey(const QString& section) {
    // Its sub-keys' increments too.
    WaitForBackgroundWrites();
    TBDRegistry registry(RootCurrentUser, false);
    registry.DeleteKey(SettingsPath + section);
}

bool TAppSettings::ReadRootBool(const QString& section, const QString& name, bool defaultValue) {
    return ParseBool(RootSection(section, true)->ReadString(name)).value_or(defaultValue);
}

void TAppSettings::WriteRootBool(const QString& section, const QString& name, bool value) {
    RootSection(section, false)->WriteString(name, value ? TrueText : FalseText);
}

void TAppSettings::WriteRootString(const QString& section, const QString& name, const QString& value) {
    RootSection(section, false)->WriteString(name, value);
}

QString TAppSettings::GetDataBase() {
    return GetRootRegistry(true)->ReadString(DataBaseName);
}

std::shared_ptr<TBDRegistry> TAppSettings::GetRootRegistry(bool readOnly) {
    return FCache.GetSection(RootCurrentUser, ProgramRegKey, readOnly);
}

void TAppSettings::ClearCache() {
    // Cleared before the forced reload, so the EXIF values are read through newly fetched sections
    // and not through the old cached ones.
    FCache.Clear();
    FExif.CheckLoaded(true);
}

QString TAppSettings::GetAppDataDirectoryFromSettings() {
    QString folder = ReadString(SettingsSection, AppDataName);
    if (folder.isEmpty()) {
        folder = GetAppDataDirectory();
        // Stored at the first call, so later calls return this folder even if GetAppDataDirectory
        // would by then give another.
        WriteString(SettingsSection, AppDataName, folder);
    }
    return folder;
}

TAppSettings& AppSettings() {
    static TAppSettings settings;
    return settings;
}
