/*
 * Carries changes in the collection over to the viewer's list, its shown picture and its buttons.
 * ChangedDBDataByID takes the events in a fixed order: additions, changes of a known record,
 * encryption of other files, echoes of the viewer's own rotations, renames, and last rotation or
 * image changes. A branch that has dealt with an event returns, so the order decides which one
 * acts. UpdateInfoFromRecord and SetItemInfo take whole records instead. List entries are changed
 * in place, and the current one is recognised by its address.
 */
#include "uViewerCollectionSync.h"

#include "uImageViewCount.h"

#include "SlideShow.h"
#include "uBitmapUtils.h"
#include "uCollectionEvents.h"
#include "uDBContext.h"
#include "uDBManager.h"
#include "uDevicePaths.h"
#include "uMediaItem.h"
#include "uMediaRepository.h"
#include "uViewerPicture.h"

// The viewer is the key of the subscription, and the destructor has to name the same viewer and
// handler; a handler left behind would be called on a destroyed object.
TViewerCollectionSync::TViewerCollectionSync(TViewer& viewer) : FViewer(viewer) {
    CollectionEvents().Subscribe(&viewer, TDBEventHandler(this, &TViewerCollectionSync::ChangedDBDataByID));
}

TViewerCollectionSync::~TViewerCollectionSync() {
    CollectionEvents().Unsubscribe(&FViewer,
                                   TDBEventHandler(this, &TViewerCollectionSync::ChangedDBDataByID));
}

// Applies one event to one list entry. The event's values go in first, so the encryption test
// below sees the entry as the event left it. The picture and the rating button concern the current
// entry alone.
void TViewerCollectionSync::ApplyToItem(TMediaItem& item, bool current, const TChangedFields& params,
                                        const TEventValues& value) {
    item.TakeEventValues(params, value);
    if (params.Contains(cfName)) {
        // A rename names the new file in NewName; one the collection's watch found names none, and the
        // record holds the new path already. An empty name would leave a list entry of no file.
        QString name = value.NewName.isEmpty() ? value.FileName : value.NewName;
        if (name.isEmpty() && item.ID > 0 && FViewer.Context()) {
            try {
                name = FViewer.Context()->MediaRepository()->FindFileNameByID(item.ID);
            } catch (const std::exception&) {
                // A failed lookup counts as an unknown name, and the entry's file name is then
                // left alone.
                name.clear();
            }
        }
        if (!name.isEmpty())
            item.FileName = name;
    }
    if (params.Contains(cfEncryption))
        FViewer.RefreshEncryptButton();
    if (params.Contains(cfEncryption) && current && item.Encrypted)
        FViewer.DropPictureWhenLocked();
    if (params.Contains(cfRating) && current)
        FViewer.RefreshRatingButton();
}

