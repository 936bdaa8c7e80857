/*
 * Counts feature uses and accumulates running time. The feature methods pass a fixed code to
 * IncrementCounter, which hands the count to the settings' background thread, and ToString reports
 * the stored counts as coarse classes. Running time lives in two parts: AddUpTime adds to a 32-bit
 * setting, FlushUpTime moves that part into a 64-bit number in a file, and GetTotalUpTime sums
 * both. A flush writes the file before it reduces the setting, so a failed write loses no time.
 */
#include "uProgramStatistics.h"

#include "uDBRegistry.h"
#include "uLogger.h"
#include "uSettings.h"
#include "uSpecialFolders.h"
#include "uVersionUtils.h"

#include <QFile>
#include <QSaveFile>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <mutex>
#include <optional>

namespace {

const QString StatSection = QStringLiteral("Stat");
const QString OptionsSection = QStringLiteral("Options");
const QString UpTimeName = QStringLiteral("UpTime");
const QString UpTimeFileName = QStringLiteral("uptime.dat");
const QByteArray Utf8Bom("\xEF\xBB\xBF");
// The file holds one number; anything much longer is not ours, and is not read whole.
constexpr qint64 MaxUpTimeFileSize = 64;

// An optional sign and decimal digits that fit 64 bits; nothing else (the settings' own reading).
std::optional<qint64> ParseDecimal(QByteArrayView text) {
    const qsizetype start = (text.startsWith('-') || text.startsWith('+')) ? 1 : 0;
    // Catches both an empty text (size 0, start 0) and a lone sign (size 1, start 1).
    if (text.size() == start)
        return std::nullopt;
    for (qsizetype i = start; i < text.size(); ++i)
        if (text[i] < '0' || text[i] > '9')
            return std::nullopt;
    // With the characters already checked, the conversion can fail only on range:
    // 9223372036854775808 is one too many and gives nothing.
    bool ok = false;
    const qint64 value = text.toByteArray().toLongLong(&ok);
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

QString UpTimeFilePath() {
    const QString folder = GetAppDataDirectory();
    return folder.isEmpty() ? QString() : folder + u'/' + UpTimeFileName;
}

qint64 ReadUpTimeFile() {
    const QString path = UpTimeFilePath();
    if (path.isEmpty())
        return 0;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    // Asks for one byte more than allowed, so that a full 64-byte file can be told from a longer
    // one without reading the rest.
    QByteArray text = file.read(MaxUpTimeFileSize + 1);
    if (text.size() > MaxUpTimeFileSize)
        return 0;
    // The mark is no digit and has to go before parsing; trimming afterwards lets a trailing
    // newline pass.
    if (text.startsWith(Utf8Bom))
        text.remove(0, Utf8Bom.size());
    const auto value = ParseDecimal(text.trimmed());
    return value && *value >= 0 ? *value : 0;
}

qint64 SumUpTime(qint32 fromSetting, qint64 fromFile) {
    // Saturates at the largest 64-bit value instead of wrapping. A setting of -5 and a file value
    // of 100 give 100.
    qint64 total = 0;
    return qAddOverflow(std::max<qint64>(0, fromSetting), fromFile, &total)
               ? std::numeric_limits<qint64>::max()
               : total;
}

// Replaces "Options"/"UpTime" under the store's write lock, so that another thread or process adding
// time in between is not lost.
void UpdateUpTimeSetting(const std::function<qint64(qint64)>& change) {
    TBDRegistry registry(RootCurrentUser, false);
    registry.OpenKey(GetSettingsRegKey() + OptionsSection, true);
    // The callback gets the value as it stands at the time of the update, not one read earlier,
    // and a missing or non-decimal value counts as 0.
    registry.UpdateString(UpTimeName, [&](const QString& old) {
        const qint64 value = change(ParseDecimal(old.toLatin1()).value_or(0));
        // The setting is read as a 32-bit number; beyond that it would read as missing.
        return QString::number(std::clamp<qint64>(value, std::numeric_limits<qint32>::min(),
                                                  std::numeric_limits<qint32>::max()));
    });
}

} // namespace

void TProgramStatInfo::IncrementCounter(const QString& code) {
    // Counting must never disturb the feature being counted.
    const auto notCounted = [code](const std::exception& e) {
        // The code is captured by value because this handler may run on the settings' thread after
        // IncrementCounter has returned.
        EventLog(QStringLiteral(":TProgramStatInfo::IncrementCounter() %1 not counted").arg(code));
        EventLogException(e);
    };
    try {
        // The feature goes on at once: the count is stored on the settings' own thread.
        AppSettings().IncrementIntegerInBackground(StatSection, code, notCounted);
    } catch (const std::exception& e) {
        // Covers a failure to hand the count over at all; a failure while storing it reaches the
        // same handler through the argument above.
        notCounted(e);
    }
}

QString TProgramStatInfo::ToString() {
    QString text;
    for (const QString& code : AppSettings().ReadValues(StatSection)) {
        const qint32 count = AppSettings().ReadInteger(StatSection, code, 0);
        // With 7 uses of "ACT" and 31 of "SD" the classes are log2(8) = 3 and log2(32) = 5, which
        // gives "ACT3SD5".
        if (count >= 1)
            text += code + QString::number(StatCountClass(count));
    }
    return text;
}

// The code is also the name of the stored value. Changing it, here or in the methods below, would
// start a new counter while ToString goes on reporting the old one under its former code.
void TProgramStatInfo::EditorActionsUsed() {
    IncrementCounter(QStringLiteral("ACT"));
}

void TProgramStatInfo::CDExportUsed() {
    IncrementCounter(QStringLiteral("CDE"));
}

void TProgramStatInfo::CDMappingUsed() {
    IncrementCounter(QStringLiteral("CDM"));
}

void TProgramStatInfo::CompactCollectionUsed() {
    IncrementCounter(QStringLiteral("CC"));
}

void TProgramStatInfo::ConverterUsed() {
    IncrementCounter(QStringLiteral("C"));
}

void TProgramStatInfo::CollectionCreatedUsed() {
    IncrementCounter(QStringLiteral("DB"));
}

void TProgramStatInfo::DecryptFileUsed() {
    IncrementCounter(QStringLiteral("DF"));
}

void TProgramStatInfo::DecryptImageUsed() {
    IncrementCounter(QStringLiteral("DI"));
}

void TProgramStatInfo::StenoExtractUsed() {
    IncrementCounter(QStringLiteral("DST"));
}

void TProgramStatInfo::DuplicatesUsed() {
    IncrementCounter(QStringLiteral("DC"));
}

void TProgramStatInfo::EditorUsed() {
    IncrementCounter(QStringLiteral("E"));
}

void TProgramStatInfo::EncryptFileUsed() {
    IncrementCounter(QStringLiteral("EF"));
}

void TProgramStatInfo::EncryptImageUsed() {
    IncrementCounter(QStringLiteral("EI"));
}

void TProgramStatInfo::PersonMarksUsed() {
    IncrementCounter(QStringLiteral("F"));
}

void TProgramStatInfo::ShareLinkUsed() {
    IncrementCounter(QStringLiteral("FS"));
}

void TProgramStatInfo::GeoLocationViewUsed() {
    IncrementCounter(QStringLiteral("GR"));
}

void TProgramStatInfo::GeoLocationEditUsed() {
    IncrementCounter(QStringLiteral("GW"));
}

void TProgramStatInfo::ShareUsed() {
    IncrementCounter(QStringLiteral("SH"));
}

void TProgramStatInfo::StenoUsed() {
    IncrementCounter(QStringLiteral("ST"));
}

void TProgramStatInfo::WatermarkImageUsed() {
    IncrementCounter(QStringLiteral("WI"));
}

void TProgramStatInfo::GroupsUsed() {
    IncrementCounter(QStringLiteral("GO"));
}

void TProgramStatInfo::StereoImageUsed() {
    IncrementCounter(QStringLiteral("DD"));
}

void TProgramStatInfo::ImportUsed() {
    IncrementCounter(QStringLiteral("I"));
}

void TProgramStatInfo::RenamerUsed() {
    IncrementCounter(QStringLiteral("RM"));
}

void TProgramStatInfo::OpenWithUsed() {
    IncrementCounter(QStringLiteral("OW"));
}

void TProgramStatInfo::PersonCreatedUsed() {
    IncrementCounter(QStringLiteral("PO"));
}

void TProgramStatInfo::PortableCopyUsed() {
    IncrementCounter(QStringLiteral("PV"));
}

void TProgramStatInfo::PrintUsed() {
    IncrementCounter(QStringLiteral("P"));
}

void TProgramStatInfo::CommandLineUsed() {
    IncrementCounter(QStringLiteral("S"));
}

// One code may begin another, as "D" does "DB". They stay distinct in ToString because no code
// here contains a digit, so the class number marks where each ends: "D2DB3".
void TProgramStatInfo::CommandLineExplorerUsed() {
    IncrementCounter(QStringLiteral("D"));
}

void TProgramStatInfo::CommandLineViewerUsed() {
    IncrementCounter(QStringLiteral("V"));
}

void TProgramStatInfo::PropertiesUsed() {
    IncrementCounter(QStringLiteral("PRO"));
}

void TProgramStatInfo::PropertyLinksUsed() {
    IncrementCounter(QStringLiteral("PRL"));
}

void TProgramStatInfo::FolderLinksUsed() {
    IncrementCounter(QStringLiteral("QL"));
}

void TProgramStatInfo::SearchCollectionUsed() {
    IncrementCounter(QStringLiteral("SD"));
}

void TProgramStatInfo::SearchFilesUsed() {
    IncrementCounter(QStringLiteral("SF"));
}

void TProgramStatInfo::SearchImagesUsed() {
    IncrementCounter(QStringLiteral("SI"));
}

void TProgramStatInfo::ShelfUsed() {
    IncrementCounter(QStringLiteral("SHE"));
}

void TProgramStatInfo::StyleUsed() {
    IncrementCounter(QStringLiteral("STY"));
}

void TProgramStatInfo::WatermarkTextUsed() {
    IncrementCounter(QStringLiteral("WT"));
}

// The class has no fields, so this shared object carries no state; the counters live in the
// settings.
TProgramStatInfo& ProgramStatistics() {
    static TProgramStatInfo statistics;
    return statistics;
}

int StatCountClass(qint64 n) {
    if (n <= 0)
        return 0;
    // Adding 1 makes a single use class 1 rather than 0. Counts 2 to 4 give 2, 5 to 10 give 3, and
    // 100 gives log2(101), about 6.66, so 7. The conversion to double comes before the addition,
    // so the largest count cannot overflow.
    return static_cast<int>(std::lround(std::log2(static_cast<double>(n) + 1.0)));
}

void AddUpTime(qint32 n) {
    // The check timer calls this; a settings failure must not end its tick.
    try {
        // The sum is made in 64 bits, so it cannot wrap before it is clamped: 2147483600 + 100
        // gives 2147483700 and is stored as 2147483647.
        UpdateUpTimeSetting([n](qint64 old) { return old + n; });
    } catch (const std::exception& e) {
        EventLogException(e);
    }
}

qint64 GetTotalUpTime() {
    return SumUpTime(AppSettings().ReadInteger(OptionsSection, UpTimeName, 0), ReadUpTimeFile());
}

void FlushUpTime() {
    // Two flushes at once would both add the same setting part to the file.
    static std::mutex flushLock;
    // Held to the end of the routine, so a second flush reads the setting only after this one has
    // taken its part off.
    const std::lock_guard guard(flushLock);
    try {
        // With 120 in the setting and 1000 in the file, 1120 is written. If AddUpTime adds 60
        // meanwhile, the setting stands at 180 and the final subtraction of 120 leaves those 60
        // for the next flush.
        const qint32 fromSetting = AppSettings().ReadInteger(OptionsSection, UpTimeName, 0);
        // The total is made from this one reading, so exactly this part is taken off below.
        const qint64 total = SumUpTime(fromSetting, ReadUpTimeFile());
        const QString path = UpTimeFilePath();
        if (path.isEmpty()) {
            EventLog(QStringLiteral(":FlushUpTime() no data folder; running time kept in the settings"));
            return;
        }
        // Writes go to a temporary file that replaces the real one only on commit; returning
        // earlier discards it and keeps the previous number.
        QSaveFile file(path);
        const QByteArray text = QByteArray::number(total);
        // The data folder's files are the user's alone, whatever the umask or an older file said.
        if (!file.open(QIODevice::WriteOnly) ||
            !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner) ||
            file.write(text) != text.size() || !file.commit()) {
            EventLog(QStringLiteral(":FlushUpTime() %1 not written: %2").arg(path, file.errorString()));
            return;
        }
        // A negative setting was counted as 0 above; taking it off here drops it.
        UpdateUpTimeSetting([fromSetting](qint64 old) { return old - fromSetting; });
    } catch (const std::exception& e) {
        EventLogException(e);
    }
}

QString GetSiteQueryParams() {
    // Starts with "?", so it can only follow an address that has no query yet. The running time is
    // read anew on each call, from both the settings and the file.
    return QStringLiteral("?v=") + GetProgramVersionString() + QStringLiteral("&ut=") +
           QString::number(GetTotalUpTime());
}
