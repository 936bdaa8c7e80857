/*
 * Writes edited picture information to the database and then tells the rest of the program through
 * collection events. A single record is compared with the item as loaded and gets one update of
 * the differing columns. A selection goes through a batch runner that holds one query, the
 * progress window and one record of event values; statements run first, and events follow with the
 * set of fields that are valid. Items that have no record yet are queued with the edit applied,
 * and a local event loop waits until the caller has filled in their IDs. Refused files can
 * afterwards be checked again to word the reason.
 */
#include "uDBInfoEditorUtils.h"

#include "CmpUnit.h"
#include "UnitLinksSupport.h"
#include "UnitSQLOptimizing.h"
#include "uActionProgress.h"
#include "uCollectionColumns.h"
#include "uCollectionEvents.h"
#include "uDBContext.h"
#include "uDBQueryParams.h"
#include "uDatabaseUpdateManager.h"
#include "uFormatEx.h"
#include "uGroups.h"
#include "uMediaInfo.h"
#include "uMediaItem.h"
#include "uSqlParameters.h"
#include "uUpdaterStorage.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <cmath>
#include <functional>

using namespace ImageTableColumns;

namespace {

// Keyword, group, link and comment texts come from outside (the XMP of received files): they are bound,
// never spliced into the statement. The ID lists are the program's own integers.
const QString RatingSQL = QStringLiteral("Update $DB$ Set Rating = :Rating Where ID in (%1)");
const QString KeyWordsSQL = QStringLiteral("Update $DB$ Set KeyWords = :KeyWords Where ID in (%1)");
const QString GroupsSQL = QStringLiteral("Update $DB$ Set Groups = :Groups Where ID in (%1)");
const QString LinksSQL = QStringLiteral("Update $DB$ Set Links = :Links Where ID in (%1)");
const QString CommentSQL = QStringLiteral("Update $DB$ Set Comment = :Comment Where ID in (%1)");
const QString ClearIsDateSQL = QStringLiteral("Update $DB$ Set IsDate = :IsDate Where ID in (%1)");
const QString DateSQL = QStringLiteral("Update $DB$ Set DateToAdd=:DateToAdd, IsDate=1 Where ID in (%1)");
const QString ClearIsTimeSQL = QStringLiteral("Update $DB$ Set IsTime = :IsTime Where ID in (%1)");
const QString TimeSQL = QStringLiteral("Update $DB$ Set aTime = :aTime, IsTime = 1 Where ID in (%1)");
const QString IncludeCondition = QStringLiteral("[ID] in (%1)");
// How often the wait for added files looks again without an event.
constexpr int AddedFilesPollMs = 100;

double DayFraction(TDateTime value) {
    // 45000.75 gives 0.75, that is 18:00 without its day.
    return value - std::floor(value);
}

// "0" and every ID of the selection that is not 0: never empty, and 0 matches no record.
QString FullIDList(const TMediaItemCollection& items) {
    // IDs 5, 0 and 9 give "0,5,9". A selection without any record gives "0", which keeps "in (0)"
    // a valid condition.
    QString list = QStringLiteral("0");
    for (int i = 0; i < items.Count(); ++i)
        if (items.Items(i).ID != 0)
            list += u',' + QString::number(items.Items(i).ID);
    return list;
}

QString IDList(const TArInteger& ids) {
    QStringList parts;
    parts.reserve(ids.size());
    for (const qint32 id : ids)
        parts << QString::number(id);
    return parts.join(u',');
}

int ItemsWithoutID(const TMediaItemCollection& items) {
    int count = 0;
    // Exactly 0 means still waiting. An item marked -1 for a refused file is no longer counted, so
    // it cannot hold up the wait, while the events below go only to IDs above 0.
    for (int i = 0; i < items.Count(); ++i)
        if (items.Items(i).ID == 0)
            ++count;
    return count;
}

// Raises the event for each item of the selection that has a record.
void RaiseForRecords(QObject* sender, const TMediaItemCollection& items, const TChangedFields& fields,
                     const TEventValues& values) {
    for (int i = 0; i < items.Count(); ++i)
        if (items.Items(i).ID > 0)
            CollectionEvents().DoIDEvent(sender, items.Items(i).ID, fields, values);
}

// Wakes the wait for added files on each added-file or add-result event.
class TAddedFilesWaiter : public QObject {
public:
    // Holds the loop by reference, so the loop must be declared before the waiter and outlive it.
    // The destructor passes an equal handler to take the subscription back.
    explicit TAddedFilesWaiter(QEventLoop& loop) : FLoop(loop) {
        CollectionEvents().Subscribe(this, TDBEventHandler(this, &TAddedFilesWaiter::Changed));
    }
    ~TAddedFilesWaiter() override {
        CollectionEvents().Unsubscribe(this, TDBEventHandler(this, &TAddedFilesWaiter::Changed));
    }
    void Changed(QObject*, int, const TChangedFields& params, const TEventValues&) {
        // Only wakes the loop; it does not look at which file was added. The waiting code counts
        // the items again after each wake, so an event for some other file does no harm.
        if (params.Contains(cfAdded) || params.Contains(cfAddResult))
            FLoop.quit();
    }

private:
    QEventLoop& FLoop;
};

// The shared steps of keywords, groups and links: one statement per packed entry.
class TBatchRun {
public:
    TBatchRun(IDBContext& context, QObject* sender, const TMediaItemCollection& items,
              std::shared_ptr<IActionProgress> progress)
        : FQuery(context.NewQuery(cmShareDenyNone)), FSender(sender), FItems(items),
          FProgress(std::move(progress)) {}
    // Runs on a throw as well, so a failing statement still releases the progress window and frees
    // the query. The items are held by reference and must outlive the run.
    ~TBatchRun() {
        if (FProgress)
            FProgress->Release();
        FreeDataSet(FQuery);
    }

