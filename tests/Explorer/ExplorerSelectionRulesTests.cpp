/*
 * Checks the rules that turn a selection into texts and button states, without opening a window.
 * The input is plain data: the kind of the selected item, the kind of the place it is in, the
 * number selected and some flags about the files. A test fills it, calls the rule and compares the
 * returned struct, so nothing carries over from one test to another. With nothing selected, the
 * kind describes the place itself.
 */
#include "uExplorerSelectionRules.h"
#include "uExplorerTypes.h"

#include <gtest/gtest.h>

namespace {

// Given to the rule as its translator, it makes the scope of a lookup visible: "March" in scope
// "Month" comes back as "Month:March", and a text without a scope is returned unchanged.
QString Mark(const QString& text, const QString& scope) {
    return scope.isEmpty() ? text : scope + u':' + text;
}

// Name labels the row in a failure message and is not part of the input.
struct TKindCase {
    const char* Name;
    int Kind;
    QString Path;
    QString ExpectedName;
    QString ExpectedType;
};

TEST(ExplorerSelectionRules, NameAndTypeTextByKind) {
    // The rule is given "n" and "t" as the item's own name and type, so these letters in the last
    // two columns mean that the text was kept. Dates are read from the path: "Date\2021\3" gives
    // month 3 of 2021, hence "March, 2021". Month and day rows expect different scopes, since some
    // languages write the month differently after a day number.
    const TKindCase cases[] = {
        {"folder keeps", EXPLORER_ITEM_FOLDER, "/a", "n", "t"},
        {"network", EXPLORER_ITEM_NETWORK, "", "n", "Network"},
        {"workgroup", EXPLORER_ITEM_WORKGROUP, "", "n", "Workgroup"},
        {"computer", EXPLORER_ITEM_COMPUTER, "", "n", "Computer"},
        {"share", EXPLORER_ITEM_SHARE, "", "n", "Shared folder"},
        {"persons", EXPLORER_ITEM_PERSON_LIST, "", "Persons", "List of persons, search for person photos"},
        {"groups", EXPLORER_ITEM_GROUP_LIST, "", "Groups", "List of groups, search for group photos"},
        {"shelf", EXPLORER_ITEM_SHELF, "", "Photo shelf", "List of shelfed photos and other objects"},
        {"calendar", EXPLORER_ITEM_CALENDAR, "", "Calendar", "Your photos grouped by date"},
        {"year", EXPLORER_ITEM_CALENDAR_YEAR, "Date\\2021", "Photos per 2021", "t"},
        {"month", EXPLORER_ITEM_CALENDAR_MONTH, "Date\\2021\\3", "Photos per Month:March, 2021", "t"},
        {"day", EXPLORER_ITEM_CALENDAR_DAY, "Date\\2021\\3\\7", "Photos per 7 Date:March, 2021", "t"},
        {"collection", EXPLORER_ITEM_COLLECTION, "", "Collection",
         "Contains grouped photos from your collection"},
        {"collection folder", EXPLORER_ITEM_COLLECTION_DIRECTORY, "", "Browse collection",
         "Contains directories structure for your collection"},
        {"missed", EXPLORER_ITEM_COLLECTION_DELETED, "", "Missed items", "Missed items on your disk"},
        {"duplicates", EXPLORER_ITEM_COLLECTION_DUPLICATES, "", "Duplicate items",
         "Duplicate items in your collection"},
    };
    for (const TKindCase& c : cases) {
        const TSelectionTexts texts = SelectionKindTexts(c.Kind, "n", "t", c.Path, Mark);
        EXPECT_EQ(texts.Name, c.ExpectedName) << c.Name;
        EXPECT_EQ(texts.TypeText, c.ExpectedType) << c.Name;
    }
}

TEST(ExplorerSelectionRules, EditorOnlyForOneImageAndClearOnlyOnTheEmptySelectedShelf) {
    TBottomBarInput input;
    input.Kind = EXPLORER_ITEM_IMAGE;
    input.PlaceType = EXPLORER_ITEM_FOLDER;
    // The braces fill kind, place and count in that order and leave the flags at their defaults.
    for (int count : {0, 1, 2})
        EXPECT_EQ(BottomBarState({EXPLORER_ITEM_IMAGE, EXPLORER_ITEM_FOLDER, count}).Editor, count == 1)
            << count;
    // Clear needs both conditions: the shelf as the place and nothing selected on it. The next two
    // lines break one condition each.
    EXPECT_TRUE(BottomBarState({EXPLORER_ITEM_SHELF, EXPLORER_ITEM_SHELF, 0}).Clear);
    EXPECT_FALSE(BottomBarState({EXPLORER_ITEM_IMAGE, EXPLORER_ITEM_SHELF, 1}).Clear);
    EXPECT_FALSE(BottomBarState({EXPLORER_ITEM_FOLDER, EXPLORER_ITEM_FOLDER, 0}).Clear);
    EXPECT_TRUE(BottomBarState({EXPLORER_ITEM_GROUP_LIST, EXPLORER_ITEM_GROUP_LIST, 0}).CreateObject);
    // Here the place decides: an ordinary image gets the Duplicates command because it is listed
    // among the duplicates.
    EXPECT_TRUE(BottomBarState({EXPLORER_ITEM_IMAGE, EXPLORER_ITEM_COLLECTION_DUPLICATES, 1}).Duplicates);
}

// One picture selected, of a format that stores EXIF.
TBottomBarInput OnePicture(int placeType) {
    TBottomBarInput input;
    input.Kind = EXPLORER_ITEM_IMAGE;
    input.PlaceType = placeType;
    input.Count = 1;
    // Map depends on this flag. Setting it here means that Map being off in the tests below is due
    // to the flag they add, not to a format without EXIF.
    input.MapFiles = true;
    return input;
}

TEST(ExplorerSelectionRules, APictureThatCannotBeReadOffersNoPictureCommands) {
    TBottomBarInput input = OnePicture(EXPLORER_ITEM_FOLDER);
    input.Unreadable = true;
    const TBottomBarState state = BottomBarState(input);
    // The states are joined with "or", so a single command left on is enough to fail the check.
    EXPECT_FALSE(state.Resize || state.Convert || state.Crop || state.Print || state.Editor || state.Map);
    // The file itself can still be renamed.
    EXPECT_TRUE(state.Rename);
}

// A missing file loses more than an unreadable one: Share, Encrypt and Rename go too, because they
// need the file itself. Properties stays, as the collection's record is still there.
TEST(ExplorerSelectionRules, PicturesWhoseFilesAreGoneOfferOnlyWhatActsOnTheirRecords) {
    TBottomBarInput input = OnePicture(EXPLORER_ITEM_COLLECTION_DELETED);
    input.Missing = true;
    const TBottomBarState state = BottomBarState(input);
    EXPECT_FALSE(state.Resize || state.Convert || state.Crop || state.Print || state.Editor || state.Map ||
                 state.Share || state.Encrypt || state.Rename);
    // The caption goes together with the command, so no map text is left behind for a button that
    // is off.
    EXPECT_TRUE(state.MapCaption.isEmpty());
    EXPECT_TRUE(state.Properties);
}

struct TPropertiesCase {
    int Kind;
    int Count;
    bool Expected;
};

TEST(ExplorerSelectionRules, PropertiesByKindAndCount) {
    // Kind and count decide together. With nothing selected, a folder or the computer has
    // properties of its own, but an image kind has none. With one item, images and computers have
    // them and the shelf does not. With several, images and device files keep them, while drives
    // and persons do not.
    const TPropertiesCase cases[] = {
        {EXPLORER_ITEM_FOLDER, 0, true},   {EXPLORER_ITEM_MYCOMPUTER, 0, true},
        {EXPLORER_ITEM_IMAGE, 0, false},   {EXPLORER_ITEM_IMAGE, 1, true},
        {EXPLORER_ITEM_COMPUTER, 1, true}, {EXPLORER_ITEM_SHELF, 1, false},
        {EXPLORER_ITEM_IMAGE, 3, true},    {EXPLORER_ITEM_DRIVE, 3, false},
        {EXPLORER_ITEM_PERSON, 2, false},  {EXPLORER_ITEM_DEVICE_FILE, 2, true},
    };
    // The place is the same folder in each row, so differences in the result come from kind and
    // count.
    for (const TPropertiesCase& c : cases)
        EXPECT_EQ(BottomBarState({c.Kind, EXPLORER_ITEM_FOLDER, c.Count}).Properties, c.Expected)
            << c.Kind << " x" << c.Count;
}

TEST(ExplorerSelectionRules, EncryptMapAndShare) {
    TBottomBarInput image{EXPLORER_ITEM_IMAGE, EXPLORER_ITEM_FOLDER, 1};
    image.Encrypted = true;
    image.MapFiles = true;
    TBottomBarState state = BottomBarState(image);
    EXPECT_EQ(state.EncryptTag, 2);
    EXPECT_EQ(state.EncryptImage, 77);
    EXPECT_EQ(state.EncryptCaption, QStringLiteral("Decrypt"));
    EXPECT_TRUE(state.Map);
    EXPECT_EQ(state.MapCaption, QStringLiteral("Set map location"));
    EXPECT_TRUE(state.Share);
    // The same input is used again, so Encrypted and MapFiles are still set. A held location
    // changes the map caption from setting to displaying, and Portable takes Share away from a
    // picture that had it a moment before.
    image.LocationHeld = true;
    image.Portable = true;
    state = BottomBarState(image);
    EXPECT_EQ(state.MapCaption, QStringLiteral("Display on map"));
    EXPECT_FALSE(state.Share);

    // A picture on a device cannot be encrypted in place, but it can be shared once it is known to
    // be an image or a video.
    TBottomBarInput device{EXPLORER_ITEM_DEVICE_IMAGE, EXPLORER_ITEM_DEVICE_DIRECTORY, 1};
    EXPECT_FALSE(BottomBarState(device).Encrypt);
    device.ImageOrVideo = true;
    EXPECT_TRUE(BottomBarState(device).Share);

    TBottomBarInput file{EXPLORER_ITEM_FILE, EXPLORER_ITEM_FOLDER, 1};
    EXPECT_FALSE(BottomBarState(file).Encrypt);
    // For a plain file this flag alone turns Encrypt on. Resize stays off, because the kind is
    // still a file and not an image.
    file.EncryptableMedia = true;
    state = BottomBarState(file);
    EXPECT_TRUE(state.Encrypt);
    EXPECT_EQ(state.EncryptCaption, QStringLiteral("Encrypt"));
    EXPECT_FALSE(state.Resize);
}

// Share is offered for what an album takes: pictures and videos, not a place with nothing selected, a
// text file, a folder or a picture that cannot be read.
struct TShareCase {
    const char* Name;
    int Kind;
    int Count;
    // Needed because the kind does not tell a video from a text file: both are EXPLORER_ITEM_FILE,
    // and this flag separates them.
    bool ImageOrVideo;
    bool Unreadable;
    bool Expected;
};

TEST(ExplorerSelectionRules, ShareOnlyForPicturesAndVideos) {
    const TShareCase cases[] = {
        {"a picture", EXPLORER_ITEM_IMAGE, 1, true, false, true},
        {"a picture that cannot be read", EXPLORER_ITEM_IMAGE, 1, true, true, false},
        {"a video", EXPLORER_ITEM_FILE, 1, true, false, true},
        {"a text file", EXPLORER_ITEM_FILE, 1, false, false, false},
        {"a folder", EXPLORER_ITEM_FOLDER, 1, false, false, false},
        {"nothing in a folder", EXPLORER_ITEM_FOLDER, 0, false, false, false},
        {"nothing among the groups", EXPLORER_ITEM_GROUP_LIST, 0, false, false, false},
    };
    for (const TShareCase& c : cases) {
        // A count of zero makes the place the same as the kind, as when nothing is selected there;
        // "nothing among the groups" becomes group list, group list, 0. Rows with one item are
        // placed in a folder.
        TBottomBarInput input{c.Kind, c.Count == 0 ? c.Kind : EXPLORER_ITEM_FOLDER, c.Count};
        input.ImageOrVideo = c.ImageOrVideo;
        input.Unreadable = c.Unreadable;
        EXPECT_EQ(BottomBarState(input).Share, c.Expected) << c.Name;
    }
}

struct TEditCase {
    int Kind;
    int Count;
    // The three answers are independent: a share can be copied but not cut, a search can be cut
    // but not deleted.
    bool Copy, Cut, Delete;
};

TEST(ExplorerSelectionRules, CopyCutAndDelete) {
    // The first two rows share a kind and differ in count, which shows that an empty selection
    // switches off even what images allow.
    const TEditCase cases[] = {
        {EXPLORER_ITEM_IMAGE, 0, false, false, false},        {EXPLORER_ITEM_IMAGE, 2, true, true, true},
        {EXPLORER_ITEM_SHARE, 1, true, false, false},         {EXPLORER_ITEM_SEARCH, 1, true, true, false},
        {EXPLORER_ITEM_DEVICE_STORAGE, 1, true, true, false}, {EXPLORER_ITEM_PERSON, 1, false, false, false},
        {EXPLORER_ITEM_DEVICE_FILE, 1, true, true, true},
    };
    for (const TEditCase& c : cases) {
        const TEditButtons buttons = EditButtonsState(c.Kind, c.Count);
        EXPECT_EQ(buttons.Copy, c.Copy) << c.Kind;
        EXPECT_EQ(buttons.Cut, c.Cut) << c.Kind;
        EXPECT_EQ(buttons.Delete, c.Delete) << c.Kind;
    }
}

TEST(ExplorerSelectionRules, ATabNotOfferedFallsBackToTheSavedOneThenTheFirst) {
    // The arguments are the wanted tab, which tabs are visible, and the saved tab. Tab 1 is
    // visible and is taken. Tab 2 is hidden, so saved tab 1 is used. With saved tab 3 hidden as
    // well, the choice falls to 0. Indexes outside the list, such as 7 and -1, count as not
    // offered and also end at 0.
    const QList<bool> visible{true, true, false, false};
    EXPECT_EQ(ChooseTab(1, visible, 0), 1);
    EXPECT_EQ(ChooseTab(2, visible, 1), 1);
    EXPECT_EQ(ChooseTab(2, visible, 3), 0);
    EXPECT_EQ(ChooseTab(7, visible, -1), 0);
}

} // namespace
