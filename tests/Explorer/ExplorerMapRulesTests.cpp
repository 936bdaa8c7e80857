// The map tab's rules: which selection takes a location, the page's texts, the settings' numbers and
// the checks on the page's values.
#include "uExplorerMapRules.h"
#include "uExplorerTypes.h"
#include "uFileAssociations.h"

#include <QDate>
#include <QLocale>

#include <gtest/gtest.h>

#include <clocale>
#include <limits>

namespace {

class ExplorerMapRules : public testing::Test {
protected:
    // CanTakeLocation recognises formats by file name, so they have to be registered before the
    // first case. Once per suite is enough.
    static void SetUpTestSuite() { RegisterBasicPictureFormats(); }
};

TMapSelectedItem Item(const char* name, int kind = EXPLORER_ITEM_IMAGE) {
    return {QString::fromUtf8(name), kind, 0};
}

// A single item is judged by its format alone, whatever its kind. Among several, one suitable item
// is enough, but it must be an image item: a BMP with a JPEG of kind EXPLORER_ITEM_FILE gives
// false, though that JPEG alone gives true. Device paths never count, in any letter case.
TEST_F(ExplorerMapRules, SelectionCanTakeALocation) {
    struct TCase {
        const char* Name;
        QList<TMapSelectedItem> Items;
        bool Expected;
    };
    const TCase cases[] = {
        {"nothing", {}, false},
        {"one JPEG", {Item("/p/a.jpg")}, true},
        {"one JPEG of another kind still counts", {Item("/p/a.jpg", EXPLORER_ITEM_FILE)}, true},
        {"one TIFF", {Item("/p/a.tif")}, true},
        {"one PNG", {Item("/p/a.png")}, true},
        {"one GIF", {Item("/p/a.gif")}, false},
        {"one BMP", {Item("/p/a.bmp")}, false},
        {"a device path", {Item("Devices\\Camera\\DCIM\\a.jpg")}, false},
        {"a device path in other letters", {Item("devices\\Camera\\a.jpg")}, false},
        {"a BMP, a JPEG and a GIF", {Item("/p/a.bmp"), Item("/p/b.jpg"), Item("/p/c.gif")}, true},
        {"a BMP and a GIF", {Item("/p/a.bmp"), Item("/p/c.gif")}, false},
        {"several, the JPEG not an image item",
         {Item("/p/a.bmp"), Item("/p/b.jpg", EXPLORER_ITEM_FILE)},
         false},
        {"several, the JPEG on a device", {Item("/p/a.bmp"), Item("Devices\\C\\b.jpg")}, false},
    };
    for (const TCase& test : cases)
        EXPECT_EQ(CanTakeLocation(test.Items), test.Expected) << test.Name;
}

TEST_F(ExplorerMapRules, DateTextOnlyAfter1900) {
    struct TCase {
        const char* Name;
        TDateTime Value;
        const char* Expected;
    };
    // The second argument is the time of day in milliseconds: (4 * 60 + 5) * 60000 is 04:05. The
    // last day of 1900 still gives no text, and seconds are cut off, not rounded, so 23:59:59
    // stays 23:59.
    const TCase cases[] = {
        {"the zero date", 0, ""},
        {"in 1900", EncodeDateTimeValue(QDate(1900, 12, 31), 3600000.0 * 23), ""},
        {"1901-02-03 04:05", EncodeDateTimeValue(QDate(1901, 2, 3), (4 * 60 + 5) * 60000.0),
         "1901.02.03 04:05"},
        {"a recent one", EncodeDateTimeValue(QDate(2024, 11, 30), (23 * 60 + 59) * 60000.0 + 59000),
         "2024.11.30 23:59"},
        {"not a number", std::numeric_limits<double>::quiet_NaN(), ""},
    };
    for (const TCase& test : cases)
        EXPECT_EQ(MapDateText(test.Value), QString::fromUtf8(test.Expected)) << test.Name;
}

// One item shows its file name without the folder. For more, the count replaces %d and the name is
// not used.
TEST_F(ExplorerMapRules, TitleIsTheNameOfOneOrTheCount) {
    const QString format = QStringLiteral("%d objects");
    EXPECT_EQ(MapTitle(1, QStringLiteral("/p/beach.jpg"), format), QStringLiteral("beach.jpg"));
    EXPECT_EQ(MapTitle(3, QStringLiteral("/p/beach.jpg"), format), QStringLiteral("3 objects"));
}

// Restores the locales a test changed.
class TLocaleScope {
public:
    // With a null pointer setlocale only reports the current locale. The result is copied into a
    // string because a later setlocale call may overwrite its storage.
    TLocaleScope() : FQt(QLocale()), FC(std::setlocale(LC_NUMERIC, nullptr)) {}
    ~TLocaleScope() {
        QLocale::setDefault(FQt);
        std::setlocale(LC_NUMERIC, FC.c_str());
    }

private:
    QLocale FQt;
    std::string FC;
};

TEST_F(ExplorerMapRules, CoordinatesUseAPointUnderAGermanLocale) {
    // Created before the locales change, so they are put back however the test ends.
    const TLocaleScope scope;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    // If the locale is not installed, setlocale returns null and changes nothing; the Qt half of
    // the test still holds.
    std::setlocale(LC_NUMERIC, "de_DE.UTF-8"); // where the machine has it
    EXPECT_EQ(MapCoordinateText(52.5163), QStringLiteral("52.5163"));
    EXPECT_EQ(MapCoordinateText(-13.25), QStringLiteral("-13.25"));
    EXPECT_EQ(MapCoordinateText(0), QStringLiteral("0"));
    // The sum is 0.30000000000000004 as a double, and the comparison is exact, so the text must
    // keep up to 17 significant digits.
    EXPECT_EQ(MapCoordinateFromText(MapCoordinateText(0.1 + 0.2)), 0.1 + 0.2);
    struct TCase {
        const char* Text;
        double Expected;
    };
    // Spaces around a number are accepted. Anything that is not a finite number with a decimal
    // point reads as 0, including "1e400", which is beyond the range of a double.
    const TCase cases[] = {{"52.5163", 52.5163}, {" -13.25 ", -13.25}, {"52,5163", 0}, {"", 0},
                           {"north", 0},         {"nan", 0},           {"inf", 0},     {"1e400", 0}};
    for (const TCase& test : cases)
        EXPECT_EQ(MapCoordinateFromText(QString::fromUtf8(test.Text)), test.Expected) << test.Text;
}

TEST_F(ExplorerMapRules, RefusesBridgeValuesOutOfRange) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct TCase {
        const char* Name;
        double Lat;
        double Lng;
        bool Expected;
    };
    // The limits themselves are valid. NaN needs its own cases because every ordered comparison
    // with it is false: a check that only asks whether a value is too large or too small would let
    // it through.
    const TCase cases[] = {
        {"the origin", 0, 0, true},         {"the poles", -90, 180, true},    {"91 degrees", 91, 0, false},
        {"-90.5 degrees", -90.5, 0, false}, {"longitude 181", 0, 181, false}, {"NaN", nan, 0, false},
        {"NaN longitude", 0, nan, false},   {"infinite", inf, 0, false},
    };
    for (const TCase& test : cases)
        EXPECT_EQ(IsValidMapPosition(test.Lat, test.Lng), test.Expected) << test.Name;
    EXPECT_TRUE(IsValidMapZoom(0));
    EXPECT_TRUE(IsValidMapZoom(MaxMapZoom));
    EXPECT_FALSE(IsValidMapZoom(-1));
    EXPECT_FALSE(IsValidMapZoom(MaxMapZoom + 1));
}

} // namespace
