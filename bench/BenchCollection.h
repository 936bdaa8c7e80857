/*
 * Builds a collection whose contents follow from the record number by modulo arithmetic, so a
 * given count yields the same spread of folders, words, groups and persons on each run.
 * TBenchCollection ties the steps together: it redirects the settings, creates the schema, drops
 * open connections, lets Fill write through a raw connection and only then opens the context the
 * benches use. InsertFolderRecords adds rows for existing picture files in the same raw way.
 * SearchStatement turns a query into SQL and values, and Bind puts named values on a raw
 * statement. A failing step ends the process through qFatal.
 */
#pragma once
// The bench collection of the search and explorer benches: N records (LUMORIA_BENCH_RECORDS, 100,000
// by default) in 1,000 folders, with Cyrillic keywords, 50 groups, 200 persons marked on a third of
// the photos and small real JPEG thumbnails, written straight into a new collection file through a
// plain SQLite connection.
#include "uBitmap.h"
#include "uDBContext.h"
#include "uDBFiles.h"
#include "uDBManager.h"
#include "uDBScheme.h"
#include "uDatabaseSearch.h"
#include "uImageHashStorage.h"
#include "uJPEGImage.h"
#include "uMediaRepository.h"
#include "uPeopleRepository.h"
#include "uPixelFormat.h"
#include "uRegistryStore.h"
#include "uSettings.h"

#include <QFileInfo>
#include <QTemporaryDir>

#include <sqlite3.h>

