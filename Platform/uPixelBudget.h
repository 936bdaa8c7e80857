#pragma once
// The one limit on the size of a decoded picture, shared by every decoder: a picture of more pixels
// than the budget loads false instead of asking for gigabytes a few header bytes made up.
// Any thread.

#include <QString>
#include <QtGlobal>

inline constexpr qint64 DefaultPixelBudget = 150'000'000;

// Pixels a decoded picture may have at most; DefaultPixelBudget until start-up sets the user's.
qint64 PixelBudget();
// Values below one pixel give the default back.
void SetPixelBudget(qint64 pixels);
// Whether a picture of that size may be decoded: both sides positive and within the budget.
bool WithinPixelBudget(qint64 width, qint64 height);
// The message a load over the budget fails with.
QString PixelBudgetMessage(qint64 width, qint64 height);