void TViewerCollectionSync::ChangedDBDataByID(QObject*, int id, const TChangedFields& params,
                                              const TEventValues& value) {
    // Comes first, so that a name looked up in ApplyToItem is searched in the new collection.
    if (params.Contains(cfCollection))
        FViewer.SetContext(CurrentCollectionContext());
    const TMediaItemCollection& items = *FViewer.FItems;
    TMediaItem* current = FViewer.GetItem();

    // An added file may already be listed without a record, so it is found by file name, and the
    // first match takes over the record. The event ends here even when no entry matches.
    if (params.Contains(cfAdded)) {
        for (int i = 0; i < items.Count(); ++i) {
            TMediaItem& item = items.Items(i);
            if (item.FileName != value.FileName)
                continue;
            // The record's number may come in either place: with id 0 and value.ID 57 the entry
            // gets 57.
            item.ID = id != 0 ? id : value.ID;
            item.Date = value.Date;
            item.Time = value.Time;
            item.IsTime = value.IsTime;
            item.Rating = value.Rating;
            item.Rotation = value.Rotation;
            item.Comment = value.Comment;
            item.KeyWords = value.KeyWords;
            item.Groups = value.Groups;
            item.IsDate = true;
            item.Links.clear();
            item.InfoLoaded = true;
            item.Encrypted = value.IsEncrypted;
            if (&item == current)
                FViewer.RefreshRatingButton();
            break;
        }
        return;
    }

    if (id > 0) {
        // Copied before the loop, because ApplyToItem may rename the current entry; the comparison
        // after the loop needs the old name.
        const QString shownName = current ? current->FileName : QString();
        for (int i = 0; i < items.Count(); ++i) {
            TMediaItem& item = items.Items(i);
            if (item.ID != id)
                continue;
            const bool isCurrent = &item == current;
            ApplyToItem(item, isCurrent, params, value);
            if (params.Contains(cfDeleted)) {
                // The entry stays in the list as a file without a record. ID 0 lets SetItemInfo
                // fill it again later, although its information counts as loaded.
                item.InfoLoaded = true;
                item.ID = 0;
                if (isCurrent)
                    FViewer.ReloadCurrent();
                return;
            }
        }
        // The shown picture has another name now: shown again under it.
        if (current && current->ID == id && current->FileName != shownName) {
            // During a slide show the entry keeps its new name, but the picture is not loaded
            // again.
            if (!FViewer.SlideShowNow())
                FViewer.ReloadCurrent();
            return;
        }
    } else if (params.Contains(cfEncryption)) {
        // A file outside the collection is named in the event's file name.
        const QString& fileName = value.NewName.isEmpty() ? value.FileName : value.NewName;
        for (int i = 0; i < items.Count(); ++i)
            if (items.Items(i).FileName == fileName)
                items.Items(i).Encrypted = value.IsEncrypted;
        FViewer.RefreshEncryptButton();
        // DropPictureWhenLocked is reached only for the shown file when it has become encrypted;
        // if it returns true, nothing is left to do for this event.
        if (current && current->FileName == fileName && value.IsEncrypted && FViewer.DropPictureWhenLocked())
            return;
    }

    QStringList& rotated = FViewer.Picture().RotatedFiles;
    if (params.ContainsAny({cfName, cfRotation, cfImage}) && rotated.contains(value.FileName)) {
        // Our own rotation coming back: what is shown is turned already.
        rotated.removeOne(value.FileName);
        return;
    }

    if (params.Contains(cfName)) {
        // Reached for a shown file whose name the branch for known records did not change.
        // Clearing InfoLoaded marks its information as out of date before the reload.
        if (current && current->FileName == value.FileName) {
            if (!value.NewName.isEmpty())
                current->FileName = value.NewName;
            current->InfoLoaded = false;
            FViewer.ReloadCurrent();
            return;
        }
        // With id -1 the entry may already carry the new name, so it is looked up by that. The
        // event ends here whether or not one is found.
        if (id == -1) {
            for (int i = 0; i < items.Count(); ++i) {
                TMediaItem& item = items.Items(i);
                if (item.FileName != value.NewName)
                    continue;
                item.InfoLoaded = false;
                if (&item == current)
                    FViewer.ReloadCurrent();
                break;
            }
            return;
        }
    }

    // Files without a record have ID 0, so an event with id 0 would otherwise match any of them.
    // Rotation and image changes in one event cause a single reload.
    if (current && current->ID == id && id != 0) {
        if (params.Contains(cfRotation))
            current->Rotation = value.Rotation;
        if (params.Contains(cfRotation) || params.Contains(cfImage))
            FViewer.ReloadCurrent();
    }
}

// Takes over a record that was read for a file. The file may have left the list or no longer be
// the shown one, so the entry is looked up by name and the picture is touched only if it is this
// file's. The buttons are refreshed in either case.
void TViewerCollectionSync::UpdateInfoFromRecord(const QString& fileName, const TMediaItem& record) {
    const TMediaItemCollection& items = *FViewer.FItems;
    TMediaItem* found = nullptr;
    for (int i = 0; i < items.Count() && !found; ++i)
        if (items.Items(i).FileName == fileName)
            found = &items.Items(i);
    if (found) {
        found->Assign(record);
        found->Image.reset();
        found->InfoLoaded = true;
    }
    // The loading thread turns a picture by the record it read itself: only a still picture shown
    // unturned is turned here, never twice.
    if (found && !FViewer.Loading() && found == FViewer.GetItem() && (found->Rotation & 7) != 0 &&
        FViewer.ImageExists() && FViewer.StaticImage() && FViewer.CurrentlyLoadedFile() == fileName &&
        FViewer.FShownRotation == 0) {
        // The source is turned before the drawn image is made from it. Noting the rotation keeps a
        // second call from turning again: with rotation 1, the first call finds FShownRotation 0
        // and turns, the next finds 1 and does not.
        ApplyRotate(FViewer.Picture().SourceBitmap, found->Rotation & 7);
        FViewer.FShownRotation = found->Rotation & 7;
        FViewer.Picture().RecreateDrawImage();
    }
    FViewer.RefreshRatingButton();
    FViewer.RefreshRotateButtons(!IsDevicePath(fileName));
    FViewer.RefreshEncryptButton();
}

void TViewerCollectionSync::SetItemInfo(const TMediaItem& item) {
    const TMediaItemCollection& items = *FViewer.FItems;
    for (int i = 0; i < items.Count(); ++i) {
        TMediaItem& listed = items.Items(i);
        // An entry with both a record and loaded information is left as it is; the first one
        // lacking either takes the item.
        if ((!listed.InfoLoaded || listed.ID == 0) && listed.FileName == item.FileName) {
            listed.Assign(item);
            listed.Image.reset();
            listed.InfoLoaded = true;
            break;
        }
    }
    FViewer.RefreshRatingButton();
    FViewer.RefreshRotateButtons(true);
    FViewer.RefreshEncryptButton();
}

// Stopping the timer makes one start count one view at most. A file without a record, or a viewer
// without a collection, counts none.
void TViewerCollectionSync::ViewCountTimer() {
    FViewer.ViewCountTimer().stop();
    const TMediaItem* item = FViewer.GetItem();
    if (item && item->ID != 0 && FViewer.Context())
        ImageViewCounter().AddView(FViewer.Context(), item->ID);
}
