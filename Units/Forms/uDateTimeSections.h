#pragma once
// Date and time fields that take typed digits as a date picker does: a click selects the whole
// section under the pointer (day, month, year, hour …), so the digits typed next replace it instead of
// being refused by a section that is already full. A field whose format names the weekday refuses
// typed digits that disagree with the weekday still shown, so while digits are typed the weekday steps
// out of the field and comes back when the editing ends. GUI thread only.

class QDateTimeEdit;
class QString;

// The behaviour lasts as long as the field.
void SelectSectionOnClick(QDateTimeEdit& edit);

// The display format without its weekday and the separators that go with it; the format itself when
// it names none. Pure.
QString FormatWithoutWeekday(const QString& format);
