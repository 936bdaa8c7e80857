#include "uRecordUpdate.h"

#include "uCRC32.h"
#include "uCollectionColumns.h"
#include "uCollectionEvents.h"
#include "uColorUtils.h"
#include "uCryptFileFormat.h"
#include "uDBFiles.h"
#include "uDiscMapping.h"
#include "uEncryptGraphicImage.h"
#include "uExceptions.h"
#include "uExifData.h"
#include "uExifUtils.h"
#include "uExifWriting.h"
#include "uFileAssociations.h"
#include "uFileUtils.h"
#include "uFormatEx.h"
#include "uLogger.h"
#include "uMediaInfo.h"
#include "uMediaRepository.h"
#include "uPathUtils.h"
#include "uRecordFiles.h"
#include "uSettings.h"
#include "uSqlParameters.h"
#include "uStoredFileNames.h"
#include "uSyncFiles.h"
#include "uThreadBridge.h"

#include <QBuffer>
#include <QDateTime>
#include <QFileInfo>

#include <cmath>

namespace {

using namespace ImageTableColumns;

const QString OptionsSection = QStringLiteral("Options");
const QString FixDateAndTimeKey = QStringLiteral("FixDateAndTime");
const QString ExifFailedText = QStringLiteral(":UpdateImageRecordEx()/FixDateAndTime throw exception: ");
constexpr int EarliestExifYear = 1900;
constexpr qint32 AttrNormal = 0;
constexpr qint32 AttrMissing = 1;
constexpr qint32 AttrDuplicate = 2;

qint32 HashCRC(const QString& hash) {
    return static_cast<qint32>(StringCRC(hash));
}

QString FileNamePart(const QString& path) {
    return path.mid(path.lastIndexOf(u'/') + 1);
}

void AddPictureValues(TUpdateCommand& command, const QString& name, const TMediaInfo& info) {
    if (info.Encrypted || !info.Password.isEmpty()) {
        QBuffer thumbnail;
        thumbnail.open(QIODevice::WriteOnly);
        EncryptGraphicImage(*info.Thumbnail, info.Password, thumbnail);
        command.AddValue(std::make_unique<TBytesParameter>(ThumbColumn, thumbnail.data()));
    } else {
        command.AddValue(std::make_unique<TJpegParameter>(ThumbColumn, info.Thumbnail.get()));
    }
    command.AddValue(std::make_unique<TStringParameter>(FileNameColumn, ToStoredFileName(name)));
    command.AddValue(std::make_unique<TStringParameter>(NameColumn, FileNamePart(name)));
    command.AddValue(std::make_unique<TImageHashParameter>(ImageHashColumn, info.Hash));
    command.AddValue(std::make_unique<TIntegerParameter>(ImageHashCrcColumn, HashCRC(info.Hash)));
    command.AddValue(std::make_unique<TIntegerParameter>(WidthColumn, info.Width));
    command.AddValue(std::make_unique<TIntegerParameter>(HeightColumn, info.Height));
    command.AddValue(std::make_unique<TIntegerParameter>(FileSizeColumn, GetFileSizeByName(name)));
    command.AddValue(std::make_unique<TIntegerParameter>(FolderCrcColumn, FolderPathCRC(name, true)));
    command.AddValue(std::make_unique<TStringParameter>(ColorsColumn, ColorsToString(info.Colors)));
    command.AddValue(std::make_unique<TIntegerParameter>(PreviewSizeColumn, info.ThumbnailSize));
    command.AddValue(std::make_unique<TDateTimeParameter>(DateUpdatedColumn, Now()));
    command.AddValue(std::make_unique<TBytesParameter>(
        HistogramColumn, QByteArray(reinterpret_cast<const char*>(&info.Histogram), sizeof(info.Histogram))));
}

void AddExifDate(TUpdateCommand& command, const QString& name, TChangedFields& fields, TEventValues& values) {
    if (!AppSettings().ReadBool(OptionsSection, FixDateAndTimeKey, true))
        return;
    TExifData exif;
    LoadExifFromFile(exif, name, false);
    const TDateTime dateTime = GetExifDateTime(exif);
    if (dateTime <= 0 || QDateTimeFromDateTime(dateTime).date().year() <= EarliestExifYear)
        return;
    const TDateTime days = std::floor(dateTime);
    values.Date = days;
    values.Time = dateTime - days;
    values.IsDate = true;
    values.IsTime = true;
    command.AddValue(std::make_unique<TDateTimeParameter>(DateColumn, values.Date));
    command.AddValue(std::make_unique<TDateTimeParameter>(TimeColumn, values.Time));
    command.AddValue(std::make_unique<TBooleanParameter>(IsDateColumn, true));
    command.AddValue(std::make_unique<TBooleanParameter>(IsTimeColumn, true));
    fields |= TChangedFields{cfDate, cfTime, cfIsDate, cfIsTime};
}

// The program's own writes keep the file's time: a later one is another program's.
bool ChangedSinceRead(const TMediaItem& item, const QString& name) {
    const QDateTime modified = QFileInfo(name).lastModified();
    return modified.isValid() && DateTimeFromQDateTime(modified) > item.DateUpdated;
}

// The program keeps the record's keywords and comment in the file, and another program has changed the
// file since the record read it: then a field found empty was emptied there, and the record follows.
// Otherwise an empty field may only mean that the program never wrote it, and the record's value stays; so
// too for a record that never read its file.
bool FileHoldsTheRecordsTexts(const TMediaItem& item, const QString& name) {
    return AppSettings().Exif().SaveInfoToExif() && CanSaveEXIF(name) && !IsEncryptedFile(name) &&
           item.DateUpdated > 0 && ChangedSinceRead(item, name);
}

// A picture of a format the program writes is turned in its pixels, never in the record alone: the file's
// tag is the whole turn, and one set back upright elsewhere sets the record upright too.
bool FileHoldsTheTurn(const QString& name) {
    return TFileAssociations::Instance().IsConvertableExt(u'.' + QFileInfo(name).suffix());
}

// The values the file's metadata gained outside the program, but those of `keep`. The keywords and the
// comment are read against the record's, so that an edit made elsewhere wins over the stale copies of
// the record's value in the file's other fields.
void AddExifValues(TUpdateCommand& command, const TMediaItem& item, const QString& name,
                   const TExifData& exif, const TChangedFields& keep, TChangedFields& fields,
                   TEventValues& values) {
    TMediaItem fresh;
    fresh.FileName = item.FileName;
    const bool emptyCounts = FileHoldsTheRecordsTexts(item, name);
    // A file another program stripped of all its metadata says the same as one whose fields were
    // emptied one by one.
    if (!FillMediaItemFromExif(fresh, exif, true, false) && !(emptyCounts && exif.Empty()))
        return;
    fresh.KeyWords = ReadPhotoKeywords(exif, item.KeyWords);
    fresh.Comment = ReadPhotoComment(exif, item.Comment);
    const bool ratingRemoved = emptyCounts && fresh.Rating == 0 && item.Rating > 0;
    if (!keep.Contains(cfRating) && (fresh.Rating > 0 || ratingRemoved) && fresh.Rating != item.Rating) {
        command.AddValue(std::make_unique<TIntegerParameter>(RatingColumn, fresh.Rating));
        fields.Include(cfRating);
        values.Rating = fresh.Rating;
    }
    if (!keep.Contains(cfRotation) && fresh.Rotation != item.Rotation &&
        (fresh.Rotation > 0 || FileHoldsTheTurn(name))) {
        command.AddValue(std::make_unique<TIntegerParameter>(RotationColumn, fresh.Rotation));
        fields.Include(cfRotation);
    }
    values.Rotation = fresh.Rotation;
    if (!keep.Contains(cfComment) && (!fresh.Comment.isEmpty() || emptyCounts) &&
        fresh.Comment != item.Comment) {
        command.AddValue(std::make_unique<TStringParameter>(CommentColumn, fresh.Comment));
        fields.Include(cfComment);
        values.Comment = fresh.Comment;
    }
    if (!keep.Contains(cfKeyWords) && (!fresh.KeyWords.isEmpty() || emptyCounts) &&
        fresh.KeyWords != item.KeyWords) {
        command.AddValue(std::make_unique<TStringParameter>(KeyWordsColumn, fresh.KeyWords));
        fields.Include(cfKeyWords);
        values.KeyWords = fresh.KeyWords;
    }
}

void AddExifValues(TUpdateCommand& command, const TMediaItem& item, const QString& name,
                   TChangedFields& fields, TEventValues& values) {
    if (!AppSettings().Exif().ReadInfoFromExif())
        return;
    TExifData exif;
    try {
        // No metadata at all is an answer too; a file that cannot be read says nothing.
        LoadExifFromFile(exif, name, true);
    } catch (const std::exception& e) {
        EventLogFileFailure(name, e);
        return;
    }
    AddExifValues(command, item, name, exif, TChangedFields(), fields, values);
}

// 0 for a file that exists, else 1; 2 when another record holds the picture and is no missing one.
// Another record is looked for, not a count of two: this record's stored hash may be an old one.
qint32 RecordAttr(const TMediaItem& item, const QString& name, const TMediaInfo& info) {
    for (int i = 0; i < info.SameCount; ++i)
        if (info.SameIDs[i] != item.ID && info.SameAttr[i] != AttrMissing)
            return AttrDuplicate;
    return FileExistsSafe(name) ? AttrNormal : AttrMissing;
}

// A file under the record's name that is no picture any more (overwritten, damaged): the record keeps
// what the user gave it, and the log says why it no longer follows the file. The watch and a refresh may
// both meet it: told once.
void TellUnreadable(const QString& name) {
    EventLogOnce(FormatEx(QStringLiteral("\"{0}\" cannot be read as a picture any more: its record keeps "
                                         "the last picture read from it"),
                          {name}));
}

} // namespace

