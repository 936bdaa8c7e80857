/*
 * Checks ComputePropertyChanges, which compares what a properties window loaded with what its
 * controls show and sets one flag per property. Unchanged fills a matching pair for a mode; a
 * table case then edits that pair and names the flag that must become true. ExpectOnly checks the
 * edit and ExpectRevertIsNoChange the way back, and the three mode tests run both over the tables
 * that fit the mode. The remaining tests set values directly, for the time tolerance, unticked or
 * disabled date and time controls, and the include box.
 */
#include "uGroups.h"
#include "uPropertyChanges.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using TField = bool TPropertyChanges::*;
using TEdit = std::function<void(TPropertyLoadedValues&, TPropertyEditedValues&)>;

// Date-times count in days: the whole part is the date and the fraction the time, so 0.5 is twelve
// hours.
const TDateTime Day = 45000;
const TDateTime Noon = 0.5;

// Gives the text form of a set with one group. The code is made from the name, so two names give
// two distinct groups, and such texts can be joined to form a larger set.
QString Group(const QString& name) {
    TGroup group;
    group.GroupName = name;
    group.GroupCode = QStringLiteral("code-") + name;
    TGroups groups;
    groups.AddGroup(group);
    return groups.ToString();
}

TLinkInfo Link(const QString& name) {
    TLinkInfo link;
    link.LinkType = 6;
    link.LinkName = name;
    link.LinkValue = QStringLiteral("https://example.org/") + name;
    return link;
}

// What a window loaded with nothing edited yet: the controls show the loaded values.
void Unchanged(TPropertyMode mode, TPropertyLoadedValues& loaded, TPropertyEditedValues& edited) {
    loaded.SharedComment = QStringLiteral("a comment");
    loaded.MostFrequentRating = 3;
    loaded.Date = Day;
    loaded.Time = Noon;
    loaded.IsDate = true;
    loaded.IsTime = true;
    loaded.SharedKeyWords = QStringLiteral("sea sun");
    // False for a file although its box starts ticked below. That this is no change shows that a
    // file's box is not compared with this value.
    loaded.Include = mode != TPropertyMode::File;
    loaded.MostFrequentInclude = true;
    loaded.Links = {Link(QStringLiteral("a"))};
    loaded.Groups = Group(QStringLiteral("Trips"));
    edited.Comment = loaded.SharedComment;
    edited.Rating = loaded.MostFrequentRating;
    // For several items the rating starts faded, and unfading it is the edit that counts. For one
    // item a new rating counts by itself.
    edited.RatingFaded = mode == TPropertyMode::Several;
    edited.DateChecked = mode != TPropertyMode::Several;
    edited.DateValue = Day;
    edited.TimeChecked = mode != TPropertyMode::Several;
    // The time picker's value carries the day too: 45000.5 must match a loaded time of 0.5, so the
    // day part must not count in the comparison.
    edited.TimeValue = Day + Noon;
    // The same words as loaded in another order, so each unchanged start also checks that word
    // order is no edit.
    edited.KeyWords = QStringLiteral("sun sea");
    edited.Include = TCheckState::Checked;
    edited.Links = loaded.Links;
    edited.Groups = loaded.Groups;
}

// Field points to a member of the result, so one table can name the flag each edit must set.
// Change receives the loaded values as well, because some cases need a different start and not
// just a different edit.
struct TChangeCase {
    const char* Name;
    TField Field;
    TEdit Change;
};

// The same edits make the same test true in every mode; several items differ only where noted.
const TChangeCase ChangeCases[] = {
    {"comment", &TPropertyChanges::Comment, [](auto&, auto& e) { e.Comment = QStringLiteral("another"); }},
    {"keywords", &TPropertyChanges::KeyWords,
     [](auto&, auto& e) { e.KeyWords = QStringLiteral("sun sea sand"); }},
    {"date", &TPropertyChanges::Date, [](auto&, auto& e) { e.DateValue = Day + 1; }},
    {"time", &TPropertyChanges::Time, [](auto&, auto& e) { e.TimeValue = Day + Noon + 1.0 / 200000; }},
    {"include", &TPropertyChanges::Include, [](auto&, auto& e) { e.Include = TCheckState::Unchecked; }},
    {"links", &TPropertyChanges::Links, [](auto&, auto& e) { e.Links.append(Link(QStringLiteral("b"))); }},
    {"groups", &TPropertyChanges::Groups,
     [](auto&, auto& e) { e.Groups = Group(QStringLiteral("Trips")) + Group(QStringLiteral("Home")); }},
};

