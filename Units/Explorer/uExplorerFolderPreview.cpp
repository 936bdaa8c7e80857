/*
 * Draws a folder's tile in the explorer: up to four small pictures in a two by two grid over a
 * folder background. The pictures come from the preview cache or, failing that, from the
 * collection's thumbnails topped up with image files on disk. The explorer thread composes the
 * whole tile in its own image and passes it to the window at the end, so a stop on the way leaves
 * no half-drawn tile. Scaled backgrounds are shared by all callers under a mutex.
 */
#include "uExplorerFolderPreview.h"

#include "uAssociatedIcons.h"
#include "uBitmapUtils.h"
#include "uCollectionColumns.h"
#include "uCryptFileFormat.h"
#include "uDBContext.h"
#include "uDateTime.h"
#include "uEncryptionServices.h"
#include "uExplorerFolderImages.h"
#include "uExplorerThread.h"
#include "uFileUtils.h"
#include "uGraphic.h"
#include "uImageLoading.h"
#include "uJPEGImage.h"
#include "uJpegUtils.h"
#include "uLogger.h"
#include "uMediaRepository.h"
#include "uPathUtils.h"
#include "uPictureConversion.h"
#include "uPrivateHelper.h"
#include "uResources.h"
#include "uSqlCommands.h"
#include "uSqlParameters.h"
#include "uStoredFileNames.h"
#include "uThumbnailDecrypter.h"

#include <QDir>
#include <QFileInfo>
#include <QPainter>

#include <cmath>
#include <map>
#include <mutex>

namespace {

// Under the default rounding mode halves go to the even neighbour: 2.5 gives 2 and 3.5 gives 4.
int RoundEven(double value) {
    return static_cast<int>(std::nearbyint(value));
}

constexpr int AccessPrivate = 1;
constexpr int RowsOfAnOrdinaryFolder = 4;

// The folder background, loaded once, and its copy scaled to each picture size asked for.
std::mutex BackgroundLock;
QImage Background;
bool BackgroundLoaded = false;
std::map<int, QImage> ScaledBackgrounds;

QImage ScaledBackground(int size) {
    const std::lock_guard lock(BackgroundLock);
    if (!BackgroundLoaded) {
        // Set before loading, so an image that fails to load is not tried again; the preview is
        // then drawn without a background.
        BackgroundLoaded = true;
        Background = GetDirectoryLargeImage();
        if (!Background.isNull())
            Background = Background.convertToFormat(QImage::Format_ARGB32);
    }
    if (Background.isNull())
        return QImage();
    auto found = ScaledBackgrounds.find(size);
    if (found == ScaledBackgrounds.end())
        found = ScaledBackgrounds
                    .emplace(size, Background.scaled(size, size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation))
                    .first;
    return found->second;
}

bool IsHiddenName(const QString& path) {
    return QFileInfo(path).fileName().startsWith(u'.');
}

// One chosen collection row.
struct TChosenRow {
    QByteArray Thumbnail;
    int Rotation = 0;
};

// The row's thumbnail as a bitmap fitted into box x box; null when it cannot be opened.
QImage RowImage(const TChosenRow& row, int box) {
    QByteArray bytes = row.Thumbnail;
    if (IsEncryptedThumbnail(bytes)) {
        const std::optional<QByteArray> opened = DecryptThumbnail(bytes);
        if (!opened)
            return QImage();
        bytes = *opened;
    }
    TJPEGImage jpeg;
    if (bytes.isEmpty() || !jpeg.LoadFromBytes(bytes))
        return QImage();
    JPEGScale(jpeg, box, box);
    QImage bitmap;
    AssignJpeg(bitmap, jpeg);
    FreeJpegBitmap(jpeg);
    if (bitmap.isNull())
        return bitmap;
    ApplyRotate(bitmap, row.Rotation);
    KeepProportions(bitmap, box, box);
    return bitmap;
}

// A disk file as a bitmap fitted into box x box; null when it gives no graphic.
QImage FileImage(const QString& path, int box, TDBThread* thread) {
    TMediaItem item;
    item.FileName = path;
    std::shared_ptr<ILoadImageInfo> info;
    if (!LoadImageFromPath(item, -1, QString(), ilfGraphic | ilfICCProfile | ilfEXIF | ilfPassword, info, box, box,
                           thread) ||
        !info)
        return QImage();
    std::unique_ptr<TGraphic> graphic = info->ExtractGraphic();
    if (!graphic || graphic->Empty())
        return QImage();
    JPEGScale(*graphic, box, box);
    QImage bitmap;
    AssignGraphic(bitmap, *graphic);
    // Frees the decoded graphic before the turn and the fit work on the bitmap.
    graphic.reset();
    ApplyRotate(bitmap, item.Rotation);
    KeepProportions(bitmap, box, box);
    if (bitmap.format() != QImage::Format_ARGB32)
        info->TryUpdateICCProfile(bitmap);
    return bitmap;
}

} // namespace

