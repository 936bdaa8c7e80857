#pragma once
// A picture's metadata as lines for the info panes (camera, date, exposure and the like). The builder of
// the lines belongs to the properties area, above this library: it installs itself here at start-up.
// Until then every picture gives no lines, and the panes say that there is no EXIF.

#include <QList>
#include <QString>

#include <functional>

class TExifData;
class TRAWExif;

struct TExifInfoLine {
    QString ID;    // the untranslated lookup key, such as "FNumber"
    QString Name;  // the translated caption
    QString Value; // with its unit
};
using TExifInfoLines = QList<TExifInfoLine>;

// Fills the lines from the EXIF data (null: none) and the RAW metadata (null for other files); false
// without EXIF data.
using TLoadExifInfo = std::function<bool(TExifData* exif, TRAWExif* rawExif, TExifInfoLines& lines)>;

// Any thread; an empty builder uninstalls. Returns the one installed before.
TLoadExifInfo SetLoadExifInfoHook(TLoadExifInfo builder);
// Clears the lines, then asks the installed builder; false, and no lines, when none is installed or
// there is no EXIF data. What the builder raises passes to the caller. Any thread.
bool LoadExifInfo(TExifData* exif, TRAWExif* rawExif, TExifInfoLines& lines);
