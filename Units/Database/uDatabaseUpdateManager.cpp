#include "uDatabaseUpdateManager.h"

#include "CmpUnit.h"
#include "UnitLinksSupport.h"
#include "uCRC32.h"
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
#include "uSqlParameters.h"
#include "uStoredFileNames.h"
#include "uThreadBridge.h"

#include <QBuffer>
#include <QFileInfo>

#include <cmath>

namespace {

const QString ImageTable = QStringLiteral("ImageTable");
const QString OptionsSection = QStringLiteral("Options");
const QString DontAddSmallImagesKey = QStringLiteral("DontAddSmallImages");
const QString DontAddSmallImagesWidthKey = QStringLiteral("DontAddSmallImagesWidth");
const QString DontAddSmallImagesHeightKey = QStringLiteral("DontAddSmallImagesHeight");
constexpr qint32 DefaultSmallImageSide = 240;
const QString ReadingExifFailed = QStringLiteral("Reading EXIF failed: ");
const QString LineBreak = QStringLiteral("\r\n");
// Rotation 16 is a marker of its own, not an orientation the picture was given.
constexpr qint32 RotationMarker = 16;
constexpr qint32 RotationMask = 7;

qint32 HashCRC(const QString& hash) {
    return static_cast<qint32>(StringCRC(hash));
}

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
    item.Date = 0;
    item.Time = 0;
    item.IsDate = false;
    item.IsTime = false;
    try {
        TExifData exif;
        LoadExifFromFile(exif, item.FileName, false);
        const TDateTime exifDate = GetExifDateTime(exif);
        if (exifDate > 0) {
            SplitDateTime(exifDate, item);
            if ((item.Rotation & RotationMask) == 0 && item.Rotation != RotationMarker)
                item.Rotation = ExifOrientationToRotation(exif.Orientation());
            return;
        }
    } catch (const std::exception& e) {
        EventLog(ReadingExifFailed + ExceptionMessage(e));
    }
    SplitDateTime(FileAgeOrNow(item.FileName), item);
}

bool IsTooSmall(const TMediaInfo& info) {
    if (!AppSettings().ReadBool(OptionsSection, DontAddSmallImagesKey, true))
        return false;
    const qint32 minWidth =
        AppSettings().ReadInteger(OptionsSection, DontAddSmallImagesWidthKey, DefaultSmallImageSide);
    const qint32 minHeight =
        AppSettings().ReadInteger(OptionsSection, DontAddSmallImagesHeightKey, DefaultSmallImageSide);
    return info.Width < minWidth || info.Height < minHeight;
}

// The words of `add` that `target` lacks, appended.
QString AddWords(const QString& target, const QString& add) {
    QStringList words;
    SplitWords(target, words);
    QStringList addWords;
    SplitWords(add, addWords);
    QString result = target;
    for (const QString& word : addWords) {
        if (IsWordInList(words, word))
            continue;
        words.append(word);
        if (!result.isEmpty())
            result += QLatin1Char(' ');
        result += word;
    }
    return result;
}

// The links of `target` with those of `add` it does not hold yet.
QString AddLinks(const QString& target, const QString& add) {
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

QString IDCondition(const QList<qint32>& ids) {
    return FormatEx(QStringLiteral("[ID] in ({0})"), {IDList(ids)});
}

} // namespace

bool TDatabaseUpdateManager::AddFile(const std::shared_ptr<IDBContext>& context, TMediaItem& item,
                                     TMediaInfo& info) {
    try {
        // The groups a file carries are only taken through the replacement.
        const QString itemGroups = item.Groups;
        item.Groups.clear();
        UpdateImageRecordFromExif(item, true, true);
        const QString fileGroups = item.Groups;
        item.Groups = itemGroups;

        ProcessGroups(context, item, fileGroups);

        if (!InsertImageRecord(context, item, info))
            return false;
        if (info.Thumbnail)
            info.Thumbnail->Decode();
        NotifyFileAdded(item, info);
        return true;
    } catch (const std::exception& e) {
        EventLogException(e);
        return false;
    }
}

void TDatabaseUpdateManager::ProcessGroups(const std::shared_ptr<IDBContext>& context, TMediaItem& item,
                                           const QString& fileGroups) {
    if (fileGroups.isEmpty())
        return;
    const TGroups collectionGroups = context->GroupsRepository()->GetAll(false, false, false);
    RunInMainThread([&] {
        TGroups itemGroups = TGroups::CreateFromString(item.Groups);
        TGroups groups = TGroups::CreateFromString(fileGroups);
        TGroups addedGroups;
        FilterGroups(context, groups, collectionGroups, addedGroups, GroupsActions());
        itemGroups.AddGroups(groups);
        item.Groups = itemGroups.ToString();
    });
}

