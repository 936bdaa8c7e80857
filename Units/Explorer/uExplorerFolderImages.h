#pragma once
// The folder preview cache: up to four small pictures per folder, with the image files they were made
// from and those files' dates, kept for the program's life so that a folder's preview is decoded once.
// An entry serves a look-up only while every one of its files exists with its stored date, and only
// for sizes up to the one it was made for (its pictures are shrunk to fit, never enlarged). A folder has
// at most one entry; a larger preview replaces a smaller one, never the other way round.
//
// Folders are real paths and compare exactly, with a trailing "/" added: "/a/Photos" and "/a/photos"
// are two entries. Safe from any thread: the lock covers only copying entries in and out (QImage copies
// share pixels until one side writes), file checks and shrinking run outside it.

#include "uDateTime.h"

#include <QImage>
#include <QString>

#include <array>
#include <memory>
#include <mutex>
#include <vector>

constexpr int FolderImagesCount = 4;

// One folder's preview pictures; a null picture and an empty name where there is none.
struct TFolderImages {
    std::array<QImage, FolderImagesCount> Images;
    std::array<QString, FolderImagesCount> FileNames;     // the file each picture was made from
    std::array<TDateTime, FolderImagesCount> FileDates{}; // its last-write time then
    QString Directory;                                    // with a trailing "/"
    int Width = 0;                                        // the edge the pictures were made for
    int Height = 0;                                       // the second size given when it was stored
};

class TExplorerFolders {
public:
    // Clears `images` (Directory empty, no pictures), then, from a valid entry of the folder made for at
    // least `width`, fills it: Directory set and each picture shrunk into width x height in its own
    // pixel format. A non-empty Directory means the cache answered. Checks the files' dates.
    void GetFolderImages(const QString& directory, int width, TFolderImages& images, int height);
    // Stores the pictures (from the first up to the first null one), names and dates of `images` for
    // width and height, unless the folder's entry was made for at least `width`. A new entry needs a
    // first picture. The caller keeps its pictures; a picture neither 24- nor 32-bit is stored as 24-bit.
    void SaveFolderImages(const TFolderImages& images, int width, int height);
    // Forgets the folder's entry when it has fewer than four pictures (an image added to the folder
    // changes such a preview).
    void DropIncompletePreview(const QString& directory);
    void Clear();

private:
    std::mutex FLock;
    std::vector<TFolderImages> FFolders;
};

// The single cache, made on first use.
std::shared_ptr<TExplorerFolders> ExplorerFolders();
