/*
 * Maps the kind, counts and flags of a selection to plain values that a window can apply to its
 * header, tool bar, edit buttons and tabs. Each function works from its arguments alone and keeps
 * nothing between calls, so the order of calls does not matter. Kinds are compared with fixed
 * lists, and a kind that is in no list leaves its button off. Translation is left to the callback
 * the caller passes in.
 */
#include "uExplorerSelectionRules.h"

#include "uExplorerTypes.h"
#include "uFormatEx.h"

#include <QList>
#include <QLocale>

#include <initializer_list>

namespace {

bool IsOneOf(int kind, std::initializer_list<int> kinds) {
    for (int k : kinds)
        if (k == kind)
            return true;
    return false;
}

// The n-th number from the end of a place path ("\"-separated), 0 for a part that is no number.
int PathNumber(const QString& path, int fromEnd) {
    // Empty parts are dropped, so a doubled or trailing backslash does not shift the count. For a
    // path ending in "\2012\5", fromEnd 0 gives 5 and fromEnd 1 gives 2012.
    const QStringList parts = path.split(u'\\', Qt::SkipEmptyParts);
    // The size is signed, so a path with too few parts gives a negative index here and 0 below.
    const qsizetype at = parts.size() - 1 - fromEnd;
    return at >= 0 ? parts[at].toInt() : 0;
}

QString EnglishMonth(int month) {
    // English whatever the user's locale, because the name is the text handed to the translator.
    // The 0 that PathNumber gives for a bad part ends as an empty name.
    return month >= 1 && month <= 12 ? QLocale(QLocale::English).monthName(month) : QString();
}

} // namespace

TSelectionTexts SelectionKindTexts(int kind, const QString& name, const QString& typeText,
                                   const QString& path, const TScopedTranslate& translate) {
    const auto L = [&translate](const char* text) { return translate(QString::fromUtf8(text), QString()); };
    // Starting from the caller's texts is what keeps them for kinds that reach the default branch.
    TSelectionTexts texts{name, typeText};
    // A null pointer means "leave this text as it is"; network kinds use it to keep the machine or
    // share name.
    const auto set = [&texts, &L](const char* newName, const char* newType) {
        if (newName)
            texts.Name = L(newName);
        if (newType)
            texts.TypeText = L(newType);
    };
    switch (kind) {
    case EXPLORER_ITEM_NETWORK:
        set(nullptr, "Network");
        break;
    case EXPLORER_ITEM_WORKGROUP:
        set(nullptr, "Workgroup");
        break;
    case EXPLORER_ITEM_COMPUTER:
        set(nullptr, "Computer");
        break;
    case EXPLORER_ITEM_SHARE:
        set(nullptr, "Shared folder");
        break;
    case EXPLORER_ITEM_PERSON_LIST:
        set("Persons", "List of persons, search for person photos");
        break;
    case EXPLORER_ITEM_GROUP_LIST:
        set("Groups", "List of groups, search for group photos");
        break;
    case EXPLORER_ITEM_SHELF:
        set("Photo shelf", "List of shelfed photos and other objects");
        break;
    case EXPLORER_ITEM_CALENDAR:
        set("Calendar", "Your photos grouped by date");
        break;
    case EXPLORER_ITEM_CALENDAR_YEAR:
        texts.Name = FormatEx(L("Photos per {0}"), {PathNumber(path, 0)});
        break;
    case EXPLORER_ITEM_CALENDAR_MONTH:
        // The year is argument 0 and the month argument 1, so a translated pattern can put them in
        // its own order. A path ending in "\2012\5" gives "Photos per May, 2012".
        texts.Name = FormatEx(
            L("Photos per {1}, {0}"),
            {PathNumber(path, 1), translate(EnglishMonth(PathNumber(path, 0)), QStringLiteral("Month"))});
        break;
    case EXPLORER_ITEM_CALENDAR_DAY:
        // A path ending in "\2012\5\17" gives "Photos per 17 May, 2012". The month is translated
        // in the scope "Date" here and "Month" above, so the two uses can have different word
        // forms.
        texts.Name = FormatEx(L("Photos per {2} {1}, {0}"),
                              {PathNumber(path, 2),
                               translate(EnglishMonth(PathNumber(path, 1)), QStringLiteral("Date")),
                               PathNumber(path, 0)});
        break;
    case EXPLORER_ITEM_COLLECTION:
        set("Collection", "Contains grouped photos from your collection");
        break;
    case EXPLORER_ITEM_COLLECTION_DIRECTORY:
        set("Browse collection", "Contains directories structure for your collection");
        break;
    case EXPLORER_ITEM_COLLECTION_DELETED:
        set("Missed items", "Missed items on your disk");
        break;
    case EXPLORER_ITEM_COLLECTION_DUPLICATES:
        set("Duplicate items", "Duplicate items in your collection");
        break;
    default:
        break;
    }
    return texts;
}

