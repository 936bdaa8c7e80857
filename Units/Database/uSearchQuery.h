#pragma once
// A collection search as the explorer asks for it, and the pure rule that turns it into one SQL
// statement over the image table. What the user typed never becomes SQL text: every word, name,
// number and date is a bound parameter, and names match literally (LIKE with "\" as escape), while
// typed words keep "*", "?" and "_" as wildcards. Plain values for one thread.

#include "uDBQueryParams.h"
#include "uDateTime.h"
#include "uExceptions.h"

#include <QString>
#include <QStringList>

#include <memory>

class TPersonCollection;

// 1900-01-01 and 2100-01-01: the widest date range, the defaults of a search.
constexpr TDateTime SearchMinDate = 2.0;
constexpr TDateTime SearchMaxDate = 73051.0;
// Every form but the person search stops after this many rows.
constexpr int SearchRowLimit = 1000;
// What a typed text may hold: words (blank-separated, or the record numbers of a list) and the
// characters of each word, command arguments included. SQLite refuses far smaller texts than a user
// can paste (pattern and expression-tree limits); past these the search says so in its own words.
constexpr int SearchMaxWords = 64;
constexpr int SearchMaxWordLength = 1000;

class TSearchQuery {
public:
    explicit TSearchQuery(int thumbnailSize) : ThumbnailSize(thumbnailSize) {}

    int ThumbnailSize; // edge of the square result pictures; 0 keeps the stored thumbnail's size
    QStringList Groups;
    bool GroupsAnd = false; // every group, else any of them
    QStringList Persons;
    bool PersonsAnd = false; // every person marked on the photo, else any of them
    QStringList Colors;      // a record must carry all of them
    QString Text;            // as typed, or a command such as ":Duplicates:"
    int RatingFrom = 0;
    int RatingTo = 10;
    bool IncludePrivate = false; // false: only Access = 0
    TDateTime DateFrom = SearchMinDate;
    TDateTime DateTo = SearchMaxDate; // its whole day counts
    // 1 name, 2 date and time, 3 rating, 4 file size, 5 picture area, 7 none, 8 view count, else ID.
    int SortMode = 2;
    bool SortDescending = false;
    bool IncludeHidden = false; // false: only Include <> 0
    bool UseOrderBy = true;     // false: no ORDER BY at all
};

// What the search must read from the collection while its statement is built. Same thread as the
// builder; each call blocks on the file.
class ISearchLookups {
public:
    virtual ~ISearchLookups() = default;
    // The persons of these names, as typed (letter case ignored).
    virtual std::unique_ptr<TPersonCollection> GetPersonsByNames(const QStringList& names) = 0;
    // The record's FFileName as stored; "" when there is none.
    virtual QString FindFileNameByID(qint32 id) = 0;
    // The record's picture hash; "" when it has none or there is no record.
    virtual QString FindImageHashByID(qint32 id) = 0;
    // Whether the collection has a current word index (uDBScheme.h) to narrow a word search with.
    virtual bool WordIndexReady() { return false; }
};

// A search text that cannot become a statement ("12$$": an empty record number; too many or too long
// words). Its message is for the user, translated in the scope "Search".
class ESearchQueryError : public Exception {
public:
    using Exception::Exception;
};

// The command a search text is (":Duplicates:", ":Folder(x):" …), by the rules the statement is built
// with; None for a text of words.
enum class TSearchCommand { None, DeletedFiles, Duplicates, Links, KeyWord, Group, Person, Folder, Similar };
TSearchCommand SearchCommandOf(const QString& text);

// What of a search besides its text the search takes: everything for words, less for a command (the
// duplicates view takes nothing, a folder search only the private records' flag).
struct TSearchTextScope {
    bool Command = false;
    bool Rating = true;
    bool Dates = true;
    bool Lists = true; // groups, persons and colours
    bool Sort = true;
    bool Private = true; // the flag that includes private records
    bool Hidden = true;  // the flag that includes hidden records; a command includes them always
};
TSearchTextScope SearchTextScope(const QString& text);

// The folder a ":Folder(x):" search names: a leading "~" or "~/" is the home folder; the rest is as
// typed, for folders are told apart by their exact letters.
QString SearchFolderArgument(const QString& argument);

// Fills `params` with the statement of the query and its parameters. False when the query can find
// nothing and needs no statement (a record list without numbers, a similar-picture search for a
// record without hash, a folder of no record); raises ESearchQueryError for a malformed text.
bool BuildSearchSQL(const TSearchQuery& query, ISearchLookups& lookups, TDBQueryParams& params);
