/*
 * Turns a search request into one SQL text with bound parameters. The text is first read as a
 * command of the form ":Word(argument):"; anything else is a list of record numbers ending in "$"
 * or a search for words. The builder then adds its clauses to one growing string, so the order of
 * the calls is the order of the clauses: source and WHERE, filters, person grouping, ORDER BY,
 * LIMIT. Values taken from the request are bound under names, not written into the SQL. A search
 * that has nothing to look for gives false, and one that breaks a limit throws ESearchQueryError.
 */
#include "uSearchQuery.h"

#include "uDBFiles.h"
#include "uDBScheme.h"
#include "uDiscMapping.h"
#include "uFormatEx.h"
#include "uMediaRepository.h"
#include "uPathUtils.h"
#include "uPersons.h"
#include "uSQLiteFunctions.h"
#include "uStoredFileNames.h"
#include "uTranslate.h"

#include <QDir>

#include <algorithm>
#include <cmath>

namespace {

// Record states a search leaves out.
constexpr int AttrMissing = 1;
constexpr int AttrDeleted = 4;
// Access of a private record, as the folder and similar-picture searches test it.
constexpr int AccessPrivate = 1;
// The sort mode that adds no ORDER BY at all; numbers without a case of their own sort by ID.
constexpr int SortNone = 7;

// The commands a search text can be, written ":Word:" or ":Word(argument):".
const QString CommandDeletedFiles = QStringLiteral("DeletedFiles");
const QString CommandDuplicates = QStringLiteral("Duplicates");
const QString CommandLinks = QStringLiteral("Links");
const QString CommandKeyWord = QStringLiteral("KeyWord");
const QString CommandGroup = QStringLiteral("Group");
const QString CommandPerson = QStringLiteral("Person");
const QString CommandFolder = QStringLiteral("folder");
const QString CommandSimilar = QStringLiteral("similar");

// "$DB$" is left in the finished text; nothing here replaces it.
const QString SelectAll = QStringLiteral("SELECT * FROM $DB$ ");
const QString SelectAllWhere = QStringLiteral("SELECT * FROM $DB$ WHERE ");
// The bracket after IM.ID closes one the caller must have opened, so this text fits only behind
// "FROM ($DB$ IM".
const QString PersonJoin = QStringLiteral(" INNER JOIN ObjectMapping PM on PM.ImageID = IM.ID) INNER JOIN "
                                          "Objects P on P.ObjectID = PM.ObjectID");
// What a text search with persons selects, in place of "*": a column not listed here is missing
// from its rows and cannot be sorted by.
const QStringList PersonColumns = {
    QStringLiteral("Access"),     QStringLiteral("Attr"),      QStringLiteral("Comment"),
    QStringLiteral("DateToAdd"),  QStringLiteral("FFileName"), QStringLiteral("FileSize"),
    QStringLiteral("Groups"),     QStringLiteral("Height"),    QStringLiteral("ID"),
    QStringLiteral("Include"),    QStringLiteral("IsDate"),    QStringLiteral("IsTime"),
    QStringLiteral("Keywords"),   QStringLiteral("Links"),     QStringLiteral("StrTh"),
    QStringLiteral("Name"),       QStringLiteral("Rating"),    QStringLiteral("Rotated"),
    QStringLiteral("thum"),       QStringLiteral("aTime"),     QStringLiteral("Width"),
    QStringLiteral("Colors"),     QStringLiteral("Histogram"), QStringLiteral("ViewCount"),
    QStringLiteral("DateUpdated")};

// The duplicates view orders itself; a deleted record shows in it no more than it counts in it.
const QString DuplicatesSQL = QStringLiteral(
    "SELECT Im.* FROM $DB$ Im inner join (SELECT StrThCrc,StrTh,Max(DateToAdd) as [Date],Max(Rating) as "
    "[Rating] FROM ImageTable where length(StrTh) > 0 AND Attr<>%1 group by StrThCrc,StrTh having "
    "Count(Id) > 1) dp on dp.StrTh = Im.StrTh and dp.StrThCrc = Im.StrThCrc WHERE Im.Attr<>%1 order by "
    "dp.[Rating] desc, dp.[Date] desc, Im.StrThCrc");
// At least one link in the "[type]{name}value;" form of the Links column.
const QString LinksCondition = QStringLiteral(" where (Links like '%[%]%{%}%;%' )");

const QString RatingFrom = QStringLiteral("RatingFrom");
const QString RatingTo = QStringLiteral("RatingTo");
// Belongs behind each LIKE whose pattern went through EscapeLikePattern. The word search leaves it
// out, because there "%" and "_" are meant as wildcards.
const QString EscapeClause = QStringLiteral(" ESCAPE '\\'");

const QString SearchScope = QStringLiteral("Search");
const QString EmptyNumberText = QStringLiteral("The list of record numbers holds an empty number.");
const QString TooManyWordsText =
    QStringLiteral("The search holds too many words: at most {0} are searched for.");
const QString WordTooLongText =
    QStringLiteral("A word of the search is too long: at most {0} characters are searched for.");

[[noreturn]] void RaiseSearchError(const QString& text, int limit = 0) {
    throw ESearchQueryError(FormatEx(TranslateText(text, SearchScope), {limit}));
}

// The limit itself still passes: a word of exactly SearchMaxWordLength characters is searched for.
void CheckWordLength(const QString& word) {
    if (word.size() > SearchMaxWordLength)
        RaiseSearchError(WordTooLongText, SearchMaxWordLength);
}

void CheckWordCount(qsizetype count) {
    if (count > SearchMaxWords)
        RaiseSearchError(TooManyWordsText, SearchMaxWords);
}

// Parameters are added to the list by their bare name, while the SQL text refers to them with the
// colon.
QString Placeholder(const QString& name) {
    return u':' + name;
}

// Without `whole` a matching start is enough, which lets "KeyWord(sea)" be known by "KeyWord" with
// its argument still attached. Case does not matter either way.
bool IsCommand(const QString& command, const QString& word, bool whole) {
    return whole ? command.compare(word, Qt::CaseInsensitive) == 0
                 : command.startsWith(word, Qt::CaseInsensitive);
}

// x of "Word(x)": from the second character after the word up to the last one, not including it.
QString CommandArgument(const QString& command, const QString& word) {
    // The 2 stands for the two brackets. "KeyWord(sea)" has 12 characters and the word 7, so 3 are
    // left, read from position 8: "sea". "KeyWord()" gives 0 and a bare "KeyWord" gives -2, both
    // an empty argument.
    const qsizetype count = command.size() - word.size() - 2;
    return count > 0 ? command.mid(word.size() + 1, count) : QString();
}

// The argument of a command that becomes a LIKE pattern: one word of the search.
QString PatternArgument(const QString& command, const QString& word) {
    // The length is checked before the caller escapes the argument, so added escape characters do
    // not count against the limit.
    QString argument = CommandArgument(command, word);
    CheckWordLength(argument);
    return argument;
}

// The text a command is read from: an empty text is "*", and "%:…:" loses its "%".
QString CommandText(QString text) {
    // The "*" becomes "%" in the text search, which matches anything, so an empty search lists all
    // that the filters let through.
    if (text.isEmpty())
        text = QStringLiteral("*");
    if (text.size() > 3 && text.startsWith(QStringLiteral("%:")) && text.endsWith(u':'))
        text.remove(0, 1);
    return text;
}

// C of ":C:"; "" for a text of another form.
QString CommandBody(const QString& text) {
    // The size test keeps "::" from counting as a command with an empty body. ":Links:" gives
    // "Links".
    return text.size() > 2 && text.startsWith(u':') && text.endsWith(u':') ? text.mid(1, text.size() - 2)
                                                                           : QString();
}

// The first two commands take no argument and must match whole, so ":Duplicates(x):" is no command
// and is searched for as text. None of the words is the start of another, so the order of the
// tests does not change the answer.
TSearchCommand CommandOfBody(const QString& command) {
    if (command.isEmpty())
        return TSearchCommand::None;
    if (IsCommand(command, CommandDeletedFiles, true))
        return TSearchCommand::DeletedFiles;
    if (IsCommand(command, CommandDuplicates, true))
        return TSearchCommand::Duplicates;
    if (IsCommand(command, CommandLinks, false))
        return TSearchCommand::Links;
    if (IsCommand(command, CommandKeyWord, false))
        return TSearchCommand::KeyWord;
    if (IsCommand(command, CommandGroup, false))
        return TSearchCommand::Group;
    if (IsCommand(command, CommandPerson, false))
        return TSearchCommand::Person;
    if (IsCommand(command, CommandFolder, false))
        return TSearchCommand::Folder;
    if (IsCommand(command, CommandSimilar, false))
        return TSearchCommand::Similar;
    return TSearchCommand::None;
}

// An empty entry must not reach the conditions: an empty colour, for example, would become the
// pattern "%%" and match every value.
QStringList NonEmpty(const QStringList& items) {
    QStringList result;
    for (const QString& item : items) {
        if (!item.isEmpty())
            result.append(item);
    }
    return result;
}

// Builds a single query. It keeps references to the query, the lookups and the parameters, so all
// three must outlive it. Most steps append to FSQL and rely on what stands there already; only
// AddPersonGrouping wraps the whole of it.
class TSearchSQLBuilder {
public:
    TSearchSQLBuilder(const TSearchQuery& query, ISearchLookups& lookups, TDBQueryParams& params)
        : FQuery(query), FLookups(lookups), FParams(params), FPersons(NonEmpty(query.Persons)) {}

