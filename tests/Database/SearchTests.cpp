/*
 * Runs the collection search on a database filled by the fixture and checks which records come
 * back, in what order and packets, with which pictures, and how a search fails. Run executes a
 * TDatabaseSearch on a worker thread; its callbacks copy everything into a TSearchRun, which the
 * tests read once the thread has ended. Where the statement itself matters, tests call
 * BuildSearchSQL directly with fake lookups. Results are compared by file name stem against the
 * record list in SetUp, so a record added there can change the expectations of many cases.
 */
#include "RepositoryTestSupport.h"
#include "uBitmap.h"
#include "uDBFiles.h"
#include "uDatabaseSearch.h"
#include "uImageHashStorage.h"
#include "uMediaItem.h"
#include "uPersons.h"
#include "uPixelFormat.h"
#include "uThumbnailDecrypter.h"
#include "uTypeIcons.h"

#include <QDir>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <functional>
#include <map>
#include <set>

namespace {

const QString Beach = QStringLiteral("/photos/beach");
const QString City = QStringLiteral("/photos/city");
// Pasted into a statement this would close a string and a bracket and comment out the rest. Bound
// as a value it is merely text, which two of the fixture's records hold.
const QString Injection = QStringLiteral("x') OR 1=1 --");

// What the search sees of its worker thread.
class TFakeSearchThread : public ISearchThread {
public:
    bool SynchronizedFormCheck() override {
        ++Checks;
        return FormCurrent;
    }
    bool StopRequested() const override { return Stop.load(); }

    bool FormCurrent = true;
    // Atomic, so it can be set on one thread while the search polls it on another.
    std::atomic<bool> Stop{false};
    int Checks = 0;
};

// Gives a 48-pixel square of one colour and remembers what it was asked; may stop the search after
// a number of icons.
class TFakeTypeIcons : public ITypeIconProvider {
public:
    QImage GetTypeIcon(const QString& fileName, int size) override {
        Asked.append(fileName);
        Sizes.append(size);
        // Compares the count after this request was added, so the stop comes during request number
        // StopAfter. The default of 0 never matches, as the count is at least 1 here.
        if (Thread && Asked.size() == StopAfter)
            Thread->Stop = true;
        QImage icon(size, size, QImage::Format_ARGB32);
        icon.fill(Qt::green);
        return icon;
    }
    QStringList Asked;
    QList<int> Sizes;
    TFakeSearchThread* Thread = nullptr;
    int StopAfter = 0;
};

const QByteArray EncryptedMark("LMENC");

// Opens blobs that start with the mark, when it knows the password.
class TFakeDecrypter : public IThumbnailDecrypter {
public:
    explicit TFakeDecrypter(bool knowsPassword) : FKnowsPassword(knowsPassword) {}
    bool IsEncryptedBlob(const QByteArray& blob) const override { return blob.startsWith(EncryptedMark); }
    // An empty optional means the blob was recognised but cannot be opened. With the password the
    // mark is cut off and the plain JPEG behind it is returned, so test blobs are simply mark plus
    // JPEG.
    std::optional<QByteArray> DecryptBlobToJPEG(const QByteArray& blob) const override {
        if (!FKnowsPassword)
            return std::nullopt;
        return blob.mid(EncryptedMark.size());
    }

private:
    bool FKnowsPassword;
};

// Swaps a global service for the length of a scope. The getter and setter are template arguments,
// so one class serves both the type icons and the decrypter. The old service returns in the
// destructor, also when a failed ASSERT leaves the test early. Nested scopes must end in reverse
// order, and a copy would restore twice, hence no copying.
template <class T, std::shared_ptr<T> (*Get)(), void (*Set)(std::shared_ptr<T>)> class TScopedService {
public:
    // FSaved is initialised before the body runs, so the old service is read before Set replaces
    // it.
    explicit TScopedService(std::shared_ptr<T> service) : FSaved(Get()) { Set(std::move(service)); }
    ~TScopedService() { Set(FSaved); }
    TScopedService(const TScopedService&) = delete;
    TScopedService& operator=(const TScopedService&) = delete;

private:
    std::shared_ptr<T> FSaved;
};
using TScopedTypeIcons = TScopedService<ITypeIconProvider, TypeIconProvider, SetTypeIconProvider>;
using TScopedDecrypter = TScopedService<IThumbnailDecrypter, ThumbnailDecrypter, SetThumbnailDecrypter>;

// A JPEG of width x height: the left half red, the right half blue.
QByteArray JpegBytes(int width, int height) {
    QImage picture = NewBitmap(TPixelFormat::pf24bit, width, height);
    picture.fill(Qt::red);
    // For 40 x 20 the columns 20 to 39 turn blue.
    for (int y = 0; y < height; ++y)
        for (int x = width / 2; x < width; ++x)
            picture.setPixelColor(x, y, Qt::blue);
    TJPEGImage jpeg;
    // EXPECT rather than ASSERT, because ASSERT can only be used in a function that returns
    // nothing.
    EXPECT_TRUE(jpeg.Assign(TBitmap(picture)));
    return jpeg.Bytes();
}

// A copy of what one delivered item held, taken inside the callback so that tests need not touch
// the packet afterwards.
struct TFound {
    qint32 ID;
    QString Name;
    QString FileName;
    QImage Bitmap;
    QImage Icon;
};

// Written by the callbacks on the worker and read by the test after that thread has ended, which
// is why it needs no lock. Packets holds the size of each delivery, a final empty one included.
struct TSearchRun {
    std::vector<int> Packets;
    std::vector<TFound> Items;
    QStringList Errors;
    QList<double> Progress;
    // Each callback can only turn this false, so one call on a wrong thread is enough to fail. It
    // also stays true when no callback came.
    bool OnWorker = true;

    // File names without folder and extension, in the order delivered.
    QStringList Stems() const {
        QStringList stems;
        for (const TFound& item : Items)
            stems.append(item.Name.section(u'.', 0, 0));
        return stems;
    }
};

// Lookups for the statement builder alone.
class TFakeLookups : public ISearchLookups {
public:
    std::unique_ptr<TPersonCollection> GetPersonsByNames(const QStringList& names) override {
        AskedNames = names;
        auto persons = std::make_unique<TPersonCollection>(true);
        // IDs are handed out from 7 upwards in the order asked: two names get 7 and 8, whose sum
        // the statement test expects. Every name is found, whether or not the collection knows it.
        for (int i = 0; i < names.size(); ++i) {
            TPerson person;
            person.ID = 7 + i;
            person.Name = names[i];
            persons->Add(person);
        }
        return persons;
    }
    QString FindFileNameByID(qint32 id) override {
        // Record 3 is the only one known; an empty string says there is no such record.
        return id == 3 ? City + QStringLiteral("/a.jpg") : QString();
    }
    QString FindImageHashByID(qint32 id) override { return id == 3 ? QStringLiteral("HASH") : QString(); }
    QStringList AskedNames;
};

// Fills the repository fixture's collection with small groups of records, each group made for one
// search feature, and keeps their IDs by stem and the persons' IDs by name. Records within a group
// differ in as little as one column, so a wrong filter shows up as a particular extra or missing
// stem.
class Search : public TRepositoryTest {
protected:
    struct TRecord {
        QString Stem;
        QString Folder;
        // The empty defaults let the lists below leave out values and persons.
        QVariantMap Values = {};
        QStringList Persons = {};
    };