// Everything starts off and the blocks below switch things on. Share is the one value written in
// two places, so the last block must stay after the first.
TBottomBarState BottomBarState(const TBottomBarInput& in) {
    TBottomBarState state;
    const bool image = in.Kind == EXPLORER_ITEM_IMAGE;
    if ((image || in.Kind == EXPLORER_ITEM_DEVICE_IMAGE) && !in.Unreadable && !in.Missing) {
        state.Resize = state.Convert = state.Crop = state.Print = true;
        // The editor takes one picture, while the four actions above also accept several.
        state.Editor = in.Count == 1;
        state.Map = in.MapFiles;
        state.Share = image && !in.Portable;
    }
    // The same conditions as for Map above, so a caption is set exactly when Map is on.
    if (in.MapFiles && !in.Unreadable && !in.Missing && (image || in.Kind == EXPLORER_ITEM_DEVICE_IMAGE))
        state.MapCaption =
            in.LocationHeld ? QStringLiteral("Display on map") : QStringLiteral("Set map location");
    // Unreadable is not tested here, so an encrypted picture that could not be read still offers
    // "Decrypt".
    if ((image && !in.Missing) || (in.Kind == EXPLORER_ITEM_FILE && in.EncryptableMedia)) {
        state.Encrypt = true;
        state.EncryptTag = in.Encrypted ? 2 : 1;
        state.EncryptImage = in.Encrypted ? 77 : 76;
        state.EncryptCaption = in.Encrypted ? QStringLiteral("Decrypt") : QStringLiteral("Encrypt");
    }
    state.Play =
        IsOneOf(in.Kind, {EXPLORER_ITEM_FOLDER, EXPLORER_ITEM_IMAGE, EXPLORER_ITEM_DRIVE, EXPLORER_ITEM_SHARE,
                          EXPLORER_ITEM_SEARCH, EXPLORER_ITEM_PERSON, EXPLORER_ITEM_GROUP,
                          EXPLORER_ITEM_DEVICE, EXPLORER_ITEM_DEVICE_IMAGE, EXPLORER_ITEM_SHELF});
    state.CreateObject = in.PlaceType == EXPLORER_ITEM_GROUP_LIST;
    state.Duplicates = in.PlaceType == EXPLORER_ITEM_COLLECTION_DUPLICATES;
    // Needs a selected item: with a count of 0 the kind describes the open place, which is not
    // renamed from here.
    state.Rename = in.Count >= 1 && !in.Missing &&
                   IsOneOf(in.Kind, {EXPLORER_ITEM_FOLDER, EXPLORER_ITEM_IMAGE, EXPLORER_ITEM_FILE,
                                     EXPLORER_ITEM_PERSON, EXPLORER_ITEM_GROUP});
    // The allowed kinds depend on the count: one item, the open place itself (0), or several. A
    // drive, for example, has properties alone or as the place, but not as part of a multiple
    // selection.
    if (in.Count == 1)
        state.Properties = IsOneOf(
            in.Kind, {EXPLORER_ITEM_FOLDER, EXPLORER_ITEM_IMAGE, EXPLORER_ITEM_FILE, EXPLORER_ITEM_DRIVE,
                      EXPLORER_ITEM_COMPUTER, EXPLORER_ITEM_SHARE, EXPLORER_ITEM_PERSON, EXPLORER_ITEM_GROUP,
                      EXPLORER_ITEM_DEVICE, EXPLORER_ITEM_DEVICE_STORAGE, EXPLORER_ITEM_DEVICE_DIRECTORY,
                      EXPLORER_ITEM_DEVICE_IMAGE, EXPLORER_ITEM_DEVICE_VIDEO, EXPLORER_ITEM_DEVICE_FILE});
    else if (in.Count == 0)
        state.Properties = IsOneOf(in.Kind, {EXPLORER_ITEM_FOLDER, EXPLORER_ITEM_DRIVE,
                                             EXPLORER_ITEM_MYCOMPUTER, EXPLORER_ITEM_SHARE,
                                             EXPLORER_ITEM_PERSON, EXPLORER_ITEM_GROUP, EXPLORER_ITEM_DEVICE,
                                             EXPLORER_ITEM_DEVICE_STORAGE, EXPLORER_ITEM_DEVICE_DIRECTORY});
    else
        state.Properties = IsOneOf(in.Kind, {EXPLORER_ITEM_FOLDER, EXPLORER_ITEM_IMAGE, EXPLORER_ITEM_FILE,
                                             EXPLORER_ITEM_DEVICE_DIRECTORY, EXPLORER_ITEM_DEVICE_IMAGE,
                                             EXPLORER_ITEM_DEVICE_VIDEO, EXPLORER_ITEM_DEVICE_FILE});
    state.Clear = in.PlaceType == EXPLORER_ITEM_SHELF && in.Count == 0;
    // For images the first block has decided. Other kinds are decided here, so a video file gets
    // Share and a device image loses the false set above.
    if (!image)
        state.Share = in.ImageOrVideo;
    return state;
}

