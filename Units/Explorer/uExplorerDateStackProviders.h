#pragma once
// The calendar: "Date" below the home item lists the years that have photos, a year its months, a
// month its days, each with its number of photos. The same stack is listed below a group
// ("Groups\<name>\...") and a person ("Persons\<name>\..."), counting only their photos. Any thread.

#include "uExplorerPathProvider.h"

inline const QString DateStackPlace = QStringLiteral("Date");

// The calendar's root, "Date".
class TDateStackItem : public TCollectionPlaceRootItem {
public:
    TDateStackItem() = default;
    TDateStackItem(const QString& path, int options, int imageSize);

protected:
    QString IconName() const override { return QStringLiteral("CALENDAR"); }
    std::unique_ptr<Zarvik::TPathItem> InternalCreateNewInstance() const override;
};

// A year, month or day. Its numbers are read from the path's last parts (0 for a part that is no
// number); the name carries " (count)" once a count is set.
class TCalendarItem : public Zarvik::TPathItem {
public:
    TCalendarItem() = default;
    TCalendarItem(const QString& path, int options, int imageSize) : TPathItem(path, options, imageSize) {}

    // Orders the children of one parent: later dates give larger keys.
    virtual int GetDateKey() const = 0;
    QString GetDisplayName() const override;
    void Assign(const Zarvik::TPathItem& other) override;

    int ItemCount() const { return FItemCount; }
    void SetItemCount(int count) { FItemCount = count; }
    void IncItemCount() { ++FItemCount; }

protected:
    // The name without the count.
    virtual QString BaseName() const = 0;
    // The n-th number from the end of the path (0 the last part).
    int PathNumber(int fromEnd) const;
    // The path without its last part.
    QString ParentPath() const;
    void Finish(const QString& icon, int options, int imageSize);

private:
    int FItemCount = 0;
};

class TDateStackYearItem : public TCalendarItem {
public:
    TDateStackYearItem() = default;
    TDateStackYearItem(const QString& path, int options, int imageSize);

    int GetYear() const { return PathNumber(0); }
    // year * 10000
    int GetDateKey() const override;
    bool LoadImage(int options, int imageSize) override;
    bool GetCanHaveChildren() const override { return true; }

protected:
    QString BaseName() const override;
    // The calendar root, a group or a person, as the providers make it from the path before the year.
    std::unique_ptr<Zarvik::TPathItem> InternalGetParent() const override;
    std::unique_ptr<Zarvik::TPathItem> InternalCreateNewInstance() const override;
};

class TDateStackMonthItem : public TCalendarItem {
public:
    TDateStackMonthItem() = default;
    TDateStackMonthItem(const QString& path, int options, int imageSize);

    int GetYear() const { return PathNumber(1); }
    int GetMonth() const { return PathNumber(0); }
    // year + month + 10100
    int GetDateKey() const override;
    bool LoadImage(int options, int imageSize) override;
    bool GetCanHaveChildren() const override { return true; }

protected:
    // The translated month name with a capital first letter.
    QString BaseName() const override;
    std::unique_ptr<Zarvik::TPathItem> InternalGetParent() const override;
    std::unique_ptr<Zarvik::TPathItem> InternalCreateNewInstance() const override;
};

class TDateStackDayItem : public TCalendarItem {
public:
    TDateStackDayItem() = default;
    TDateStackDayItem(const QString& path, int options, int imageSize);

    int GetYear() const { return PathNumber(2); }
    int GetMonth() const { return PathNumber(1); }
    int GetDay() const { return PathNumber(0); }
    // The day's date; 0 (the zero date) for parts that make no date.
    TDateTime GetDate() const;
    // year * 10000 + month * 100 + day
    int GetDateKey() const override;
    bool LoadImage(int options, int imageSize) override;

protected:
    QString BaseName() const override;
    std::unique_ptr<Zarvik::TPathItem> InternalGetParent() const override;
    std::unique_ptr<Zarvik::TPathItem> InternalCreateNewInstance() const override;
};

class TExplorerDateStackProvider : public TExplorerPathProvider {
public:
    QString GetTranslateID() const override { return QStringLiteral("CalendarProvider"); }
    // "Date...", or "Groups\" or "Persons\" with a further backslash after the name's start.
    bool Supports(const QString& path) override;
    bool SupportsItem(Zarvik::TPathItem* item) override;
    // "Date" gives the root; one to three numbers after "Date\", a group or a person give a year, month
    // or day; anything else nothing.
    std::unique_ptr<Zarvik::TPathItem> CreateFromPath(const QString& path) override;
    // The home item gets "Date"; the root, a group, a person, a year and a month get their children
    // counted in the current collection, newest first, then the final call. Nothing (no final call)
    // with PATH_LOAD_ONLY_FILE_SYSTEM. Always true.
    bool InternalFillChildList(QObject* sender, Zarvik::TPathItem* item, Zarvik::TPathItemCollection& list,
                               int options, int imageSize, int packetSize,
                               const Zarvik::TLoadListCallBack& callBack) override;
};