    void SetUp() override {
        // Goes first, because the inserts below write to the collection file that the base fixture
        // provides.
        TRepositoryTest::SetUp();
        // One person is named Email, like a column of the Objects table, to show that a typed name
        // is not taken for a column.
        const std::map<QString, double> personDates = {{QStringLiteral("Anna"), 45000.123456789},
                                                       {QStringLiteral("Bob"), 45001.987654321},
                                                       {QStringLiteral("Email"), 44999.5}};
        for (const auto& [name, created] : personDates)
            FPersonIDs[name] = InsertPerson(name, created);

        const auto keywords = [](const QString& text) {
            return QVariantMap{{QStringLiteral("KeyWords"), text}};
        };
        // Takes the map by value, so cat and duplicate stay unchanged however many records are
        // derived from them.
        const auto with = [](QVariantMap values, const QString& column, const QVariant& value) {
            values.insert(column, value);
            return values;
        };
        // Shared by records that each differ from a visible one in a single column: Access for
        // private, Include for hidden, Attr for deleted and missing, IsDate for nodate.
        const QVariantMap cat = keywords(QStringLiteral("cat"));
        const QString hash = QStringLiteral("HASHA");
        const QVariantMap duplicate{{QStringLiteral("StrTh"), ImageHashToStored(hash)},
                                    {QStringLiteral("StrThCrc"), 77}};
        // IDs follow this order, and tests depend on it: fam must be 12 and pct 15, and the 36
        // records must leave six IDs above 30. The decoys matter too: if the % in "50%" acted as a
        // wildcard, the group "500" of pctdecoy would match as well.
        const std::vector<TRecord> records = {
            {QStringLiteral("sea1"), Beach, keywords(QStringLiteral("sea sun"))},
            {QStringLiteral("sea2"), Beach, {{QStringLiteral("Comment"), QStringLiteral("sea and boat")}}},
            {QStringLiteral("boat"), City, keywords(QStringLiteral("boat"))},
            {QStringLiteral("kitten"), City, cat},
            {QStringLiteral("catfile"), City, {}},
            {QStringLiteral("bracket"), City, keywords(QStringLiteral("[+x] cat"))},
            {QStringLiteral("private"), Beach, with(cat, QStringLiteral("Access"), 1)},
            {QStringLiteral("hidden"), Beach, with(cat, QStringLiteral("Include"), 0)},
            {QStringLiteral("deleted"), Beach, with(cat, QStringLiteral("Attr"), 4)},
            {QStringLiteral("missing"), Beach, with(cat, QStringLiteral("Attr"), 1)},
            {QStringLiteral("nodate"), Beach, with(cat, QStringLiteral("IsDate"), 0)},
            {QStringLiteral("fam"), City, Groups(QStringLiteral("${f}[#Family#]"))},
            {QStringLiteral("famhol"), City, Groups(QStringLiteral("${f}[#Family#]${h}[#Holiday#]"))},
            {QStringLiteral("hol"), City, Groups(QStringLiteral("${h}[#Holiday#]"))},
            {QStringLiteral("pct"), City, Groups(QStringLiteral("${p}[#50%#]"))},
            {QStringLiteral("pctdecoy"), City, Groups(QStringLiteral("${q}[#500#]"))},
            {QStringLiteral("anna"), City, {}, {QStringLiteral("Anna")}},
            {QStringLiteral("bob"), City, {}, {QStringLiteral("Bob")}},
            {QStringLiteral("annabob"), City, {}, {QStringLiteral("Anna"), QStringLiteral("Bob")}},
            {QStringLiteral("annaemail"), City, {}, {QStringLiteral("Anna"), QStringLiteral("Email")}},
            {QStringLiteral("redblue"), City, {{QStringLiteral("Colors"), QStringLiteral("FF0000 0000FF")}}},
            {QStringLiteral("red"), City, {{QStringLiteral("Colors"), QStringLiteral("FF0000")}}},
            {QStringLiteral("dogC"), City, Dog(3, 45000, 200, 20, 1)},
            {QStringLiteral("dogA"), City, Dog(5, 44000, 300, 10, 2)},
            {QStringLiteral("dogB"), City, Dog(1, 46000, 100, 30, 3)},
            {QStringLiteral("dup1"), City, duplicate},
            {QStringLiteral("dup2"), Beach, duplicate},
            {QStringLiteral("dupdeleted"), City, with(duplicate, QStringLiteral("Attr"), 4)},
            {QStringLiteral("notelink"), City, {{QStringLiteral("Links"), QStringLiteral("[5]{Note}zeta;")}}},
            {QStringLiteral("tripgroup"), City, Groups(QStringLiteral("${z}[#Zeta#]"))},
            {QStringLiteral("obrien"), City, {{QStringLiteral("Comment"), QStringLiteral("Met Mr O'Brien")}}},
            {QStringLiteral("kot"), City, keywords(QStringLiteral("Кошка"))},
            {QStringLiteral("inject"), City, {{QStringLiteral("Comment"), QStringLiteral("x') OR 1=1")}}},
            {QStringLiteral("injectgroup"), City,
             Groups(QStringLiteral("${i}[#") + Injection + QStringLiteral("#]"))},
            // Another folder than Beach, whose checksum of lower-cased letters is the same.
            {QStringLiteral("bigbeach"), QStringLiteral("/photos/Beach"), {}},
            {QStringLiteral("homepic"), QDir::homePath() + QStringLiteral("/pics"), {}},
        };
        for (const TRecord& record : records)
            AddRecord(record);
    }

    // Each group name stands between # signs, so a search for #Family# meets the whole name and
    // not a part of a longer one.
    static QVariantMap Groups(const QString& groups) { return {{QStringLiteral("Groups"), groups}}; }
    // The values are mixed so that sort keys give different orders. The side is both width and
    // height, so dogC, dogA and dogB have areas of 400, 100 and 900 and sort as A, C, B, while
    // rating sorts them as B, C, A.
    static QVariantMap Dog(int rating, int date, int size, int side, int views) {
        return {{QStringLiteral("KeyWords"), QStringLiteral("dog")},
                {QStringLiteral("Rating"), rating},
                {QStringLiteral("DateToAdd"), date},
                {QStringLiteral("FileSize"), size},
                {QStringLiteral("Width"), side},
                {QStringLiteral("Height"), side},
                {QStringLiteral("ViewCount"), views}};
    }

    qint32 InsertPerson(const QString& name, double created) {
        QVariantMap row{{QStringLiteral("ObjectType"), 1},    {QStringLiteral("ObjectUniqID"), name},
                        {QStringLiteral("ObjectName"), name}, {QStringLiteral("BirthDate"), 0},
                        {QStringLiteral("Sex"), 0},           {QStringLiteral("CreateDate"), created}};
        // Text columns get an empty string, which is not the same as NULL.
        for (const char* text : {"RelatedGroups", "Phone", "Address", "Company", "JobTitle", "IMNumber",
                                 "Email", "ObjectComment"})
            row.insert(QString::fromLatin1(text), QString());
        return static_cast<qint32>(InsertRow(FFile, QStringLiteral("Objects"), row));
    }

