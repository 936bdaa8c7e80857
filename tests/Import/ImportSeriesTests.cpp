/*
 * Checks the collection that sorts import files into series by day, and how series are merged into
 * groups, split, labelled and excluded. Files go in through Add, and Shown turns the entries into
 * short texts, so that a whole arrangement can be compared in one line. Every merge or split
 * shifts the indexes that the next call has to use. Labels and exclusions set through the
 * collection are also written to the settings, which the fixture keeps in its own scoped files.
 */
#include "../Support/SettingsTestSupport.h"
#include "ImportTestSupport.h"
#include "Zarvik.PathProviders.FileSystem.h"
#include "uDateUtils.h"
#include "uImportPicturesUtils.h"
#include "uImportSeries.h"
#include "uSettings.h"

#include <gtest/gtest.h>

using namespace ImportTest;

namespace {

[[maybe_unused]] void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

class ImportSeries : public testing::Test {
protected:
    // A file of the day (at noon), named after it.
    void Add(int day, const QString& name = QString(), qint64 size = 10) {
        const QString path =
            QStringLiteral("/pictures/%1.jpg").arg(name.isEmpty() ? QString::number(day) : name);
        const Zarvik::TFileItem item(path, Zarvik::PATH_LOAD_NO_IMAGE, 0);
        // Half a day is added for noon, so the tests notice if the time of day is not removed when
        // files are put into series.
        FSeries.AddFile(item, size, Day(2012, 7, day) + 0.5);
    }
    // The entries as "day" for a series and "[day,day]" for a group, with their labels after ":".
    QStringList Shown() const {
        QStringList shown;
        for (int i = 0; i < FSeries.Count(); ++i) {
            const TBaseSelectItem* entry = FSeries.GetItemByIndex(i);
            QString text;
            // A group and a single series share a base type, and the cast tells them apart. The
            // order inside the brackets is the group's own order, which depends on how it was
            // merged.
            if (auto* group = dynamic_cast<const TSelectDateItems*>(entry)) {
                QStringList days;
                for (int s = 0; s < group->Count(); ++s)
                    days.append(QString::number(DayNumber(group->GetSeries(s)->Date)));
                text = u'[' + days.join(u',') + u']';
            } else {
                text = QString::number(DayNumber(entry->Date));
            }
            if (!entry->Label.isEmpty())
                text += u':' + entry->Label;
            shown.append(text);
        }
        return shown;
    }
    // Counts from 30 June, so 1 July gives 1. The conversion to int drops a time of day.
    static int DayNumber(TDateTime date) { return int(date - Day(2012, 6, 30)); }
    void Label(int index, const char* label) {
        // Writes to the entry itself and so leaves the settings alone, unlike SetLabel of the
        // collection.
        FSeries.GetItemByIndex(index)->Label = QString::fromUtf8(label);
    }

    // New entries take up a label and exclusion stored for their day, so without separate settings
    // one test could influence another.
    TScopedSettingsFiles FSettings;
    TSelectDateCollection FSeries;
};

TEST_F(ImportSeries, NewSeriesGoInDateOrderAndFilesJoinTheirDay) {
    Add(3);
    Add(1);
    Add(2);
    // The second file of day 3 joins the existing entry: two files, 10 + 5 = 15 bytes.
    Add(3, QStringLiteral("again"), 5);
    EXPECT_EQ(Shown(), (QStringList{"1", "2", "3"}));
    EXPECT_EQ(FSeries.GetItemByIndex(2)->GetItemsCount(), 2);
    EXPECT_EQ(FSeries.GetItemByIndex(2)->GetItemsSize(), 15);
    TImportPathItems items;
    FSeries.GetItemByIndex(2)->AddItemsTo(items);
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[1]->GetPath(), QStringLiteral("/pictures/again.jpg"));
    EXPECT_DOUBLE_EQ(FSeries.GetItemByIndex(0)->GetDate(), Day(2012, 7, 1)) << "the day, without the time";
}