void MarkRecordUpdated(const std::shared_ptr<IDBContext>& context, qint32 id) {
    const auto command = context->NewUpdateCommand(ImageTable, true);
    command->AddValue(std::make_unique<TDateTimeParameter>(DateUpdatedColumn, Now()));
    command->AddCondition(std::make_unique<TIntegerParameter>(IdColumn, id));
    command->Execute();
}

void MarkRecordWritten(const std::shared_ptr<IDBContext>& context, qint32 id, const QString& fileName) {
    if (!context || id <= 0 || IsReadOnlyPortableCollection())
        return;
    const auto command = context->NewUpdateCommand(ImageTable, true);
    command->AddValue(std::make_unique<TIntegerParameter>(FileSizeColumn, GetFileSizeByName(fileName)));
    command->AddValue(std::make_unique<TDateTimeParameter>(DateUpdatedColumn, Now()));
    command->AddCondition(std::make_unique<TIntegerParameter>(IdColumn, id));
    command->Execute();
    ForgetCachedFolder(context->FileName(), QFileInfo(fileName).absolutePath() + u'/');
}

bool UpdateImageRecordEx(const std::shared_ptr<IDBContext>& context, QObject* sender, TMediaItem& item,
                         const TSettings* settings) {
    if (item.ID == 0 || IsReadOnlyPortableCollection())
        return false;
    const QString name = NormalizeRecordFileName(item.FileName);
    TMediaInfo info;
    GetMediaInfoForFile(*context, name, false, info, settings);
    if (!info.Thumbnail) {
        if (FileExistsSafe(name))
            TellUnreadable(name);
        return false;
    }

    TChangedFields fields{cfFullRecord};
    TEventValues values;
    values.ID = item.ID;
    values.FileName = name;
    values.JPEGImage = info.Thumbnail.get();

    const auto command = context->NewUpdateCommand(ImageTable, false);
    AddPictureValues(*command, name, info);
    try {
        AddExifDate(*command, name, fields, values);
        AddExifValues(*command, item, name, fields, values);
    } catch (const std::exception& e) {
        EventLog(ExifFailedText + ExceptionMessage(e));
    }
    values.Attr = RecordAttr(item, name, info);
    command->AddValue(std::make_unique<TIntegerParameter>(AttrColumn, values.Attr));
    fields.Include(cfAttr);
    command->AddCondition(std::make_unique<TIntegerParameter>(IdColumn, item.ID));
    command->Execute();

    const qint32 id = item.ID;
    RunInMainThread([&] { CollectionEvents().DoIDEvent(sender, id, fields, values); });
    return true;
}