    qint32 AddRecord(const TRecord& record) {
        // These defaults make a record visible. The record's own values are inserted afterwards
        // and replace them, as QVariantMap keeps one value per key.
        QVariantMap values{{QStringLiteral("IsDate"), 1},
                           {QStringLiteral("Include"), 1},
                           {QStringLiteral("DateToAdd"), 45000}};
        for (auto it = record.Values.cbegin(); it != record.Values.cend(); ++it)
            values.insert(it.key(), it.value());
        const QString path = record.Folder + u'/' + record.Stem + QStringLiteral(".jpg");
        const qint32 id = InsertImage(FFile, path, FolderPathCRC(record.Folder, false), values);
        FIDs[record.Stem] = id;
        for (const QString& person : record.Persons) {
            // One mapping row per person, so a record with two persons has two rows to join. The
            // at() throws if a record names a person that SetUp did not insert.
            QVariantMap area{{QStringLiteral("ObjectID"), FPersonIDs.at(person)},
                             {QStringLiteral("ImageID"), id}};
            for (const char* number :
                 {"Left", "Right", "Top", "Bottom", "ImageWidth", "ImageHeight", "PageNumber"})
                area.insert(QString::fromLatin1(number), 0);
            InsertRow(FFile, QStringLiteral("ObjectMapping"), area);
        }
        return id;
    }

    // Runs the search on a worker thread of its own, as the explorer thread would.
    TSearchRun Run(const TSearchQuery& query, TFakeSearchThread& thread) {
        TSearchRun run;
        // Declared before the callbacks that capture it by reference, and set before the thread
        // starts, so they have the right thread to compare with.
        QThread* worker = nullptr;
        TDatabaseSearch search(thread, std::make_unique<TSearchQuery>(query), FContext,
                               [&](TDatabaseSearch*, const QString& text) {
                                   run.OnWorker = run.OnWorker && QThread::currentThread() == worker;
                                   run.Errors.append(text);
                               });
        search.OnPacket = [&](TDatabaseSearch* sender, TMediaItemCollection& packet) {
            EXPECT_EQ(sender, &search);
            run.OnWorker = run.OnWorker && QThread::currentThread() == worker;
            // Counts the packet even when it is empty; the tests rely on seeing the final empty
            // one.
            run.Packets.push_back(packet.Count());
            for (int i = 0; i < packet.Count(); ++i) {
                const TMediaItem& item = packet.Items(i);
                EXPECT_NE(item.SearchData, nullptr);
                // The check above only reports a missing SearchData and goes on, so the pointer is
                // tested again before its pictures are copied.
                run.Items.push_back({item.ID, item.Name, item.FileName,
                                     item.SearchData ? item.SearchData->Bitmap : QImage(),
                                     item.SearchData ? item.SearchData->Icon : QImage()});
            }
        };
        search.OnProgress = [&](TDatabaseSearch*, double progress) { run.Progress.append(progress); };
        std::unique_ptr<QThread> running(QThread::create([&search] { search.Execute(); }));
        worker = running.get();
        running->start();
        // The search and the result live on this stack frame, so the worker has to be done before
        // the function returns. The limit of a minute turns a hanging search into a reported
        // failure.
        EXPECT_TRUE(running->wait(60000));
        return run;
    }

    // For searches that nobody stops and whose form stays current.
    TSearchRun Run(const TSearchQuery& query) {
        TFakeSearchThread thread;
        return Run(query, thread);
    }

    qint64 Count(const QString& table) const {
        // A table name cannot be a bound parameter, so it is joined to the text; callers pass
        // fixed names.
        return ReadValue(FFile, QStringLiteral("SELECT COUNT(*) FROM ") + table).toLongLong();
    }