    void NextOperation(qint64 size) {
        // Counts even without a progress window. The count starts at 0, so the first operation is
        // shown as position 1.
        ++FOperation;
        if (!FProgress)
            return;
        FProgress->SetOperationPosition(FOperation);
        FProgress->SetXPosition(0);
        FProgress->SetMaxPosCurrentOperation(size);
    }
    void Step(qint64 position) {
        if (FProgress)
            FProgress->SetXPosition(position);
        // Keeps the windows alive during a long batch, with or without a progress window. Handlers
        // may therefore run between two statements, which is why the caller has to keep its
        // controls disabled.
        QCoreApplication::processEvents();
    }

    // Runs the text with the named text bound; nothing else bound.
    void RunText(const QString& sql, const QString& name, const QString& value) {
        FQuery->Close();
        SetSQL(*FQuery, sql);
        FQuery->SetParamByName(name, value);
        ExecuteInTransaction(*FQuery);
    }
    void Run(const QString& sql, const std::function<void(TSQLiteQuery&)>& bind) {
        FQuery->Close();
        SetSQL(*FQuery, sql);
        // The parameters are bound after the new text is set and before it runs; the callback must
        // bind every parameter its statement names.
        bind(*FQuery);
        ExecuteInTransaction(*FQuery);
    }

    // Each item with a record whose value changes under `make` (by `kind`) gets its new value; items
    // ending equal share a statement.
    void RunPacked(const std::function<QString(const TMediaItem&)>& current,
                   const std::function<QString(const TMediaItem&)>& make, int kind, const QString& sql,
                   const QString& parameter, QString TEventValues::*field, TChangedField changed) {
        // Works in three passes: collect the new value of each changed item, pack equal values
        // together, then run one statement per entry. If items 4 and 7 end as "lake" and item 9 as
        // "lake boat", two statements run, one for IDs 4,7 and one for 9.
        TSQLList list;
        NextOperation(0);
        for (int i = 0; i < FItems.Count(); ++i) {
            const TMediaItem& item = FItems.Items(i);
            // Items with no record, or marked as refused, have nothing to update here; those with
            // ID 0 are queued at the end of the batch.
            if (item.ID < 1)
                continue;
            const QString value = make(item);
            if (!SameSQLValue(value, current(item), kind))
                AddQuery(list, value, item.ID);
        }
        PackSQLList(list, kind);
        // The length of the operation is known only now, since packing decides how many statements
        // there are.
        if (FProgress)
            FProgress->SetMaxPosCurrentOperation(list.size());
        for (qsizetype i = 0; i < list.size(); ++i) {
            const TOneSQL& entry = list[i];
            Step(i + 1);
            RunText(sql.arg(IDList(entry.IDs)), parameter, entry.Value);
            // Sets the one member the caller chose through the member pointer. It must be set
            // before the events of this entry, because the next entry overwrites it; fields of
            // earlier steps may hold another record's value, so a handler can rely only on the
            // fields named as changed.
            Values.*field = entry.Value;
            for (const qint32 id : entry.IDs)
                CollectionEvents().DoIDEvent(FSender, id, {changed}, Values);
        }
    }

