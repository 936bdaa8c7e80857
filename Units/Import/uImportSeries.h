#pragma once
// The series of an import source: the pictures of one day each, which the user labels, re-dates,
// merges into groups, splits again and leaves out of the import. Labels and exclusions are kept per day
// in the settings ("ImportPicturesSeries", "DisablePicturesSeries"), so a later import of the same day
// offers them again. No widgets; GUI thread.

#include "Zarvik.PathProviders.h"
#include "uDateTime.h"

#include <QString>

#include <memory>
#include <vector>

using TImportPathItems = std::vector<std::unique_ptr<Zarvik::TPathItem>>;

inline const QString ImportSeriesSection = QStringLiteral("ImportPicturesSeries");
inline const QString DisabledSeriesSection = QStringLiteral("DisablePicturesSeries");

class TBaseSelectItem {
public:
    explicit TBaseSelectItem(TDateTime date) : Date(date) {}
    virtual ~TBaseSelectItem() = default;
    virtual int GetItemsCount() const = 0;
    virtual qint64 GetItemsSize() const = 0;
    // The date shown and used for the folder names.
    virtual TDateTime GetDate() const = 0;
    virtual void SetDate(TDateTime date) = 0;
    // Appends copies of all its pictures.
    virtual void AddItemsTo(TImportPathItems& list) const = 0;

    QString Label;
    bool IsSelected = false;
    bool IsDisabled = false; // left out of the import
    TDateTime Date;          // the day the entry was made for
};

// The pictures of one day.
class TSelectDateItem : public TBaseSelectItem {
public:
    explicit TSelectDateItem(TDateTime day);
    int GetItemsCount() const override { return int(FItems.size()); }
    qint64 GetItemsSize() const override { return FSize; }
    TDateTime GetDate() const override { return FDate; }
    void SetDate(TDateTime date) override { FDate = date; }
    void AddItemsTo(TImportPathItems& list) const override;
    // Keeps a copy of the item.
    void AddItem(const Zarvik::TPathItem& item, qint64 size);

private:
    TDateTime FDate;
    qint64 FSize = 0;
    TImportPathItems FItems;
};

// Series merged into one entry; its Date is the no-date value.
class TSelectDateItems : public TBaseSelectItem {
public:
    TSelectDateItems();
    int GetItemsCount() const override;
    qint64 GetItemsSize() const override;
    // The date the user set, else the day most of its series carry (the first one's on a tie).
    TDateTime GetDate() const override;
    void SetDate(TDateTime date) override { FUserDate = date; }
    void AddItemsTo(TImportPathItems& list) const override;
    // A series is appended; a group's series move over in their order.
    void Add(std::unique_ptr<TBaseSelectItem> entry);
    int Count() const { return int(FSeries.size()); }
    TSelectDateItem* GetSeries(int index) const { return FSeries.at(size_t(index)).get(); }
    std::vector<std::unique_ptr<TSelectDateItem>> TakeSeries() { return std::move(FSeries); }

private:
    std::vector<std::unique_ptr<TSelectDateItem>> FSeries;
    TDateTime FUserDate;
};

// What the series menu offers for an entry.
struct TSeriesMenuState {
    bool MergeLeft = false;
    bool MergeRight = false;
    bool Split = false;
    bool Exclude = false; // "Don't import"
    bool Include = false; // "Import pictures"
};

// The entries in the order the window shows them.
class TSelectDateCollection {
public:
    // A file joins the top-level series of its day, else starts one (label and exclusion from the
    // settings), placed before the first entry of a later date.
    void AddFile(const Zarvik::TPathItem& item, qint64 size, TDateTime date);
    int Count() const { return int(FEntries.size()); }
    TBaseSelectItem* GetItemByIndex(int index) const { return FEntries.at(size_t(index)).get(); }
    int IndexOf(const TBaseSelectItem* entry) const;
    void Clear() { FEntries.clear(); }
    // The day of most files (each series, grouped ones too, counts once per file); the first met on a tie.
    TDateTime MostFrequentDay() const;

    TSeriesMenuState MenuState(int index) const;
    // Each keeps the list's order as the user sees it; false when the entry cannot do it.
    bool MergeLeft(int index);
    bool MergeRight(int index);
    bool Split(int index);
    // Kept under the short date text of the entry's date.
    void SetDisabled(int index, bool disabled);
    void SetLabel(int index, const QString& label);
    // Only the one entry selected.
    void Select(int index);

private:
    std::vector<std::unique_ptr<TBaseSelectItem>> FEntries;
};

// The label as shown and used in folder names: without the characters no file name may hold.
QString SeriesLabelText(const QString& label);
