#pragma once
// A list of pictures (bitmaps or icons) of any size addressed by index, for the thumbnails of the
// explorer, the folder tree, the import windows and the drag images. At most 500 owned pictures stay
// unpacked: marking an entry used beyond that packs the 50 least recently used ones (their pixels
// qCompress'ed) and they are unpacked on their next access. A picture whose pixels others share (the
// one file-type icon of thousands of items) is packed as it is: compressing it would free nothing.
//
// Pictures are QImages: a bitmap is 24- or 32-bit, an icon a 32-bit image with IsBitmap false. A null
// image is an absent picture. No lock: a list is built by one thread and then handed to the window that
// shows it, never used by two threads at once.

#include <QByteArray>
#include <QImage>
#include <QString>

#include <memory>
#include <vector>

class TBitmapImageList;
namespace Zarvik {
class TPathImage;
}
class TSIImageList;

class TBitmapImageListImage {
public:
    // Nothing held, IsBitmap true, SelfReleased false.
    explicit TBitmapImageListImage(TBitmapImageList* owner);
    TBitmapImageListImage(const TBitmapImageListImage&) = delete;
    TBitmapImageListImage& operator=(const TBitmapImageListImage&) = delete;

    // Mark the entry used, unpack it, and give the picture (null when absent).
    QImage GetBitmap();
    QImage GetIcon();
    // GetBitmap when IsBitmap, else GetIcon.
    QImage GetGraphic();

    // Unpacks first; an owned picture is dropped; then the graphic becomes the bitmap (isBitmap) or the
    // icon. A null graphic clears both and is no bitmap.
    void SetBitmap(const QImage& graphic, bool isBitmap = true);
    void SetIcon(const QImage& icon, bool selfReleased);
    // Forgets the picture: no packed data, SelfReleased false, IsBitmap true, nothing held.
    void DetachImage();
    // Marks used, unpacks, and appends the icon (or else the bitmap) to the list.
    void AddToImageList(TSIImageList& imageList);

    bool IsBitmap = true;
    bool SelfReleased = false; // the list owns the picture; only such pictures are packed
    QString Ext;               // the extension of the item the picture stands for

    // State, for the tests and the explorer's cache statistics.
    bool IsPacked() const { return !FPacked.isEmpty() || !FPackedShared.isNull(); }

private:
    friend class TBitmapImageList;
    void Pack();
    void Restore();

    TBitmapImageList* FOwner;
    QByteArray FPacked;   // width, height, format, bytes per line, then the compressed pixels
    QImage FPackedShared; // or the picture itself, when its pixels are shared
    bool FPackedIcon = false;
    QImage FBitmap;
    QImage FIcon;
    bool FInUsage = false;
    quint64 FUsedAt = 0; // the list's use count when last marked
};

class TBitmapImageList {
public:
    static constexpr int MaxUsage = 500; // owned pictures kept unpacked
    static constexpr int PackBlock = 50; // packed at once when there are more

    TBitmapImageList() = default;
    ~TBitmapImageList() { Clear(); }
    TBitmapImageList(const TBitmapImageList&) = delete;
    TBitmapImageList& operator=(const TBitmapImageList&) = delete;

    // A new owned entry: keep shares the bitmap, otherwise its pixels are copied. A null bitmap gives an
    // empty entry. IsBitmap true, Ext empty; marked used.
    int AddBitmap(const QImage& bitmap, bool keep);
    // A new owned icon entry.
    int AddIcon(const QImage& icon);
    int AddImage(const QImage& graphic, bool isBitmap, bool selfReleased, const QString& ext);
    // Adds what the path image holds (an icon as AddIcon, a bitmap as AddBitmap kept) and makes it forget
    // it; -1 and nothing added for none or an empty one. The owning overload frees the path image.
    int AddPathImage(Zarvik::TPathImage* pathImage);
    int AddPathImage(std::unique_ptr<Zarvik::TPathImage> pathImage);
    // Drops every picture and entry.
    void Clear();
    // Frees the entries; the pictures stay with whoever took them over.
    void ClearEntries();
    int Count() const { return static_cast<int>(FItems.size()); }
    // The entry at the index; nullptr outside the list.
    TBitmapImageListImage* GetBitmapByIndex(int index) const;
    // Entries marked used and not packed since.
    int UsageCount() const { return static_cast<int>(FUsage.size()); }
    bool InUsage(int index) const;

private:
    friend class TBitmapImageListImage;
    int Append(std::unique_ptr<TBitmapImageListImage> entry);
    void MarkUsed(TBitmapImageListImage* entry);

    std::vector<std::unique_ptr<TBitmapImageListImage>> FItems;
    // In no order: marking an entry used touches only the entry; the least recently used are sought
    // when packing.
    std::vector<TBitmapImageListImage*> FUsage;
    quint64 FUses = 0;
};