    void Raise(const TChangedFields& fields) { RaiseForRecords(FSender, FItems, fields, Values); }

    IActionProgress* Progress() const { return FProgress.get(); }

    // One record of values serves every event of the run; each step sets its own fields.
    TEventValues Values;

private:
    TCollectionQuery FQuery;
    QObject* FSender;
    const TMediaItemCollection& FItems;
    std::shared_ptr<IActionProgress> FProgress;
    qint64 FOperation = 0;
};

} // namespace

void ApplyUserInputToMediaItem(TMediaItem& item, const TUserDBInfoInput& input) {
    // An empty text means nothing was entered, so the item keeps its own. The same goes for
    // keywords, groups and links; a rating needs both its flag and a value above 0.
    if (!input.Comment.isEmpty())
        item.Comment = input.Comment;
    if (!input.KeyWords.isEmpty())
        item.KeyWords = input.KeyWords;
    if (input.Rating > 0 && input.RatingChanged)
        item.Rating = input.Rating;
    if (!input.Groups.isEmpty())
        item.Groups = input.Groups;
    // Include and the two flags below are copied without looking at their "Changed" flags, so the
    // caller must fill them even when the user left them alone.
    item.Include = input.Include;
    if (input.IsDate)
        item.Date = std::floor(input.Date);
    if (input.IsTime)
        item.Time = DayFraction(input.Time);
    item.IsDate = input.IsDate;
    item.IsTime = input.IsTime;
    TLinksInfo links;
    // The links text is parsed first and taken over only when it holds at least one link; a text
    // that is not empty but yields no links leaves the item's links as they are.
    ParseLinksInfo(input.Links, links);
    if (!links.isEmpty())
        item.Links = input.Links;
}

void UpdateDBInfo(IDBContext& context, QObject* sender, const TMediaItem& item,
                  const TUserDBInfoInput& input) {
    // Only what the edit changes against the item as the editor loaded it: writing the rest back would
    // put a copy over what another window stored meanwhile, in the record and, through the event, in
    // the file (a date the picture never had among them).
    const TDateTime date = std::floor(input.Date);
    const TDateTime time = DayFraction(input.Time);
    TChangedFields fields;
    // Starts without any column. Each test below adds a column and names its field together, so
    // the event announces just what the statement writes.
    const std::unique_ptr<TUpdateCommand> command = context.NewUpdateCommand(ImageTable, false);
    if (input.CommentChanged && input.Comment != item.Comment) {
        command->AddValue(std::make_unique<TStringParameter>(CommentColumn, input.Comment));
        fields.Include(cfComment);
    }
    if (WordsDiffer(input.KeyWords, item.KeyWords)) {
        command->AddValue(std::make_unique<TStringParameter>(KeyWordsColumn, input.KeyWords));
        fields.Include(cfKeyWords);
    }
    if (!TGroups::SameGroupStrings(input.Groups, item.Groups)) {
        command->AddValue(std::make_unique<TStringParameter>(GroupsColumn, input.Groups));
        fields.Include(cfGroups);
    }
    if (input.RatingChanged && input.Rating != item.Rating) {
        command->AddValue(std::make_unique<TIntegerParameter>(RatingColumn, input.Rating));
        fields.Include(cfRating);
    }
    // A date or time taken off keeps the stored value, as the batch save does.
    if (input.DateChanged &&
        (input.IsDate != item.IsDate || (input.IsDate && date != std::floor(item.Date)))) {
        // Turning the date on writes both the date and its flag. Turning it off writes the flag
        // alone. With the date on in both, an edit of 45000.6 against a stored 45000 is no change,
        // since only whole days are compared.
        if (input.IsDate) {
            command->AddValue(std::make_unique<TDateTimeParameter>(DateColumn, date));
            fields.Include(cfDate);
        }
        command->AddValue(std::make_unique<TBooleanParameter>(IsDateColumn, input.IsDate));
        fields.Include(cfIsDate);
    }
    if (input.TimeChanged &&
        (input.IsTime != item.IsTime || (input.IsTime && time != DayFraction(item.Time)))) {
        if (input.IsTime) {
            command->AddValue(std::make_unique<TDateTimeParameter>(TimeColumn, time));
            fields.Include(cfTime);
        }
        command->AddValue(std::make_unique<TBooleanParameter>(IsTimeColumn, input.IsTime));
        fields.Include(cfIsTime);
    }
    if (input.LinksChanged && input.Links != item.Links) {
        command->AddValue(std::make_unique<TStringParameter>(LinksColumn, input.Links));
        fields.Include(cfLinks);
    }
    if (input.IncludeChanged && input.Include != item.Include) {
        command->AddValue(std::make_unique<TBooleanParameter>(IncludeColumn, input.Include));
        fields.Include(cfInclude);
    }
    // Without this the command would run with no column to set, and an event would go out for
    // nothing.
    if (fields.Empty())
        return;
    command->AddCondition(std::make_unique<TIntegerParameter>(IdColumn, item.ID));
    // Must come before the event: if it throws, no listener hears of a change that was not stored.
    command->Execute();
    // All values are filled in, but only those named in fields were written; the others are just
    // what the editor held.
    TEventValues values;
    values.Comment = input.Comment;
    values.KeyWords = input.KeyWords;
    values.Rating = input.Rating;
    values.Groups = input.Groups;
    // With the date off, the event carries the item's earlier date, matching the column that was
    // left untouched. The time below works the same way.
    values.Date = input.IsDate ? date : std::floor(item.Date);
    values.IsDate = input.IsDate;
    values.Time = input.IsTime ? time : DayFraction(item.Time);
    values.IsTime = input.IsTime;
    values.Links = input.Links;
    values.Include = input.Include;
    CollectionEvents().DoIDEvent(sender, item.ID, fields, values);
}

