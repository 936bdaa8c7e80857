#pragma once
// Keeps the viewer window's list in step with the collection while it is open: change events reach
// the listed items, items opened without their record take it when it has been read (or the file's
// own values when it has none), the shown picture loads again when its file, rotation or image
// changed, and the echo of the window's own rotations is ignored once per rotation. Real paths
// compare exactly. A shown picture counts as viewed after a second without stepping on (the view
// timer; the view counter connects to it). GUI thread only.

#include <QString>

class QObject;
class TChangedFields;
class TMediaItem;
class TViewer;
struct TEventValues;

class TViewerCollectionSync {
public:
    explicit TViewerCollectionSync(TViewer& viewer);
    ~TViewerCollectionSync();

    // Subscribed to every record's changes while the part lives.
    void ChangedDBDataByID(QObject* sender, int id, const TChangedFields& params, const TEventValues& value);
    // The record of the file was read: the first list item of the file takes it.
    void UpdateInfoFromRecord(const QString& fileName, const TMediaItem& record);
    // The file has no record: the first item of the file still without information or ID takes the
    // values read from the file.
    void SetItemInfo(const TMediaItem& item);
    // The view timer fired: the picture has been shown for a second.
    void ViewCountTimer();

private:
    void ApplyToItem(TMediaItem& item, bool current, const TChangedFields& params, const TEventValues& value);

    TViewer& FViewer;
};
