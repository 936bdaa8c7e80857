/*
 * Keeps a list of pictures and packs those unused for longest to save memory. The getters stamp
 * their entry through MarkUsed and then unpack it with Restore, so callers get a plain picture.
 * When too many entries are in use, MarkUsed packs a block of the oldest. A picture is held in one
 * of three forms: plain, compressed bytes, or a reference to pixels that others share. The list
 * owns its entries while the usage list only points at them, so both must be emptied together.
 */
#include "UnitBitmapImageList.h"

#include "Zarvik.PathProviders.h"
#include "uImageListUtils.h"

#include <QDataStream>
#include <QIODevice>

#include <algorithm>
#include <cstring>
#include <utility>

using Zarvik::TPathImage;

TBitmapImageListImage::TBitmapImageListImage(TBitmapImageList* owner) : FOwner(owner) {}

QImage TBitmapImageListImage::GetBitmap() {
    FOwner->MarkUsed(this);
    Restore();
    return FBitmap;
}

QImage TBitmapImageListImage::GetIcon() {
    FOwner->MarkUsed(this);
    Restore();
    return FIcon;
}

QImage TBitmapImageListImage::GetGraphic() {
    return IsBitmap ? GetBitmap() : GetIcon();
}

void TBitmapImageListImage::SetBitmap(const QImage& graphic, bool isBitmap) {
    // Clears any packed form, which a later Restore would otherwise put over the new picture.
    Restore();
    if (SelfReleased) {
        FBitmap = QImage();
        FIcon = QImage();
    }
    IsBitmap = isBitmap && !graphic.isNull();
    FBitmap = graphic.isNull() || !isBitmap ? QImage() : graphic;
    FIcon = graphic.isNull() || isBitmap ? QImage() : graphic;
}

void TBitmapImageListImage::SetIcon(const QImage& icon, bool selfReleased) {
    SetBitmap(icon, false);
    SelfReleased = selfReleased;
}

// Empties the entry but leaves it in the list, so the indexes of the others hold; packed data is
// dropped without unpacking.
void TBitmapImageListImage::DetachImage() {
    FPacked.clear();
    FPackedShared = QImage();
    SelfReleased = false;
    IsBitmap = true;
    FBitmap = QImage();
    FIcon = QImage();
}

void TBitmapImageListImage::AddToImageList(TSIImageList& imageList) {
    FOwner->MarkUsed(this);
    Restore();
    imageList.Add(!FIcon.isNull() ? FIcon : FBitmap);
}

void TBitmapImageListImage::Pack() {
    // An entry without SelfReleased stays plain, though MarkUsed still takes it off the usage
    // list.
    if (!SelfReleased || IsPacked())
        return;
    const QImage& picture = !FBitmap.isNull() ? FBitmap : FIcon;
    if (picture.isNull())
        return;
    // Must be noted before both images are cleared, since Restore uses it to choose the member to
    // fill.
    FPackedIcon = FBitmap.isNull();
    // Others hold the same pixels, so compressing a copy would free nothing; the reference is set
    // aside and Restore hands it back without any unpacking.
    if (!picture.isDetached()) {
        FPackedShared = picture;
        FBitmap = QImage();
        FIcon = QImage();
        return;
    }
    QByteArray packed;
    QDataStream out(&packed, QIODevice::WriteOnly);
    out << qint32(picture.width()) << qint32(picture.height()) << qint32(picture.format())
        << qint32(picture.bytesPerLine());
    // Level 1 favours speed over size. The dimensions, format and line length go ahead of the
    // pixels, in the order Restore reads them.
    out << qCompress(reinterpret_cast<const uchar*>(picture.constBits()), int(picture.sizeInBytes()), 1);
    FPacked = packed;
    FBitmap = QImage();
    FIcon = QImage();
}

