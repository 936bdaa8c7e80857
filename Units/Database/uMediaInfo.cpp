/*
 * Turns picture files into the data a collection record keeps, and looks up the records that
 * already hold the same picture. For one file, LoadMediaInfo decodes a single bitmap and takes
 * hash, colours, histogram and thumbnail from it in that order; GetMediaInfoForFile supplies the
 * settings and may then search by checksum. A batch runs the same path per item with that search
 * skipped, then sends one query and matches whole hashes in memory. An empty Hash is the signal
 * between these steps: it marks an item with no usable picture and keeps it out of the matching.
 */
#include "uMediaInfo.h"

#include "uBitmap.h"
#include "uBitmapResample.h"
#include "uCRC32.h"
#include "uColorUtils.h"
#include "uDBDataSets.h"
#include "uDBQueryParams.h"
#include "uExceptions.h"
#include "uImageHashStorage.h"
#include "uImageLoading.h"
#include "uLogger.h"
#include "uPathProcessing.h"
#include "uPixelFormat.h"
#include "uSettingsRepository.h"

namespace {

// The loader's page argument for media info.
constexpr int MediaInfoPage = 1;
// How many dominant colours a record keeps.
constexpr int MediaInfoColorCount = 3;
// Keeps the hash free of NUL characters.
constexpr char16_t BlackHashCode = 0x0101;

// The reader takes the columns by position, so ID, FFileName and Attr must stay in this order.
const QString SameHashSQL = QStringLiteral("Select ID, FFileName, Attr from $DB$ where StrThCrc = :StrThCrc");
const QString SameHashCrcParam = QStringLiteral("StrThCrc");

// StrThCrc is a signed column, so a checksum of 0x80000000 or more has to turn negative:
// 0xFFFFFFFF is searched for as -1.
qint32 ImageHashCRC(const QString& hash) {
    return static_cast<qint32>(StringCRC(hash));
}

void ClearSameRecords(TMediaInfo& info) {
    info.SameCount = 0;
    info.SameIDs.clear();
    info.SameFileNames.clear();
    info.SameFlags.clear();
    info.SameAttr.clear();
}

// The count is taken from the list after the append, so it cannot drift from the entries.
void AppendSameRecord(TMediaInfo& info, qint32 id, const QString& fileName, qint32 attr) {
    info.SameIDs.append(id);
    info.SameFileNames.append(fileName);
    info.SameAttr.append(attr);
    info.SameCount = static_cast<qint32>(info.SameIDs.size());
}

void LogFailure(const char* routine, const std::exception& e) {
    EventLog(QStringLiteral(":%1() throw exception: %2").arg(QLatin1String(routine), ExceptionMessage(e)));
}

// The batch statement: the indexed checksum narrows the rows, the outer part compares whole hashes.
// Parameters in order of appearance: strcrc1..n, then str1..n.
QString SameHashBatchSQL(int count) {
    // For two items the inner WHERE tests strcrc1 or strcrc2 and the outer one str1 or str2. Rows
    // with a NULL checksum pass the inner part, so a record without a checksum is still found by
    // its hash. The count must be at least 1, or the WHERE clauses stay empty; an empty batch has
    // no hash, so the caller returns before this.
    QString sql = QStringLiteral("SELECT ID, FFileName, Attr, StrTh FROM (SELECT ID, FFileName, Attr, StrTh "
                                 "FROM $DB$ WHERE ");
    for (int i = 1; i <= count; ++i)
        sql += (i == 1 ? QStringLiteral(" (StrThCrc IS NULL or StrThCrc = :strcrc%1) ")
                       : QStringLiteral(" or (StrThCrc IS NULL or StrThCrc = :strcrc%1) "))
                   .arg(i);
    sql += QStringLiteral(") WHERE ");
    // A second loop, not one shared with the checksums, keeps all hash parameters behind all
    // checksum parameters, which the binding by index relies on.
    for (int i = 1; i <= count; ++i)
        sql +=
            (i == 1 ? QStringLiteral(" (StrTh = :str%1) ") : QStringLiteral(" or (StrTh = :str%1) ")).arg(i);
    return sql;
}

struct TSameHashRow {
    qint32 ID;
    QString FileName;
    qint32 Attr;
    QString Hash;
};

} // namespace

