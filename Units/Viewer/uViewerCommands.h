#pragma once
// The viewer window's commands on its current item: delete, rating, encryption and hidden data,
// properties, editor, print, resize, wallpaper, copy, explorer, adding to the collection and the
// photo shelf. Each hands the item to the window or service doing the work; a command whose window
// is not installed yet shows disabled. GUI thread only.

#include "uViewerInput.h"

#include <QString>

#include <memory>

class TMediaItem;
class TMediaItemCollection;
class TViewer;

// The toolbar icon of a rating: 14 + rating for one kept in the collection, the grey icons appended
// last (listCount entries in all) for -10 x r, a rating read from the file only.
int ViewerRatingIconIndex(int rating, int listCount);
// Whether the rating button applies.
bool ViewerRatingEnabled(bool devicePath, bool readOnlyPortable, bool portable, bool hasID);
// The rating menu's item for a rating: -r div 10 for a file-only one.
int ViewerRatingMenuIndex(int rating);
// Hidden data can be extracted from these extensions only.
bool CanExtractHiddenData(const QString& fileName);

class TViewerCommands {
public:
    explicit TViewerCommands(TViewer& viewer);

    void Run(TViewerCommand command, int rating = -1);

    void Delete();
    // Delete of a picture whose file is gone already; false when the file is there.
    bool DropVanished(const TMediaItem& item);
    void RatingMenu();
    void SetRating(int rating);
    void EncryptDecrypt();
    void HideData();
    void ExtractData();
    void Properties();
    void ImageEditor();
    void Print();
    void Resize();
    void Wallpaper(int style);
    void Copy();
    void Explorer();
    void ExploreHere();
    void AddThisFile();
    void AddFolder();
    void Shelf();

    void UpdateRatingIcon(int rating);
    void UpdateEncryptButton();
    // The buttons of commands whose window exists now.
    void UpdateAvailability();

private:
    // A copy of the current item, selected and current, in a list of its own.
    std::unique_ptr<TMediaItemCollection> CurrentList() const;
    bool HasItem() const;

    TViewer& FViewer;
};
