/*
 * Adds pictures to the collection's image table and folds the information of one record into
 * another. An add first gathers all it will write in a TRecordPlan: the groups go through their
 * replacement, records of the same picture are sorted by whether their file still exists, and the
 * row is built from the item and its media information. Only then does Commit write, and the new
 * ID goes into the item before the add is announced. Merging into an existing record skips the
 * plan and issues one update. Group replacement and events run on the GUI thread, and the entry
 * points that write turn exceptions into a log entry.
 */
#include "uDatabaseUpdateManager.h"

#include "CmpUnit.h"
#include "UnitLinksSupport.h"
#include "uCRC32.h"
#include "uCollectionColumns.h"
#include "uCollectionEvents.h"
#include "uColorUtils.h"
#include "uDBFiles.h"
#include "uDateTime.h"
#include "uEncryptGraphicImage.h"
#include "uExceptions.h"
#include "uExifData.h"
#include "uExifUtils.h"
#include "uFileUtils.h"
#include "uFormatEx.h"
#include "uGroupReplace.h"
#include "uGroups.h"
#include "uGroupsRepository.h"
#include "uLogger.h"
#include "uMediaRepository.h"
#include "uSettings.h"
#include "uSqlCommands.h"
#include "uSqlParameters.h"
#include "uStoredFileNames.h"
#include "uThreadBridge.h"

#include <QBuffer>
#include <QFileInfo>

#include <cmath>
#include <vector>

