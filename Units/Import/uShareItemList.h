#pragma once
// The share window's item side: the items to upload with their preview-done marks and one card per
// item with its preview, name and date links, progress and result. Opening an item, its context menu
// and removing it from the list are handled here; the window starts the preview threads. GUI thread
// only.

#include <QDate>
#include <QImage>
#include <QList>
#include <QObject>

#include <memory>
#include <vector>

class QLabel;
class QScrollArea;
class TBox;
class TMediaItem;
class TThreadForm;
namespace Zarvik {
class TLoadingSign;
class TWebLink;
} // namespace Zarvik

class TShareItemList : public QObject {
    Q_OBJECT
public:
    TShareItemList(TThreadForm& window, QScrollArea& box);
    ~TShareItemList() override;

    void Add(std::unique_ptr<TMediaItem> item);
    int Count() const { return int(FItems.size()); }
    bool IsEmpty() const { return FItems.empty(); }
    // The first item's date; today before the year 2000 or without items.
    QDate ItemsDate() const;

    // New cards for the items; every preview is to be made again.
    void Rebuild();
    // Places the cards for the box's present width.
    void Layout();
    // No context menu while an upload runs.
    void SetUploading(bool uploading) { FUploading = uploading; }

    // A copy of the first item without a preview, marked; null when none is left.
    std::unique_ptr<TMediaItem> NextPreview(int& index);
    // A copy of the item; null past the end.
    std::unique_ptr<TMediaItem> ItemCopy(int index) const;

    void StartItem(int index);
    void ItemProgress(int index, qint64 done, qint64 total);
    void EndItem(int index, const QString& error);
    void SetPicture(int index, const QImage& picture);

    // "": no result shown; the percentage while uploading; "ok" or "failed" at the end.
    QString Result(int index) const;
    bool HasPicture(int index) const;
    TBox* Card(int index) const;
    void OpenItem(int index);
    void DeleteItem(int index);

signals:
    // An item was removed: the window rebuilds the cards and starts their previews again.
    void ItemsChanged();
    // The result link of a failed item: its error text.
    void ShowError(const QString& text);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct TItemCard {
        TBox* Box = nullptr;
        QLabel* Picture = nullptr;
        Zarvik::TLoadingSign* Sign = nullptr;
        Zarvik::TWebLink* Name = nullptr;
        Zarvik::TWebLink* Date = nullptr;
        Zarvik::TWebLink* Result = nullptr;
        Zarvik::TLoadingSign* SmallSign = nullptr;
        QString Error;
    };

    int BoxWidth() const;
    void ShowContextMenu(int index, const QPoint& point);

    TThreadForm& FWindow;
    QScrollArea& FBox;
    QWidget* FContent = nullptr;
    std::vector<std::unique_ptr<TMediaItem>> FItems;
    std::vector<bool> FPreviewDone;
    QList<TItemCard> FCards;
    bool FUploading = false;
};
