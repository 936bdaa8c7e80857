/*
 * Drives the explorer window through simulated clicks and keys, and writes EXIF positions into
 * test photos. The popup helper builds on the tab helper, which waits for the collection to
 * settle, picks the search mode from its menu and then clicks the tab. Failures are recorded with
 * GoogleTest rather than thrown, so callers must check for a null widget or a recorded failure
 * before going on.
 */
#include "ExplorerSearchSupport.h"

#include "CollectionSupport.h"
#include "ExplorerUnit.h"
#include "Zarvik.Controls.WatermarkedEdit.h"
#include "uExplorerFrame.h"

#include <QFile>
#include <QLineEdit>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>

#include <cmath>

// exiv2 0.27 still hands out std::auto_ptr.
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#include <exiv2/exiv2.hpp>

namespace Scenario {

namespace {

// Degrees, minutes and seconds as EXIF's three rationals.
std::string Rationals(double degrees) {
    // The sign is dropped here because the N/S or E/W reference tag carries it.
    const double value = std::fabs(degrees);
    const int whole = int(value);
    const double minutes = (value - whole) * 60;
    const int wholeMinutes = int(minutes);
    // Seconds are kept in hundredths: 47.5125 gives 47 degrees, 30.75 minutes, hence 30 whole
    // minutes and 0.75 * 60 * 100 = 4500, written as "47/1 30/1 4500/100".
    const int seconds = int(std::lround((minutes - wholeMinutes) * 60 * 100));
    return std::to_string(whole) + "/1 " + std::to_string(wholeMinutes) + "/1 " + std::to_string(seconds) +
           "/100";
}

} // namespace

void AddGpsPosition(const QString& photo, double latitude, double longitude) {
    try {
        auto image = Exiv2::ImageFactory::open(QFile::encodeName(photo).toStdString());
        // Read first, so that writing back keeps the tags the photo already has.
        image->readMetadata();
        Exiv2::ExifData& exif = image->exifData();
        exif["Exif.GPSInfo.GPSVersionID"] = "2 2 0 0";
        exif["Exif.GPSInfo.GPSLatitudeRef"] = latitude < 0 ? "S" : "N";
        exif["Exif.GPSInfo.GPSLatitude"] = Rationals(latitude);
        exif["Exif.GPSInfo.GPSLongitudeRef"] = longitude < 0 ? "W" : "E";
        exif["Exif.GPSInfo.GPSLongitude"] = Rationals(longitude);
        image->writeMetadata();
    } catch (const Exiv2::Error& e) {
        ADD_FAILURE() << "exiv2 could not write " << photo.toStdString() << ": " << e.what();
    }
}

void ChooseSearchMode(TExplorer& explorer, const QString& caption) {
    // Set up before the click, because it acts on the next menu to open; the outcome is read from
    // choice afterwards.
    const auto choice = ChooseFromNextMenu(caption);
    Click(explorer.Form().Frame().SbSearchMode);
    ASSERT_TRUE(WaitFor([&] { return choice->Opened; })) << "the search mode menu did not open";
    ASSERT_TRUE(choice->Found && choice->Enabled) << choice->Captions.join(u',').toStdString();
}

void SearchFor(TExplorer& explorer, const QString& text) {
    QLineEdit* box = explorer.Form().Frame().WedSearch;
    Click(box);
    // Selecting all and deleting clears what an earlier search left, so the new text isn't
    // appended to it.
    box->selectAll();
    Key(box, Qt::Key_Backspace);
    Type(box, text);
    Key(box, Qt::Key_Return);
}

void ShowLeftTab(TExplorer& explorer, const QString& caption) {
    QTabBar* bar = explorer.Form().Frame().PcTasks->tabBar();
    for (int i = 0; i < bar->count(); ++i)
        if (bar->tabText(i).remove(u'&') == caption) {
            // A hidden tab has an empty rectangle, whose centre would be no place to click.
            ASSERT_TRUE(WaitFor([&] { return bar->isTabVisible(i) && !bar->tabRect(i).isEmpty(); }, 5000))
                << "the tab " << caption.toStdString() << " does not show";
            Click(bar, bar->tabRect(i).center());
            return;
        }
    FAIL() << "no tab " << caption.toStdString();
}

QWidget* OpenSearchTab(TExplorer& explorer) {
    if (!WaitForCollectionToSettle()) {
        ADD_FAILURE() << "the first synchronisation did not end";
        return nullptr;
    }
    ChooseSearchMode(explorer, QStringLiteral("Search in collection"));
    ShowLeftTab(explorer, QStringLiteral("Search"));
    // A failed ASSERT in the two void helpers leaves only that helper, so the test's failure state
    // is checked here; a failure recorded earlier in the same test also yields nullptr.
    return testing::Test::HasFailure() ? nullptr : explorer.Form().Frame().TsDetailedSearch;
}

QWidget* OpenDateFromPopup(TExplorer& explorer) {
    QWidget* page = OpenSearchTab(explorer);
    QWidget* dateFrom = page ? Child(page, QStringLiteral("WlExtendedSearchDateFrom")) : nullptr;
    if (!dateFrom || !WaitFor([&] { return dateFrom->isVisible(); }, 5000)) {
        ADD_FAILURE() << "the Search tab does not show";
        return nullptr;
    }
    Click(dateFrom);
    QWidget* popup = explorer.Form().Frame().PnSelectDatePopup;
    if (!WaitFor([&] { return popup->isVisible(); }, 5000)) {
        ADD_FAILURE() << "the date popup did not open";
        return nullptr;
    }
    return popup;
}

} // namespace Scenario
