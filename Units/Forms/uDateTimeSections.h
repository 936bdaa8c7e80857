#pragma once
// Date and time fields that take typed digits as a date picker does: a click selects the whole
// section under the pointer (day, month, year, hour …), so the digits typed next replace it instead of
// being refused by a section that is already full. GUI thread only.

class QDateTimeEdit;

// The behaviour lasts as long as the field.
void SelectSectionOnClick(QDateTimeEdit& edit);