qint32 SharedRating(const TMediaItemCollection& items) {
    // Compares each item with the first: 3, 3, 3 gives 3, while 3, 4, 3 gives 0. The loop starts
    // at 1, so a single item gives its own rating and an empty selection gives 0 without reading
    // item 0.
    for (int i = 1; i < items.Count(); ++i)
        if (items.Items(i).Rating != items.Items(0).Rating)
            return 0;
    return items.Count() > 0 ? items.Items(0).Rating : 0;
}

TAddRefusal FileAddRefusal(const QString& fileName) {
    // Any thumbnail size will do: only whether one comes out counts, as in the updater.
    constexpr int CheckThumbnailSide = 64;
    constexpr int CheckJpegQuality = 50;
    TMediaInfo info;
    LoadMediaInfo(fileName, MediaInfoThumbnail, CheckThumbnailSide, info, CheckJpegQuality);
    // Tested before the size, so a file that yields no thumbnail is reported as unreadable
    // whatever width and height were found.
    if (!info.Thumbnail || info.Thumbnail->Empty())
        return TAddRefusal::Unreadable;
    const QSize least = DatabaseUpdateManager::SmallestAddedPicture();
    // An invalid size means there is no lower limit. One short side is enough to refuse: with a
    // least size of 100x100, a picture of 2000x80 is too small.
    if (least.isValid() && (info.Width < least.width() || info.Height < least.height()))
        return TAddRefusal::TooSmall;
    return TAddRefusal::None;
}

QString AddRefusalText(const QStringList& files, bool nameFiles,
                       const std::function<QString(const QString&)>& translate) {
    const auto reason = [&](const QString& file) {
        switch (FileAddRefusal(file)) {
        case TAddRefusal::TooSmall: {
            const QSize least = DatabaseUpdateManager::SmallestAddedPicture();
            // The text is translated with {0} and {1} still in it and filled in afterwards, so the
            // text to look up is the same for every size.
            return FormatEx(
                translate(QStringLiteral("The picture is smaller than {0}x{1}, the least size the "
                                         "Options let into the collection, so its information can "
                                         "not be kept in the collection!")),
                {QString::number(least.width()), QString::number(least.height())});
        }
        case TAddRefusal::Unreadable:
            return translate(QStringLiteral(
                "The picture can not be read, so its information can not be kept in the collection!"));
        case TAddRefusal::None:
            break;
        }
        // Still queued when the wait was given up.
        return translate(QStringLiteral("The picture was not added to the collection yet, so its information "
                                        "was not kept!"));
    };
    // A single file needs no name unless the caller asks for it. Otherwise each file gets its own
    // line, and an empty list gives an empty text.
    if (files.size() == 1 && !nameFiles)
        return reason(files.front());
    QStringList lines;
    for (const QString& file : files)
        lines.append(FormatEx(QStringLiteral("\"{0}\": {1}"), {file, reason(file)}));
    return lines.join(u'\n');
}