    std::map<QString, qint32> FPersonIDs;
    std::map<QString, qint32> FIDs;
};

// Setup changes a new query for each case. Unless Ordered is set, stems are compared after
// sorting, so that the list need not follow the search's own order.
struct TSearchCase {
    const char* Name;
    std::function<void(TSearchQuery&)> Setup;
    QStringList Expected; // stems
    bool Ordered = false;
};

TSearchQuery Text(const QString& text) {
    TSearchQuery query(0);
    query.Text = text;
    return query;
}

QStringList Stems(const char* list) {
    // Skipping empty parts makes an empty text an empty list instead of a list with one empty
    // stem.
    return QString::fromUtf8(list).split(u' ', Qt::SkipEmptyParts);
}

TEST_F(Search, FindsTheRecordsOfEachSearch) {
    // Stops the test at once, since the case "12$15$" has these numbers written into its text and
    // would fail in a confusing way if the record list shifted.
    ASSERT_EQ(FIDs.at(QStringLiteral("fam")), 12) << "the list below names records 12 and 15";
    ASSERT_EQ(FIDs.at(QStringLiteral("pct")), 15);
    const auto text = [](const char* value) {
        return [value](TSearchQuery& q) { q.Text = QString::fromUtf8(value); };
    };
    const auto sorted = [](const char* value, int mode, bool descending) {
        return [=](TSearchQuery& q) {
            q.Text = QString::fromUtf8(value);
            q.SortMode = mode;
            q.SortDescending = descending;
        };
    };
    // The 36 records without private, hidden, deleted, missing, nodate and dupdeleted.
    const QString visible = QStringLiteral(
        "sea1 sea2 boat kitten catfile bracket fam famhol hol pct pctdecoy anna bob annabob "
        "annaemail redblue red "
        "dogC dogA dogB dup1 dup2 notelink tripgroup obrien kot inject injectgroup bigbeach homepic");
    // Each case sets records that must be found against near misses. For "sea -boat", sea1 stays
    // and sea2 goes because its comment holds "boat". For "[+K]cat", catfile goes because only its
    // name holds the word.
    const std::vector<TSearchCase> cases = {
        {"empty text: every visible record", text(""), visible.split(u' ')},
        {"sea -boat", text("sea -boat"), Stems("sea1")},
        {"word in the file name, comment or keywords", text("cat"), Stems("kitten catfile bracket")},
        {"[+K]cat: keywords only", text("[+K]cat"), Stems("kitten bracket")},
        {"[+x]cat: the words [+x] and cat", text("[+x]cat"), Stems("bracket")},
        {"zeta is in no default column", text("zeta"), {}},
        {"[+LKFGC]zeta: links and groups too", text("[+LKFGC]zeta"), Stems("notelink tripgroup")},
        {"* and ? are wildcards", text("d?g*"), Stems("dogC dogA dogB")},
        {"12$15$: records 12 and 15", text("12$15$"), Stems("fam pct")},
        {"private with the flag",
         [](TSearchQuery& q) {
             // The flag adds private records to the ordinary matches; it does not restrict the
             // search to them.
             q.Text = QStringLiteral("cat");
             q.IncludePrivate = true;
         },
         Stems("kitten catfile bracket private")},
        {"hidden with the flag",
         [](TSearchQuery& q) {
             q.Text = QStringLiteral("cat");
             q.IncludeHidden = true;
         },
         Stems("kitten catfile bracket hidden")},
        {":DeletedFiles: the records of missing and of deleted files", text(":DeletedFiles:"),
         Stems("missing deleted dupdeleted")},
        {":Duplicates: without deleted ones",
         [](TSearchQuery& q) {
             // The third record with this hash, dupdeleted, must stay out because of its Attr.
             q.Text = QStringLiteral(":Duplicates:");
             q.SortMode = 7;
         },
         Stems("dup1 dup2")},
        {":Duplicates: under another sort mode", text(":duplicates:"), Stems("dup1 dup2")},
        {":Links:", text(":Links:"), Stems("notelink")},
        {":KeyWord(x): hidden ones too", text(":KeyWord(cat):"), Stems("kitten bracket hidden")},
        {":Group(x):", text(":Group(family):"), Stems("fam famhol")},
        {":Group(50%): literally", text(":Group(50%):"), Stems("pct")},
        {":Person(x):", text(":Person(anna):"), Stems("anna annabob annaemail")},
        {"%:Person(x): drops the %", text("%:Person(bob):"), Stems("bob annabob")},
        {":Folder(x): no rating, date or hidden filter", text(":Folder(/photos/beach):"),
         Stems("sea1 sea2 hidden missing nodate dup2")},
        {":Folder(x): private with the flag, ratings and dates ignored",
         [](TSearchQuery& q) {
             // The filters would empty the result if they applied: the Beach records all have the
             // date 45000, which lies before 46500.
             q.Text = QStringLiteral(":Folder(/photos/beach):");
             q.IncludePrivate = true;
             q.RatingFrom = 9;
             q.DateFrom = 46500.0;
         },
         Stems("sea1 sea2 hidden missing nodate dup2 private")},
        {":Folder(x/): a trailing slash", text(":Folder(/photos/beach/):"),
         Stems("sea1 sea2 hidden missing nodate dup2")},
        {":Folder(x): the folder's own letters", text(":Folder(/photos/Beach):"), Stems("bigbeach")},
        {":Folder(~/x): in the home folder", text(":Folder(~/pics):"), Stems("homepic")},
        {":Folder(~x): no home folder", text(":Folder(~pics):"), {}},
        {":Folder(n): the folder of record n", text(":Folder(1):"),
         Stems("sea1 sea2 hidden missing nodate dup2")},
        {":Folder(n): the folder of record n in its own letters",
         [this](TSearchQuery& q) {
             // The ID is looked up when the case runs. Only bigbeach may come back, though the
             // lower-case folder has the same checksum, so the path itself must be compared as
             // well.
             q.Text = QStringLiteral(":Folder(%1):").arg(FIDs.at(QStringLiteral("bigbeach")));
         },
         Stems("bigbeach")},
        {":Folder(n) of no record", text(":Folder(999):"), {}},
        {":Similar(n):",
         [this](TSearchQuery& q) {
             // The record asked about is part of its own result.
             q.Text = QStringLiteral(":Similar(%1):").arg(FIDs.at(QStringLiteral("dup2")));
         },
         Stems("dup1 dup2")},
        {":Similar(n): of a record without hash", text(":Similar(1):"), {}},
        {"an unknown command is a word", text(":Nothing:"), {}},
        {"any group",
         [](TSearchQuery& q) {
             q.Groups = QStringList{QStringLiteral("Family"), QStringLiteral("Holiday")};
         },
         Stems("fam famhol hol")},
        {"all groups",
         [](TSearchQuery& q) {
             // Only famhol carries both groups; fam and hol have one each.
             q.Groups = QStringList{QStringLiteral("Family"), QStringLiteral("Holiday")};
             q.GroupsAnd = true;
         },
         Stems("famhol")},
        {"any person",
         [](TSearchQuery& q) {
             // The record annabob matches both names but must come once: a second copy would
             // lengthen the compared list.
             q.Persons = QStringList{QStringLiteral("Anna"), QStringLiteral("Bob")};
         },
         Stems("anna bob annabob annaemail")},
        {"all persons",
         [](TSearchQuery& q) {
             // The lower-case "anna" must still find the person Anna.
             q.Persons = QStringList{QStringLiteral("anna"), QStringLiteral("Bob")};
             q.PersonsAnd = true;
         },
         Stems("annabob")},
        {"record list with a person",
         [this](TSearchQuery& q) {
             // The list names anna and annabob, and the person filter then keeps only the one that
             // shows Bob, so both conditions apply together.
             q.Text = QStringLiteral("%1$%2$")
                          .arg(FIDs.at(QStringLiteral("anna")))
                          .arg(FIDs.at(QStringLiteral("annabob")));
             q.Persons = QStringList{QStringLiteral("Bob")};
         },
         Stems("annabob")},
        {"all colours",
         [](TSearchQuery& q) {
             // Colours must all be present, unlike groups and persons, which match any by default.
             // Their letters may be in either case.
             q.Colors = QStringList{QStringLiteral("ff0000"), QStringLiteral("0000FF")};
         },
         Stems("redblue")},
        {"one colour", [](TSearchQuery& q) { q.Colors = QStringList{QStringLiteral("FF0000")}; },
         Stems("redblue red")},
        {"rating from",
         [](TSearchQuery& q) {
             q.Text = QStringLiteral("dog");
             // The dogs have ratings 3, 5 and 1, so a lower bound of 4 leaves dogA, and an upper
             // bound of 2 in the next case leaves dogB.
             q.RatingFrom = 4;
         },
         Stems("dogA")},
        {"rating to",
         [](TSearchQuery& q) {
             q.Text = QStringLiteral("dog");
             q.RatingTo = 2;
         },
         Stems("dogB")},
        {"date from",
         [](TSearchQuery& q) {
             q.Text = QStringLiteral("dog");
             // The dogs are dated 45000, 44000 and 46000, and only the last is past this bound.
             q.DateFrom = 45500.7;
         },
         Stems("dogB")},
        {"date to: its whole day",
         [](TSearchQuery& q) {
             q.Text = QStringLiteral("dog");
             q.DateTo = 44000.25;
         },
         Stems("dogA")},
        {"sort 1: name", sorted("dog", 1, false), Stems("dogA dogB dogC"), true},
        {"sort 2: date", sorted("dog", 2, false), Stems("dogA dogC dogB"), true},
        {"sort 2: date descending", sorted("dog", 2, true), Stems("dogB dogC dogA"), true},
        {"sort 3: rating", sorted("dog", 3, false), Stems("dogB dogC dogA"), true},
        {"sort 4: file size", sorted("dog", 4, false), Stems("dogB dogC dogA"), true},
        {"sort 5: picture area", sorted("dog", 5, false), Stems("dogA dogC dogB"), true},
        {"sort 6: ID", sorted("dog", 6, false), Stems("dogC dogA dogB"), true},
        {"sort 0: ID descending", sorted("dog", 0, true), Stems("dogB dogA dogC"), true},
        {"sort 8: view count", sorted("dog", 8, false), Stems("dogC dogA dogB"), true},
        {"sort after a command", sorted(":KeyWord(dog):", 1, true), Stems("dogC dogB dogA"), true},
        {"sort of a person search",
         [](TSearchQuery& q) {
             // Checks that sorting also reaches the person search: the four records have IDs 17 to
             // 20, so descending order starts with annaemail.
             q.Persons = QStringList{QStringLiteral("Anna"), QStringLiteral("Bob")};
             q.SortMode = 6;
             q.SortDescending = true;
         },
         Stems("annaemail annabob bob anna"), true},
    };
    for (const TSearchCase& c : cases) {
        TSearchQuery query(0);
        c.Setup(query);
        const TSearchRun run = Run(query);
        EXPECT_TRUE(run.Errors.isEmpty()) << c.Name << ": " << run.Errors.join(u'|').toStdString();
        QStringList found = run.Stems();
        QStringList expected = c.Expected;
        // Both sides are sorted, but duplicates are kept, so a record delivered twice still fails
        // the case.
        if (!c.Ordered) {
            found.sort();
            expected.sort();
        }
        EXPECT_EQ(found.join(u' ').toStdString(), expected.join(u' ').toStdString()) << c.Name;
    }
}

TEST_F(Search, TypedValuesStayValuesAndChangeNothing) {
    // Counted before the cases run, so that any row added or removed by typed text shows at the
    // end.
    const qint64 images = Count(QStringLiteral("ImageTable"));
    const qint64 persons = Count(QStringLiteral("Objects"));
    // Every case is checked in two ways: the search finds exactly the record holding the text, and
    // the text does not appear in the statement that was built.
    const std::vector<TSearchCase> cases = {
        {"a person named like a column",
         [](TSearchQuery& q) { q.Persons = QStringList{QStringLiteral("Email")}; }, Stems("annaemail")},
        {"a group with %", [](TSearchQuery& q) { q.Groups = QStringList{QStringLiteral("50%")}; },
         Stems("pct")},
        {"a group holding SQL", [](TSearchQuery& q) { q.Groups = QStringList{Injection}; },
         Stems("injectgroup")},
        {"a quote in a word", [](TSearchQuery& q) { q.Text = QStringLiteral("O'Brien"); }, Stems("obrien")},
        {"Cyrillic in another case", [](TSearchQuery& q) { q.Text = QStringLiteral("кОШКА"); }, Stems("kot")},
        // "--" is the excluded word "-": the record must not hold a dash.
        {"typed SQL", [](TSearchQuery& q) { q.Text = Injection; }, Stems("inject")},
        {"SQL as a keyword command",
         [](TSearchQuery& q) {
             // Nothing is expected because the command reads keywords only, and the fixture holds
             // this text in a comment and in a group.
             q.Text = u':' + QStringLiteral("KeyWord(") + Injection + QStringLiteral("):");
         },
         {}},
    };
    for (const TSearchCase& c : cases) {
        TSearchQuery query(0);
        c.Setup(query);
        const TSearchRun run = Run(query);
        EXPECT_TRUE(run.Errors.isEmpty()) << c.Name << ": " << run.Errors.join(u'|').toStdString();
        QStringList found = run.Stems();
        found.sort();
        EXPECT_EQ(found.join(u' ').toStdString(), c.Expected.join(u' ').toStdString()) << c.Name;

        // Built a second time with fake lookups, just to look at the statement's text.
        TFakeLookups lookups;
        TDBQueryParams params;
        ASSERT_TRUE(BuildSearchSQL(query, lookups, params)) << c.Name;
        for (const QString& typed : QStringList{query.Text} + query.Groups + query.Persons) {
            // Any string contains the empty one, so fields left empty would fail the check below.
            if (!typed.isEmpty()) {
                EXPECT_FALSE(params.Query.contains(typed, Qt::CaseInsensitive))
                    << c.Name << ": " << params.Query.toStdString();
            }
        }
    }
    EXPECT_EQ(Count(QStringLiteral("ImageTable")), images);
    EXPECT_EQ(Count(QStringLiteral("Objects")), persons);
}

TEST_F(Search, BuildsTheStatementInTheLanguagesOrder) {
    TFakeLookups lookups;
    // The lookups object is shared by the builds, so AskedNames tells what the latest person
    // search asked for.
    const auto build = [&](const TSearchQuery& query) {
        TDBQueryParams params;
        EXPECT_TRUE(BuildSearchSQL(query, lookups, params));
        return params;
    };
    // Columns by descending letter, each letter once.
    const QString fields = build(Text(QStringLiteral("[+lkfgcK]x"))).Query;
    QList<qsizetype> at;
    for (const char* column :
         {"Links like", "KeyWords like", "Groups like", "FFileName like", "Comment like"})
        at.append(fields.indexOf(QString::fromLatin1(column)));
    // A column that is absent gives -1. Rising positions that begin at 0 or more therefore prove
    // both that all five are present and that they stand in this order.
    EXPECT_TRUE(std::is_sorted(at.cbegin(), at.cend()) && at.first() >= 0) << fields.toStdString();
    // The letter K was typed twice, as k and as K.
    EXPECT_EQ(fields.count(QStringLiteral("KeyWords like")), 1);

    // Names match literally; typed words keep their wildcards.
    TSearchQuery query = Text(QStringLiteral("a_b* c?d"));
    // Holds each character that has a meaning in a LIKE pattern or its escaping: the underscore,
    // the percent sign and the backslash.
    query.Groups = QStringList{QStringLiteral("5_0%\\")};
    const TDBQueryParams params = build(query);
    QStringList values;
    for (const auto& param : params.Params())
        values.append(param->BoundValue().toString());
    // The * became % and the whole word was wrapped in %, hence two at the end. The typed
    // underscore is left as it is, while in the group name below it is escaped with a backslash.
    EXPECT_TRUE(values.contains(QStringLiteral("%a_b%%"))) << values.join(u'|').toStdString();
    EXPECT_TRUE(values.contains(QStringLiteral("%c_d%")));
    EXPECT_TRUE(values.contains(QStringLiteral("%#5\\_0\\%\\\\#%")));
    EXPECT_TRUE(params.Query.endsWith(QStringLiteral(" ORDER BY DateToAdd, aTime LIMIT 1000")))
        << params.Query.toStdString();

    // All persons: the found persons' IDs and count are bound; the person search reads every row.
    query = Text(QString());
    query.Persons = QStringList{QStringLiteral("Anna"), QStringLiteral("Bob")};
    query.PersonsAnd = true;
    // With ordering switched off, the missing ORDER BY can be checked below together with the
    // missing LIMIT.
    query.UseOrderBy = false;
    const TDBQueryParams persons = build(query);
    EXPECT_EQ(lookups.AskedNames.join(u'|').toStdString(), query.Persons.join(u'|').toStdString())
        << "the names as typed";
    // ASSERT, because the next line dereferences the result.
    ASSERT_NE(persons.FindParam(QStringLiteral("PersonIDSum")), nullptr);
    EXPECT_EQ(persons.FindParam(QStringLiteral("PersonIDSum"))->BoundValue().toLongLong(), 7 + 8);
    EXPECT_EQ(persons.FindParam(QStringLiteral("PersonCount"))->BoundValue().toLongLong(), 2);
    EXPECT_FALSE(persons.Query.contains(QStringLiteral("LIMIT")));
    EXPECT_FALSE(persons.Query.contains(QStringLiteral("ORDER BY")));

    // A list of fewer than two digits and "$" needs no statement; an empty number cannot be one.
    TDBQueryParams none;
    // False is no error: it means there is nothing to run. The two throws below come from an empty
    // number, between two $ signs or before the first.
    EXPECT_FALSE(BuildSearchSQL(Text(QStringLiteral("abc$")), lookups, none));
    EXPECT_THROW(BuildSearchSQL(Text(QStringLiteral("12$$")), lookups, none), ESearchQueryError);
    EXPECT_THROW(BuildSearchSQL(Text(QStringLiteral("$5$")), lookups, none), ESearchQueryError);

    // A value the statement does not name is skipped when the set is applied.
    TDBQueryParams unused;
    unused.Query = QStringLiteral("SELECT COUNT(*) FROM $DB$ WHERE ID > :ID");
    unused.AddIntegerParam(QStringLiteral("ID"), 30);
    unused.AddStringParam(QStringLiteral("Other"), QStringLiteral("x"));
    TCollectionQuery counted = FContext->NewQuery(cmRead);
    unused.ApplyToDS(*counted);
    OpenDataSet(*counted);
    // The collection has 36 records, and those with IDs 31 to 36 are past the bound.
    EXPECT_EQ(counted->Fields(0).AsInteger(), 6);
}

TEST_F(Search, DeliversInPacketsOfTen) {
    // Twenty plain and five "extra" records make 25 matches, which is not a multiple of ten, and
    // exactly 20 once the extra ones are excluded.
    for (int i = 0; i < 20; ++i)
        AddRecord({QStringLiteral("bulk%1").arg(i), City, {}});
    for (int i = 0; i < 5; ++i)
        AddRecord({QStringLiteral("bulkextra%1").arg(i), City, {}});

    TSearchRun run = Run(Text(QStringLiteral("bulk")));
    EXPECT_EQ(run.Packets, (std::vector<int>{10, 10, 5}));
    // A single progress report of -1 is all that comes, whatever the number of packets.
    EXPECT_EQ(run.Progress, QList<double>{-1.0});
    EXPECT_TRUE(run.OnWorker);

    run = Run(Text(QStringLiteral("bulk -extra")));
    // The last packet is sent even when empty, so the receiver learns that the search has ended.
    // The two searches below get it as well, though they find nothing.
    EXPECT_EQ(run.Packets, (std::vector<int>{10, 10, 0})) << "the last row completed a packet";

    run = Run(Text(QStringLiteral("nothing-like-this")));
    EXPECT_EQ(run.Packets, std::vector<int>{0}) << "no rows: the one empty final packet";
    EXPECT_TRUE(run.Errors.isEmpty());

    run = Run(Text(QStringLiteral("photo $")));
    EXPECT_EQ(run.Packets, std::vector<int>{0}) << "no record list: nothing found";
    EXPECT_TRUE(run.Errors.isEmpty());
}

TEST_F(Search, StopsAndFailsWithoutRecords) {
    for (int i = 0; i < 25; ++i)
        AddRecord({QStringLiteral("bulk%1").arg(i), City, {}});

    // Stopped while the 13th row is read: what was read still arrives.
    TFakeSearchThread stopping;
    // The records have no stored thumbnail, so each row asks for one icon, and counting the icons
    // counts the rows read.
    const auto icons = std::make_shared<TFakeTypeIcons>();
    icons->Thread = &stopping;
    icons->StopAfter = 13;
    {
        TScopedTypeIcons scoped(icons);
        const TSearchRun run = Run(Text(QStringLiteral("bulk")), stopping);
        // Row 13, during which the stop came, is still delivered: one full packet of ten, then the
        // remaining three.
        EXPECT_EQ(run.Packets, (std::vector<int>{10, 3}));
    }

    TFakeSearchThread stale;
    stale.FormCurrent = false;
    TSearchRun run = Run(Text(QStringLiteral("bulk")), stale);
    // The form is checked once. When it is no longer current the search ends silently, with
    // neither an error nor the final empty packet.
    EXPECT_EQ(stale.Checks, 1);
    EXPECT_TRUE(run.Packets.empty());
    EXPECT_TRUE(run.Errors.isEmpty());

    run = Run(Text(QStringLiteral("12$$")));
    EXPECT_TRUE(run.Packets.empty());
    ASSERT_EQ(run.Errors.size(), 1);
    // An error is a description, a carriage return and then this general sentence. The exact
    // description is checked in the tests further down.
    EXPECT_TRUE(run.Errors.first().endsWith(QStringLiteral("\rQuery failed to execute!")))
        << run.Errors.first().toStdString();
    EXPECT_TRUE(run.OnWorker);

    // No collection open.
    TFakeSearchThread thread;
    QStringList errors;
    TDatabaseSearch orphan(thread, std::make_unique<TSearchQuery>(0), nullptr,
                           [&](TDatabaseSearch*, const QString& text) { errors.append(text); });
    // Called directly on the test's own thread, so the error callback fills the local list before
    // this returns.
    orphan.Execute();
    EXPECT_EQ(errors.size(), 1);

    // A statement the database rejects: the user reads our words, the log keeps the database's.
    TLogCapture log;
    // The person search needs this table, so its statement is well formed but fails in the
    // database.
    Execute(FFile, {QStringLiteral("DROP TABLE ObjectMapping")});
    TSearchQuery persons(0);
    persons.Persons = QStringList{QStringLiteral("Anna")};
    run = Run(persons);
    EXPECT_TRUE(run.Packets.empty());
    EXPECT_EQ(run.Errors, QStringList{QStringLiteral("The collection could not be searched.\rQuery failed to "
                                                     "execute!")});
    EXPECT_GT(log.Count(QStringLiteral("ObjectMapping")), 0) << log.Lines().join(u'\n').toStdString();
}

// Texts far past what SQLite takes as patterns or expressions: each ends in our message, never in
// SQLite's, and finds nothing.
TEST_F(Search, RefusesTooManyOrTooLongWordsInItsOwnWords) {
    // The numbers 64 and 1000 are written out here, while the checks at the end use SearchMaxWords
    // and SearchMaxWordLength. Changing either limit means changing these texts too.
    const QString tooMany = QStringLiteral("The search holds too many words: at most 64 are searched for.");
    const QString tooLong =
        QStringLiteral("A word of the search is too long: at most 1000 characters are searched for.");
    // Numbering makes every word different, so the count would hold even if repeated words were
    // merged.
    const auto words = [](int count, const QString& prefix) {
        QStringList list;
        for (int i = 0; i < count; ++i)
            list.append(prefix + QString::number(i));
        return list.join(u' ');
    };
    struct TCase {
        const char* Name;
        QString Text;
        QString Message;
    };
    // Sizes lie both just past a limit, at 65 and 1,001, and far beyond it. Excluded words, record
    // numbers and the text inside a command fall under the same limits as plain words.
    const std::vector<TCase> cases = {
        {"a word of 50,000 characters", QStringLiteral("a").repeated(50000), tooLong},
        {"a word of 1,001 characters", QStringLiteral("b").repeated(1001), tooLong},
        {"an excluded word of 50,000 characters", u'-' + QStringLiteral("c").repeated(50000), tooLong},
        {"a long word of wildcards", QStringLiteral("*?").repeated(30000), tooLong},
        {"2,000 words", words(2000, QStringLiteral("w")), tooMany},
        {"65 words", words(65, QStringLiteral("w")), tooMany},
        {"2,000 excluded words", words(2000, QStringLiteral("-x")), tooMany},
        {"2,000 record numbers", QStringLiteral("1$").repeated(2000), tooMany},
        {"40,000 record numbers", QStringLiteral("1$").repeated(40000), tooMany},
        {"65 record numbers", QStringLiteral("7$").repeated(65), tooMany},
        {"a keyword command of 50,000 characters",
         QStringLiteral(":KeyWord(%1):").arg(QStringLiteral("k").repeated(50000)), tooLong},
        {"a group command of 50,000 characters",
         QStringLiteral(":Group(%1):").arg(QStringLiteral("g").repeated(50000)), tooLong},
        {"a person command of 50,000 characters",
         QStringLiteral(":Person(%1):").arg(QStringLiteral("p").repeated(50000)), tooLong},
    };
    // Parts of SQLite's own messages. The bare "SQL", compared without regard to case, catches any
    // other mention of the database in what the user reads.
    const QStringList sqliteTexts = {QStringLiteral("LIKE or GLOB pattern too complex"),
                                     QStringLiteral("Expression tree is too large"),
                                     QStringLiteral("too many SQL variables"), QStringLiteral("SQL")};
    TLogCapture log;
    for (const TCase& c : cases) {
        const TSearchRun run = Run(Text(c.Text));
        EXPECT_TRUE(run.Packets.empty()) << c.Name;
        ASSERT_EQ(run.Errors.size(), 1) << c.Name;
        EXPECT_EQ(run.Errors.first(), c.Message + QStringLiteral("\rQuery failed to execute!")) << c.Name;
        for (const QString& sqlite : sqliteTexts)
            EXPECT_FALSE(run.Errors.first().contains(sqlite, Qt::CaseInsensitive)) << c.Name;
    }
    // The log holds no such message either, so the limits are checked before the statement reaches
    // the database.
    EXPECT_EQ(log.Count(QStringLiteral("too complex")), 0) << "never handed to SQLite";
    EXPECT_EQ(log.Count(QStringLiteral("too large")), 0);

    // At the limits the search runs: 64 words of 1,000 characters, 64 record numbers.
    TSearchRun run =
        Run(Text(QStringList(SearchMaxWords, QStringLiteral("d").repeated(SearchMaxWordLength)).join(u' ')));
    EXPECT_TRUE(run.Errors.isEmpty()) << run.Errors.join(u'|').toStdString();
    // The one empty packet tells a search that ran and found nothing from a refused one, which
    // sends no packet.
    EXPECT_EQ(run.Packets, std::vector<int>{0});
    // The minus sign counts towards the length: it and 999 letters make 1,000 characters. These 63
    // words and "dog" make exactly 64.
    QStringList excluding(SearchMaxWords - 1, u'-' + QStringLiteral("z").repeated(SearchMaxWordLength - 1));
    excluding.append(QStringLiteral("dog"));
    run = Run(Text(excluding.join(u' ')));
    EXPECT_TRUE(run.Errors.isEmpty()) << run.Errors.join(u'|').toStdString();
    EXPECT_EQ(run.Stems(), Stems("dogA dogC dogB")) << "by date";
    run = Run(Text(QStringLiteral("12$").repeated(SearchMaxWords)));
    EXPECT_TRUE(run.Errors.isEmpty()) << run.Errors.join(u'|').toStdString();
    // Record 12 is listed 64 times but delivered once.
    EXPECT_EQ(run.Stems(), Stems("fam"));
}

TEST_F(Search, MakesTheResultPictures) {
    TLogCapture log; // the locked blob is no JPEG to a search without the decrypter
    const auto icons = std::make_shared<TFakeTypeIcons>();
    TScopedTypeIcons scopedIcons(icons);
    // Wider than high, so that a quarter turn shows in the size.
    const QByteArray jpeg = JpegBytes(40, 20);
    // Gives the three new records a common keyword, so one search returns them all. It also
    // returns homepic, whose name holds "pic", hence the lookup by stem below.
    const auto picture = [](const QVariantMap& values) {
        QVariantMap row = values;
        row.insert(QStringLiteral("KeyWords"), QStringLiteral("pic"));
        return row;
    };
    AddRecord({QStringLiteral("picnone"), City, picture({})});
    AddRecord({QStringLiteral("picturned"), City,
               picture({{QStringLiteral("Thum"), jpeg}, {QStringLiteral("Rotated"), 1}})});
    AddRecord({QStringLiteral("piclocked"), City, picture({{QStringLiteral("Thum"), EncryptedMark + jpeg}})});
    // Finds an item by the start of its name. A missing one is reported and an empty TFound
    // returned, so the checks that follow fail without ending the test.
    const auto found = [](const TSearchRun& run, const char* stem) {
        for (const TFound& item : run.Items) {
            if (item.Name.startsWith(QString::fromLatin1(stem)))
                return item;
        }
        ADD_FAILURE() << stem << " not found";
        return TFound{};
    };

    TSearchQuery query = Text(QStringLiteral("pic"));
    TSearchRun run = Run(query);
    TFound none = found(run, "picnone");
    EXPECT_TRUE(none.Bitmap.isNull());
    EXPECT_EQ(none.Icon.size(), QSize(48, 48));
    // The icon is asked for with the record's full file name.
    EXPECT_TRUE(icons->Asked.contains(none.FileName));
    EXPECT_TRUE(std::all_of(icons->Sizes.cbegin(), icons->Sizes.cend(), [](int size) { return size == 48; }));
    // Stored size, turned a quarter.
    TFound turned = found(run, "picturned");
    EXPECT_TRUE(turned.Icon.isNull());
    // The stored 40 x 20 picture is delivered as 20 x 40.
    EXPECT_EQ(turned.Bitmap.size(), QSize(20, 40));
    EXPECT_EQ(turned.Bitmap.format(), QImage::Format_BGR888);
    // Without a decrypter the blob is no picture.
    EXPECT_TRUE(found(run, "piclocked").Bitmap.isNull());
    EXPECT_FALSE(found(run, "piclocked").Icon.isNull());

    // With a size set, pictures are drawn onto a square of that size with transparency, instead of
    // being delivered at their stored size.
    query.ThumbnailSize = 100;
    {
        // Installed for this one run; the block's end puts the previous service back before the
        // next case.
        TScopedDecrypter decrypter(std::make_shared<TFakeDecrypter>(true));
        run = Run(query);
    }
    turned = found(run, "picturned");
    EXPECT_EQ(turned.Bitmap.size(), QSize(100, 100));
    EXPECT_EQ(turned.Bitmap.format(), QImage::Format_ARGB32);
    // 20 x 40 in the middle: above the centre it is the picture, beside it transparent.
    EXPECT_EQ(qAlpha(turned.Bitmap.pixel(50, 35)), 255);
    // Centred on 100 x 100, the picture covers columns 40 to 59 and rows 30 to 69. The point (50,
    // 35) lies inside it, and (35, 50) to its left.
    EXPECT_EQ(qAlpha(turned.Bitmap.pixel(35, 50)), 0);
    const TFound opened = found(run, "piclocked");
    EXPECT_EQ(opened.Bitmap.size(), QSize(100, 100));
    // An item carries either a picture or an icon; the icon is only for records whose picture
    // cannot be made.
    EXPECT_TRUE(opened.Icon.isNull());

    {
        TScopedDecrypter decrypter(std::make_shared<TFakeDecrypter>(false));
        run = Run(query);
    }
    // A recognised blob that stays locked is treated like a missing thumbnail: no error, just the
    // icon.
    EXPECT_TRUE(found(run, "piclocked").Bitmap.isNull());
    EXPECT_EQ(found(run, "piclocked").Icon.size(), QSize(48, 48));
}

} // namespace

