#pragma once
// What a picture file gives a collection record besides its texts: size, encryption, a JPEG thumbnail,
// the picture hash (StrTh), dominant colours and histogram; and the records that already hold the same
// picture. Everything runs on the calling thread and blocks on the file and the collection; queries use
// that thread's pooled connections.
//
// The hash: the picture reduced to 10 x 10 pixels, one UTF-16 unit per pixel, rows top to bottom,
// (r shl 11) or (g shl 6) or (b shl 1) of the 5-bit channels, 0 written as 0x0101. Units from 0xD800
// on are lone surrogates, so the hash is bound and compared only in its stored form
// (uImageHashStorage.h); its checksum StrThCrc is the signed CRC-32 of those UTF-16LE bytes.

#include "uBitmapUtils.h"
#include "uColor.h"
#include "uDBContext.h"
#include "uDBEntities.h"
#include "uJPEGImage.h"
#include "uMediaItem.h"

#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

struct TMediaInfo {
    QString Hash; // "" when the picture could not be loaded
    // Copies of the record share it; the last holder frees it.
    std::shared_ptr<TJPEGImage> Thumbnail;
    qint32 Width = 0; // of the picture as loaded
    qint32 Height = 0;
    bool Encrypted = false;
    QString Password;         // the one the file was opened with
    qint32 ThumbnailSize = 0; // what the thumbnail was made for (the record's PreviewSize)
    // The records holding the same picture: SameCount entries in each parallel list.
    qint32 SameCount = 0;
    QList<qint32> SameIDs;
    QStringList SameFileNames; // FFileName as stored
    QList<bool> SameFlags;     // no routine here fills it
    QList<qint32> SameAttr;
    QList<TColor> Colors; // dominant colours
    THistogramData Histogram;
};

using TMediaInfoArray = std::vector<TMediaInfo>;

// What LoadMediaInfo makes besides size and hash.
constexpr int MediaInfoThumbnail = 1;
constexpr int MediaInfoColors = 2; // after the picture's colour profile is applied
constexpr int MediaInfoHistogram = 4;

// The largest side of the one bitmap hash, thumbnail, colours and histogram come from.
constexpr int MediaInfoBitmapSize = 500;
constexpr int MediaInfoHashSide = 10;

// The hash of a picture (any size; the aspect ratio is not kept); "" for a null picture.
QString GetBitmapHash(const QImage& bitmap);

// Empties every field; the thumbnail is only let go, so another holder keeps it.
void ClearMediaInfo(TMediaInfo& info);

// Fills the record from the file (decrypted with a known password when it is encrypted); `flags`
// combines the MediaInfo* flags above. A file that cannot be loaded leaves the record empty. Never raises.
void LoadMediaInfo(const QString& fileName, int flags, int thumbnailSize, TMediaInfo& info, int jpegQuality);

// The record of one file with thumbnail, colours and histogram, at the collection's thumbnail size and
// JPEG quality: from `settings`, or read from the collection when it is nullptr (a failed read raises).
// Unless skipSameSearch, the records with the same hash fill the same-picture fields.
void GetMediaInfoForFile(IDBContext& context, const QString& fileName, bool skipSameSearch, TMediaInfo& info,
                         const TSettings* settings = nullptr);

// The records whose StrThCrc matches the hash's (the checksum alone is compared), in row order; the
// record takes the hash. An empty hash matches nothing, so pictures that never loaded are not taken
// for one another. A failed query leaves no same-picture data and no hash. Never raises.
void FindRecordsWithSameHash(IDBContext& context, const QString& hash, TMediaInfo& info);

// One record per item, index for index, and the records holding each item's very hash, found in one
// query for the whole batch (meant for a few files: the statement grows with each). An item that fails
// keeps an empty record and matches nothing; when the query fails, no record keeps a hash or a
// thumbnail. Never raises.
void GetMediaInfoForFiles(IDBContext& context, const TMediaItemCollection& items, TMediaInfoArray& infos,
                          const TSettings* settings = nullptr);
