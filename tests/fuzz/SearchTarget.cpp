// The search language on a small collection: the first line of the input is the typed text, the next
// ones the groups, the persons and the colours of the search options (blank-separated), the last a few
// option digits. The search runs as the explorer's worker runs it; errors come back as messages.

#include "FuzzSupport.h"

#include "RepositoryTestSupport.h"
#include "uDatabaseSearch.h"
#include "uMediaItem.h"

namespace {

// Lets the search run on the calling thread: the form check passes and a stop is never requested,
// so no input's search is cut short from here.
class TFuzzSearchThread : public ISearchThread {
public:
    bool SynchronizedFormCheck() override { return true; }
    bool StopRequested() const override { return false; }
};

// A few records of the search tests' kinds: words, groups, persons, colours, a hidden and a private one.
std::shared_ptr<IDBContext> Collection() {
    // Built by the first input and shared by all later ones, so the rows are inserted once per
    // process. FuzzStartup must run first, since FuzzHome() is empty until then and the file would
    // land in the root folder.
    static const std::shared_ptr<IDBContext> context = [] {
        FuzzStartup();
        const QString file = FuzzHome() + QStringLiteral("/Photos.lumoria");
        WriteSampleCollection(file);
        TDBScheme::CreateCollection(file);
        QVariantMap person{{QStringLiteral("ObjectType"), 1},
                           {QStringLiteral("ObjectUniqID"), QStringLiteral("Anna")},
                           {QStringLiteral("ObjectName"), QStringLiteral("Anna")},
                           {QStringLiteral("BirthDate"), 0},
                           {QStringLiteral("Sex"), 0},
                           {QStringLiteral("CreateDate"), 45000.5}};
        for (const char* text : {"RelatedGroups", "Phone", "Address", "Company", "JobTitle", "IMNumber",
                                 "Email", "ObjectComment"})
            person.insert(QString::fromLatin1(text), QString());
        // The row's id is kept because the mapping at the end ties a picture to this person.
        const qint64 anna = InsertRow(file, QStringLiteral("Objects"), person);
        // Starts from default values and lets the caller's override them, as insert replaces the
        // value of an existing key: "hidden" passes Include 0, which takes the place of the 1 set
        // here.
        const auto record = [&](const QString& name, const QVariantMap& values) {
            QVariantMap row{{QStringLiteral("IsDate"), 1},
                            {QStringLiteral("Include"), 1},
                            {QStringLiteral("DateToAdd"), 45000}};
            for (auto it = values.cbegin(); it != values.cend(); ++it)
                row.insert(it.key(), it.value());
            return InsertImage(file, QStringLiteral("/photos/") + name + QStringLiteral(".jpg"), 7, row);
        };
        record(QStringLiteral("sea"), {{QStringLiteral("KeyWords"), QStringLiteral("sea sun")}});
        record(QStringLiteral("boat"), {{QStringLiteral("Comment"), QStringLiteral("a boat, 50% off")}});
        record(QStringLiteral("family"), {{QStringLiteral("Groups"), QStringLiteral("${f}[#Family#]")}});
        record(QStringLiteral("link"), {{QStringLiteral("Links"), QStringLiteral("[5]{Note}zeta;")}});
        record(QStringLiteral("red"),
               {{QStringLiteral("Colors"), QStringLiteral("FF0000")}, {QStringLiteral("Rating"), 4}});
        record(QStringLiteral("hidden"), {{QStringLiteral("Include"), 0}});
        record(QStringLiteral("private"), {{QStringLiteral("Access"), 1}});
        const qint32 annaPhoto = record(QStringLiteral("anna"), {});
        // Ties Anna's object row to her picture by their ids. Both inserts must come first, since
        // their results are used here.
        InsertRow(file, QStringLiteral("ObjectMapping"),
                  {{QStringLiteral("ObjectID"), anna},
                   {QStringLiteral("ImageID"), annaPhoto},
                   {QStringLiteral("Left"), 0},
                   {QStringLiteral("Right"), 0},
                   {QStringLiteral("Top"), 0},
                   {QStringLiteral("Bottom"), 0},
                   {QStringLiteral("ImageWidth"), 0},
                   {QStringLiteral("ImageHeight"), 0},
                   {QStringLiteral("PageNumber"), 0}});
        return std::make_shared<TDBContext>(file);
    }();
    return context;
}

// Splits one input line at blanks, dropping empty parts, so "a  b" gives two entries. An index
// past the last line gives an empty list, so short inputs need no check by the caller.
QStringList Line(const QStringList& lines, int index) {
    return index < lines.size() ? lines[index].split(u' ', Qt::SkipEmptyParts) : QStringList();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::shared_ptr<IDBContext> context = Collection();
    const QStringList lines =
        QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)).split(u'\n');
    // Any newline counts, even a trailing one: "sea" is one line and passes 0, while "sea\n"
    // splits into "sea" and an empty line and passes 16.
    auto query = std::make_unique<TSearchQuery>(lines.size() > 1 ? 16 : 0);
    query->Text = lines.value(0);
    query->Groups = Line(lines, 1);
    query->Persons = Line(lines, 2);
    query->Colors = Line(lines, 3);
    const QString options = lines.value(4);
    // A position past the end and a character that is no digit both give -1. The number options
    // then keep the query's own defaults, while the flags become false. "3101" sets SortMode 3,
    // descending order and PersonsAnd, leaves GroupsAnd false and does not touch RatingFrom.
    const auto digit = [&](int index) { return index < options.size() ? options[index].digitValue() : -1; };
    if (digit(0) >= 0)
        query->SortMode = digit(0);
    query->SortDescending = digit(1) == 1;
    query->GroupsAnd = digit(2) == 1;
    query->PersonsAnd = digit(3) == 1;
    query->IncludePrivate = digit(4) == 1;
    query->IncludeHidden = digit(5) == 1;
    if (digit(6) >= 0)
        query->RatingFrom = digit(6);

    // The thread and both counters are declared before the search because it holds references to
    // them through its arguments and callbacks; they must outlive it.
    TFuzzSearchThread thread;
    int packets = 0;
    int errors = 0;
    TDatabaseSearch search(thread, std::move(query), context,
                           [&](TDatabaseSearch*, const QString&) { ++errors; });
    // Set before Execute so that no packet goes uncounted. A search may deliver several packets;
    // the check below only asks whether there was at least one.
    search.OnPacket = [&](TDatabaseSearch*, TMediaItemCollection&) { ++packets; };
    search.Execute();
    // A search ends with its final packet or with one error, never with both or neither.
    if ((errors == 0) == (packets == 0) || errors > 1)
        std::abort();
    return 0;
}