namespace BenchCollection {

inline constexpr int Folders = 1000;
inline constexpr int Persons = 200;
inline constexpr int Groups = 50;
inline constexpr int Thumbnails = 16;
// Fill picks words with a literal % 12, so the list has to keep at least twelve entries; words
// added after the twelfth would not be used.
inline const QStringList Words = {
    QStringLiteral("озеро"),  QStringLiteral("горы"),  QStringLiteral("море"),     QStringLiteral("лес"),
    QStringLiteral("город"),  QStringLiteral("семья"), QStringLiteral("праздник"), QStringLiteral("кошка"),
    QStringLiteral("собака"), QStringLiteral("закат"), QStringLiteral("lake"),     QStringLiteral("sunset")};

// An unset, non-numeric, zero or negative variable gives the default.
inline int RecordCount() {
    bool ok = false;
    const int count = qEnvironmentVariableIntValue("LUMORIA_BENCH_RECORDS", &ok);
    return ok && count > 0 ? count : 100000;
}

// Records 7 and 1007 share folder 7. The path has no trailing slash: Fill adds one before the file
// name and passes the bare path to FolderPathCRC.
inline QString FolderOf(int record) {
    return QStringLiteral("/home/bench/Фото/Папка %1").arg(record % Folders);
}

inline QString GroupName(int group) {
    return QStringLiteral("Группа %1").arg(group);
}

inline QString PersonName(int person) {
    return QStringLiteral("Человек %1").arg(person);
}

// 64 x 48 pictures of gradients: about a KB each, as small stored thumbnails are.
inline QList<QByteArray> MakeThumbnails() {
    QList<QByteArray> thumbnails;
    for (int t = 0; t < Thumbnails; ++t) {
        QImage picture = NewBitmap(TPixelFormat::pf24bit, 64, 48);
        for (int y = 0; y < picture.height(); ++y) {
            uchar* line = picture.scanLine(y);
            // The casts wrap at 256: with t = 15 and x = 63 the first byte is 126 + 195 = 321,
            // stored as 65. The offsets by t make the pictures differ.
            for (int x = 0; x < picture.width(); ++x) {
                line[3 * x] = static_cast<uchar>(x * 2 + t * 13);
                line[3 * x + 1] = static_cast<uchar>(y * 3 + t * 7);
                line[3 * x + 2] = static_cast<uchar>((x + y) * t);
            }
        }
        TJPEGImage jpeg;
        jpeg.SetCompressionQuality(75);
        if (!jpeg.Assign(TBitmap(picture)))
            qFatal("thumbnail encoding failed");
        thumbnails.append(jpeg.Bytes());
    }
    return thumbnails;
}

// A raw connection set up as ours are, without our SQL functions.
class TRawConnection {
public:
    // The open flags do not include creation, so the file must exist already. NOMUTEX leaves it to
    // the caller to use the connection from one thread at a time.
    explicit TRawConnection(const QString& file) {
        if (sqlite3_open_v2(file.toUtf8().constData(), &Db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX,
                            nullptr) != SQLITE_OK)
            qFatal("raw open failed");
        sqlite3_busy_timeout(Db, 5000);
        Exec("PRAGMA foreign_keys = ON; PRAGMA synchronous = NORMAL; PRAGMA journal_mode = WAL;");
    }
    // SQLite refuses to close a connection that still has statements, so whatever Prepare returned
    // must be finalised by its caller first.
    ~TRawConnection() { sqlite3_close(Db); }
    void Exec(const char* sql) {
        if (sqlite3_exec(Db, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
            qFatal("raw exec failed: %s", sqlite3_errmsg(Db));
    }
    sqlite3_stmt* Prepare(const QString& sql) {
        sqlite3_stmt* statement = nullptr;
        // The length is in bytes, two for each UTF-16 unit.
        if (sqlite3_prepare16_v2(Db, sql.utf16(), int(sql.size() * 2), &statement, nullptr) != SQLITE_OK)
            qFatal("raw prepare failed: %s", sqlite3_errmsg(Db));
        return statement;
    }
    sqlite3* Db = nullptr;
};
// Binds a value at a position of a statement (from 1), by its type.
inline void BindAt(sqlite3_stmt* statement, int index, const QVariant& value) {
    // Types without a case of their own, such as int and qint64, are bound as 64-bit integers; a
    // column meant to hold a real number therefore needs a double, as in 44000.0.
    switch (value.typeId()) {
    case QMetaType::QString: {
        const QString text = value.toString();
        // SQLITE_TRANSIENT makes SQLite copy the data, which is needed because the local string is
        // gone before the statement is stepped.
        sqlite3_bind_text16(statement, index, text.utf16(), int(text.size() * 2), SQLITE_TRANSIENT);
        break;
    }
    case QMetaType::QByteArray: {
        const QByteArray bytes = value.toByteArray();
        sqlite3_bind_blob(statement, index, bytes.constData(), int(bytes.size()), SQLITE_TRANSIENT);
        break;
    }
    case QMetaType::Double:
        sqlite3_bind_double(statement, index, value.toDouble());
        break;
    default:
        sqlite3_bind_int64(statement, index, value.toLongLong());
        break;
    }
}

// The values must stand in the order of the statement's question marks. Reset keeps old bindings,
// so a list shorter than the one before would silently reuse its last values.
inline void Insert(sqlite3_stmt* statement, const QVariantList& values) {
    for (int i = 0; i < values.size(); ++i)
        BindAt(statement, i + 1, values[i]);
    if (sqlite3_step(statement) != SQLITE_DONE)
        qFatal("insert failed");
    sqlite3_reset(statement);
}

// Two records of every hundred share a picture hash.
inline QString HashOf(int record) {
    // Records 0 and 1 both get "h0", records 100 and 101 both "h100", each padded with x to the
    // stored length.
    const int original = record % 100 == 1 ? record - 1 : record;
    return QStringLiteral("h%1").arg(original).leftJustified(ImageHashStoredLength, u'x');
}

// Expects a fresh collection with its tables made. Persons go in first because the area rows refer
// to them by number, index + 1, which relies on their being the first rows of Objects. One
// transaction spans all the inserts, sparing a commit for each row.
inline void Fill(const QString& file, int records) {
    const QList<QByteArray> thumbnails = MakeThumbnails();
    TRawConnection raw(file);
    raw.Exec("BEGIN");
    sqlite3_stmt* person = raw.Prepare(
        QStringLiteral("INSERT INTO Objects (ObjectType, ObjectUniqID, ObjectName, RelatedGroups, BirthDate, "
                       "Phone, Address, "
                       "Company, JobTitle, IMNumber, Email, Sex, ObjectComment, CreateDate) VALUES "
                       "(1, ?, ?, '', 0, '', '', '', '', '', '', 0, '', ?)"));
    for (int p = 0; p < Persons; ++p)
        Insert(person, {QStringLiteral("{%1}").arg(p), PersonName(p), 44000.0 + p * 0.37});
    sqlite3_finalize(person);

    sqlite3_stmt* image = raw.Prepare(QStringLiteral(
        "INSERT INTO ImageTable (Name, FFileName, Comment, IsDate, DateToAdd, Rating, Thum, FileSize, "
        "KeyWords, "
        "Groups, StrTh, StrThCrc, Attr, Access, Width, Height, Include, Links, aTime, IsTime, FolderCRC, "
        "Rotated, Colors, PreviewSize, ViewCount, DateUpdated) VALUES "
        "(?, ?, ?, 1, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 4000, 3000, ?, ' ', ?, 1, ?, ?, ' ', 0, ?, 41711.0)"));
    sqlite3_stmt* area = raw.Prepare(QStringLiteral(
        "INSERT INTO ObjectMapping (ObjectID, [Left], [Right], [Top], [Bottom], ImageWidth, ImageHeight, "
        "PageNumber, ImageID) VALUES (?, 10, 60, 10, 60, 4000, 3000, 0, ?)"));
    for (int i = 0; i < records; ++i) {
        const QString name = QStringLiteral("IMG_%1.JPG").arg(i, 6, 10, QChar(u'0'));
        // The three picks may coincide: record 100 takes words 4, 8 and 8, and record 0 takes word
        // 0 three times.
        const QString keywords =
            QStringList{Words[i % 12], Words[(i / 12) % 12], Words[(i * 7 / 5) % 12]}.join(u' ');
        // Record 100 is in groups 0 and 33; record 75 gets 25 from both formulas and is listed in
        // that group once.
        const int group1 = i % Groups, group2 = (i / 3) % Groups;
        QString groups = QStringLiteral("${G%1}[#%2#]").arg(group1).arg(GroupName(group1));
        if (group2 != group1)
            groups += QStringLiteral("${G%1}[#%2#]").arg(group2).arg(GroupName(group2));
        const QString hash = HashOf(i);
        // The differing divisors spread the marks independently: record 49 has rating 1, Access 1,
        // Rotated 1 and aTime 0.049. The mask keeps the hash number within 31 bits, so it is never
        // negative.
        Insert(image, {name, FolderOf(i) + u'/' + name,
                       i % 5 == 0 ? QStringLiteral("Отпуск на озере") : QStringLiteral(" "),
                       40000.0 + i % 3650, i % 6, thumbnails[i % Thumbnails], qint64(3000000 + i), keywords,
                       groups, ImageHashToStored(hash), qint64(qHash(hash) & 0x7FFFFFFF),
                       i % 113 == 0 ? 4 : 0, i % 50 == 49 ? 1 : 0, i % 97 == 0 ? 0 : 1, (i % 1000) / 1000.0,
                       FolderPathCRC(FolderOf(i), false), i % 4 == 1 ? 1 : 0, i % 10});
        // Taken at once, since the area inserts below change the connection's last row id.
        const qint64 id = sqlite3_last_insert_rowid(raw.Db);
        if (i % 3 == 0)
            Insert(area, {qint64(i % Persons + 1), id});
        // A second person for every sixth record, unless it is the first one again: record 6 has
        // persons 7 and 43, while record 300 gives 101 both times and keeps one area.
        if (i % 6 == 0 && (7 * i) % Persons != i % Persons)
            Insert(area, {qint64((7 * i) % Persons + 1), id});
    }
    sqlite3_finalize(image);
    sqlite3_finalize(area);
    raw.Exec("COMMIT");
}

// Binds a named value of a statement (":" + name); a name the statement lacks is passed over.
inline void Bind(sqlite3_stmt* statement, const QString& name, const QVariant& value) {
    const int index = sqlite3_bind_parameter_index(statement, (u':' + name).toUtf8().constData());
    if (index != 0)
        BindAt(statement, index, value);
}

// The statement and values of a search, as the search makes them.
inline TDBQueryParams SearchStatement(IDBContext& context, const TSearchQuery& query) {
    class TLookups : public ISearchLookups {
    public:
        explicit TLookups(IDBContext& context) : FContext(context) {}
        std::unique_ptr<TPersonCollection> GetPersonsByNames(const QStringList& names) override {
            return FContext.PeopleRepository()->GetPersonsByNames(names);
        }
        QString FindFileNameByID(qint32 id) override {
            return FContext.MediaRepository()->FindFileNameByID(id);
        }
        QString FindImageHashByID(qint32) override { return QString(); }
        // Asked of the collection itself, so the statement is built for the index this file really
        // has.
        bool WordIndexReady() override {
            TCollectionQuery query = FContext.NewQuery(cmRead);
            return HasWordIndex(*query);
        }

    private:
        IDBContext& FContext;
    } lookups(context);
    TDBQueryParams params;
    if (!BuildSearchSQL(query, lookups, params))
        qFatal("the bench search needs no statement");
    return params;
}

// Records of real pictures of a folder, as adding them would leave them: stored by their path, with
// the folder's checksum, included, neither private nor missing, each with a stored thumbnail (taken in
// turn from `thumbnails`). The collection must have no connection open.
inline void InsertFolderRecords(const QString& file, const QString& folder, const QStringList& names,
                                const QList<QByteArray>& thumbnails, int width, int height) {
    TRawConnection raw(file);
    raw.Exec("BEGIN");
    sqlite3_stmt* image = raw.Prepare(QStringLiteral(
        "INSERT INTO ImageTable (Name, FFileName, Comment, IsDate, DateToAdd, Rating, Thum, FileSize, "
        "KeyWords, Groups, StrTh, StrThCrc, Attr, Access, Width, Height, Include, Links, aTime, IsTime, "
        "FolderCRC, Rotated, Colors, PreviewSize, ViewCount, DateUpdated) VALUES "
        "(?, ?, ' ', 1, 44000.0, 0, ?, ?, ' ', ' ', ?, ?, 0, 0, ?, ?, 1, ' ', 0.5, 1, ?, 0, ' ', 0, 0, "
        "44000.0)"));
    const qint32 folderCRC = FolderPathCRC(folder, false);
    for (int i = 0; i < names.size(); ++i) {
        const QString path = folder + u'/' + names[i];
        // The letters f and y keep these hashes apart from those Fill makes with h and x.
        const QString hash = QStringLiteral("f%1").arg(i).leftJustified(ImageHashStoredLength, u'y');
        // The thumbnail list must not be empty, as its size is the divisor. The file size is read
        // from disk, so the pictures should be written before this call.
        Insert(image, {names[i], path, thumbnails[i % thumbnails.size()], QFileInfo(path).size(),
                       ImageHashToStored(hash), qint64(qHash(hash) & 0x7FFFFFFF), width, height, folderCRC});
    }
    sqlite3_finalize(image);
    raw.Exec("COMMIT");
}

// The settings go to a file of the bench's own (by default in the collection's folder); the
// collection is made and filled once. `records` -1: RecordCount().
struct TBenchCollection {
    // Dir is declared first because File is built from it; being destroyed last, it also removes
    // the folder only after the other members are gone.
    QTemporaryDir Dir;
    QString File = Dir.filePath(QStringLiteral("Bench.lumoria"));
    std::shared_ptr<IDBContext> Context;

    explicit TBenchCollection(const QString& userSettings = QString(), int records = -1) {
        TRegistryStore::SetRootFiles(userSettings.isEmpty() ? Dir.filePath(QStringLiteral("user.reg"))
                                                            : userSettings,
                                     Dir.filePath(QStringLiteral("machine.reg")));
        // Follows the change of root files so that values cached from the earlier ones are not
        // used.
        AppSettings().ClearCache();
        WriteSampleCollection(File);
        if (!TDBScheme::CreateCollection(File))
            qFatal("the bench collection could not be made");
        RemoveConnectionsForFile(File, true);
        // 0 leaves the tables without bench records, a negative count means RecordCount(), and any
        // other is taken as given.
        if (records != 0)
            Fill(File, records < 0 ? RecordCount() : records);
        Context = std::make_shared<TDBContext>(File);
        if (!Context->VersionOk())
            qFatal("the bench collection failed its version check");
    }
    ~TBenchCollection() {
        // The context is released before the file's connections are removed, and the default
        // settings files return last; a copy of Context kept elsewhere would outlive this order.
        Context.reset();
        RemoveConnectionsForFile(File, true);
        TRegistryStore::SetRootFiles(QString(), QString());
    }
};

} // namespace BenchCollection