    bool Build();

private:
    // Step by step as the search language reads a text.
    bool BuildCommand(TSearchCommand kind, const QString& command);
    bool BuildTextSearch(QString text);
    bool AddIdentifierList();
    void AddWordSearch(QString text);
    QString WordIndexCondition(const QStringList& columns, const QStringList& patterns);
    void AddPersonGrouping();
    void AddOrderBy();

    // Each adds its value as a parameter and gives the text that uses it.
    QString Bind(const QString& prefix, const QString& value);
    QString BindInteger(const QString& prefix, qint64 value);
    QString GroupsCondition();
    QString PersonsCondition();
    QString ColorsCondition();
    void AddCondition(const QString& condition);
    void AddCommonFilters(int kind);
    void AddRatingParams();
    void AddPrivateFilter();

    const TSearchQuery& FQuery;
    ISearchLookups& FLookups;
    TDBQueryParams& FParams;
    // Filtered once, so that the join, the condition and the grouping agree on whether the search
    // names persons.
    const QStringList FPersons;
    QString FSQL;
    // One counter for all prefixes: a required word and an excluded one become Word0 and Exclude1,
    // and no two bound names can collide.
    int FParamCount = 0;
    bool FLimited = true; // the person search reads every row
    bool FOrdered = true; // the duplicates view keeps its own order
    // Set once RatingFrom and RatingTo are in the parameters, since two steps of a word search
    // need them.
    bool FRatingBound = false;
};

// Query is assigned last, so a false answer or an exception leaves it as it came, though
// parameters may have been added by then.
bool TSearchSQLBuilder::Build() {
    const QString text = CommandText(FQuery.Text);
    const QString body = CommandBody(text);
    const TSearchCommand command = CommandOfBody(body);
    if (!(command == TSearchCommand::None ? BuildTextSearch(text) : BuildCommand(command, body)))
        return false;
    // The order must come before the limit: LIMIT then keeps the first rows of the sorted result.
    if (FOrdered && FQuery.UseOrderBy)
        AddOrderBy();
    if (FLimited)
        FSQL += QStringLiteral(" LIMIT %1").arg(SearchRowLimit);
    FParams.Query = FSQL;
    return true;
}

// Each case starts FSQL afresh and must leave a WHERE behind it, because the filters that follow
// mostly begin with AND. False means the record named in the argument gives nothing to search by.
bool TSearchSQLBuilder::BuildCommand(TSearchCommand kind, const QString& command) {
    switch (kind) {
    case TSearchCommand::None:
        return false;
    case TSearchCommand::DeletedFiles:
        // Ends in a bare WHERE, because the filter of kind 1 starts with a condition and not with
        // AND.
        FSQL = SelectAllWhere;
        AddCommonFilters(1);
        break;
    case TSearchCommand::Duplicates:
        // One arg call fills both places of %1, in the inner grouping and in the outer WHERE, so a
        // deleted copy neither makes a duplicate nor is listed as one.
        FSQL = DuplicatesSQL.arg(AttrDeleted);
        // That text ends in its own ORDER BY, and a second one behind it would not parse.
        FOrdered = false;
        break;
    case TSearchCommand::Links:
        FSQL = SelectAll + LinksCondition;
        AddCommonFilters(0);
        break;
    case TSearchCommand::KeyWord: {
        // Matches anywhere in the column: "sea" becomes "%sea%" and also finds "seaside".
        const QString pattern = u'%' + EscapeLikePattern(PatternArgument(command, CommandKeyWord)) + u'%';
        FSQL = SelectAll + QStringLiteral(" where (KeyWords like %1%2) ")
                               .arg(Bind(QStringLiteral("KeyWord"), pattern), EscapeClause);
        AddCommonFilters(0);
        break;
    }
    case TSearchCommand::Group: {
        // The "#" on both sides makes the name match whole: "%#Sea#%" finds "#Sea#" but not
        // "#Seaside#".
        const QString pattern = QStringLiteral("%#") +
                                EscapeLikePattern(PatternArgument(command, CommandGroup)) +
                                QStringLiteral("#%");
        FSQL = SelectAll + QStringLiteral(" WHERE (Groups like %1%2)")
                               .arg(Bind(QStringLiteral("GroupName"), pattern), EscapeClause);
        AddCommonFilters(0);
        break;
    }
    case TSearchCommand::Person: {
        // No "%" is added, so the pattern has to match the whole trimmed name.
        const QString pattern = EscapeLikePattern(PatternArgument(command, CommandPerson));
        FSQL = QStringLiteral("SELECT * FROM ($DB$ IM") + PersonJoin +
               QStringLiteral(" WHERE (trim(P.ObjectName) like %1%2)")
                   .arg(Bind(QStringLiteral("PersonName"), pattern), EscapeClause);
        AddCommonFilters(0);
        break;
    }
    case TSearchCommand::Folder: {
        // The path is compared and not used as a LIKE pattern, so the word limit does not apply to
        // it.
        const QString argument = CommandArgument(command, CommandFolder);
        bool isNumber = false;
        // An argument of digits alone is taken as a record ID, so "folder(2019)" asks for the
        // folder of record 2019 and not for one called 2019.
        const qint32 id = argument.toInt(&isNumber);
        qint32 crc = 0;
        QString storedFolder;
        if (isNumber) {
            // A number names a record: the search shows the folder of its file.
            const QString fileName = FLookups.FindFileNameByID(id);
            if (fileName.isEmpty())
                return false;
            crc = FolderPathCRC(fileName, true);
            // Keeps the last slash: "/a/b/c.jpg" gives "/a/b/". The SQL below brings FFileName to
            // the same form, as its rtrim strips characters from the right until it meets a slash;
            // without the trailing slash here the two would never be equal.
            storedFolder = fileName.left(fileName.lastIndexOf(u'/') + 1);
        } else {
            // The slash is added when the argument lacks it, so that "/a/b" and "/a/b/" give one
            // checksum and one stored form.
            const QString folder = WithTrailingSlash(SearchFolderArgument(argument));
            crc = FolderPathCRC(folder, false);
            storedFolder = ToStoredFileName(folder);
        }
        FSQL = QStringLiteral("Select * From $DB$ WHERE FolderCRC = :CRC AND Attr <> %1").arg(AttrDeleted);
        FParams.AddIntegerParam(QStringLiteral("CRC"), crc);
        // The checksum is of the lower-cased folder; its stored files tell its own letters. A disc's
        // names keep the disc's form, whose letters the checksum already compares.
        if (DiscMapping::IsStaticPath(storedFolder))
            FSQL += QStringLiteral(" AND (rtrim(FFileName, replace(FFileName, '/', '')) = %1)")
                        .arg(Bind(QStringLiteral("Folder"), storedFolder));
        AddPrivateFilter();
        break;
    }
    case TSearchCommand::Similar: {
        bool isNumber = false;
        qint32 id = CommandArgument(command, CommandSimilar).toInt(&isNumber);
        if (!isNumber)
            id = 0;
        // A record without a hash is like no other: an empty hash would find every such record.
        const QString hash = FLookups.FindImageHashByID(id);
        if (hash.isEmpty())
            return false;
        // Similar means an equal StrTh, so the record asked about can itself be among the rows.
        FSQL = QStringLiteral("SELECT * FROM $DB$ WHERE StrTh = :str AND Attr <> %1").arg(AttrDeleted);
        FParams.AddImageHashParam(QStringLiteral("str"), hash);
        AddPrivateFilter();
        break;
    }
    }
    return true;
}

bool TSearchSQLBuilder::BuildTextSearch(QString text) {
    text.remove(u'"');
    // The typed "%" must go before "*" is turned into "%", or the new wildcards would be removed
    // with it. "a%b*c?" ends as "ab%c_".
    text.remove(u'%');
    text.replace(u'*', u'%');
    text.replace(u'?', u'_');

    if (FPersons.isEmpty()) {
        FSQL = SelectAll;
    } else {
        // Each column gets its plain name back, as in "IM.ID AS ID", because the ORDER BY is later
        // added outside the grouped query, where IM is no longer known.
        QStringList columns;
        for (const QString& column : PersonColumns)
            columns.append(QStringLiteral("IM.%1 AS %1").arg(column));
        FSQL = QStringLiteral("SELECT ") + columns.join(u',') + QStringLiteral(" FROM ($DB$ IM") + PersonJoin;
        FLimited = false;
    }

    // A closing "$" marks a list of record numbers, such as "12$15$"; otherwise the text is split
    // into words.
    if (text.endsWith(u'$')) {
        if (!AddIdentifierList())
            return false;
    } else {
        AddWordSearch(text);
    }

    AddCommonFilters(0);
    if (!FQuery.IncludeHidden)
        FSQL += QStringLiteral(" and (Include <> 0) ");
    // Has to come after the last filter, since it puts "Group by" behind the WHERE and closes the
    // whole in a subquery.
    if (!FPersons.isEmpty())
        AddPersonGrouping();
    return true;
}

bool TSearchSQLBuilder::AddIdentifierList() {
    // Only digits and "$" are kept, so "12$ 15$" reads like "12$15$".
    QString digits;
    for (const QChar c : FQuery.Text) {
        if ((c >= u'0' && c <= u'9') || c == u'$')
            digits += c;
    }
    // A lone "$" names no record, so there is nothing to search for.
    if (digits.size() < 2)
        return false;
    CheckWordCount(digits.count(u'$'));
    QString list = QStringLiteral("(");
    qsizetype start = 0;
    // For "12$15$" the first "$" at 2 gives "12" and moves start to 3, the next at 5 gives "15"
    // and moves start to 6, and no further "$" ends the loop.
    for (qsizetype end = digits.indexOf(u'$'); end >= 0; end = digits.indexOf(u'$', start)) {
        const QString number = digits.mid(start, end - start);
        start = end + 1;
        // Two marks in a row, as in "12$$15$", are refused with an error instead of being skipped.
        if (number.isEmpty())
            RaiseSearchError(EmptyNumberText);
        bool fits = false;
        const qint64 id = number.toLongLong(&fits);
        // Too long for any ID: it names no record.
        if (fits)
            list += QStringLiteral(" (ID=%1) OR").arg(BindInteger(QStringLiteral("ID"), id));
    }
    // Completes the OR left open by the last number, and keeps the list valid SQL when no number
    // fitted. "12$15$" gives "( (ID=:ID0) OR (ID=:ID1) OR (ID=0))".
    list += QStringLiteral(" (ID=0))");
    FSQL += QStringLiteral(" where (") + list + u')';
    if (const QString groups = GroupsCondition(); !groups.isEmpty())
        AddCondition(groups);
    // The condition names P.ObjectName, which exists only through the join; BuildTextSearch adds
    // that join under the same test of FPersons.
    if (const QString persons = PersonsCondition(); !persons.isEmpty())
        AddCondition(persons);
    return true;
}

// Reads an optional column choice such as "[+kf]", then splits the rest at spaces into required
// words and words excluded by a leading "-". The pieces are joined behind the rating range, which
// opens the WHERE.
void TSearchSQLBuilder::AddWordSearch(QString text) {
    QStringList columns;
    const qsizetype open = text.indexOf(QStringLiteral("[+"));
    // Without a closing bracket there is no column choice, and "[+" remains part of an ordinary
    // word.
    const qsizetype close = open >= 0 ? text.indexOf(u']', open + 2) : -1;
    if (close >= 0) {
        QString letters;
        for (const QChar c : text.mid(open + 2, close - open - 2).toUpper()) {
            if (QStringLiteral("CFGKL").contains(c) && !letters.contains(c))
                letters += c;
        }
        // Sorted downwards, so the same letters give the same SQL in any order: "[+fk]" and
        // "[+kf]" both search KeyWords, then FFileName.
        std::sort(letters.begin(), letters.end(), [](QChar a, QChar b) { return a > b; });
        for (const QChar letter : letters.left(5)) {
            switch (letter.unicode()) {
            case u'C':
                columns.append(QStringLiteral("Comment"));
                break;
            case u'F':
                columns.append(QStringLiteral("FFileName"));
                break;
            case u'G':
                columns.append(QStringLiteral("Groups"));
                break;
            case u'K':
                columns.append(QStringLiteral("KeyWords"));
                break;
            default:
                columns.append(QStringLiteral("Links"));
                break;
            }
        }
        // Without a column letter the bracket stays, as a word of its own.
        const QString part = text.mid(open, close - open + 1);
        // A choice that was understood is cut out of the text with nothing in its place, so
        // "a[+k]b" leaves the single word "ab".
        text.replace(open, close - open + 1, columns.isEmpty() ? u' ' + part + u' ' : QString());
    }
    if (columns.isEmpty())
        columns = {QStringLiteral("FFileName"), QStringLiteral("Comment"), QStringLiteral("KeyWords")};

    // A word of nothing but "%" (the empty text, or no word but excluded ones) matches every value of
    // these NOT NULL columns: it adds no condition, which spares a LIKE per column and row.
    const auto matchesAnything = [](const QString& word) {
        return std::all_of(word.cbegin(), word.cend(), [](QChar c) { return c == u'%'; });
    };
    const QStringList words = text.split(u' ', Qt::SkipEmptyParts);
    // Excluded words and pure wildcards count towards the limit too.
    CheckWordCount(words.size());
    for (const QString& word : words)
        CheckWordLength(word);
    QStringList required;
    QStringList requiredPatterns;
    QStringList excluded;
    // "sea -sun" gives Word0 with "%sea%" and Exclude1 with "%sun%". The plain pattern of a
    // required word is kept beside its placeholder, because the word index needs the text itself.
    for (const QString& word : words) {
        if (!word.startsWith(u'-')) {
            if (!matchesAnything(word)) {
                requiredPatterns.append(u'%' + word + u'%');
                required.append(Bind(QStringLiteral("Word"), requiredPatterns.last()));
            }
        } else if (word.size() > 1) { // a lone "-" excludes no word
            excluded.append(Bind(QStringLiteral("Exclude"), u'%' + word.mid(1) + u'%'));
        }
    }

    // Joins the words inside each column first and the columns with "or" after. With " and " the
    // result reads "(FFileName like :Word0 and FFileName like :Word1) or (Comment like ...)", so
    // all required words must be found in the same column.
    const auto columnsText = [&](const QStringList& words, const QString& joint) {
        QStringList perColumn;
        for (const QString& column : columns) {
            QStringList terms;
            for (const QString& word : words)
                terms.append(column + QStringLiteral(" like ") + word);
            perColumn.append(terms.join(joint));
        }
        return u'(' + perColumn.join(QStringLiteral(") or (")) + u')';
    };

    // The range repeats in the common filters; here it makes sure a WHERE exists even when no word
    // adds a condition, so that later parts can begin with AND.
    AddRatingParams();
    FSQL += QStringLiteral(" where  ((Rating >= :%1) AND (Rating <= :%2)) ").arg(RatingFrom, RatingTo);
    if (const QString indexed = WordIndexCondition(columns, requiredPatterns); !indexed.isEmpty())
        FSQL += QStringLiteral(" and (") + indexed + u')';
    if (!required.isEmpty())
        FSQL += QStringLiteral(" and (") + columnsText(required, QStringLiteral(" and ")) + u')';
    if (const QString groups = GroupsCondition(); !groups.isEmpty())
        AddCondition(groups);
    if (const QString persons = PersonsCondition(); !persons.isEmpty())
        AddCondition(persons);
    if (const QString colors = ColorsCondition(); !colors.isEmpty())
        AddCondition(colors);
    // Joined with " or " and negated as a whole: a single excluded word in one of the searched
    // columns drops the row.
    if (!excluded.isEmpty())
        FSQL += QStringLiteral(" AND not (") + columnsText(excluded, QStringLiteral(" or ")) + u')';
}

// The rows the word index holds a match of every word's runs for, in one of the columns: at least
// the rows like() matches, so the patterns below still decide, over those rows alone. "" when the
// index cannot narrow the search (a column it lacks, no run long enough, no index): every row is read.
QString TSearchSQLBuilder::WordIndexCondition(const QStringList& columns, const QStringList& patterns) {
    // One column outside the index rules it out altogether: the columns are alternatives, and a
    // row matching only in that one would be lost.
    if (!std::all_of(columns.cbegin(), columns.cend(),
                     [](const QString& column) { return WordIndexColumns.contains(column); }))
        return {};
    QStringList phrases;
    for (const QString& pattern : patterns) {
        // The spellings of one run are alternatives, while the runs of all words must be present
        // together. Each spelling stands in double quotes with inner quotes doubled, so the index
        // reads it as text and not as query syntax.
        for (const QStringList& spellings : TrigramRunsOfLike(pattern)) {
            QStringList quoted;
            for (QString spelling : spellings)
                quoted.append(u'"' + spelling.replace(u'"', QStringLiteral("\"\"")) + u'"');
            phrases.append(u'(' + quoted.join(QStringLiteral(" OR ")) + u')');
        }
    }
    // The index is asked about only when there is something to look up in it.
    if (phrases.isEmpty() || !FLookups.WordIndexReady())
        return {};
    // Follows the shape of the LIKE part, with all runs required within one column: (FFileName :
    // (("sea") AND ("sun"))) OR (Comment : (...)). A looser or stricter shape would read needless
    // rows or lose matching ones.
    QStringList perColumn;
    for (const QString& column : columns)
        perColumn.append(QStringLiteral("(%1 : (%2))").arg(column, phrases.join(QStringLiteral(" AND "))));
    return QStringLiteral("ID IN (SELECT rowid FROM %1 WHERE %1 MATCH %2)")
        .arg(WordIndexTable, Bind(QStringLiteral("Words"), perColumn.join(QStringLiteral(" OR "))));
}

// The join gives a row for each pair of photo and person, so a photo with two of the named persons
// comes twice; grouping by its ID makes it one row again. With PersonsAnd the groups must also
// hold all the persons.
void TSearchSQLBuilder::AddPersonGrouping() {
    QString having;
    if (FQuery.PersonsAnd) {
        // Every named person once on the photo: the IDs, their count and their creation dates add up.
        const std::unique_ptr<TPersonCollection> found = FLookups.GetPersonsByNames(FPersons);
        qint64 sum = 0;
        QStringList ids;
        // IDs 3 and 5 give the sum 8. A photo with both yields two rows adding up to 8 and stays;
        // one with only person 3 yields 3 and one row and drops out. Without a collection the list
        // stays empty, and no photo passes.
        for (int i = 0; found && i < found->Count(); ++i) {
            sum += found->Items(i).ID;
            ids.append(BindInteger(QStringLiteral("PersonID"), found->Items(i).ID));
        }
        FParams.AddIntegerParam(QStringLiteral("PersonIDSum"), sum);
        // Counts the names asked for, not the persons found: if one of two names is unknown, a
        // photo showing the other person once has 1 against 2 and drops out.
        FParams.AddIntegerParam(QStringLiteral("PersonCount"), FPersons.size());
        // Dates are REAL: their sums agree only within rounding.
        having = QStringLiteral("having (SUM(P.ObjectID) = :PersonIDSum  and Count(*) = :PersonCount and "
                                "abs(SUM(P.CreateDate) - (select SUM(CreateDate) from Objects O where "
                                "O.ObjectID in (%1))) < 1e-6)")
                     .arg(ids.join(u','));
    }
    FSQL = QStringLiteral("SELECT * FROM (%1 Group by IM.ID %2)").arg(FSQL, having);
}

// An empty `d` leaves a column ascending. In most modes equal rows fall back on DateToAdd, which
// stays newest first whichever direction was asked for the main column.
void TSearchSQLBuilder::AddOrderBy() {
    const QString d = FQuery.SortDescending ? QStringLiteral(" DESC") : QString();
    switch (FQuery.SortMode) {
    case 1:
        FSQL += QStringLiteral(" ORDER BY Name") + d;
        break;
    case 2:
        // Both places of %1 take the direction, so the time of day turns round together with the
        // date.
        FSQL += QStringLiteral(" ORDER BY DateToAdd%1, aTime%1").arg(d);
        break;
    case 3:
        FSQL += QStringLiteral(" ORDER BY Rating%1, DateToAdd desc, aTime desc").arg(d);
        break;
    case 4:
        FSQL += QStringLiteral(" ORDER BY FileSize") + d;
        break;
    case 5:
        // Sorts by the number of pixels, so 4000 x 3000 comes level with 3000 x 4000.
        FSQL += QStringLiteral(" ORDER BY (Width*Height)%1, Rating, DateToAdd desc, aTime %1").arg(d);
        break;
    case SortNone:
        break;
    case 8:
        FSQL += QStringLiteral(" ORDER BY ViewCount%1, Rating, DateToAdd desc, aTime %1").arg(d);
        break;
    default:
        FSQL += QStringLiteral(" ORDER BY ID") + d;
        break;
    }
}

// The value goes into the parameters and only the placeholder, such as ":Word0", into the SQL, so
// quotes in a value cannot change the statement.
QString TSearchSQLBuilder::Bind(const QString& prefix, const QString& value) {
    const QString name = prefix + QString::number(FParamCount++);
    FParams.AddStringParam(name, value);
    return Placeholder(name);
}

QString TSearchSQLBuilder::BindInteger(const QString& prefix, qint64 value) {
    const QString name = prefix + QString::number(FParamCount++);
    FParams.AddIntegerParam(name, value);
    return Placeholder(name);
}

// Returns nothing when no group is named, and the callers then add no condition. The names are
// matched whole between "#", as in the Group command.
QString TSearchSQLBuilder::GroupsCondition() {
    QStringList terms;
    for (const QString& name : NonEmpty(FQuery.Groups))
        terms.append(QStringLiteral("Groups like ") +
                     Bind(QStringLiteral("Group"),
                          QStringLiteral("%#") + EscapeLikePattern(name) + QStringLiteral("#%")) +
                     EscapeClause);
    return terms.join(FQuery.GroupsAnd ? QStringLiteral(" AND ") : QStringLiteral(" OR "));
}

// Joined with OR even when all persons are required: a joined row carries one person, so AND could
// not hold for two different names. AddPersonGrouping makes that demand afterwards.
QString TSearchSQLBuilder::PersonsCondition() {
    QStringList terms;
    for (const QString& name : FPersons)
        terms.append(QStringLiteral("trim(P.ObjectName) like ") +
                     Bind(QStringLiteral("Person"), EscapeLikePattern(name)) + EscapeClause);
    return terms.join(QStringLiteral(" OR "));
}

// Unlike the groups there is no choice here: the record must have every colour named.
QString TSearchSQLBuilder::ColorsCondition() {
    QStringList terms;
    for (const QString& color : NonEmpty(FQuery.Colors))
        terms.append(QStringLiteral("Colors like ") +
                     Bind(QStringLiteral("Color"), u'%' + EscapeLikePattern(color) + u'%') + EscapeClause);
    return terms.join(QStringLiteral(" AND "));
}

// The brackets hold together a condition built with OR, which would otherwise let rows past the
// filters joined by AND. FSQL must already have its WHERE.
void TSearchSQLBuilder::AddCondition(const QString& condition) {
    FSQL += QStringLiteral(" AND (") + condition + u')';
}

void TSearchSQLBuilder::AddRatingParams() {
    if (FRatingBound)
        return;
    FRatingBound = true;
    FParams.AddIntegerParam(RatingFrom, FQuery.RatingFrom);
    FParams.AddIntegerParam(RatingTo, FQuery.RatingTo);
}

// Kind 1 starts with a bare condition for gone records and has no date range; the other kind
// starts with AND and leaves out missing and deleted records.
void TSearchSQLBuilder::AddCommonFilters(int kind) {
    const QString onlyPublic = FQuery.IncludePrivate ? QString() : QStringLiteral(" AND (Access = 0)");
    const QString rating =
        QStringLiteral(" AND ((Rating>=:%1) and (Rating<=:%2)) ").arg(RatingFrom, RatingTo);
    AddRatingParams();
    if (kind == 1) {
        // Returns before the dates are bound, as this SQL does not mention them.
        FSQL += u' ' + GoneRecordCondition() + onlyPublic + rating + onlyPublic;
        return;
    }
    // Whole days: a range from 45000.6 to 45002.3 becomes 45000.0 up to but not including 45003.0,
    // so records of the last day count in full. Records with IsDate 0 are left out whatever the
    // range.
    FParams.AddDateTimeParam(QStringLiteral("MinDate"), std::trunc(FQuery.DateFrom));
    FParams.AddDateTimeParam(QStringLiteral("MaxDate"), std::trunc(FQuery.DateTo) + 1.0);
    FSQL += QStringLiteral(" AND (Attr <> %1) AND (Attr <> %2)").arg(AttrMissing).arg(AttrDeleted) +
            onlyPublic + rating +
            QStringLiteral(" AND ((DateToAdd >= :MinDate ) and (DateToAdd < :MaxDate ) and IsDate <> 0) ") +
            onlyPublic + QStringLiteral(" AND (Attr<>%1)").arg(AttrMissing) +
            QStringLiteral(" AND (Attr<>%1)").arg(AttrDeleted);
}

// Tests for the private value alone, while the common filters ask for Access = 0; a record with
// another value passes here but not there.
void TSearchSQLBuilder::AddPrivateFilter() {
    if (!FQuery.IncludePrivate)
        FSQL += QStringLiteral(" and (Access<>%1)").arg(AccessPrivate);
}

} // namespace