QString GetBitmapHash(const QImage& bitmap) {
    if (bitmap.isNull())
        return {};
    // The resampler may convert its source in place; the caller's picture stays as it is.
    QImage source = bitmap;
    QImage reduced = NewBitmap(TPixelFormat::pf24bit, MediaInfoHashSide, MediaInfoHashSide);
    SmoothResizeOrReduce(MediaInfoHashSide, MediaInfoHashSide, source, reduced);
    // The loop below reads three bytes per pixel, blue first, so the format is set again whatever
    // the resampler left behind.
    SetPixelFormat(reduced, TPixelFormat::pf24bit);
    // Any other size would make the loop read outside the rows, so it counts as no hash.
    if (reduced.width() != MediaInfoHashSide || reduced.height() != MediaInfoHashSide)
        return {};

    // The units start uninitialized; the two loops write each of the 100 exactly once.
    QString hash(MediaInfoHashSide * MediaInfoHashSide, Qt::Uninitialized);
    QChar* out = hash.data();
    for (int y = 0; y < MediaInfoHashSide; ++y) {
        const uchar* row = reduced.constScanLine(y);
        for (int x = 0; x < MediaInfoHashSide; ++x) {
            const uint blue = row[x * 3] >> 3;
            const uint green = row[x * 3 + 1] >> 3;
            const uint red = row[x * 3 + 2] >> 3;
            // Dropping three bits leaves 0 to 31 per channel. Pure red gives 31 shl 11 = 0xF800,
            // white gives 0xFFFE, and a pixel with all channels below 8 gives 0. The lowest bit is
            // never set here, so the odd code put in for 0 cannot equal that of another colour.
            const char16_t code = static_cast<char16_t>((red << 11) | (green << 6) | (blue << 1));
            *out++ = QChar(code == 0 ? BlackHashCode : code);
        }
    }
    return hash;
}

void ClearMediaInfo(TMediaInfo& info) {
    info.Hash.clear();
    info.Thumbnail.reset();
    info.Width = 0;
    info.Height = 0;
    info.Encrypted = false;
    info.Password.clear();
    info.ThumbnailSize = 0;
    ClearSameRecords(info);
    info.Colors.clear();
    info.Histogram = THistogramData{};
}

// There are three ways to end without a hash. A failed load leaves the record empty, a null bitmap
// leaves size, encryption state and password filled in, and an exception clears whatever was set
// so far.
void LoadMediaInfo(const QString& fileName, int flags, int thumbnailSize, TMediaInfo& info, int jpegQuality) {
    ClearMediaInfo(info);
    try {
        const std::unique_ptr<TMediaItem> item = TMediaItem::CreateFromFile(fileName);
        TImageLoadFlags loadFlags = ilfGraphic | ilfPassword | ilfDontUpdateInfo;
        if (flags & MediaInfoColors)
            loadFlags |= ilfICCProfile;
        std::shared_ptr<ILoadImageInfo> loaded;
        if (!LoadImageFromPath(*item, MediaInfoPage, QString(), loadFlags, loaded) || !loaded)
            return;

        // These come from the loaded picture, not from the bitmap below, whose size is limited.
        info.Width = loaded->GetGraphicWidth();
        info.Height = loaded->GetGraphicHeight();
        info.Encrypted = loaded->GetIsImageEncrypted();
        info.Password = loaded->GetPassword();
        info.ThumbnailSize = thumbnailSize;

        // One decode feeds everything below.
        QImage bitmap = loaded->GenerateBitmap(*item, MediaInfoBitmapSize, MediaInfoBitmapSize,
                                               TPixelFormat::pf24bit, clWhite, 0);
        if (bitmap.isNull())
            return;
        // The hash is taken before the bitmap is fitted to the thumbnail size; otherwise the same
        // picture would hash differently under another thumbnail setting.
        info.Hash = GetBitmapHash(bitmap);
        KeepProportions(bitmap, thumbnailSize, thumbnailSize);

        // The profile is applied to the shared bitmap, so with this flag the histogram and
        // thumbnail below are also made from the corrected pixels. Moving this block down would
        // change both.
        if (flags & MediaInfoColors) {
            loaded->TryUpdateICCProfile(bitmap);
            FindPaletteColorsOnImage(bitmap, info.Colors, MediaInfoColorCount);
        }
        if (flags & MediaInfoHistogram)
            FillHistogramData(bitmap, info.Histogram);
        if (flags & MediaInfoThumbnail) {
            // The picture is built in a local pointer and handed over only when compression
            // produced something, so Thumbnail is either null or holds a picture.
            auto thumbnail = std::make_shared<TJPEGImage>();
            thumbnail->SetCompressionQuality(jpegQuality);
            // Assigning the pixels compresses them at the quality set.
            if (thumbnail->Assign(TBitmap(bitmap)) && !thumbnail->Empty())
                info.Thumbnail = std::move(thumbnail);
        }
    } catch (const std::exception& e) {
        // A picture that breaks on the way counts as one that did not load.
        LogFailure("LoadMediaInfo", e);
        ClearMediaInfo(info);
    }
}

