/*
 * Decides which selected items can take a location, and converts and checks the dates, titles,
 * coordinates and zoom that pass between the map page, the settings and the window; the functions
 * keep no state.
 */
#include "uExplorerMapRules.h"

#include "uDevicePaths.h"
#include "uExifWriting.h"
#include "uExplorerTypes.h"
#include "uFormatDateTime.h"

#include <QFileInfo>

#include <cmath>

bool FileCanTakeLocation(const QString& fileName) {
    return !IsDevicePath(fileName) && CanSaveEXIF(fileName);
}

bool ItemTakesLocation(const TMapSelectedItem& item) {
    return item.Kind == EXPLORER_ITEM_IMAGE && FileCanTakeLocation(item.FileName);
}

bool CanTakeLocation(const QList<TMapSelectedItem>& items) {
    if (items.isEmpty())
        return false;
    if (items.size() == 1)
        return FileCanTakeLocation(items.front().FileName);
    for (const TMapSelectedItem& item : items)
        if (ItemTakesLocation(item))
            return true;
    return false;
}

QString MapDateText(TDateTime value) {
    const std::optional<TDateTimeParts> parts = DecodeDateTimeValue(value);
    // A value that does not decode gives an empty text too; 1901 is the first year shown.
    if (!parts || parts->Date.year() <= 1900)
        return QString();
    return FormatDateTime(QStringLiteral("yyyy.mm.dd hh:nn"), value);
}

QString MapTitle(int selectedCount, const QString& fileName, const QString& objectsFormat) {
    if (selectedCount == 1)
        return QFileInfo(fileName).fileName();
    QString title = objectsFormat;
    // A count of 0 also comes here, so "%d objects" gives "0 objects".
    return title.replace(QStringLiteral("%d"), QString::number(selectedCount));
}

QString MapCoordinateText(double value) {
    if (!std::isfinite(value))
        return QStringLiteral("0");
    // QString::number never follows the locale.
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

double MapCoordinateFromText(const QString& text) {
    bool ok = false;
    // The conversion follows the C locale: " 12.5 " gives 12.5, while "12,5" fails and gives 0.
    const double value = text.trimmed().toDouble(&ok);
    return ok && std::isfinite(value) ? value : 0;
}

bool IsValidMapPosition(double lat, double lng) {
    // The bounds themselves pass: 90 and -180 are accepted, 90.1 is not.
    return std::isfinite(lat) && std::isfinite(lng) && std::fabs(lat) <= 90 && std::fabs(lng) <= 180;
}

bool IsValidMapZoom(int zoom) {
    return zoom >= 0 && zoom <= MaxMapZoom;
}