// Reads the text through the same steps as Build, so the answer agrees with the command that is
// then built.
TSearchCommand SearchCommandOf(const QString& text) {
    return CommandOfBody(CommandBody(CommandText(text)));
}

// Tells which settings of a query have an effect for this text. The cases mirror the filters
// BuildCommand adds, so a change there needs the same change here.
TSearchTextScope SearchTextScope(const QString& text) {
    TSearchTextScope scope;
    const TSearchCommand command = SearchCommandOf(text);
    if (command == TSearchCommand::None)
        return scope;
    // As BuildCommand reads them: no command takes the lists or the hidden flag.
    scope.Command = true;
    scope.Lists = false;
    scope.Hidden = false;
    switch (command) {
    // This SQL gets no filter and no outer order, so none of the four settings reaches it.
    case TSearchCommand::Duplicates:
        scope.Rating = scope.Dates = scope.Sort = scope.Private = false;
        break;
    case TSearchCommand::DeletedFiles:
        scope.Dates = false;
        break;
    // These two add only the private filter; sorting still applies, as Build adds it.
    case TSearchCommand::Folder:
    case TSearchCommand::Similar:
        scope.Rating = scope.Dates = false;
        break;
    default:
        break;
    }
    return scope;
}

QString SearchFolderArgument(const QString& argument) {
    // Only the bare "~" and "~/..." stand for the home folder: "~/Pictures" keeps "/Pictures"
    // behind the home path, while "~other/x" is returned as it is.
    if (argument == u"~" || argument.startsWith(QStringLiteral("~/")))
        return QDir::homePath() + argument.mid(1);
    return argument;
}

// On false there is no query to run, and `params` should not be used: its Query was not set.
bool BuildSearchSQL(const TSearchQuery& query, ISearchLookups& lookups, TDBQueryParams& params) {
    TSearchSQLBuilder builder(query, lookups, params);
    return builder.Build();
}
