#pragma once
// What the search, info and item-menu scenarios need beyond the shared support: photos that carry a
// position, and the navigation bar's search box as the user works it.
#include "ScenarioSupport.h"

class QWidget;

namespace Scenario {

// Writes the camera's GPS position (degrees, north and east positive) into the photo's EXIF.
void AddGpsPosition(const QString& photo, double latitude, double longitude);

// Chooses the search box's mode by the caption of its menu ("Search in directory" …).
void ChooseSearchMode(TExplorer& explorer, const QString& caption);
// Types the text into the search box and presses Enter.
void SearchFor(TExplorer& explorer, const QString& text);
// The left panel's tab, clicked by its caption once it shows.
void ShowLeftTab(TExplorer& explorer, const QString& caption);
// The Search tab of a collection search, once the first synchronisation ended; nullptr (failed) when
// the tab does not open.
QWidget* OpenSearchTab(TExplorer& explorer);
// The date popup, opened by a click on "Date from" of the Search tab opened as above; nullptr (failed)
// when it does not open.
QWidget* OpenDateFromPopup(TExplorer& explorer);

} // namespace Scenario
