/*
 * Keeps the folder previews in one list behind a mutex. Folder names are first brought to one
 * spelling, so look-up, storing and forgetting agree on the key. A look-up copies matching entries
 * out, then checks their files and shrinks the pictures on those copies; storing builds its entry
 * first and takes the lock just to search and insert.
 */
#include "uExplorerFolderImages.h"

#include "uBitmapResample.h"
#include "uBitmapUtils.h"
#include "uFileUtils.h"

#include <algorithm>

namespace {

QString WithTrailingSlash(const QString& directory) {
    return directory.endsWith(QLatin1Char('/')) ? directory : directory + QLatin1Char('/');
}

// Each stored file still there with the date it had when its picture was made.
bool FilesUnchanged(const TFolderImages& entry) {
    for (int i = 0; i < FolderImagesCount; ++i) {
        const QString& fileName = entry.FileNames[i];
        // An unused slot has no file to compare, so a preview of two pictures is judged by its two
        // files.
        if (fileName.isEmpty())
            continue;
        if (!FileExistsSafe(fileName) || FileAgeOrNow(fileName) != entry.FileDates[i])
            return false;
    }
    return true;
}

// The picture shrunk into width x height, never enlarged, in its own pixel format.
QImage Shrunk(const QImage& picture, int width, int height) {
    int w = picture.width();
    int h = picture.height();
    ProportionalSize(width, height, w, h);
    if (w <= 0 || h <= 0)
        return QImage();
    if (w == picture.width() && h == picture.height())
        return picture;
    QImage source = picture;
    QImage result(w, h,
                  picture.format() == QImage::Format_ARGB32 ? QImage::Format_ARGB32 : QImage::Format_BGR888);
    DoResize(w, h, source, result);
    return result;
}

// What the cache keeps of a caller's picture: the same pixels when 24- or 32-bit, else a 24-bit copy.
QImage Stored(const QImage& picture) {
    if (picture.format() == QImage::Format_ARGB32 || picture.format() == QImage::Format_BGR888)
        return picture;
    return picture.convertToFormat(QImage::Format_BGR888);
}

} // namespace

void TExplorerFolders::GetFolderImages(const QString& directory, int width, TFolderImages& images,
                                       int height) {
    // Copied before the clear below, so `directory` may even refer to images.Directory. Names,
    // dates, Width and Height of `images` stay as the caller left them.
    const QString folder = WithTrailingSlash(directory);
    images.Directory.clear();
    images.Images.fill(QImage());

    std::vector<TFolderImages> candidates;
    {
        std::lock_guard lock(FLock);
        // An entry made for 236 answers requests for 236 or 118 but not for 300; the height is not
        // compared.
        for (const TFolderImages& entry : FFolders)
            if (entry.Directory == folder && entry.Width >= width)
                candidates.push_back(entry);
    }
    for (const TFolderImages& entry : candidates) {
        if (!FilesUnchanged(entry))
            continue;
        images.Directory = folder;
        for (int i = 0; i < FolderImagesCount; ++i)
            if (!entry.Images[i].isNull())
                images.Images[i] = Shrunk(entry.Images[i], width, height);
        return;
    }
}

void TExplorerFolders::SaveFolderImages(const TFolderImages& images, int width, int height) {
    TFolderImages entry;
    entry.Directory = WithTrailingSlash(images.Directory);
    entry.FileNames = images.FileNames;
    entry.FileDates = images.FileDates;
    entry.Width = width;
    entry.Height = height;
    for (int i = 0; i < FolderImagesCount && !images.Images[i].isNull(); ++i)
        entry.Images[i] = Stored(images.Images[i]);

    // Search and insert share one lock: released in between, two threads storing the same folder
    // could both miss and add two entries.
    std::lock_guard lock(FLock);
    const auto found = std::find_if(FFolders.begin(), FFolders.end(), [&](const TFolderImages& cached) {
        return cached.Directory == entry.Directory;
    });
    if (found != FFolders.end()) {
        if (found->Width < width)
            *found = std::move(entry);
        return;
    }
    if (!entry.Images[0].isNull())
        FFolders.push_back(std::move(entry));
}

void TExplorerFolders::DropIncompletePreview(const QString& directory) {
    const QString folder = WithTrailingSlash(directory);
    std::lock_guard lock(FLock);
    for (auto it = FFolders.rbegin(); it != FFolders.rend(); ++it) {
        const bool incomplete = std::any_of(it->FileNames.begin(), it->FileNames.end(),
                                            [](const QString& name) { return name.isEmpty(); });
        if (it->Directory == folder && incomplete) {
            // base() of a reverse iterator points one element further on, so it is advanced first:
            // for the last of three entries it.base() is end() and std::next(it).base() is index
            // 2. The erase invalidates the iterators, hence the immediate return.
            FFolders.erase(std::next(it).base());
            return;
        }
    }
}

void TExplorerFolders::Clear() {
    // Declared outside the locked block, so the swapped-out pictures are freed after the lock is
    // released.
    std::vector<TFolderImages> dropped;
    {
        std::lock_guard lock(FLock);
        dropped.swap(FFolders);
    }
}

std::shared_ptr<TExplorerFolders> ExplorerFolders() {
    // A function's static is built once even when several threads make the first call together.
    static const std::shared_ptr<TExplorerFolders> folders = std::make_shared<TExplorerFolders>();
    return folders;
}