void TBitmapImageListImage::Restore() {
    if (!FPackedShared.isNull()) {
        (FPackedIcon ? FIcon : FBitmap) = std::exchange(FPackedShared, QImage());
        return;
    }
    if (!IsPacked())
        return;
    QDataStream in(FPacked);
    qint32 width = 0, height = 0, format = 0, bytesPerLine = 0;
    QByteArray compressed;
    in >> width >> height >> format >> bytesPerLine >> compressed;
    const QByteArray pixels = qUncompress(compressed);
    QImage picture(width, height, QImage::Format(format));
    // The data is our own; a size that does not match leaves the entry empty rather than misread.
    if (!picture.isNull() && picture.bytesPerLine() == bytesPerLine && pixels.size() == picture.sizeInBytes())
        std::memcpy(picture.bits(), pixels.constData(), size_t(pixels.size()));
    else
        picture = QImage();
    (FPackedIcon ? FIcon : FBitmap) = picture;
    FPacked.clear();
}

int TBitmapImageList::Append(std::unique_ptr<TBitmapImageListImage> entry) {
    TBitmapImageListImage* added = entry.get();
    FItems.push_back(std::move(entry));
    MarkUsed(added);
    return Count() - 1;
}

// With keep the entry shares the caller's pixels; otherwise it takes a copy of its own.
int TBitmapImageList::AddBitmap(const QImage& bitmap, bool keep) {
    auto entry = std::make_unique<TBitmapImageListImage>(this);
    if (!bitmap.isNull())
        entry->FBitmap = keep ? bitmap : bitmap.copy();
    entry->IsBitmap = true;
    entry->SelfReleased = true;
    return Append(std::move(entry));
}

int TBitmapImageList::AddIcon(const QImage& icon) {
    return AddImage(icon, false, true, QString());
}

int TBitmapImageList::AddImage(const QImage& graphic, bool isBitmap, bool selfReleased, const QString& ext) {
    auto entry = std::make_unique<TBitmapImageListImage>(this);
    entry->SetBitmap(graphic, isBitmap);
    entry->SelfReleased = selfReleased;
    entry->Ext = ext;
    return Append(std::move(entry));
}

int TBitmapImageList::AddPathImage(TPathImage* pathImage) {
    if (!pathImage || pathImage->GetGraphic().isNull())
        return -1;
    // Asked before DetachImage takes the picture out of the path image.
    const bool icon = pathImage->IsIcon();
    const QImage picture = pathImage->DetachImage();
    return icon ? AddIcon(picture) : AddBitmap(picture, true);
}

int TBitmapImageList::AddPathImage(std::unique_ptr<TPathImage> pathImage) {
    return AddPathImage(pathImage.get());
}

void TBitmapImageList::Clear() {
    // A packed picture is dropped as it is: unpacking it first would only cost time.
    for (auto& entry : FItems) {
        entry->FPacked.clear();
        entry->FPackedShared = QImage();
        entry->SetBitmap(QImage());
    }
    ClearEntries();
}

void TBitmapImageList::ClearEntries() {
    FUsage.clear();
    FItems.clear();
}

TBitmapImageListImage* TBitmapImageList::GetBitmapByIndex(int index) const {
    return index >= 0 && index < Count() ? FItems[size_t(index)].get() : nullptr;
}

bool TBitmapImageList::InUsage(int index) const {
    const TBitmapImageListImage* entry = GetBitmapByIndex(index);
    return entry && entry->FInUsage;
}

void TBitmapImageList::MarkUsed(TBitmapImageListImage* entry) {
    // The rising counter makes the entry just used the newest, so it is not packed here as long as
    // PackBlock is at most MaxUsage.
    entry->FUsedAt = ++FUses;
    if (entry->FInUsage)
        return;
    entry->FInUsage = true;
    FUsage.push_back(entry);
    if (UsageCount() <= MaxUsage)
        return;
    const auto block = FUsage.begin() + PackBlock;
    // Only splits the list: the PackBlock smallest stamps come first, in no set order, which is
    // cheaper than a full sort. With a block of 2, stamps 9, 3, 7, 5, 8 would pack 3 and 5 and
    // keep 7, 8 and 9.
    std::nth_element(FUsage.begin(), block, FUsage.end(),
                     [](const TBitmapImageListImage* a, const TBitmapImageListImage* b) {
                         return a->FUsedAt < b->FUsedAt;
                     });
    for (auto oldest = FUsage.begin(); oldest != block; ++oldest) {
        (*oldest)->Pack();
        (*oldest)->FInUsage = false;
    }
    FUsage.erase(FUsage.begin(), block);
}
