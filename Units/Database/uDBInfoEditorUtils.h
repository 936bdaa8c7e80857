#pragma once
// Saving what the user edited (comment, keywords, groups, rating, date, time, links, include) into the
// image records of a collection, and announcing every changed record on the collection events. One
// record gets only the fields that differ from it; a selection is written field by field, and its
// keywords, groups and links swap only the values common to the selection before the edit, so each
// item keeps its own. GUI thread only; every call blocks until the work is done.

#include "uDateTime.h"

#include <QString>
#include <QStringList>

#include <functional>

class IDBContext;
class QObject;
class TMediaItem;
class TMediaItemCollection;
class TUpdaterStorage;

// One edit, filled whole by the caller. Keywords and groups carry no flag: the saves find out
// themselves whether they changed.
struct TUserDBInfoInput {
    QString KeyWords;
    QString Groups; // group string
    QString Comment;
    bool CommentChanged = false; // the comment field was editable
    qint32 Rating = 0;
    bool RatingChanged = false; // the rating did not show its mixed-values state
    TDateTime Date = 0;         // whole days
    bool IsDate = false;
    bool DateChanged = false; // Date and IsDate are to be saved
    TDateTime Time = 0;       // the fraction of a day
    bool IsTime = false;
    bool TimeChanged = false;
    QString Links; // Links text
    bool LinksChanged = false;
    bool Include = false;
    bool IncludeChanged = false;
};

// The rating the editors of several items show: the one they all have, else none, so that one item's
// stars are not taken for the others'. One item's own rating.
qint32 SharedRating(const TMediaItemCollection& items);

// The edit into an item in memory, for a record about to be added rather than updated.
void ApplyUserInputToMediaItem(TMediaItem& item, const TUserDBInfoInput& input);

// Writes to the item's record (ID at least 1) the edited columns whose flag is set (keywords and groups
// always considered) and whose value differs from the item's, the item being the record as the editor
// loaded it; raises one event naming just those with `sender` as its source. Nothing differing: no
// statement, no event. Raises what the statement raises; no event then.
void UpdateDBInfo(IDBContext& context, QObject* sender, const TMediaItem& item,
                  const TUserDBInfoInput& input);

// Why the collection would not take a file (and so the information given to it): nothing, a picture
// that cannot be read, or one below the size the Options let in (SmallestAddedPicture).
enum class TAddRefusal { None, Unreadable, TooSmall };
// Reads and decodes the file as the updater does. Never raises.
TAddRefusal FileAddRefusal(const QString& fileName);
// Why each of the files (outside the collection) could not keep its information, as a message in the
// caller's translation, each reason after its file's name with nameFiles or several files; the files
// are read again.
QString AddRefusalText(const QStringList& files, bool nameFiles,
                       const std::function<QString(const QString&)>& translate);

// Writes the edit to every item of the selection that has a record, one statement per distinct new
// value of no more than 50 IDs, with an event per changed record; queues the items without a record
// (ID 0) with the edit applied on `storage` (the process's store when null) and waits, showing a
// progress window and serving events, until the caller has given each of them its ID from the
// collection's added-file events (or -1 for a file the updater refused, which it announces at once),
// or the window was closed. The caller keeps its controls
// disabled meanwhile. A failing statement raises after the progress window is released; what ran
// before stays written.
void BatchUpdateDBInfo(IDBContext& context, QObject* sender, const TMediaItemCollection& items,
                       const TUserDBInfoInput& input, TUpdaterStorage* storage = nullptr);
