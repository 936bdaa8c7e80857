/*
 * Sorts found files into one series per day and lets neighbouring series be merged into groups and
 * split again. An entry of the collection is either a single TSelectDateItem or a TSelectDateItems
 * group, told apart by dynamic_cast; groups stay flat, because adding a group to another moves its
 * series over. AddFile places new series by date and reads their label and disabled flag from the
 * settings, where SetLabel and SetDisabled store them under the entry's short date. Indexes shift
 * with each insertion, merge or split, so they must not be kept across such calls.
 */
#include "uImportSeries.h"

#include "Zarvik.PathProviders.h"
#include "uDateUtils.h"
#include "uImportPicturesUtils.h"
#include "uPathUtils.h"
#include "uSettings.h"

#include <cmath>

namespace {

// The day of a date-time; the no-date value stays itself.
TDateTime DayOf(TDateTime date) {
    // Rounds towards zero, which also suits dates before day 0, where the fraction still counts
    // the time forward: -1.25 is 06:00 on day -1 and gives -1, while floor would give -2.
    return std::trunc(date);
}

// The value counted most often, the first met on a tie.
TDateTime MostFrequent(const std::vector<std::pair<TDateTime, int>>& counts, TDateTime fallback) {
    // The strict comparison keeps the first value on a tie: counts of 2, 5 and 5 pick the second
    // entry. With no count above zero the fallback is returned.
    TDateTime best = fallback;
    int bestCount = 0;
    for (const auto& [value, count] : counts)
        if (count > bestCount) {
            best = value;
            bestCount = count;
        }
    return best;
}

// Exact comparison works because callers pass whole days. The plain list also keeps the order of
// first meeting, on which MostFrequent relies for ties.
void CountValue(std::vector<std::pair<TDateTime, int>>& counts, TDateTime value, int times) {
    for (auto& entry : counts)
        if (entry.first == value) {
            entry.second += times;
            return;
        }
    counts.emplace_back(value, times);
}

} // namespace

QString SeriesLabelText(const QString& label) {
    return TPath::SanitizeFileName(label);
}

TSelectDateItem::TSelectDateItem(TDateTime day) : TBaseSelectItem(day), FDate(day) {}

// Hands out copies, so the receiving list owns its items and can outlive the series.
void TSelectDateItem::AddItemsTo(TImportPathItems& list) const {
    for (const auto& item : FItems)
        list.push_back(item->Copy());
}

void TSelectDateItem::AddItem(const Zarvik::TPathItem& item, qint64 size) {
    FItems.push_back(item.Copy());
    FSize += size;
}

TSelectDateItems::TSelectDateItems() : TBaseSelectItem(ImportNoDate), FUserDate(ImportNoDate) {}

int TSelectDateItems::GetItemsCount() const {
    int count = 0;
    for (const auto& series : FSeries)
        count += series->GetItemsCount();
    return count;
}

qint64 TSelectDateItems::GetItemsSize() const {
    qint64 size = 0;
    for (const auto& series : FSeries)
        size += series->GetItemsSize();
    return size;
}

TDateTime TSelectDateItems::GetDate() const {
    if (FUserDate != ImportNoDate)
        return FUserDate;
    // Each series counts once here, however many files it holds, unlike in MostFrequentDay. A
    // group of different days therefore takes the day of its first series.
    std::vector<std::pair<TDateTime, int>> counts;
    for (const auto& series : FSeries)
        CountValue(counts, series->Date, 1);
    return MostFrequent(counts, ImportNoDate);
}

void TSelectDateItems::AddItemsTo(TImportPathItems& list) const {
    for (const auto& series : FSeries)
        series->AddItemsTo(list);
}

// Takes over the entry. From a group just the series are moved; its own label and flags go when
// the emptied group is destroyed.
void TSelectDateItems::Add(std::unique_ptr<TBaseSelectItem> entry) {
    if (auto* group = dynamic_cast<TSelectDateItems*>(entry.get())) {
        for (auto& series : group->TakeSeries())
            FSeries.push_back(std::move(series));
        return;
    }
    if (auto* series = dynamic_cast<TSelectDateItem*>(entry.get())) {
        // Ownership passes to the list through the raw pointer; without the release, the entry
        // would delete the series as well.
        entry.release();
        FSeries.emplace_back(series);
    }
}

void TSelectDateCollection::AddFile(const Zarvik::TPathItem& item, qint64 size, TDateTime date) {
    const TDateTime day = DayOf(date);
    // Looks at single series only. A file whose day already sits inside a group starts a new
    // series beside it.
    for (const auto& entry : FEntries)
        if (auto* series = dynamic_cast<TSelectDateItem*>(entry.get()); series && series->Date == day) {
            series->AddItem(item, size);
            return;
        }
    auto series = std::make_unique<TSelectDateItem>(day);
    series->AddItem(item, size);
    const QString key = DateToShortDateString(day);
    series->Label = AppSettings().ReadString(ImportSeriesSection, key, QString());
    series->IsDisabled = AppSettings().ReadBool(DisabledSeriesSection, key, false);
    // Goes in before the first entry with a later date: adding day 4 to days 1, 3 and 6 puts it at
    // index 2. A group counts by its GetDate.
    auto at = FEntries.begin();
    while (at != FEntries.end() && (*at)->GetDate() <= day)
        ++at;
    FEntries.insert(at, std::move(series));
}

