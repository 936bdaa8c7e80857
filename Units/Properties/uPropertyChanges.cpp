#include "uPropertyChanges.h"

#include "CmpUnit.h"
#include "uGroups.h"

#include <cmath>

namespace {

double DayFraction(TDateTime value) {
    return value - std::floor(value);
}

bool TimesApart(TDateTime a, TDateTime b) {
    return std::abs(DayFraction(a) - DayFraction(b)) > TimeChangeTolerance;
}

} // namespace

TPropertyChanges ComputePropertyChanges(TPropertyMode mode, const TPropertyLoadedValues& loaded,
                                        const TPropertyEditedValues& edited) {
    TPropertyChanges changes;
    const bool ticked = edited.Include == TCheckState::Checked;
    if (mode == TPropertyMode::Several) {
        changes.Comment =
            loaded.CommentsDiffer ? !edited.CommentReadOnly : edited.Comment != loaded.SharedComment;
        changes.Rating = !edited.RatingFaded;
        // Differing dates show unticked; left so, they are kept. Counting them as a change would write the
        // unticked box to every item and clear their dates on an unrelated Save.
        changes.Date = edited.DateChecked && (edited.DateValue != loaded.Date || loaded.DatesDiffer);
        changes.Time =
            edited.TimeChecked && (TimesApart(loaded.Time, edited.TimeValue) || loaded.TimesDiffer);
        changes.Include = (loaded.IncludeDiffers && edited.Include != TCheckState::Grayed) ||
                          (loaded.MostFrequentInclude && edited.Include == TCheckState::Unchecked) ||
                          (!loaded.MostFrequentInclude && ticked);
    } else {
        changes.Comment = edited.Comment != loaded.SharedComment;
        changes.Rating = loaded.MostFrequentRating != edited.Rating;
        changes.Date =
            edited.DateEnabled && (edited.DateChecked != loaded.IsDate || edited.DateValue != loaded.Date);
        changes.Time = edited.TimeEnabled &&
                       (edited.TimeChecked != loaded.IsTime || TimesApart(loaded.Time, edited.TimeValue));
        changes.Include = mode == TPropertyMode::File ? !ticked : ticked != loaded.Include;
    }
    changes.KeyWords = WordsDiffer(loaded.SharedKeyWords, edited.KeyWords);
    // One item keeps its links in the order shown, so a move is a change; a selection saves the links it
    // shares as a set, where only another set is one.
    changes.Links = !CompareLinksInfo(edited.Links, loaded.Links, mode != TPropertyMode::Several);
    changes.Groups =
        !TGroups::CreateFromString(edited.Groups).IsEqual(TGroups::CreateFromString(loaded.Groups));
    return changes;
}