TEST_F(ImportSeries, SplitGivesTheSeriesBackReversed) {
    Add(1);
    Add(2);
    Add(3);
    Add(4);
    ASSERT_TRUE(FSeries.MergeLeft(2)); // [1] [2,3] [4]
    ASSERT_TRUE(FSeries.MergeLeft(2)); // [1] [2,3,4]
    ASSERT_TRUE(FSeries.MergeLeft(1)); // [1,2,3,4]
    EXPECT_EQ(Shown(), (QStringList{"[1,2,3,4]"}));
    ASSERT_TRUE(FSeries.Split(0));
    // The group comes apart in place, with its last series first.
    EXPECT_EQ(Shown(), (QStringList{"4", "3", "2", "1"}));
    EXPECT_FALSE(FSeries.Split(0)) << "a single series does not split";
}

TEST_F(ImportSeries, MergingFollowsTheRulesOfLabelsAndDates) {
    Add(1);
    Add(2);
    Add(3);
    Label(0, "A");
    Label(1, "B");
    Label(2, "C");
    ASSERT_TRUE(FSeries.MergeLeft(1));
    ASSERT_TRUE(FSeries.MergeLeft(1));
    // Of the labels A, B and C the group ends up with B, so the third entry's label does not
    // replace the one it already has.
    EXPECT_EQ(Shown(), (QStringList{"[1,2,3]:B"}));
    EXPECT_DOUBLE_EQ(FSeries.GetItemByIndex(0)->GetDate(), Day(2012, 7, 1));
    // A group has no date of its own in the Date field. GetDate works one out from its series,
    // here day 1 as all three differ, until SetDate fixes another.
    EXPECT_EQ(FSeries.GetItemByIndex(0)->Date, ImportNoDate);
    EXPECT_EQ(FSeries.GetItemByIndex(0)->GetItemsCount(), 3);
    FSeries.GetItemByIndex(0)->SetDate(Day(2013, 1, 1));
    EXPECT_DOUBLE_EQ(FSeries.GetItemByIndex(0)->GetDate(), Day(2013, 1, 1));

    FSeries.Clear();
    Add(1);
    Add(2);
    Label(0, "A");
    ASSERT_TRUE(FSeries.MergeRight(0));
    // Merging to the right puts the entry behind its neighbour, so day 2 leads and also gives the
    // date. The label still comes from day 1, the only one that has any.
    EXPECT_EQ(Shown(), (QStringList{"[2,1]:A"}));
    EXPECT_DOUBLE_EQ(FSeries.GetItemByIndex(0)->GetDate(), Day(2012, 7, 2));
    // A sole entry has no neighbour on either side, so both merges report false.
    EXPECT_FALSE(FSeries.MergeRight(0));
    EXPECT_FALSE(FSeries.MergeLeft(0));
}

TEST_F(ImportSeries, MergingIntoAGroupAndGroupsIntoSeries) {
    Add(1);
    Add(2);
    Add(3);
    Add(4);
    ASSERT_TRUE(FSeries.MergeRight(1)); // 1 [3,2] 4
    EXPECT_EQ(Shown(), (QStringList{"1", "[3,2]", "4"}));
    ASSERT_TRUE(FSeries.MergeRight(0)); // [3,2,1] 4
    EXPECT_EQ(Shown(), (QStringList{"[3,2,1]", "4"}));
    ASSERT_TRUE(FSeries.MergeLeft(1));
    EXPECT_EQ(Shown(), (QStringList{"[3,2,1,4]"}));
    // The day most series carry, the first one's when all differ.
    EXPECT_DOUBLE_EQ(FSeries.GetItemByIndex(0)->GetDate(), Day(2012, 7, 3));
}