// Run for one record and for one file. There the rating is not faded and both boxes start ticked,
// so a new rating or an unticked box is itself the edit.
const TChangeCase ItemOnlyCases[] = {
    {"rating", &TPropertyChanges::Rating, [](auto&, auto& e) { e.Rating = 5; }},
    {"date box", &TPropertyChanges::Date, [](auto&, auto& e) { e.DateChecked = false; }},
    {"time box", &TPropertyChanges::Time, [](auto&, auto& e) { e.TimeChecked = false; }},
    // One item's links are saved in the order shown.
    {"links moved", &TPropertyChanges::Links,
     [](auto& l, auto& e) {
         // Both sides hold the same two links, so only their order can make the difference.
         l.Links = {Link(QStringLiteral("a")), Link(QStringLiteral("b"))};
         e.Links = {Link(QStringLiteral("b")), Link(QStringLiteral("a"))};
     }},
};

// Most of these cases also mark the loaded values as differing, a state that only a selection of
// several items can have.
const TChangeCase SeveralOnlyCases[] = {
    {"rating unfaded", &TPropertyChanges::Rating, [](auto&, auto& e) { e.RatingFaded = false; }},
    {"differing comments made editable", &TPropertyChanges::Comment,
     [](auto& l, auto& e) {
         // The text still equals the shared comment. Making the box editable is what counts.
         l.CommentsDiffer = true;
         e.CommentReadOnly = false;
     }},
    {"differing includes ungrayed", &TPropertyChanges::Include,
     [](auto& l, auto& e) {
         // The box is ticked in the unchanged start too, where it is no change. The differing
         // stored values turn the same tick into one.
         l.IncludeDiffers = true;
         e.Include = TCheckState::Checked;
     }},
    {"differing dates ticked", &TPropertyChanges::Date,
     [](auto& l, auto& e) {
         // The picker still shows the loaded day, so the tick alone makes the change.
         l.DatesDiffer = true;
         e.DateChecked = true;
     }},
    {"differing times ticked", &TPropertyChanges::Time,
     [](auto& l, auto& e) {
         l.TimesDiffer = true;
         e.TimeChecked = true;
     }},
};

// Only the case's test is true, and the window's Save follows it.
void ExpectOnly(TPropertyMode mode, const TChangeCase& c) {
    TPropertyLoadedValues loaded;
    TPropertyEditedValues edited;
    Unchanged(mode, loaded, edited);
    if (mode == TPropertyMode::Several) {
        // A box must be ticked before a date or time of several items counts.
        edited.DateChecked = edited.TimeChecked = QString(c.Name) == "date" || QString(c.Name) == "time";
    }
    // Without this check, a flag already set by the starting values could pass for the effect of
    // the edit.
    const TPropertyChanges before = ComputePropertyChanges(mode, loaded, edited);
    EXPECT_FALSE(before.Any()) << c.Name;
    c.Change(loaded, edited);
    const TPropertyChanges changes = ComputePropertyChanges(mode, loaded, edited);
    EXPECT_TRUE(changes.*c.Field) << c.Name;
    EXPECT_TRUE(changes.Any()) << c.Name;
    // A flag added to TPropertyChanges must be listed here too, or the count below would not
    // notice it being set by mistake.
    const TField fields[] = {&TPropertyChanges::Comment,  &TPropertyChanges::Rating,
                             &TPropertyChanges::Date,     &TPropertyChanges::Time,
                             &TPropertyChanges::KeyWords, &TPropertyChanges::Include,
                             &TPropertyChanges::Links,    &TPropertyChanges::Groups};
    int set = 0;
    for (TField field : fields)
        set += changes.*field ? 1 : 0;
    EXPECT_EQ(set, 1) << c.Name;
}

// The edit works on copies, so loaded and edited keep the starting values for the final
// comparison.
void ExpectRevertIsNoChange(TPropertyMode mode, const TChangeCase& c) {
    TPropertyLoadedValues loaded;
    TPropertyEditedValues edited;
    Unchanged(mode, loaded, edited);
    TPropertyLoadedValues changedLoaded = loaded;
    TPropertyEditedValues changed = edited;
    c.Change(changedLoaded, changed);
    // Back to what was loaded: nothing is bold, Save is disabled.
    changed = edited;
    EXPECT_FALSE(ComputePropertyChanges(mode, loaded, changed).Any()) << c.Name;
}

} // namespace

TEST(PropertyChanges, ModeItemChangeAndRevert) {
    for (const TChangeCase& c : ChangeCases) {
        ExpectOnly(TPropertyMode::Item, c);
        ExpectRevertIsNoChange(TPropertyMode::Item, c);
    }
    for (const TChangeCase& c : ItemOnlyCases) {
        ExpectOnly(TPropertyMode::Item, c);
        ExpectRevertIsNoChange(TPropertyMode::Item, c);
    }
}

