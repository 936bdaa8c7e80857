/*
 * Sorts the explorer's rows without touching the items: MakeSortItem puts the keys a method needs
 * into one record per row, SortItemBefore compares two records, and SortedPositions returns the
 * old row numbers in their new order. The first two must agree on which key field a method fills
 * and reads, so a new method needs a case in both. The order is ascending apart from the view
 * count; turning it round is left to the caller.
 */
#include "uExplorerListSort.h"

#include "uExplorerTypes.h"
#include "uStringUtils.h"

#include <QDateTime>
#include <QFileInfo>

#include <algorithm>

double FileModifiedTime(const QString& fileName) {
    const QFileInfo info(fileName);
    // A missing file gets 0, so it sorts before files dated after 1970.
    if (!info.exists())
        return 0.0;
    return double(info.lastModified().toMSecsSinceEpoch());
}

QCollator ExplorerSortCollator() {
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    return collator;
}

TSortItem MakeSortItem(int position, const TExplorerFileInfo& info, int method,
                       const TModifiedTime& modified) {
    TSortItem item;
    item.Position = position;
    item.Folder = info.FileType == EXPLORER_ITEM_FOLDER;
    // A path ending in a slash, such as "/", has an empty fileName(), so the whole path becomes
    // the text key.
    const QString name =
        QFileInfo(info.FileName).fileName().isEmpty() ? info.FileName : QFileInfo(info.FileName).fileName();
    switch (method) {
    case ExplorerSortFileName:
    case ExplorerSortNumber:
        item.IntKey = info.FileType;
        item.TextKey = name;
        break;
    case ExplorerSortRating:
        // Folders get -1, below a rating of 0.
        item.IntKey = info.FileType == EXPLORER_ITEM_FOLDER ? -1 : info.Rating;
        item.TextKey = name;
        break;
    case ExplorerSortSize:
        item.IntKey = info.FileSize;
        item.TextKey = name;
        break;
    case ExplorerSortType:
        item.TextKey = name;
        break;
    case ExplorerSortModified:
        item.TextKey = name;
        item.RealKey = modified ? modified(info.FileName) : 0.0;
        break;
    case ExplorerSortViews:
        // No text key is set: rows with equal counts keep their present order through the stable
        // sort.
        item.IntKey = info.ViewCount;
        break;
    case ExplorerSortDimensions:
        // The cast comes before the product: 50000 × 50000 is 2500000000, more than a 32-bit int
        // holds.
        item.IntKey = qint64(info.Width) * info.Height;
        item.TextKey = name;
        break;
    default:
        break;
    }
    return item;
}

namespace {

QString Extension(const QString& name) {
    // The last dot counts: "a.tar.gz" gives "gz", and ".profile" gives "profile".
    const int dot = name.lastIndexOf(u'.');
    return dot < 0 ? QString() : name.mid(dot + 1);
}

bool TextBefore(const TSortItem& a, const TSortItem& b, const QCollator& collator) {
    return collator.compare(a.TextKey, b.TextKey) < 0;
}

} // namespace

bool SortItemBefore(const TSortItem& a, const TSortItem& b, int method, const QCollator& collator) {
    // Folders are not grouped here. MakeSortItem leaves IntKey at 0 for this method, so the caller
    // has to fill in the delivery order.
    if (method == ExplorerSortNone)
        return a.IntKey < b.IntKey;
    if (method != ExplorerSortViews && a.Folder != b.Folder)
        return a.Folder;
    switch (method) {
    case ExplorerSortRating:
    case ExplorerSortSize:
    case ExplorerSortDimensions:
        if (a.IntKey != b.IntKey)
            return a.IntKey < b.IntKey;
        return TextBefore(a, b, collator);
    case ExplorerSortViews:
        // The one descending comparison: 12 views come before 3.
        return a.IntKey > b.IntKey;
    case ExplorerSortModified:
        if (a.RealKey != b.RealKey)
            return a.RealKey < b.RealKey;
        return TextBefore(a, b, collator);
    case ExplorerSortType: {
        const int byExtension = collator.compare(Extension(a.TextKey), Extension(b.TextKey));
        if (byExtension != 0)
            return byExtension < 0;
        return TextBefore(a, b, collator);
    }
    case ExplorerSortFileName:
    case ExplorerSortNumber: {
        const bool aFolder = a.IntKey == EXPLORER_ITEM_FOLDER;
        const bool bFolder = b.IntKey == EXPLORER_ITEM_FOLDER;
        if (aFolder != bFolder)
            return aFolder;
        if (method == ExplorerSortNumber)
            return CompareWithNumbers(a.TextKey, b.TextKey) < 0;
        return TextBefore(a, b, collator);
    }
    default:
        // An unknown method makes all records equal, which leaves the rows as they are.
        return false;
    }
}

std::vector<int> SortedPositions(TSortItems items, int method) {
    const QCollator collator = ExplorerSortCollator();
    // A stable merge sort: the number comparison is no strict order, and must not lose or repeat rows.
    std::stable_sort(items.begin(), items.end(), [&](const TSortItem& a, const TSortItem& b) {
        return SortItemBefore(a, b, method, collator);
    });
    // Entry k is the old row that moves to row k: {2, 0, 1} puts old row 2 first.
    std::vector<int> positions;
    positions.reserve(items.size());
    for (const TSortItem& item : items)
        positions.push_back(item.Position);
    return positions;
}

int StoredSortMethod(int value) {
    return value >= ExplorerSortNone && value <= ExplorerSortDimensions ? value : ExplorerSortNone;
}

bool SortReappliedAfterLoad(int method) {
    return method == ExplorerSortFileName || method == ExplorerSortSize || method == ExplorerSortType ||
           method == ExplorerSortModified || method == ExplorerSortNumber || method == ExplorerSortViews ||
           method == ExplorerSortDimensions;
}