TEditButtons EditButtonsState(int kind, int count) {
    TEditButtons buttons;
    // These buttons act on items, never on the open place, so without a selection all three stay
    // off.
    if (count <= 0)
        return buttons;
    buttons.Copy =
        IsOneOf(kind, {EXPLORER_ITEM_FOLDER, EXPLORER_ITEM_IMAGE, EXPLORER_ITEM_FILE, EXPLORER_ITEM_SHARE,
                       EXPLORER_ITEM_SEARCH, EXPLORER_ITEM_DEVICE_STORAGE, EXPLORER_ITEM_DEVICE_DIRECTORY,
                       EXPLORER_ITEM_DEVICE_IMAGE, EXPLORER_ITEM_DEVICE_VIDEO, EXPLORER_ITEM_DEVICE_FILE});
    // The lists narrow step by step: a share can be copied but not cut, and a search or device
    // storage can be cut but not deleted.
    buttons.Cut =
        IsOneOf(kind, {EXPLORER_ITEM_FOLDER, EXPLORER_ITEM_IMAGE, EXPLORER_ITEM_FILE, EXPLORER_ITEM_SEARCH,
                       EXPLORER_ITEM_DEVICE_STORAGE, EXPLORER_ITEM_DEVICE_DIRECTORY,
                       EXPLORER_ITEM_DEVICE_IMAGE, EXPLORER_ITEM_DEVICE_VIDEO, EXPLORER_ITEM_DEVICE_FILE});
    buttons.Delete = IsOneOf(kind, {EXPLORER_ITEM_FOLDER, EXPLORER_ITEM_IMAGE, EXPLORER_ITEM_FILE,
                                    EXPLORER_ITEM_DEVICE_DIRECTORY, EXPLORER_ITEM_DEVICE_IMAGE,
                                    EXPLORER_ITEM_DEVICE_VIDEO, EXPLORER_ITEM_DEVICE_FILE});
    return buttons;
}

int ChooseTab(int wanted, const QList<bool>& visible, int saved) {
    // The range is tested before the list is read, so -1 or a saved index from a longer list
    // counts as hidden.
    const auto shown = [&visible](int tab) { return tab >= 0 && tab < visible.size() && visible[tab]; };
    if (shown(wanted))
        return wanted;
    if (shown(saved))
        return saved;
    // Tab 0 is returned without a check, even when it is hidden or the list is empty. With tabs 0
    // and 2 visible, wanted 1 and saved 2 give 2, while wanted 1 and saved 7 give 0.
    return 0;
}