namespace {

using namespace ImageTableColumns;

const QString OptionsSection = QStringLiteral("Options");
const QString DontAddSmallImagesKey = QStringLiteral("DontAddSmallImages");
const QString DontAddSmallImagesWidthKey = QStringLiteral("DontAddSmallImagesWidth");
const QString DontAddSmallImagesHeightKey = QStringLiteral("DontAddSmallImagesHeight");
// Stands in for the width and for the height alike when the Options hold no number of their own.
constexpr qint32 DefaultSmallImageSide = 240;
const QString ReadingExifFailed = QStringLiteral("Reading EXIF failed: ");
const QString LineBreak = QStringLiteral("\r\n");
// Rotation 16 is a marker of its own, not an orientation the picture was given.
constexpr qint32 RotationMarker = 16;
// Keeps the low three bits, so a rotation of 9 becomes 1 and the marker 16 becomes 0.
constexpr qint32 RotationMask = 7;

// The integer column takes a signed number, so a checksum above 2147483647 is stored as a negative
// one. Whatever is compared with that column has to go through the same cast.
qint32 HashCRC(const QString& hash) {
    return static_cast<qint32>(StringCRC(hash));
}

// The whole part of the value is the day and the fraction is the time of day: 45000.75 gives Date
// 45000 and Time 0.75, which is 18:00. Because of floor the time stays at or above 0 and below 1
// even for a negative value.
void SplitDateTime(TDateTime value, TMediaItem& item) {
    const double days = std::floor(value);
    item.Date = days;
    item.Time = value - days;
    item.IsDate = true;
    item.IsTime = true;
}

// Date and time from the picture's EXIF, else from the file; the EXIF orientation fills a rotation the
// item does not have yet.
void FillDateFromFile(TMediaItem& item) {
    // DecideRow comes here when either half is unknown, so a half that was known is dropped too;
    // date and time then come from one source and belong together.
    item.Date = 0;
    item.Time = 0;
    item.IsDate = false;
    item.IsTime = false;
    try {
        TExifData exif;
        LoadExifFromFile(exif, item.FileName, false);
        const TDateTime exifDate = GetExifDateTime(exif);
        // A value of 0 or less counts as no EXIF date. Control then leaves the block and the
        // file's own date is used, as it is when reading the EXIF raises.
        if (exifDate > 0) {
            SplitDateTime(exifDate, item);
            // The marker needs a test of its own: 16 & 7 is 0, so by the mask alone it would look
            // like a missing rotation and be overwritten.
            if ((item.Rotation & RotationMask) == 0 && item.Rotation != RotationMarker)
                item.Rotation = ExifOrientationToRotation(exif.Orientation());
            return;
        }
    } catch (const std::exception& e) {
        // Unreadable EXIF does not stop the add; it is logged and the file's date below takes its
        // place.
        EventLog(ReadingExifFailed + ExceptionMessage(e));
    }
    SplitDateTime(FileAgeOrNow(item.FileName), item);
}

// True when the Options keep the picture out; the log says why, so a file left out is never a mystery.
bool IsTooSmall(const TMediaInfo& info, const QString& fileName) {
    // An invalid size means the limit is switched off, and then even a picture of unknown size
    // passes. Otherwise both sides must reach the limit: with 240x240, a picture of 1000x200 is
    // left out although it is wide enough.
    const QSize least = DatabaseUpdateManager::SmallestAddedPicture();
    if (!least.isValid() || (info.Width >= least.width() && info.Height >= least.height()))
        return false;
    // A file met by the scan and by the watch alike is told once.
    if (info.Width <= 0 || info.Height <= 0)
        EventLogOnce(FormatEx(
            QStringLiteral("\"{0}\" is not added to the collection: it could not be read as a picture"),
            {fileName}));
    else
        EventLogOnce(
            FormatEx(QStringLiteral("\"{0}\" is not added to the collection: {1}x{2} is smaller than the "
                                    "{3}x{4} the Options ask for"),
                     {fileName, QString::number(info.Width), QString::number(info.Height),
                      QString::number(least.width()), QString::number(least.height())}));
    return true;
}

// The keywords of `target` with the words of `add` it lacks.
QString WithWords(QString target, const QString& add) {
    AddWords(add, target);
    return target;
}

// The links of `target` with those of `add` it does not hold yet.
QString AddLinks(const QString& target, const QString& add) {
    // The links of `target` keep their order and come first. Each new link is checked against the
    // growing list, so one that appears twice in `add` is taken once.
    TLinksInfo links;
    ParseLinksInfo(target, links);
    TLinksInfo added;
    ParseLinksInfo(add, added);
    for (const TLinkInfo& link : added)
        if (!LinkInLinksArray(link, links, true))
            links.append(link);
    QString text;
    CodeLinksInfo(links, text);
    return text;
}

// The line break is put in only between two filled comments, so an empty side leaves the other
// unchanged. The texts are not compared: two equal comments are both kept.
QString JoinComments(const QString& first, const QString& second) {
    if (first.isEmpty())
        return second;
    if (second.isEmpty())
        return first;
    return first + LineBreak + second;
}

QString IDList(const QList<qint32>& ids) {
    QStringList texts;
    for (const qint32 id : ids)
        texts.append(QString::number(id));
    return texts.join(QLatin1Char(','));
}

// The IDs 4 and 9 give "[ID] in (4,9)". An empty list would give "[ID] in ()", which is why Commit
// checks each list before it builds a condition.
QString IDCondition(const QList<qint32>& ids) {
    return FormatEx(QStringLiteral("[ID] in ({0})"), {IDList(ids)});
}

// The new record as decided before anything is written.
struct TRecordPlan {
    std::vector<std::unique_ptr<TParameter>> Row; // the insert's values, in column order
    QList<qint32> Gone;                           // same-picture records whose files vanished: deleted
    QList<qint32> Present;                        // the other same-picture records: marked Attr 2
};

// Builds the parameter in place and leaves it to the plan; the order of the calls becomes the
// order of the values in the insert.
template <class TValue, class... TArgs> void AddValue(TRecordPlan& plan, TArgs&&... args) {
    plan.Row.push_back(std::make_unique<TValue>(std::forward<TArgs>(args)...));
}

// The file's groups through the replacement on the GUI thread, added to the item's. Raises.
void ApplyFileGroups(const std::shared_ptr<IDBContext>& context, TMediaItem& item,
                     const QString& fileGroups) {
    if (fileGroups.isEmpty())
        return;
    // The collection's groups are read here, on the calling thread, so that the GUI thread does
    // not wait for this query. The lambda below uses these locals and the caller's item by
    // reference, so it must have finished before this function goes on.
    const TGroups collectionGroups = context->GroupsRepository()->GetAll(false, false, false);
    RunInMainThread([&] {
        TGroups groups = TGroups::CreateFromString(fileGroups);
        TGroups addedGroups;
        FilterGroups(context, groups, collectionGroups, addedGroups, GroupsActions());
        TGroups itemGroups = TGroups::CreateFromString(item.Groups);
        itemGroups.AddGroups(groups);
        item.Groups = itemGroups.ToString();
    });
}

// The groups a file carries are only ever taken through the replacement. Raises.
void DecideGroups(const std::shared_ptr<IDBContext>& context, TMediaItem& item) {
    // Reading the file writes into item.Groups, so the item's own groups are set aside and the
    // field emptied first; what is found there afterwards came from the file. With "A" on the item
    // and "B" in the file, "A" is put back and "B" goes to ApplyFileGroups, which adds what the
    // replacement makes of it.
    const QString itemGroups = item.Groups;
    item.Groups.clear();
    UpdateImageRecordFromExif(item, true, true);
    const QString fileGroups = item.Groups;
    item.Groups = itemGroups;
    ApplyFileGroups(context, item, fileGroups);
}

// Records of the same picture whose files vanished give the item their information and go; the
// others stay, marked as duplicates. A record gone meanwhile is passed over. Raises.
void DecideSamePictures(const std::shared_ptr<IDBContext>& context, TMediaItem& item, const TMediaInfo& info,
                        TRecordPlan& plan) {
    const auto repository = context->MediaRepository();
    for (const qint32 id : info.SameIDs) {
        // The record is loaded again instead of relying on what the earlier lookup put into
        // `info`, since it may have been moved or removed since.
        const std::unique_ptr<TMediaItem> record = repository->LoadItemByID(id);
        if (!record)
            continue;
        if (FileExistsSafe(record->FileName)) {
            plan.Present.append(id);
        } else {
            // The merge has to happen while the plan is being made: the row is built from the item
            // later, and Commit deletes this record, so anything not taken over here is lost with
            // it.
            DatabaseUpdateManager::MergeItemInfo(item, *record);
            plan.Gone.append(id);
        }
    }
    item.Attr = DatabaseUpdateManager::AttrDuplicate;
}

// Every value of the row; false when the picture is below the size limit. Reads the file (its
// date, its size) and fills the item's date, time and rotation. Raises.
bool DecideRow(TMediaItem& item, const TMediaInfo& info, TRecordPlan& plan) {
    // The size test comes first, so a refused picture costs no reading of its date or file size
    // and leaves the plan's row empty.
    if (IsTooSmall(info, item.FileName))
        return false;
    if (!(item.IsDate && item.IsTime))
        FillDateFromFile(item);
    // This must follow FillDateFromFile, which still has to see the marker 16; masked earlier, the
    // marker would be 0 and the EXIF orientation would replace it.
    item.Rotation &= RotationMask;

    AddValue<TStringParameter>(plan, NameColumn, QFileInfo(item.FileName).fileName());
    AddValue<TStringParameter>(plan, FileNameColumn, ToStoredFileName(item.FileName));
    AddValue<TIntegerParameter>(plan, FileSizeColumn, GetFileSizeByStream(item.FileName));
    AddValue<TDateTimeParameter>(plan, DateColumn, item.Date);
    // True without a test: either the item came with both date and time, or FillDateFromFile has
    // just set both.
    AddValue<TBooleanParameter>(plan, IsDateColumn, true);
    // A caller's item may carry whole days in its time; only the fraction is stored, so 45000.75
    // becomes 0.75.
    AddValue<TDateTimeParameter>(plan, TimeColumn, item.Time - std::floor(item.Time));
    AddValue<TBooleanParameter>(plan, IsTimeColumn, true);
    AddValue<TImageHashParameter>(plan, ImageHashColumn, info.Hash);
    AddValue<TStringParameter>(plan, KeyWordsColumn, item.KeyWords);
    AddValue<TIntegerParameter>(plan, AccessColumn, item.Access);
    AddValue<TIntegerParameter>(plan, WidthColumn, info.Width);
    AddValue<TIntegerParameter>(plan, HeightColumn, info.Height);
    AddValue<TStringParameter>(plan, CommentColumn, item.Comment);
    AddValue<TIntegerParameter>(plan, AttrColumn, DatabaseUpdateManager::AttrNormal);
    AddValue<TIntegerParameter>(plan, RotationColumn, item.Rotation);
    AddValue<TIntegerParameter>(plan, RatingColumn, item.Rating);
    AddValue<TBooleanParameter>(plan, IncludeColumn, item.Include);
    AddValue<TStringParameter>(plan, LinksColumn, item.Links);
    AddValue<TStringParameter>(plan, GroupsColumn, item.Groups);
    AddValue<TIntegerParameter>(plan, FolderCrcColumn, FolderPathCRC(item.FileName, true));
    AddValue<TIntegerParameter>(plan, ImageHashCrcColumn, HashCRC(info.Hash));
    // The thumbnail shows the picture's content, so that of an encrypted picture is itself
    // encrypted, with the password held in `info`, and stored as plain bytes instead of as a JPEG.
    if (info.Encrypted && info.Thumbnail) {
        QBuffer thumbnail;
        thumbnail.open(QIODevice::WriteOnly);
        EncryptGraphicImage(*info.Thumbnail, info.Password, thumbnail);
        AddValue<TBytesParameter>(plan, ThumbColumn, thumbnail.data());
    } else {
        AddValue<TJpegParameter>(plan, ThumbColumn, info.Thumbnail.get());
    }
    AddValue<TStringParameter>(plan, ColorsColumn, ColorsToString(info.Colors));
    AddValue<TIntegerParameter>(plan, PreviewSizeColumn, info.ThumbnailSize);
    AddValue<TDateTimeParameter>(plan, DateUpdatedColumn, Now());
    // The histogram is stored as the raw memory of its structure. Its layout is therefore part of
    // the database format: changing its fields or their order makes existing rows unreadable as
    // histograms.
    AddValue<TBytesParameter>(
        plan, HistogramColumn,
        QByteArray(reinterpret_cast<const char*>(&info.Histogram), sizeof(info.Histogram)));
    return true;
}

// The values are moved out of the plan, leaving null pointers in Row, so a plan can be inserted
// only once.
qint32 Insert(TInsertCommand& insert, TRecordPlan& plan) {
    for (auto& value : plan.Row)
        insert.AddValue(std::move(value));
    return insert.Execute();
}

// The one writer of adding: the row, the deletions and the marks land together or not at all. A lone
// row is a transaction of its own, which keeps the common add as short on the write lock as it can
// be. Gives the new row's ID. Raises.
qint32 Commit(const std::shared_ptr<IDBContext>& context, TRecordPlan& plan) {
    if (plan.Gone.isEmpty() && plan.Present.isEmpty())
        return Insert(*context->NewInsertCommand(ImageTable), plan);
    // Every command below has to come from this transaction and not from the context, or it would
    // not belong to the unit. With 4 in Gone and 9 in Present, the row is inserted, record 4
    // deleted and record 9 marked as a duplicate, and all three take effect at Commit.
    TSqlTransaction transaction(context->FileName());
    const qint32 id = Insert(*transaction.NewInsertCommand(ImageTable), plan);
    if (!plan.Gone.isEmpty()) {
        const auto command = transaction.NewDeleteCommand(ImageTable);
        command->AddCondition(std::make_unique<TCustomConditionParameter>(IDCondition(plan.Gone)));
        command->Execute();
    }
    if (!plan.Present.isEmpty()) {
        const auto command = transaction.NewUpdateCommand(ImageTable);
        command->AddValue(
            std::make_unique<TIntegerParameter>(AttrColumn, DatabaseUpdateManager::AttrDuplicate));
        command->AddCondition(std::make_unique<TCustomConditionParameter>(IDCondition(plan.Present)));
        command->Execute();
    }
    transaction.Commit();
    return id;
}

// Decides, writes once, then announces. Raises.
bool AddPlanned(const std::shared_ptr<IDBContext>& context, TMediaItem& item, TMediaInfo& info,
                TRecordPlan& plan) {
    // Groups come before the row, because DecideRow copies item.Groups into the plan and later
    // changes to the item would not reach the table.
    DecideGroups(context, item);
    if (!DecideRow(item, info, plan))
        return false;
    // The ID must be set before the announcement, which sends it along; by then the record is
    // committed, so whoever hears of it can load it.
    item.ID = Commit(context, plan);
    if (info.Thumbnail)
        info.Thumbnail->Decode();
    DatabaseUpdateManager::NotifyFileAdded(item, info);
    return true;
}

// The unit's error contract: logged, never raised.
template <class TAction> bool Logged(TAction&& action) {
    // A caller gets false both for an action that declined, such as a picture that is too small,
    // and for one that raised; only the log tells them apart.
    try {
        return action();
    } catch (const std::exception& e) {
        EventLogException(e);
        return false;
    }
}

} // namespace

