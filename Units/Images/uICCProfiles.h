#pragma once
// Colour profiles through Little CMS: the RGB profiles installed in the freedesktop colour folders
// ($XDG_DATA_HOME/icc, ~/.color/icc, <each of $XDG_DATA_DIRS>/color/icc, with their subfolders, files
// "*.ic?"), their descriptions, and the conversion of 8-bit BGR pixels from a source profile to the
// display profile. Profiles are found by description, compared case-insensitively. When no installed
// file describes itself as DefaultDisplayProfileName, a built-in sRGB profile of that name stands in.
// The lists are built once, on first use, under a lock; afterwards every routine is safe from any thread
// and conversions run in parallel.

#include "uPNGImage.h"

#include <QByteArray>
#include <QImage>
#include <QString>
#include <QStringList>

inline const QString DefaultDisplayProfileName = QStringLiteral("sRGB IEC61966-2.1");

// One installed profile. The built-in sRGB entry has no FileName.
struct TICCProfileInfo {
    QString FileName;
    QString Description;
};

// Builds the lists on the first call (this may read every profile file); true once they are built.
// Every routine below calls it first.
bool InitIccProfiles();
// Forgets the lists, so that the next call builds them again from the folders the environment names
// then. For tests: no other thread may use this unit meanwhile.
void ResetIccProfiles();

// Appends the description of every RGB profile of any device class.
bool FillIccProfilesList(QStringList& strings);
// The description (English, United States; at most 256 characters) of the profile the bytes hold;
// empty when they hold none.
QString GetIccProfileName(const QByteArray& profile);
// The file of the first listed profile of that description; empty when there is none (and for the
// built-in sRGB entry).
QString GetIccProfilePath(const QString& description);

// Converts a 24-bit bitmap in place from the profile the bytes hold or, without bytes, from the input,
// display or colour-space profile named sourceName, to the profile named displayName. False, and the
// pixels unchanged, when either profile is missing or unusable or the bitmap is not 24-bit.
bool ConvertBitmapToDisplayProfile(QImage& bitmap, const QByteArray& profile, const QString& sourceName,
                                   const QString& displayName);
// The same for the colour rows of an RGB PNG (colour types 2 and 6; the alpha stays as it is); the
// profile bytes are required.
bool ConvertPngToDisplayProfile(TPNGImage& png, const QByteArray& profile, const QString& displayName);