TFolderPreviewGeometry FolderPreviewGeometry(int pictureSize) {
    // The numbers are fractions of the tile's edge. For 600: cells of 264 x 248, a box of 236 (248
    // / 1.05 = 236.19), columns at 34 and 298, rows at 68 and 316. The box is smaller than the
    // cell both ways, which leaves a gap between pictures.
    const double p = pictureSize;
    TFolderPreviewGeometry geometry;
    geometry.CellWidth = RoundEven(p * 528 / 1200);
    geometry.CellHeight = RoundEven(p * 496 / 1200);
    geometry.Box = RoundEven(geometry.CellHeight / 1.05);
    for (int i = 0; i < 2; ++i) {
        geometry.ColumnLeft[i] = RoundEven(p * 34 / 600) + i * geometry.CellWidth;
        geometry.RowTop[i] = RoundEven(p * 68 / 600) + i * geometry.CellHeight;
    }
    return geometry;
}

QRect FolderPreviewCellRect(const TFolderPreviewGeometry& geometry, int cell, int width, int height) {
    // Cells count from 1: 1 and 2 are the top row, 3 and 4 the bottom one. In a tile of 600, a 236
    // x 157 picture in cell 4 gets left 298 + 132 - 118 = 312 and top 316 + 124 - 78 = 362.
    const int column = (cell - 1) % 2;
    const int row = (cell - 1) / 2;
    const int left = geometry.ColumnLeft[column] + geometry.CellWidth / 2 - width / 2;
    const int top = geometry.RowTop[row] + geometry.CellHeight / 2 - height / 2;
    return QRect(left, top, width, height);
}


