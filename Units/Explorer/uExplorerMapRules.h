#pragma once
// The map tab's rules: which selection can take a location, the texts the page shows, the map
// settings' number format and the checks on what the page sends. Pure, any thread (the extension
// table must be filled for the file-type test).

#include "uDateTimeValue.h"

#include <QList>
#include <QString>

namespace MapSettings {
inline const QString Section = QStringLiteral("Explorer");
inline const QString KeyMapLat = QStringLiteral("MapLat");
inline const QString KeyMapLng = QStringLiteral("MapLng");
inline const QString KeyMapZoom = QStringLiteral("MapZoom");
inline const QString KeyLastGeoSearch = QStringLiteral("LastGeoSearch");
inline const QString OptionsSection = QStringLiteral("Options");
inline const QString KeyTileAddress = QStringLiteral("MapTileAddress");
inline const QString KeyGeocoderAddress = QStringLiteral("MapGeocoderAddress");
inline const QString DefaultTileAddress = QStringLiteral("https://tile.openstreetmap.org/{z}/{x}/{y}.png");
inline const QString DefaultGeocoderAddress = QStringLiteral("https://nominatim.openstreetmap.org/search");
constexpr int DefaultZoom = 1;
} // namespace MapSettings

// One selected list item as the location rules see it.
struct TMapSelectedItem {
    QString FileName;
    int Kind = 0;
    qint32 ID = 0;
};

// Not on a camera or phone, and of a format whose metadata can be written.
bool FileCanTakeLocation(const QString& fileName);
// None: false; one: its file can take a location (whatever its kind); several: at least one image item
// (kind 1) whose file can.
bool CanTakeLocation(const QList<TMapSelectedItem>& items);
// Whether the item is one the save and delete loop writes to.
bool ItemTakesLocation(const TMapSelectedItem& item);

// "yyyy.mm.dd hh:nn" for a year after 1900, else empty.
QString MapDateText(TDateTime value);
// The popup's title: the file's name part for one item, else the "%d objects" text with the count.
QString MapTitle(int selectedCount, const QString& fileName, const QString& objectsFormat);

// "." as the decimal separator whatever the locale; the shortest text that reads back the same.
QString MapCoordinateText(double value);
// 0 for a text that is no finite number.
double MapCoordinateFromText(const QString& text);

// What the page may send: finite, latitude within ±90°, longitude within ±180°, zoom 0..MaxMapZoom.
constexpr int MaxMapZoom = 24;
bool IsValidMapPosition(double lat, double lng);
bool IsValidMapZoom(int zoom);