bool TDatabaseUpdateManager::InsertImageRecord(const std::shared_ptr<IDBContext>& context, TMediaItem& item,
                                               const TMediaInfo& info) {
    if (IsTooSmall(info))
        return false;
    if (!(item.IsDate && item.IsTime))
        FillDateFromFile(item);
    item.Rotation &= RotationMask;

    const QFileInfo file(item.FileName);
    QBuffer thumbnail;
    thumbnail.open(QIODevice::ReadWrite);
    if (info.Encrypted && info.Thumbnail)
        EncryptGraphicImage(*info.Thumbnail, info.Password, thumbnail);
    QBuffer histogram;
    histogram.setData(reinterpret_cast<const char*>(&info.Histogram), sizeof(info.Histogram));
    histogram.open(QIODevice::ReadOnly);

    const auto command = context->NewInsertCommand(ImageTable);
    command->AddValue(std::make_unique<TStringParameter>(QStringLiteral("Name"), file.fileName()));
    command->AddValue(
        std::make_unique<TStringParameter>(QStringLiteral("FFileName"), ToStoredFileName(item.FileName)));
    command->AddValue(
        std::make_unique<TIntegerParameter>(QStringLiteral("FileSize"), GetFileSizeByStream(item.FileName)));
    command->AddValue(std::make_unique<TDateTimeParameter>(QStringLiteral("DateToAdd"), item.Date));
    command->AddValue(std::make_unique<TBooleanParameter>(QStringLiteral("IsDate"), true));
    command->AddValue(
        std::make_unique<TDateTimeParameter>(QStringLiteral("aTime"), item.Time - std::floor(item.Time)));
    command->AddValue(std::make_unique<TBooleanParameter>(QStringLiteral("IsTime"), true));
    command->AddValue(std::make_unique<TImageHashParameter>(QStringLiteral("StrTh"), info.Hash));
    command->AddValue(std::make_unique<TStringParameter>(QStringLiteral("KeyWords"), item.KeyWords));
    command->AddValue(std::make_unique<TIntegerParameter>(QStringLiteral("Access"), item.Access));
    command->AddValue(std::make_unique<TIntegerParameter>(QStringLiteral("Width"), info.Width));
    command->AddValue(std::make_unique<TIntegerParameter>(QStringLiteral("Height"), info.Height));
    command->AddValue(std::make_unique<TStringParameter>(QStringLiteral("Comment"), item.Comment));
    command->AddValue(std::make_unique<TIntegerParameter>(QStringLiteral("Attr"), AttrNormal));
    command->AddValue(std::make_unique<TIntegerParameter>(QStringLiteral("Rotated"), item.Rotation));
    command->AddValue(std::make_unique<TIntegerParameter>(QStringLiteral("Rating"), item.Rating));
    command->AddValue(std::make_unique<TBooleanParameter>(QStringLiteral("Include"), item.Include));
    command->AddValue(std::make_unique<TStringParameter>(QStringLiteral("Links"), item.Links));
    command->AddValue(std::make_unique<TStringParameter>(QStringLiteral("Groups"), item.Groups));
    command->AddValue(
        std::make_unique<TIntegerParameter>(QStringLiteral("FolderCRC"), FolderPathCRC(item.FileName, true)));
    command->AddValue(std::make_unique<TIntegerParameter>(QStringLiteral("StrThCRC"), HashCRC(info.Hash)));
    if (info.Encrypted && info.Thumbnail)
        command->AddValue(std::make_unique<TStreamParameter>(QStringLiteral("Thum"), &thumbnail));
    else
        command->AddValue(std::make_unique<TJpegParameter>(QStringLiteral("Thum"), info.Thumbnail.get()));
    command->AddValue(
        std::make_unique<TStringParameter>(QStringLiteral("Colors"), ColorsToString(info.Colors)));
    command->AddValue(std::make_unique<TIntegerParameter>(QStringLiteral("PreviewSize"), info.ThumbnailSize));
    command->AddValue(std::make_unique<TDateTimeParameter>(QStringLiteral("DateUpdated"), Now()));
    command->AddValue(std::make_unique<TStreamParameter>(QStringLiteral("Histogram"), &histogram));
    item.ID = command->Execute();
    return true;
}