namespace DatabaseUpdateManager {

// With Gone and Present left empty, Commit takes its short path of a single insert.
bool AddFile(const std::shared_ptr<IDBContext>& context, TMediaItem& item, TMediaInfo& info) {
    return Logged([&] {
        TRecordPlan plan;
        return AddPlanned(context, item, info, plan);
    });
}

// The same-picture records are settled first, so that what the vanished ones knew is in the item
// when its groups and row are decided. If loading one of them raises, nothing has been written to
// the image table yet.
bool AddDuplicateFile(const std::shared_ptr<IDBContext>& context, TMediaItem& item, TMediaInfo& info) {
    return Logged([&] {
        TRecordPlan plan;
        DecideSamePictures(context, item, info, plan);
        return AddPlanned(context, item, info, plan);
    });
}

// Writes the row alone: the file's groups are not read, other records of the same picture are not
// looked at and no event is sent. The caller finds the new ID in the item.
bool InsertImageRecord(const std::shared_ptr<IDBContext>& context, TMediaItem& item, const TMediaInfo& info) {
    return Logged([&] {
        TRecordPlan plan;
        if (!DecideRow(item, info, plan))
            return false;
        item.ID = Commit(context, plan);
        return true;
    });
}

void ProcessGroups(const std::shared_ptr<IDBContext>& context, TMediaItem& item, const QString& fileGroups) {
    Logged([&] {
        ApplyFileGroups(context, item, fileGroups);
        return true;
    });
}

// The result is false on every path, after a successful update too, so it must not be taken as a
// sign of failure. The item's values take precedence, and a field it leaves unset is not written,
// so the record keeps its own.
bool MergeWithExistedInfo(const std::shared_ptr<IDBContext>& context, qint32 id, bool moveFile,
                          const TMediaItem& item) {
    Logged([&] {
        const std::unique_ptr<TMediaItem> record = context->MediaRepository()->LoadItemByID(id);
        if (!record)
            return false;

        const auto command = context->NewUpdateCommand(ImageTable, false);
        command->AddValue(
            std::make_unique<TStringParameter>(CommentColumn, JoinComments(item.Comment, record->Comment)));
        // Both 0 and -1 count as no rotation given, here and in MergeItemInfo.
        if (item.Rotation != 0 && item.Rotation != -1)
            command->AddValue(std::make_unique<TIntegerParameter>(RotationColumn, item.Rotation));
        if (item.Rating != 0)
            command->AddValue(std::make_unique<TIntegerParameter>(RatingColumn, item.Rating));
        if (!item.Groups.isEmpty()) {
            QString groups = item.Groups;
            TGroups::MergeGroupStrings(groups, record->Groups);
            command->AddValue(std::make_unique<TStringParameter>(GroupsColumn, groups));
        }
        if (!item.KeyWords.isEmpty())
            command->AddValue(std::make_unique<TStringParameter>(KeyWordsColumn,
                                                                 WithWords(item.KeyWords, record->KeyWords)));
        if (!item.Links.isEmpty())
            command->AddValue(
                std::make_unique<TStringParameter>(LinksColumn, AddLinks(item.Links, record->Links)));
        // Only the exclusion is carried over: an item with Include set leaves the record's value
        // as it is, so a merge cannot bring an excluded record back.
        if (!item.Include)
            command->AddValue(std::make_unique<TBooleanParameter>(IncludeColumn, false));
        // Name, stored path and folder checksum all derive from the same path and have to change
        // together, or the record would be filed under a folder it is not in. Setting Attr to
        // normal also lifts a missing or deleted mark, so a caller wanting the duplicate mark, as
        // AddBatchItem does, must set it afterwards.
        if (moveFile) {
            command->AddValue(
                std::make_unique<TStringParameter>(NameColumn, QFileInfo(item.FileName).fileName()));
            command->AddValue(
                std::make_unique<TStringParameter>(FileNameColumn, ToStoredFileName(item.FileName)));
            command->AddValue(
                std::make_unique<TIntegerParameter>(FolderCrcColumn, FolderPathCRC(item.FileName, true)));
            command->AddValue(std::make_unique<TIntegerParameter>(AttrColumn, AttrNormal));
        }
        command->AddCondition(std::make_unique<TIntegerParameter>(IdColumn, id));
        command->Execute();

        RunInMainThread([id] {
            TEventValues values;
            values.ID = id;
            CollectionEvents().DoIDEvent(nullptr, id, {cfReload}, values);
        });
        return false;
    });
    return false;
}

// Changes `target` in memory only and lets its own values win: a rating of 5 stays when the source
// has 3, while a rating of 0 becomes 3. When several records are merged in turn, the first one
// with a rating or rotation supplies it, while comments, groups, keywords and links accumulate.
void MergeItemInfo(TMediaItem& target, const TMediaItem& source) {
    if (!source.Comment.isEmpty())
        target.Comment = JoinComments(target.Comment, source.Comment);
    if (target.Rating == 0)
        target.Rating = source.Rating;
    if ((target.Rotation == 0 || target.Rotation == -1) && source.Rotation != 0 && source.Rotation != -1)
        target.Rotation = source.Rotation;
    if (!source.Groups.isEmpty())
        TGroups::MergeGroupStrings(target.Groups, source.Groups);
    if (!source.KeyWords.isEmpty())
        AddWords(source.KeyWords, target.KeyWords);
    if (!source.Links.isEmpty())
        target.Links = AddLinks(target.Links, source.Links);
}

// The event carries a bare pointer to the thumbnail and the lambda refers to the local `values`,
// so both have to outlive the handling on the GUI thread. The item must already have its ID.
void NotifyFileAdded(const TMediaItem& item, const TMediaInfo& info) {
    TEventValues values;
    item.ToEventValues(values);
    values.JPEGImage = info.Thumbnail.get();
    values.IsEncrypted = info.Encrypted;
    const qint32 id = item.ID;
    RunInMainThread([id, &values] { CollectionEvents().DoIDEvent(nullptr, id, {cfAdded}, values); });
}

// The leading :: in the body is needed: without it the name would resolve to this very function,
// which would call itself without end.
void ClearGroupsActions() {
    ::ClearGroupsActions();
}

// The default-constructed QSize is invalid, which IsTooSmall reads as no limit. With nothing
// stored in the settings the limit is on, at 240x240.
QSize SmallestAddedPicture() {
    if (!AppSettings().ReadBool(OptionsSection, DontAddSmallImagesKey, true))
        return {};
    return {AppSettings().ReadInteger(OptionsSection, DontAddSmallImagesWidthKey, DefaultSmallImageSide),
            AppSettings().ReadInteger(OptionsSection, DontAddSmallImagesHeightKey, DefaultSmallImageSide)};
}

} // namespace DatabaseUpdateManager