TEST_F(ImportSeries, ADayInsideAGroupStartsANewSeries) {
    Add(1);
    Add(2);
    ASSERT_TRUE(FSeries.MergeLeft(1));
    Add(2, QStringLiteral("later"));
    // Day 2 exists only inside the group, and a new file does not join it there. It opens an entry
    // of its own, so the same day appears twice.
    EXPECT_EQ(Shown(), (QStringList{"[1,2]", "2"}));
}

TEST_F(ImportSeries, MostFrequentDayCountsFiles) {
    Add(1);
    Add(2);
    Add(2, QStringLiteral("b"));
    Add(3);
    Add(3, QStringLiteral("c"));
    // Days 2 and 3 both have two files, and the tie goes to the earlier day.
    EXPECT_DOUBLE_EQ(FSeries.MostFrequentDay(), Day(2012, 7, 2));
    ASSERT_TRUE(FSeries.MergeLeft(2));
    Add(3, QStringLiteral("d"));
    // The merge puts day 3 into a group with day 2, and the next file opens a separate entry for
    // day 3. Counted across both entries, day 3 has three files against two for day 2.
    EXPECT_DOUBLE_EQ(FSeries.MostFrequentDay(), Day(2012, 7, 3));
}

TEST_F(ImportSeries, LabelsAndExclusionsAreKeptPerDay) {
    Add(1);
    FSeries.SetLabel(0, QStringLiteral("a/b"));
    FSeries.SetDisabled(0, true);
    // The settings are keyed by the day's short date text, which is why they apply again to a
    // later import of the same day.
    const QString key = DateToShortDateString(Day(2012, 7, 1));
    EXPECT_EQ(AppSettings().ReadString(ImportSeriesSection, key), QStringLiteral("a/b"));
    EXPECT_TRUE(AppSettings().ReadBool(DisabledSeriesSection, key, false));
    // The slash is removed only from the text made for use; the stored label keeps it.
    EXPECT_EQ(SeriesLabelText(FSeries.GetItemByIndex(0)->Label), QStringLiteral("ab"));
    // Clear drops the entries but not the settings, so adding the same day again brings back its
    // label and exclusion.
    FSeries.Clear();
    Add(1);
    EXPECT_EQ(FSeries.GetItemByIndex(0)->Label, QStringLiteral("a/b"));
    EXPECT_TRUE(FSeries.GetItemByIndex(0)->IsDisabled);
    FSeries.SetDisabled(0, false);
    // The default passed is true, so getting false proves that the value was written as false.
    EXPECT_FALSE(AppSettings().ReadBool(DisabledSeriesSection, key, true));
}

TEST_F(ImportSeries, MenuOffersWhatTheEntryCanDo) {
    Add(1);
    Add(2);
    Add(3);
    // Leaves two entries: day 1, which is then disabled, and the group [2,3]. The first has no
    // left neighbour and the last no right one. Index 5 does not exist and gives a state with
    // everything off.
    ASSERT_TRUE(FSeries.MergeLeft(2));
    FSeries.SetDisabled(0, true);
    const struct {
        int Index;
        bool Left, Right, Split, Exclude, Include;
    } cases[] = {
        {0, false, true, false, false, true},
        {1, true, false, true, true, false},
        {5, false, false, false, false, false},
    };
    for (const auto& c : cases) {
        const TSeriesMenuState state = FSeries.MenuState(c.Index);
        EXPECT_EQ(state.MergeLeft, c.Left) << c.Index;
        EXPECT_EQ(state.MergeRight, c.Right) << c.Index;
        EXPECT_EQ(state.Split, c.Split) << c.Index;
        EXPECT_EQ(state.Exclude, c.Exclude) << c.Index;
        EXPECT_EQ(state.Include, c.Include) << c.Index;
    }
    FSeries.Select(1);
    EXPECT_FALSE(FSeries.GetItemByIndex(0)->IsSelected);
    EXPECT_TRUE(FSeries.GetItemByIndex(1)->IsSelected);
}

} // namespace