bool TDatabaseUpdateManager::MergeWithExistedInfo(const std::shared_ptr<IDBContext>& context, qint32 id,
                                                  bool moveFile, const TMediaItem& item) {
    const std::unique_ptr<TMediaItem> record = context->MediaRepository()->LoadItemByID(id);
    if (!record)
        return false;

    const auto command = context->NewUpdateCommand(ImageTable, false);
    command->AddValue(std::make_unique<TStringParameter>(QStringLiteral("Comment"),
                                                         JoinComments(item.Comment, record->Comment)));
    if (item.Rotation != 0 && item.Rotation != -1)
        command->AddValue(std::make_unique<TIntegerParameter>(QStringLiteral("Rotated"), item.Rotation));
    if (item.Rating != 0)
        command->AddValue(std::make_unique<TIntegerParameter>(QStringLiteral("Rating"), item.Rating));
    if (!item.Groups.isEmpty()) {
        QString groups = item.Groups;
        TGroups::MergeGroupStrings(groups, record->Groups);
        command->AddValue(std::make_unique<TStringParameter>(QStringLiteral("Groups"), groups));
    }
    if (!item.KeyWords.isEmpty())
        command->AddValue(std::make_unique<TStringParameter>(QStringLiteral("KeyWords"),
                                                             AddWords(item.KeyWords, record->KeyWords)));
    if (!item.Links.isEmpty())
        command->AddValue(
            std::make_unique<TStringParameter>(QStringLiteral("Links"), AddLinks(item.Links, record->Links)));
    if (!item.Include)
        command->AddValue(std::make_unique<TBooleanParameter>(QStringLiteral("Include"), false));
    if (moveFile) {
        command->AddValue(
            std::make_unique<TStringParameter>(QStringLiteral("Name"), QFileInfo(item.FileName).fileName()));
        command->AddValue(
            std::make_unique<TStringParameter>(QStringLiteral("FFileName"), ToStoredFileName(item.FileName)));
        command->AddValue(std::make_unique<TIntegerParameter>(QStringLiteral("FolderCRC"),
                                                              FolderPathCRC(item.FileName, true)));
        command->AddValue(std::make_unique<TIntegerParameter>(QStringLiteral("Attr"), AttrNormal));
    }
    command->AddCondition(std::make_unique<TIntegerParameter>(QStringLiteral("ID"), id));
    command->Execute();

    RunInMainThread([id] {
        TEventValues values;
        values.ID = id;
        CollectionEvents().DoIDEvent(nullptr, id, {cfReload}, values);
    });
    return false;
}

void TDatabaseUpdateManager::MergeItemInfo(TMediaItem& target, const TMediaItem& source) {
    if (!source.Comment.isEmpty())
        target.Comment = JoinComments(target.Comment, source.Comment);
    if (target.Rating == 0)
        target.Rating = source.Rating;
    if ((target.Rotation == 0 || target.Rotation == -1) && source.Rotation != 0 && source.Rotation != -1)
        target.Rotation = source.Rotation;
    if (!source.Groups.isEmpty())
        TGroups::MergeGroupStrings(target.Groups, source.Groups);
    if (!source.KeyWords.isEmpty())
        target.KeyWords = AddWords(target.KeyWords, source.KeyWords);
    if (!source.Links.isEmpty())
        target.Links = AddLinks(target.Links, source.Links);
}

bool TDatabaseUpdateManager::AddDuplicateFile(const std::shared_ptr<IDBContext>& context, TMediaItem& item,
                                              TMediaInfo& info) {
    const auto repository = context->MediaRepository();
    QList<qint32> present;
    QList<qint32> gone;
    for (const qint32 id : std::as_const(info.SameIDs)) {
        const std::unique_ptr<TMediaItem> record = repository->LoadItemByID(id);
        if (!record)
            continue;
        if (FileExistsSafe(record->FileName)) {
            present.append(id);
        } else {
            MergeItemInfo(item, *record);
            gone.append(id);
        }
    }
    item.Attr = AttrDuplicate;
    if (!AddFile(context, item, info))
        return false;
    if (!gone.isEmpty()) {
        const auto command = context->NewDeleteCommand(ImageTable);
        command->AddCondition(std::make_unique<TCustomConditionParameter>(IDCondition(gone)));
        command->Execute();
    }
    if (!present.isEmpty()) {
        const auto command = context->NewUpdateCommand(ImageTable, false);
        command->AddValue(std::make_unique<TIntegerParameter>(QStringLiteral("Attr"), AttrDuplicate));
        command->AddCondition(std::make_unique<TCustomConditionParameter>(IDCondition(present)));
        command->Execute();
    }
    return true;
}

void TDatabaseUpdateManager::NotifyFileAdded(const TMediaItem& item, const TMediaInfo& info) {
    TEventValues values;
    item.ToEventValues(values);
    values.JPEGImage = info.Thumbnail.get();
    values.IsEncrypted = info.Encrypted;
    const qint32 id = item.ID;
    RunInMainThread([id, &values] { CollectionEvents().DoIDEvent(nullptr, id, {cfAdded}, values); });
}

void TDatabaseUpdateManager::ClearGroupsActions() {
    ::ClearGroupsActions();
}