bool TakeInOutsideMetadata(const std::shared_ptr<IDBContext>& context, const TMediaItem& item,
                           const QString& fileName, const TExifData& exif, const TChangedFields& keep) {
    if (!context || item.ID <= 0 || !AppSettings().Exif().ReadInfoFromExif() ||
        IsReadOnlyPortableCollection())
        return false;
    if (!ChangedSinceRead(item, fileName))
        return false;
    TChangedFields fields;
    TEventValues values;
    values.ID = item.ID;
    values.FileName = fileName;
    const auto command = context->NewUpdateCommand(ImageTable, false);
    AddExifValues(*command, item, fileName, exif, keep, fields, values);
    command->AddValue(std::make_unique<TDateTimeParameter>(DateUpdatedColumn, Now()));
    command->AddCondition(std::make_unique<TIntegerParameter>(IdColumn, item.ID));
    command->Execute();
    if (fields.Empty())
        return false;
    const qint32 id = item.ID;
    RunInMainThread([&] { CollectionEvents().DoIDEvent(nullptr, id, fields, values); });
    return true;
}

bool UpdateImageRecord(const std::shared_ptr<IDBContext>& context, QObject* sender, const QString&,
                       qint32 id) {
    const std::unique_ptr<TMediaItem> item = context->MediaRepository()->LoadItemByID(id);
    if (!item)
        return false;
    return UpdateImageRecordEx(context, sender, *item, nullptr);
}

void CopyRecordToDataSet(TDataSet& source, TDataSet& target, bool changePath, TGroups& groups,
                         const QString& path, bool usePath) {
    TMediaItem item;
    item.LoadFromDataSet(source);
    item.SaveToDataSet(target);
    groups.AddGroups(TGroups::CreateFromString(item.Groups));
    // The columns the item does not carry are never empty in a collection: as stored, unless the
    // name changes below.
    for (const QString& column : {FolderCrcColumn, ImageHashCrcColumn, PreviewSizeColumn, HistogramColumn})
        target.FieldByName(column).SetValue(source.FieldByName(column).Value());
    if (changePath) {
        QString newName = item.StoredFileName;
        if (usePath)
            newName = path;
        else if (DiscMapping::IsStaticPath(newName))
            newName.remove(0, path.size());
        target.FieldByName(FileNameColumn).SetValue(newName);
        target.FieldByName(FolderCrcColumn).SetValue(FolderPathCRC(newName, true));
        target.FieldByName(ImageHashCrcColumn).SetValue(HashCRC(item.ImageHash));
    }
    target.FieldByName(ThumbColumn).SetValue(source.FieldByName(ThumbColumn).AsBytes());
    target.FieldByName(AttrColumn).SetValue(FileExistsSafe(item.FileName) ? AttrNormal : AttrMissing);
}
