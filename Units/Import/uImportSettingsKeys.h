#pragma once
// The import's settings: section "ImportPictures" and its keys, with the defaults every reader shares.

#include "uImportPicturesUtils.h"

#include <QString>
#include <QStringList>

inline const QString ImportSettingsSection = QStringLiteral("ImportPictures");
inline const QString ImportPatternListKey = QStringLiteral("PatternList");
inline const QString ImportPatternKey = QStringLiteral("Pattern");
inline const QString ImportOnlyImagesKey = QStringLiteral("OnlyImages");
inline const QString ImportDeleteFilesKey = QStringLiteral("DeleteFiles");
// The originals stay on the card unless the user asks otherwise.
inline constexpr bool ImportDeleteFilesDefault = false;
inline const QString ImportAddToCollectionKey = QStringLiteral("AddToCollection");
inline const QString ImportOpenDestinationKey = QStringLiteral("OpenDestination");
inline const QString ImportSourceKey = QStringLiteral("Source");
inline const QString ImportDestinationKey = QStringLiteral("Destination");
inline const QString ImportModeKey = QStringLiteral("Mode");

// The stored pattern list, one pattern a line; the four default patterns when none is stored.
QStringList ReadImportPatternList();
// The lines of a pattern memo that hold more than blanks, in order.
QStringList ImportPatternLines(const QString& memoText);