TEST(PropertyChanges, ModeFileChangeAndRevert) {
    for (const TChangeCase& c : ChangeCases) {
        ExpectOnly(TPropertyMode::File, c);
        ExpectRevertIsNoChange(TPropertyMode::File, c);
    }
    for (const TChangeCase& c : ItemOnlyCases) {
        ExpectOnly(TPropertyMode::File, c);
        ExpectRevertIsNoChange(TPropertyMode::File, c);
    }
}

// The item-only table is not used here: with a faded rating and unticked boxes, its edits would
// say nothing about several items.
TEST(PropertyChanges, ModeSeveralChangeAndRevert) {
    for (const TChangeCase& c : ChangeCases) {
        ExpectOnly(TPropertyMode::Several, c);
        ExpectRevertIsNoChange(TPropertyMode::Several, c);
    }
    for (const TChangeCase& c : SeveralOnlyCases) {
        ExpectOnly(TPropertyMode::Several, c);
        ExpectRevertIsNoChange(TPropertyMode::Several, c);
    }
}

// A day has 86400 seconds, so 1/300000 day is 0.288 seconds and must be ignored, while 1/200000
// day is 0.432 seconds and must count. Both signs are tried, as the distance matters and not the
// direction.
TEST(PropertyChanges, TimeWithinAThirdOfASecondIsNoChange) {
    const struct {
        const char* Name;
        double Offset;
        bool Changed;
    } cases[] = {{"1/300000 day later", 1.0 / 300000, false},
                 {"1/300000 day earlier", -1.0 / 300000, false},
                 {"1/200000 day later", 1.0 / 200000, true},
                 {"1/200000 day earlier", -1.0 / 200000, true}};
    for (TPropertyMode mode : {TPropertyMode::File, TPropertyMode::Item, TPropertyMode::Several})
        for (const auto& c : cases) {
            TPropertyLoadedValues loaded;
            TPropertyEditedValues edited;
            Unchanged(mode, loaded, edited);
            // Unchanged leaves the box unticked for several items, and an unticked box would hide
            // the offset there.
            edited.TimeChecked = true;
            edited.TimeValue = Day + Noon + c.Offset;
            EXPECT_EQ(ComputePropertyChanges(mode, loaded, edited).Time, c.Changed) << c.Name;
        }
}

TEST(PropertyChanges, DifferingDatesAndTimesLeftUntickedAreKept) {
    TPropertyLoadedValues loaded;
    TPropertyEditedValues edited;
    Unchanged(TPropertyMode::Several, loaded, edited);
    // Both boxes are still unticked from Unchanged. Differing values alone are no edit until the
    // user ticks a box.
    loaded.DatesDiffer = loaded.TimesDiffer = true;
    EXPECT_FALSE(ComputePropertyChanges(TPropertyMode::Several, loaded, edited).Any());
}

TEST(PropertyChanges, DisabledPickersAreNoChange) {
    TPropertyLoadedValues loaded;
    TPropertyEditedValues edited;
    Unchanged(TPropertyMode::Item, loaded, edited);
    edited.DateValue = Day + 7;
    edited.TimeChecked = false;
    // A date seven days on and an unticked time box would both count for one record, as the tables
    // above show. Only the disabled controls keep them from counting.
    edited.DateEnabled = edited.TimeEnabled = false;
    EXPECT_FALSE(ComputePropertyChanges(TPropertyMode::Item, loaded, edited).Any());
}

// The stored value is false in every row, so the rows differ by mode and box alone. A ticked box
// is the untouched state of a file but an edit of a record, and for several items a grayed box
// means untouched.
TEST(PropertyChanges, IncludeStartsTickedForAFileAndAsStoredForARecord) {
    const struct {
        const char* Name;
        TPropertyMode Mode;
        bool Stored;
        TCheckState Box;
        bool Changed;
    } cases[] = {{"file ticked", TPropertyMode::File, false, TCheckState::Checked, false},
                 {"file unticked", TPropertyMode::File, false, TCheckState::Unchecked, true},
                 {"record stored false, unticked", TPropertyMode::Item, false, TCheckState::Unchecked, false},
                 {"record stored false, ticked", TPropertyMode::Item, false, TCheckState::Checked, true},
                 {"several mostly false, grayed", TPropertyMode::Several, false, TCheckState::Grayed, false},
                 {"several mostly false, ticked", TPropertyMode::Several, false, TCheckState::Checked, true}};
    for (const auto& c : cases) {
        TPropertyLoadedValues loaded;
        TPropertyEditedValues edited;
        Unchanged(c.Mode, loaded, edited);
        // Both fields get the stored value, so a case does not depend on which of them its mode
        // reads.
        loaded.Include = c.Stored;
        loaded.MostFrequentInclude = c.Stored;
        edited.Include = c.Box;
        EXPECT_EQ(ComputePropertyChanges(c.Mode, loaded, edited).Include, c.Changed) << c.Name;
    }
}
