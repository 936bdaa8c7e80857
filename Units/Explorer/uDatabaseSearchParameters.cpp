/*
 * Turns a collection search into one line of text and reads it back. ToString puts the typed text
 * first and then adds a "Key=Value" part for a condition that needs saying; FromString cuts the
 * line at the same separators and sets just the fields it finds named. The two share the key, mask
 * and mode constants below, so a change to one of those changes both directions. Since left-out
 * conditions are not reset on reading, a caller who wants exactly the written search starts from a
 * new object or calls Reset first.
 */
#include "uDatabaseSearchParameters.h"

#include "uDateUtils.h"
#include "uFormatDateTime.h"

#include <array>

namespace {

const QString PartSeparator = QStringLiteral(";");
const QString ValueSeparator = QStringLiteral("=");
const QString ListSeparator = QStringLiteral(",");
const QString DateMask = QStringLiteral("yyyy.mm.dd");
const QString TrueFlag = QStringLiteral("1");
// Accepted on reading for the private and hidden switches; ToString writes "1".
const QString TrueWord = QStringLiteral("true");
const QString AndMode = QStringLiteral("and");
const QString OrMode = QStringLiteral("or");

const QString RatingFromKey = QStringLiteral("RatingFrom");
const QString RatingToKey = QStringLiteral("RatingTo");
const QString DateFromKey = QStringLiteral("DateFrom");
const QString DateToKey = QStringLiteral("DateTo");
const QString SortByKey = QStringLiteral("SortBy");
const QString SortAscKey = QStringLiteral("SortAsc");
const QString GroupsKey = QStringLiteral("Groups");
const QString GroupsModeKey = QStringLiteral("GroupsMode");
const QString PersonsKey = QStringLiteral("Persons");
const QString PersonsModeKey = QStringLiteral("PersonsMode");
const QString PrivateKey = QStringLiteral("Private");
const QString HiddenKey = QStringLiteral("Hidden");
const QString ColorsKey = QStringLiteral("Colors");

// The position is the mode number, so the order must follow TDatabaseSortMode: both directions
// index this array with it.
const std::array<QString, 8> SortModeNames = {QStringLiteral("ID"),        QStringLiteral("Name"),
                                              QStringLiteral("Rating"),    QStringLiteral("Date"),
                                              QStringLiteral("FileSize"),  QStringLiteral("ImageSize"),
                                              QStringLiteral("Comparing"), QStringLiteral("Views")};

constexpr int MaxRating = 5;
// The smallest date value (1 January 100): a date bound that holds it is not written.
constexpr TDateTime SmallestDateValue = -657434;

QString Part(const QString& key, const QString& value) {
    return key + ValueSeparator + value;
}

// Blanks around the number are allowed; empty text, other characters or a value beyond int give
// the fallback.
int StrToIntDef(const QString& text, int fallback) {
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    return ok ? value : fallback;
}

// Ratings are bytes: what does not fit wraps, as a byte field takes it.
quint8 RatingValue(const QString& text) {
    // "300" becomes 44 and "-1" becomes 255; text that is no number gives 0.
    return static_cast<quint8>(StrToIntDef(text, 0));
}

} // namespace

QString SortModeName(int mode) {
    return mode >= 0 && mode < int(SortModeNames.size()) ? SortModeNames[size_t(mode)] : QString();
}

void TDatabaseSearchParameters::Reset() {
    Groups.clear();
    Persons.clear();
    Colors.clear();
    GroupsAnd = false;
    PersonsAnd = false;
    DateFrom = SearchMinDate;
    DateTo = SearchMaxDate;
    RatingFrom = 0;
    RatingTo = MaxRating;
    SortMode = dsmRating;
    SortDescending = true;
    Text.clear();
    ShowPrivate = false;
    ShowHidden = false;
}