void BatchUpdateDBInfo(IDBContext& context, QObject* sender, const TMediaItemCollection& items,
                       const TUserDBInfoInput& input, TUpdaterStorage* storage) {
    // The common values are taken before any step runs. They describe the selection before the
    // edit, and the swaps below need them to tell which part of an item's value to replace.
    const QString sharedKeyWords = items.SharedKeyWords();
    const QString sharedGroups = items.SharedGroups();
    const QString sharedComment = items.SharedComment();
    QString sharedLinks;
    CodeLinksInfo(items.SharedLinks(), sharedLinks);
    const bool keyWordsChanged = WordsDiffer(input.KeyWords, sharedKeyWords);
    const bool groupsChanged = !TGroups::SameGroupStrings(input.Groups, sharedGroups);
    const bool hasFiles = items.HasItemsWithoutID();

    // Counts the longer steps that report progress through NextOperation. Include, rating, date
    // and time are one statement each and are left out, so an edit of the rating alone on existing
    // records shows no window.
    const int operations = int(keyWordsChanged) + int(groupsChanged) + int(input.CommentChanged) +
                           int(input.LinksChanged) + int(hasFiles);
    std::shared_ptr<IActionProgress> progress;
    if (operations > 0) {
        progress = CreateActionProgress(false);
        // There may be no progress window; the code below works without one.
        if (progress) {
            progress->SetCanClosedByUser(false);
            progress->SetOperationCount(operations);
            progress->SetOperationPosition(0);
            progress->SetOneOperation(false);
            progress->SetMaxPosCurrentOperation(items.Count());
            progress->SetXPosition(0);
            progress->DoFormShow();
        }
    }
    // From here on the run's destructor releases the progress window, also when a statement
    // throws.
    TBatchRun run(context, sender, items, progress);
    const QString allIDs = FullIDList(items);

    if (input.IncludeChanged) {
        {
            // The inner block ends the command's life before the events are raised, so no handler
            // runs while it still exists.
            const std::unique_ptr<TUpdateCommand> command = context.NewUpdateCommand(ImageTable, false);
            command->AddValue(std::make_unique<TBooleanParameter>(IncludeColumn, input.Include));
            command->AddCondition(std::make_unique<TCustomConditionParameter>(IncludeCondition.arg(allIDs)));
            command->Execute();
        }
        run.Values.Include = input.Include;
        run.Raise({cfInclude});
    }

    if (input.RatingChanged) {
        // Every record gets the same rating, so one statement over all IDs will do. Position 0 is
        // its only parameter.
        run.Run(RatingSQL.arg(allIDs),
                [&](TSQLiteQuery& query) { SetQueryParamInteger(query, 0, input.Rating); });
        run.Values.Rating = input.Rating;
        run.Raise({cfRating});
    }

    if (keyWordsChanged)
        run.RunPacked([](const TMediaItem& item) { return item.KeyWords; },
                      [&](const TMediaItem& item) {
                          QString value = item.KeyWords;
                          // Replaces only the shared words. If "sea" is common to all and is
                          // edited to "lake", an item that also has "boat" keeps it.
                          ReplaceWords(sharedKeyWords, input.KeyWords, value);
                          return value;
                      },
                      svkKeyWords, KeyWordsSQL, QStringLiteral("KeyWords"), &TEventValues::KeyWords,
                      cfKeyWords);

    if (groupsChanged)
        run.RunPacked([](const TMediaItem& item) { return item.Groups; },
                      [&](const TMediaItem& item) {
                          QString value = item.Groups;
                          // The same swap for groups: those an item has beyond the shared ones
                          // stay.
                          TGroups::SwapGroupsInString(sharedGroups, input.Groups, value);
                          return value;
                      },
                      svkGroups, GroupsSQL, QStringLiteral("Groups"), &TEventValues::Groups, cfGroups);

    if (input.LinksChanged)
        run.RunPacked([](const TMediaItem& item) { return item.Links; },
                      [&](const TMediaItem& item) {
                          QString value = item.Links;
                          // The flag alone starts this step; an item whose links come out the same
                          // is dropped by the comparison in RunPacked.
                          ReplaceLinks(sharedLinks, input.Links, value);
                          return value;
                      },
                      svkLinks, LinksSQL, QStringLiteral("Links"), &TEventValues::Links, cfLinks);

    // A comment is replaced whole, not merged, so a single statement covers all records. An edit
    // equal to the shared comment is skipped, even with the flag set.
    if (input.CommentChanged && input.Comment != sharedComment) {
        run.NextOperation(items.Count());
        run.RunText(CommentSQL.arg(allIDs), QStringLiteral("Comment"), input.Comment);
        run.Values.Comment = input.Comment;
        for (int i = 0; i < items.Count(); ++i) {
            run.Step(i + 1);
            if (items.Items(i).ID > 0)
                CollectionEvents().DoIDEvent(sender, items.Items(i).ID, {cfComment}, run.Values);
        }
    }

    if (input.DateChanged) {
        if (!input.IsDate) {
            run.Run(ClearIsDateSQL.arg(allIDs),
                    [](TSQLiteQuery& query) { SetQueryParamBoolean(query, 0, false); });
            // Only the flag is announced, since the stored date itself was not touched.
            run.Values.IsDate = false;
            run.Raise({cfIsDate});
        } else {
            run.Run(DateSQL.arg(allIDs), [&](TSQLiteQuery& query) {
                // Bound by name; the statement sets IsDate to 1 in its own text, so the date is
                // the only parameter.
                SetQueryParamDate(query, QStringLiteral("DateToAdd"), input.Date);
            });
            run.Values.Date = input.Date;
            run.Values.IsDate = true;
            run.Raise({cfDate, cfIsDate});
        }
    }

    if (input.TimeChanged) {
        if (!input.IsTime) {
            run.Run(ClearIsTimeSQL.arg(allIDs),
                    [](TSQLiteQuery& query) { SetQueryParamBoolean(query, 0, false); });
            run.Values.IsTime = false;
            run.Raise({cfIsTime});
        } else {
            // Drops the day, so that the time column and the event both hold only the fraction.
            const TDateTime time = DayFraction(input.Time);
            run.Run(TimeSQL.arg(allIDs),
                    [&](TSQLiteQuery& query) { SetQueryParamDate(query, QStringLiteral("aTime"), time); });
            run.Values.Time = time;
            run.Values.IsTime = true;
            run.Raise({cfTime, cfIsTime});
        }
    }

    if (!hasFiles)
        return;
    TUpdaterStorage& store = storage ? *storage : GetUpdaterStorage();
    for (int i = 0; i < items.Count(); ++i) {
        if (items.Items(i).ID != 0)
            continue;
        // The edit goes into a copy, so the caller's item keeps its values and its ID of 0, which
        // is what the wait below counts.
        const std::unique_ptr<TMediaItem> copy = items.Items(i).Copy();
        ApplyUserInputToMediaItem(*copy, input);
        store.AddFile(copy.get(), UpdaterPriorityUser);
    }

    // The caller stores each added file's ID into its item as the collection announces it; a local loop
    // serves those events and looks again on each of them or every 100 ms.
    const int waiting = ItemsWithoutID(items);
    run.NextOperation(waiting);
    // A file the updater cannot add is never announced: the user may end the wait here.
    if (run.Progress())
        run.Progress()->SetCanClosedByUser(true);
    // Declared before the waiter and the timer, so it is destroyed after both of them.
    QEventLoop loop;
    TAddedFilesWaiter waiter(loop);
    QTimer poll;
    poll.setInterval(AddedFilesPollMs);
    QObject::connect(&poll, &QTimer::timeout, &loop, &QEventLoop::quit);
    // The timer makes exec return regularly even when no event comes, so an ID stored after the
    // waiter's wake-up, or a closed window, is still noticed.
    poll.start();
    while (!(run.Progress() && run.Progress()->Closed())) {
        // Counted before each wait, so the loop is not entered when the IDs are already there.
        // With 5 files waiting and 2 left, the window shows 3. Without a progress window the wait
        // ends only when none is left.
        const int remaining = ItemsWithoutID(items);
        if (run.Progress())
            run.Progress()->SetXPosition(waiting - remaining);
        if (remaining == 0)
            break;
        loop.exec();
    }
}