void GetMediaInfoForFile(IDBContext& context, const QString& fileName, bool skipSameSearch, TMediaInfo& info,
                         const TSettings* settings) {
    std::unique_ptr<TSettings> collectionSettings;
    // The local pointer owns settings read here and keeps them alive until the function returns;
    // settings passed in stay the caller's.
    if (!settings) {
        collectionSettings = context.SettingsRepository()->Get();
        settings = collectionSettings.get();
    }
    const QString path = ProcessPath(fileName);
    LoadMediaInfo(path, MediaInfoThumbnail | MediaInfoColors | MediaInfoHistogram, settings->ThumbnailSize,
                  info, settings->JpegCompressionQuality);
    // LoadMediaInfo has already emptied the same-picture fields, so skipping the search leaves no
    // old matches.
    if (!skipSameSearch && !info.Hash.isEmpty())
        FindRecordsWithSameHash(context, info.Hash, info);
}

void FindRecordsWithSameHash(IDBContext& context, const QString& hash, TMediaInfo& info) {
    // GetMediaInfoForFile passes info.Hash itself as the hash, so nothing may clear info.Hash
    // before the query has used it. That is why only the same-picture fields are reset here.
    ClearSameRecords(info);
    info.Hash = hash;
    if (hash.isEmpty())
        return;
    try {
        TCollectionQuery query = context.NewQuery(cmShareDenyNone);
        SetSQL(*query, SameHashSQL);
        query->SetParamByName(SameHashCrcParam, ImageHashCRC(hash));
        OpenDataSet(*query);
        for (; !query->Eof(); query->Next())
            AppendSameRecord(info, query->Fields(0).AsInteger(), query->Fields(1).AsString(),
                             query->Fields(2).AsInteger());
    } catch (const std::exception& e) {
        // Rows appended before the failure are dropped as well, so a partial list is not taken for
        // the full one.
        LogFailure("FindRecordsWithSameHash", e);
        ClearSameRecords(info);
        info.Hash.clear();
    }
}

void GetMediaInfoForFiles(IDBContext& context, const TMediaItemCollection& items, TMediaInfoArray& infos,
                          const TSettings* settings) {
    const int count = items.Count();
    infos.clear();
    infos.resize(count);
    bool anyHash = false;
    for (int i = 0; i < count; ++i) {
        try {
            // With no settings given, each item reads them from the collection again, and a failed
            // read is caught here for that item alone.
            GetMediaInfoForFile(context, items.Items(i).FileName, true, infos[i], settings);
        } catch (const std::exception& e) {
            LogFailure("GetMediaInfoForFiles", e);
            ClearMediaInfo(infos[i]);
        }
        anyHash = anyHash || !infos[i].Hash.isEmpty();
    }
    // Without a hash nothing can match.
    if (!anyHash)
        return;

    try {
        TCollectionQuery query = context.NewQuery(cmRead);
        SetSQL(*query, SameHashBatchSQL(count));
        // Parameters are bound by position: with three items the checksums take 0 to 2 and the
        // hashes 3 to 5, so item 1 fills 1 and 4.
        for (int i = 0; i < count; ++i) {
            const QString& hash = infos[i].Hash;
            // An item without a hash binds NULL, which equals nothing, not even records without a hash.
            if (hash.isEmpty()) {
                query->SetParam(i, QVariant());
                query->SetParam(count + i, QVariant());
            } else {
                query->SetParam(i, ImageHashCRC(hash));
                SetQueryParamImageHash(*query, count + i, hash);
            }
        }
        OpenDataSet(*query);
        // The rows are gathered first because one row can belong to several items, when the batch
        // holds the same picture twice, while the dataset is read only once.
        std::vector<TSameHashRow> rows;
        for (; !query->Eof(); query->Next())
            rows.push_back({query->Fields(0).AsInteger(), query->Fields(1).AsString(),
                            query->Fields(2).AsInteger(), ImageHashFromStored(query->Fields(3).AsBytes())});
        for (TMediaInfo& info : infos) {
            if (info.Hash.isEmpty())
                continue;
            for (const TSameHashRow& row : rows)
                if (row.Hash == info.Hash)
                    AppendSameRecord(info, row.ID, row.FileName, row.Attr);
        }
    } catch (const std::exception& e) {
        // Without the lookup no item may be added as new: each loses its hash and thumbnail.
        LogFailure("GetMediaInfoForFiles", e);
        for (TMediaInfo& info : infos) {
            ClearSameRecords(info);
            info.Hash.clear();
            info.Thumbnail.reset();
        }
    }
}