// Lookups that tell whether the builder may narrow the words by the collection's word index.
class TIndexLookups : public TFakeLookups {
public:
    explicit TIndexLookups(bool indexed) : FIndexed(indexed) {}
    // Only steers which statement is built. Both forms are then run on the real collection, so the
    // word index has to exist there.
    bool WordIndexReady() override { return FIndexed; }

private:
    bool FIndexed;
};

// Builds each search twice, once to read every row and once through the word index, and requires
// the same IDs from both. The index may only narrow the candidates: a record it misses, through
// different letter folding or a stale entry, makes the two sets differ.
TEST_F(Search, FindsTheSameRecordsThroughTheWordIndexAsByReadingEveryRow) {
    const auto keywords = [](const QString& text) { return QVariantMap{{QStringLiteral("KeyWords"), text}}; };
    // Letters like() folds alike that the index's own folding may not, next to plain ones.
    const std::vector<TRecord> records = {
        {QStringLiteral("lake"), City, keywords(QStringLiteral("Озеро лес"))},
        {QStringLiteral("lakeside"), City, {{QStringLiteral("Comment"), QStringLiteral("на ОЗЕРЕ")}}},
        {QStringLiteral("upper"), City, {{QStringLiteral("Comment"), QStringLiteral("ΟΔΥΣΣΕΥΣ")}}},
        {QStringLiteral("final"), City, {{QStringLiteral("Comment"), QStringLiteral("οδυσσευς")}}},
        {QStringLiteral("kelvin"), City, keywords(QStringLiteral("\u212Aelvin"))},
        {QStringLiteral("longs"), City, {{QStringLiteral("Comment"), QStringLiteral("Profeſſor")}}},
        {QStringLiteral("sharp"), City, {{QStringLiteral("Comment"), QStringLiteral("STRA\u1E9EE")}}},
        {QStringLiteral("dotted"), City, {{QStringLiteral("Comment"), QStringLiteral("İstanbul")}}},
        {QStringLiteral("faces"), City, {{QStringLiteral("Comment"), QStringLiteral("😀😁😂 party")}}},
        {QStringLiteral("nul"),
         City,
         {{QStringLiteral("Comment"), QStringLiteral("before") + QChar(0) + QStringLiteral("after")}}},
        {QStringLiteral("snake_case_name"), City, {}},
        {QStringLiteral("short"), City, keywords(QStringLiteral("ab"))},
    };
    for (const TRecord& record : records)
        AddRecord(record);
    // Rows changed after the index was made: what they held before finds them no more.
    Execute(FFile,
            {QStringLiteral("UPDATE ImageTable SET Comment = 'harbour lights' WHERE Name = 'sea2.jpg'"),
             QStringLiteral("DELETE FROM ImageTable WHERE Name = 'boat.jpg'")});

    struct TCase {
        const char* Text;
        bool Indexed; // the index narrows it
        QStringList Persons = {};
    };
    // Here the index is expected when a wanted word has an unbroken run of at least three
    // characters and only keywords, comment or file name are searched. So "озе?о" qualifies by its
    // first three letters, while "оз*ро" has two runs of two. Excluded words alone do not qualify,
    // nor do searches that include groups or links.
    const std::vector<TCase> cases = {
        {"озеро", true},
        {"ОЗЕРО", true},
        {"озер", true},
        {"оз", false},
        {"лес озеро", true},
        {"озеро -лес", true},
        {"оз*ро", false},
        {"озе?о", true},
        {"[+K]озеро", true},
        {"[+C]озере", true},
        {"[+F]snake", true},
        {"[+G]Family", false},
        {"[+KL]озеро", false},
        {"ΟΔΥΣΣΕΥΣ", true},
        {"οδυσσευς", true},
        {"kelvin", true},
        {"KELVIN", true},
        {"professor", true},
        {"straße", true},
        {"STRASSE", true},
        {"İSTANBUL", true},
        {"istanbul", true},
        {"😀😁😂", true},
        {"after", true},
        {"snake_case", true},
        {"sea sun", true},
        {"cat", true},
        {"jpg", true},
        {"beach", true},
        {"boat", true},
        {"harbour", true},
        {"*", false},
        {"", false},
        {"-cat", false},
        {"x') OR 1=1", true},
        {"O'Brien", true},
        {"ab", false},
        {"jpg", true, {QStringLiteral("Anna")}},
        {"ann", true, {QStringLiteral("Anna")}},
    };
    // Indexed words that match no record, by like() as by the index.
    const QStringList nothing = {QStringLiteral("STRASSE"), QStringLiteral("istanbul"),
                                 QStringLiteral("boat"), QStringLiteral("озеро -лес")};
    // Collects IDs into a set, so the order of the rows plays no part in the comparison.
    const auto found = [&](const TDBQueryParams& params) {
        TCollectionQuery query = FContext->NewQuery(cmRead);
        params.ApplyToDS(*query);
        OpenDataSet(*query);
        std::set<qint32> ids;
        for (; !query->Eof(); query->Next())
            ids.insert(query->FieldByName(QStringLiteral("ID")).AsInteger());
        return ids;
    };
    for (const TCase& c : cases) {
        TSearchQuery query(0);
        query.Text = QString::fromUtf8(c.Text);
        query.Persons = c.Persons;
        TIndexLookups scan(false), indexed(true);
        TDBQueryParams scanned, narrowed;
        ASSERT_TRUE(BuildSearchSQL(query, scan, scanned)) << c.Text;
        ASSERT_TRUE(BuildSearchSQL(query, indexed, narrowed)) << c.Text;
        EXPECT_FALSE(scanned.Query.contains(QStringLiteral("MATCH"))) << c.Text;
        // Checks that the index is really used where expected. Otherwise two identical full reads
        // would agree and prove nothing.
        EXPECT_EQ(narrowed.Query.contains(QStringLiteral("MATCH")), c.Indexed)
            << c.Text << ": " << narrowed.Query.toStdString();
        // Reading every row is the reference that the narrowed search has to equal.
        const std::set<qint32> expected = found(scanned);
        EXPECT_EQ(found(narrowed), expected) << c.Text;
        // Two empty results would also be equal, so a case must find something unless it is listed
        // as finding nothing. Cases with persons are left out, since the fake lookup gives Anna
        // the made-up ID 7.
        if (c.Indexed && c.Persons.isEmpty() && !nothing.contains(QString::fromUtf8(c.Text)))
            EXPECT_FALSE(expected.empty()) << c.Text << " finds something to compare";
    }
}
