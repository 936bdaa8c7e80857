#pragma once
// The properties window's change tests: from a value of what the window loaded and what its controls
// show now, which of the eight edited values differ (their captions go bold; any of them enables
// Save). Pure; GUI thread or not, it touches no widget.

#include "UnitLinksSupport.h"
#include "uDateTime.h"

#include <QString>

// The window's modes.
enum class TPropertyMode : int { File = 0, Item = 1, Several = 2 };

// A three-state box (the include box may be grayed for several items).
enum class TCheckState { Unchecked, Checked, Grayed };

// What the window loaded: for the modes file and item the one item's values, for several items the
// shared and most frequent ones with the differ flags.
struct TPropertyLoadedValues {
    QString SharedComment;
    bool CommentsDiffer = false;
    qint32 MostFrequentRating = 0;
    TDateTime Date = 0;  // whole days: the item's, or the most frequent
    TDateTime Time = 0;  // the item's, or the most frequent
    bool IsDate = false; // the item's
    bool IsTime = false;
    bool DatesDiffer = false;
    bool TimesDiffer = false;
    QString SharedKeyWords;
    bool Include = false; // the item's
    bool IncludeDiffers = false;
    bool MostFrequentInclude = false;
    TLinksInfo Links; // as loaded
    QString Groups;   // group string as loaded
};

// What the controls show now.
struct TPropertyEditedValues {
    QString Comment;
    bool CommentReadOnly = false;
    qint32 Rating = 0;
    bool RatingFaded = false;
    bool DateEnabled = true;
    bool DateChecked = false;
    TDateTime DateValue = 0;
    bool TimeEnabled = true;
    bool TimeChecked = false;
    TDateTime TimeValue = 0; // its fraction of a day is compared
    QString KeyWords;
    TCheckState Include = TCheckState::Unchecked;
    TLinksInfo Links; // as edited
    QString Groups;   // current group string
};

struct TPropertyChanges {
    bool Comment = false;
    bool Rating = false;
    bool Date = false;
    bool Time = false;
    bool KeyWords = false;
    bool Include = false;
    bool Links = false;
    bool Groups = false;
    // Save is enabled.
    bool Any() const { return Comment || Rating || Date || Time || KeyWords || Include || Links || Groups; }
};

// Times closer than a third of a second are the same time.
constexpr double TimeChangeTolerance = 1.0 / 259200.0;

TPropertyChanges ComputePropertyChanges(TPropertyMode mode, const TPropertyLoadedValues& loaded,
                                        const TPropertyEditedValues& edited);