QString TDatabaseSearchParameters::ToString() const {
    // The first ";" ends the text on reading, so none may stay inside it. The replacement works in
    // place, hence the copy.
    QStringList parts{QString(Text).replace(PartSeparator, QStringLiteral(" "))};
    if (RatingFrom != 0)
        parts.append(Part(RatingFromKey, QString::number(RatingFrom)));
    if (RatingTo < MaxRating)
        parts.append(Part(RatingToKey, QString::number(RatingTo)));
    // The bounds set by Reset are not the smallest value, so they are written too: a new object
    // gives ";DateFrom=1900.01.01;DateTo=2100.01.01".
    if (DateFrom != SmallestDateValue)
        parts.append(Part(DateFromKey, FormatDateTime(DateMask, DateFrom)));
    if (DateTo != SmallestDateValue)
        parts.append(Part(DateToKey, FormatDateTime(DateMask, DateTo)));
    if (SortMode != dsmRating)
        parts.append(Part(SortByKey, SortModeName(SortMode)));
    if (!SortDescending)
        parts.append(Part(SortAscKey, TrueFlag));
    // An empty list must be left out: "Groups=" would be read back as a list with one empty name.
    // The mode goes with the list, so GroupsAnd is not written without groups.
    if (!Groups.isEmpty()) {
        parts.append(Part(GroupsKey, Groups.join(ListSeparator)));
        parts.append(Part(GroupsModeKey, GroupsAnd ? AndMode : OrMode));
    }
    if (!Persons.isEmpty()) {
        parts.append(Part(PersonsKey, Persons.join(ListSeparator)));
        parts.append(Part(PersonsModeKey, PersonsAnd ? AndMode : OrMode));
    }
    if (ShowPrivate)
        parts.append(Part(PrivateKey, TrueFlag));
    if (ShowHidden)
        parts.append(Part(HiddenKey, TrueFlag));
    if (!Colors.isEmpty())
        parts.append(Part(ColorsKey, Colors.join(ListSeparator)));
    return parts.join(PartSeparator);
}

void TDatabaseSearchParameters::FromString(const QString& text) {
    const QStringList parts = text.split(PartSeparator);
    // Splitting an empty text still gives one empty part, which would clear Text below.
    if (text.isEmpty())
        return;
    Text = parts.first();
    for (qsizetype i = 1; i < parts.size(); ++i) {
        // The value may be empty ("SortBy=" gives two pieces), but a part without "=" or with a
        // second one is skipped.
        const QStringList pair = parts[i].split(ValueSeparator);
        if (pair.size() != 2)
            continue;
        const QString& key = pair[0];
        const QString& value = pair[1];
        if (key == RatingFromKey) {
            RatingFrom = RatingValue(value);
        } else if (key == RatingToKey) {
            RatingTo = RatingValue(value);
        } else if (key == DateFromKey) {
            DateFrom = StrToDateTimeByMask(DateMask, value);
        } else if (key == DateToKey) {
            DateTo = StrToDateTimeByMask(DateMask, value);
        } else if (key == SortByKey) {
            // Set first, so that a name not in the table means rating instead of leaving the
            // former order.
            SortMode = dsmRating;
            for (size_t mode = 0; mode < SortModeNames.size(); ++mode)
                if (SortModeNames[mode] == value)
                    SortMode = static_cast<quint8>(mode);
        } else if (key == SortAscKey) {
            // The key states the opposite of the field: "1" turns descending off, and any other
            // value turns it on.
            SortDescending = value != TrueFlag;
        } else if (key == GroupsKey) {
            Groups = value.split(ListSeparator);
        } else if (key == PersonsKey) {
            Persons = value.split(ListSeparator);
        } else if (key == ColorsKey) {
            Colors = value.split(ListSeparator);
        } else if (key == GroupsModeKey) {
            GroupsAnd = value == AndMode;
        } else if (key == PersonsModeKey) {
            PersonsAnd = value == AndMode;
        } else if (key == PrivateKey) {
            ShowPrivate = value == TrueFlag || value == TrueWord;
        } else if (key == HiddenKey) {
            ShowHidden = value == TrueFlag || value == TrueWord;
        }
    }
}
