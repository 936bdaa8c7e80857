#pragma once
// Sorting the explorer list by one of the "Sort by" entries: a sort record per list row with the keys
// the method compares, and the order of the rows. Only the rows move; the items stay where they are.

#include <QCollator>
#include <QString>

#include <functional>
#include <vector>

class TExplorerFileInfo;

// The "Sort by" entries' Tags.
constexpr int ExplorerSortNone = -1;
constexpr int ExplorerSortFileName = 0;
constexpr int ExplorerSortRating = 1;
constexpr int ExplorerSortSize = 2;
constexpr int ExplorerSortType = 3;
constexpr int ExplorerSortModified = 4;
constexpr int ExplorerSortNumber = 5;
constexpr int ExplorerSortViews = 6;
// Only the Table view's header: width times height.
constexpr int ExplorerSortDimensions = 7;

struct TSortItem {
    int Position = 0;
    bool Folder = false;
    qint64 IntKey = 0; // "No sorting": the order the listing delivered the item in
    QString TextKey;
    double RealKey = 0.0;
};
using TSortItems = std::vector<TSortItem>;

// The file's last-write time as a number (0 when missing); tests give their own.
using TModifiedTime = std::function<double(const QString& fileName)>;
double FileModifiedTime(const QString& fileName);

TSortItem MakeSortItem(int position, const TExplorerFileInfo& info, int method,
                       const TModifiedTime& modified = FileModifiedTime);

// Whether a sorts before b by the method; texts compare by the collator (case-insensitive). Folders
// come before files by every method but the view count.
bool SortItemBefore(const TSortItem& a, const TSortItem& b, int method, const QCollator& collator);

// The positions in sorted order; equal records keep their order.
std::vector<int> SortedPositions(TSortItems items, int method);

// Whether the method is applied again after a place has loaded (not Rating, not "No sorting").
bool SortReappliedAfterLoad(int method);

// The settings of the chosen sort, kept for the next start.
inline const QString ExplorerSortMethodValue = QStringLiteral("SortMethod");
inline const QString ExplorerSortDescendingValue = QStringLiteral("SortDescending");
// A stored method; "No sorting" for anything that is none of the "Sort by" entries.
int StoredSortMethod(int value);

// A collator comparing as the list's sort does.
QCollator ExplorerSortCollator();