int TSelectDateCollection::IndexOf(const TBaseSelectItem* entry) const {
    for (size_t i = 0; i < FEntries.size(); ++i)
        if (FEntries[i].get() == entry)
            return int(i);
    return -1;
}

TDateTime TSelectDateCollection::MostFrequentDay() const {
    std::vector<std::pair<TDateTime, int>> counts;
    for (const auto& entry : FEntries) {
        if (auto* group = dynamic_cast<TSelectDateItems*>(entry.get())) {
            // A group's series are weighed by their own days and file counts, so merging does not
            // credit their files to the group's date.
            for (int i = 0; i < group->Count(); ++i)
                CountValue(counts, group->GetSeries(i)->GetDate(), group->GetSeries(i)->GetItemsCount());
        } else {
            CountValue(counts, entry->GetDate(), entry->GetItemsCount());
        }
    }
    return MostFrequent(counts, ImportNoDate);
}

TSeriesMenuState TSelectDateCollection::MenuState(int index) const {
    TSeriesMenuState state;
    if (index < 0 || index >= Count())
        return state;
    const TBaseSelectItem* entry = GetItemByIndex(index);
    state.MergeLeft = index > 0;
    state.MergeRight = index < Count() - 1;
    state.Split = dynamic_cast<const TSelectDateItems*>(entry) != nullptr;
    state.Exclude = !entry->IsDisabled;
    state.Include = entry->IsDisabled;
    return state;
}

bool TSelectDateCollection::MergeLeft(int index) {
    if (index <= 0 || index >= Count())
        return false;
    // Taken out before the erase, which would otherwise destroy it. The left neighbour keeps its
    // index, as the erase shifts just the entries after it.
    std::unique_ptr<TBaseSelectItem> entry = std::move(FEntries[size_t(index)]);
    FEntries.erase(FEntries.begin() + index);
    auto& before = FEntries[size_t(index - 1)];
    if (auto* group = dynamic_cast<TSelectDateItems*>(before.get())) {
        group->Add(std::move(entry));
        return true;
    }
    auto group = std::make_unique<TSelectDateItems>();
    // The new group takes the label of the entry the command was given for, not the neighbour's.
    // An existing group on the left keeps its own label instead.
    group->Label = entry->Label;
    group->Add(std::move(before));
    group->Add(std::move(entry));
    before = std::move(group);
    return true;
}

bool TSelectDateCollection::MergeRight(int index) {
    if (index < 0 || index >= Count() - 1)
        return false;
    auto& after = FEntries[size_t(index + 1)];
    if (auto* group = dynamic_cast<TSelectDateItems*>(after.get())) {
        group->Add(std::move(FEntries[size_t(index)]));
        // The erase moves the enlarged group down from index + 1 to index.
        FEntries.erase(FEntries.begin() + index);
        return true;
    }
    auto group = std::make_unique<TSelectDateItems>();
    group->Label = FEntries[size_t(index)]->Label;
    // The right neighbour goes in first, so on a tie its day becomes the group's date.
    group->Add(std::move(after));
    group->Add(std::move(FEntries[size_t(index)]));
    // Erasing invalidates the reference "after", so this comes once its content has been moved
    // out. The emptied slot at index stays and receives the group.
    FEntries.erase(FEntries.begin() + index + 1);
    FEntries[size_t(index)] = std::move(group);
    return true;
}

bool TSelectDateCollection::Split(int index) {
    if (index < 0 || index >= Count())
        return false;
    auto* group = dynamic_cast<TSelectDateItems*>(FEntries[size_t(index)].get());
    if (!group)
        return false;
    // The series must be taken out before the group is erased, or they would be destroyed with it.
    // They come back with their own labels; the group's is dropped.
    std::vector<std::unique_ptr<TSelectDateItem>> series = group->TakeSeries();
    FEntries.erase(FEntries.begin() + index);
    // Each goes in at the group's place in turn, so they come back in reverse order.
    for (auto& one : series)
        FEntries.insert(FEntries.begin() + index, std::move(one));
    return true;
}

void TSelectDateCollection::SetDisabled(int index, bool disabled) {
    TBaseSelectItem* entry = GetItemByIndex(index);
    entry->IsDisabled = disabled;
    // For a group this stores one key, that of its GetDate; the other days in it keep their stored
    // flags. SetLabel follows the same rule.
    AppSettings().WriteBool(DisabledSeriesSection, DateToShortDateString(entry->GetDate()), disabled);
}

void TSelectDateCollection::SetLabel(int index, const QString& label) {
    TBaseSelectItem* entry = GetItemByIndex(index);
    entry->Label = label;
    AppSettings().WriteString(ImportSeriesSection, DateToShortDateString(entry->GetDate()), label);
}

// Leaves at most one entry selected; an index out of range, such as -1, clears the selection.
void TSelectDateCollection::Select(int index) {
    for (int i = 0; i < Count(); ++i)
        GetItemByIndex(i)->IsSelected = i == index;
}