void TExplorerThread::FolderPreview(const QString& folder, const TGUID& itemGUID) {
    const int size = FViewInfo.PictureSize;
    const TFolderPreviewGeometry geometry = FolderPreviewGeometry(size);
    const int box = geometry.Box;
    const bool keep = FViewInfo.SaveThumbnailsForFolders;

    // 1. The cache first, except when one folder is refreshed.
    const QString directory = WithoutTrailingSlash(folder) + u'/';
    TFolderImages record;
    record.Directory = directory;
    TFolderImages cached;
    if (FMode != ExplorerModeFolderPreview && FRequesterMode != ExplorerModeFolderPreview)
        ExplorerFolders()->GetFolderImages(directory, box, cached, box);
    // A cache that was not asked leaves Directory empty too, so a refresh continues like a miss.
    const bool found = !cached.Directory.isEmpty();

    // 2. Else the candidates: collection rows first, then image files on disk.
    std::vector<TChosenRow> rows;
    QStringList files;
    QStringList notedNames;
    QList<TDateTime> notedDates;
    if (!found) {
        QSet<QString> chosen;
        QSet<QString> privateNames;
        const bool isPrivate = TPrivateHelper::Instance().FolderIsPrivate(directory);
        if (FContext) {
            try {
                auto select = FContext->NewSelectCommand(ImageTableColumns::ImageTable);
                select->AddValue(std::make_unique<TAllParameter>());
                AddFolderConditions(*select, directory);
                // The loop may skip many rows of a private folder, so the query is not limited
                // there and the loop itself stops at four accepted rows. Elsewhere four rows are
                // read, and places lost to skipped ones go to disk files.
                if (!isPrivate)
                    select->TopRecords = RowsOfAnOrdinaryFolder;
                select->Execute();
                TDataSet& data = select->DataSet();
                TField& storedName = data.FieldByName(ImageTableColumns::FileNameColumn);
                TField& access = data.FieldByName(ImageTableColumns::AccessColumn);
                TField& thumb = data.FieldByName(ImageTableColumns::ThumbColumn);
                TField& rotation = data.FieldByName(ImageTableColumns::RotationColumn);
                for (; !data.Eof() && rows.size() < FolderImagesCount; data.Next()) {
                    const QString path = FromStoredFileName(storedName.AsString());
                    const bool privateRow = access.AsInteger() == AccessPrivate;
                    // Noted before the row can be skipped, because the disk scan below must leave
                    // out the same file while private items are not shown.
                    if (privateRow)
                        privateNames.insert(path);
                    if (privateRow && !FViewInfo.ShowPrivate)
                        continue;
                    if (!QFileInfo::exists(path) || (IsHiddenName(path) && !FViewInfo.ShowHiddenFiles))
                        continue;
                    TChosenRow row{thumb.AsBytes(), rotation.AsInteger()};
                    // A thumbnail that cannot be opened must not take one of the four places. The
                    // opened bytes are not kept; RowImage opens them again.
                    if (IsEncryptedThumbnail(row.Thumbnail) && !DecryptThumbnail(row.Thumbnail))
                        continue;
                    rows.push_back(std::move(row));
                    chosen.insert(path);
                    notedNames << path;
                    notedDates << FileAgeOrNow(path);
                }
            } catch (const std::exception& error) {
                // A failed query does not end the preview: rows already accepted stay and the disk
                // scan fills the other places.
                EventLogException(error);
            }
        }
        if (rows.size() < FolderImagesCount) {
            // Hidden files are listed here and filtered below by the view's setting. Sorting by
            // name makes the choice repeatable.
            const QFileInfoList entries =
                QDir(directory).entryInfoList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
            for (const QFileInfo& entry : entries) {
                if (rows.size() + files.size() >= FolderImagesCount)
                    break;
                const QString path = entry.absoluteFilePath();
                if (!IsImageName(entry.fileName()) || chosen.contains(path))
                    continue;
                if (privateNames.contains(path) && !FViewInfo.ShowPrivate)
                    continue;
                if (entry.fileName().startsWith(u'.') && !FViewInfo.ShowHiddenFiles)
                    continue;
                if (IsEncryptedFile(path) && FindPasswordForFile(path).isEmpty())
                    continue;
                files << path;
                notedNames << path;
                notedDates << FileAgeOrNow(path);
            }
        }
        if (rows.empty() && files.isEmpty()) {
            // Only the refresh of a single folder puts the plain icon back, since its tile may
            // still show pictures that are gone; otherwise the item is left alone.
            if (FMode == ExplorerModeFolderPreview) {
                const QImage icon = AssociatedIcons()->GetIconByExt(directory, true, false, FIconSize);
                SyncWindow([&](IExplorerListTarget& list, IExplorerStatusTarget&) { list.AddIcon(icon, itemGUID); });
            }
            return;
        }
    }

    // 3. The background.
    if (IsTerminated())
        return;
    QImage picture(size, size, QImage::Format_ARGB32);
    // A new QImage has undefined pixels, and whatever the background and pictures do not cover
    // must stay transparent.
    picture.fill(Qt::transparent);
    const QImage background = ScaledBackground(size);
    if (!background.isNull()) {
        QPainter painter(&picture);
        painter.drawImage(0, 0, background);
    }

    // 4. The cells, row by row.
    const int chosenCount = found ? FolderImagesCount : int(rows.size() + files.size());
    for (int cell = 1; cell <= FolderImagesCount; ++cell) {
        if (IsTerminated())
            return;
        QImage image;
        if (found) {
            image = cached.Images[cell - 1];
        } else if (cell <= chosenCount) {
            // Files take the first cells and rows follow: with one file and three rows, cell 1 is
            // files[0] and cells 2 to 4 are rows[0] to rows[2].
            if (cell <= files.size())
                image = FileImage(files[cell - 1], box, this);
            else
                image = RowImage(rows[cell - 1 - files.size()], box);
        }
        // A cached preview gives no count, so a null picture marks its end. With one cached
        // picture, cell 2 is null and the loop goes on to 3; that is null too, so 4 is skipped and
        // the loop ends.
        const bool rowEnds = found ? image.isNull() : cell > chosenCount;
        if (rowEnds) {
            // The rest of this row stays empty.
            if (cell % 2 == 1)
                ++cell;
            continue;
        }
        // A chosen picture that could not be loaded leaves just its own cell empty; the next cell
        // is still tried.
        if (image.isNull())
            continue;
        const QRect rect = FolderPreviewCellRect(geometry, cell, image.width(), image.height());
        if (keep)
            record.Images[cell - 1] = image.copy();
        if (image.format() == QImage::Format_ARGB32)
            DrawImage32To32Blend(picture, image, rect.left(), rect.top());
        else
            DrawImage24To32(picture, image, rect.left(), rect.top(), 255);
    }

    // 5. Kept for the next visit.
    if (!found && keep) {
        for (int i = 0; i < notedNames.size() && i < FolderImagesCount; ++i) {
            record.FileNames[i] = notedNames[i];
            record.FileDates[i] = notedDates[i];
        }
        // Stored under the box, not the tile size: a tile of 600 stores 236, which later also
        // serves a tile of 300 with its box of 118.
        ExplorerFolders()->SaveFolderImages(record, box, box);
    }

    // 6.
    SyncWindow([&](IExplorerListTarget& list, IExplorerStatusTarget&) {
        list.ReplaceBitmap(picture, itemGUID, true, false);
    });
}
