/*
 * Checks the arithmetic of the image viewer without a window: fitting, rotation, zoom steps,
 * mapping between screen and picture, and the text and height of the information band. Sizes and
 * positions go in as plain values and results are compared exactly, so the rounding and the limits
 * are part of what is fixed here. Item and TFakeExif supply the record and the EXIF values from
 * which the band lines are put together.
 */
#include "uImageViewerGeometry.h"

#include "uDateTimeValue.h"
#include "uExifInfo.h"
#include "uMediaItem.h"

#include <QDate>
#include <QMap>

#include <gtest/gtest.h>

namespace {

// EXIF lines the test names by ID.
class TFakeExif : public IExifInfo {
public:
    explicit TFakeExif(QMap<QString, QString> values) : FValues(std::move(values)) {}
    void Add(std::shared_ptr<IExifInfoLine>) override {}
    // Stays empty, since Add ignores its argument. Code under test gets its values through
    // GetValueByID, where an absent ID gives an empty string.
    const TLines& Lines() const override { return FLines; }
    QString GetValueByID(const QString& id) const override { return FValues.value(id); }
    QString GetNameByID(const QString& id) const override { return FValues.contains(id) ? id : QString(); }

private:
    QMap<QString, QString> FValues;
    TLines FLines;
};

std::unique_ptr<TMediaItem> Item(QDate date = QDate(2020, 5, 17)) {
    auto item = std::make_unique<TMediaItem>();
    item->Width = 4000;
    item->Height = 3000;
    item->FileSize = 1024;
    item->Date = EncodeDateTimeValue(date, 0);
    // The time of day sits on the fixed day 1899-12-30 and the date is kept apart from it.
    // 13:04:05 is 47045 seconds, given in milliseconds.
    item->Time = EncodeDateTimeValue(QDate(1899, 12, 30), (13 * 3600 + 4 * 60 + 5) * 1000.0);
    return item;
}

} // namespace

TEST(ImageViewerGeometry, FittedRectangles) {
    struct TCase {
        const char* Name;
        QSize Picture, Client;
        QRect Expected;
    };
    // The smaller of the two ratios decides: 400 / 4000 = 0.1 gives 400 x 300, and the 100 rows
    // left over are split into 50 above and 50 below. In the odd case the halves are rounded
    // before subtracting: 200 - 50 = 150 and 200 - 25 = 175. Halving the difference 400 - 101 =
    // 299 and cutting it off would give 149.
    const TCase cases[] = {
        {"4000 x 3000 in 400 x 400", {4000, 3000}, {400, 400}, QRect(0, 50, 400, 300)},
        {"taller than wide", {3000, 4000}, {400, 400}, QRect(50, 0, 300, 400)},
        {"smaller: its own size, centred, never enlarged", {100, 50}, {400, 400}, QRect(150, 175, 100, 50)},
        {"odd halves round toward zero", {101, 51}, {400, 400}, QRect(150, 175, 101, 51)},
        {"the client's own proportions", {1000, 250}, {400, 100}, QRect(0, 0, 400, 100)},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(FittedRect(c.Picture, c.Client), c.Expected);
    }
}

TEST(ImageViewerGeometry, SidewaysRotationsSwapTheSize) {
    EXPECT_EQ(RotatedSize(4000, 3000, 0), QSize(4000, 3000));
    EXPECT_EQ(RotatedSize(4000, 3000, 1), QSize(3000, 4000));
    EXPECT_EQ(RotatedSize(4000, 3000, 2), QSize(4000, 3000));
    EXPECT_EQ(RotatedSize(4000, 3000, 3), QSize(3000, 4000));
    // Fitting knows nothing of rotation, so the size has to be swapped first. Unswapped, the
    // result would be (0, 50, 400, 300).
    EXPECT_EQ(FittedRect(RotatedSize(4000, 3000, 1), {400, 400}), QRect(50, 0, 300, 400));
}

TEST(ImageViewerGeometry, ZoomSteps) {
    struct TCase {
        const char* Name;
        bool In, Zoomed;
        double Zoom;
        QSize Real;
        double Expected;
    };
    const QSize client(400, 300);
    // A step multiplies or divides by 1.25. While not zoomed the step starts from the fitted scale
    // and Zoom is ignored: the small picture has Zoom 3.0 but fits at 1, so the result is 1.25.
    // The limits cut the result: 13 x 1.25 = 16.25 becomes 16, and 0.06 / 1.25 = 0.048 becomes
    // 0.05.
    const TCase cases[] = {
        {"in from fitted 0.1", true, false, 1.0, {4000, 3000}, 0.125},
        {"out from fitted 0.1", false, false, 1.0, {4000, 3000}, 0.08},
        {"a small picture fits at 1", true, false, 3.0, {100, 100}, 1.25},
        {"in from a zoom", true, true, 2.0, {4000, 3000}, 2.5},
        {"in stops at 16", true, true, 13.0, {4000, 3000}, 16},
        {"at 16 stays", true, true, 16.0, {4000, 3000}, 16},
        {"out stops at 0.05", false, true, 0.06, {4000, 3000}, 0.05},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_DOUBLE_EQ(NextZoom(c.In, c.Zoomed, c.Zoom, c.Real, client), c.Expected);
    }
}

TEST(ImageViewerGeometry, EffectiveZoomAndSourceRectangle) {
    // A half-size decode is drawn at twice the zoom.
    EXPECT_DOUBLE_EQ(EffectiveZoom(0.5, 4000, 2000), 1.0);
    EXPECT_DOUBLE_EQ(EffectiveZoom(0.5, 4000, 4000), 0.5);
    // A decoded width of 0 leaves the zoom as it is, which avoids a division by zero.
    EXPECT_DOUBLE_EQ(EffectiveZoom(0.5, 4000, 0), 0.5);
    // Drawing position and size are both divided by the zoom: 100 / 2 = 50, 50 / 2 = 25, and 200 x
    // 100 on screen needs 100 x 50 of the picture.
    EXPECT_EQ(ZoomSourceRect(100, 50, {200, 100}, 2.0), QRect(50, 25, 100, 50));
    // Halves to even: 25 / 2 = 12.5 -> 12, 225 / 2 = 112.5 -> 112.
    EXPECT_EQ(ZoomSourceRect(25, 25, {200, 200}, 2.0), QRect(QPoint(12, 12), QSize(100, 100)));
    EXPECT_DOUBLE_EQ(FittedDrawScale({400, 300}, {4000, 3000}, 1.0), 0.1);
    // Without a picture size there is no ratio to work out, and the third argument is returned.
    EXPECT_DOUBLE_EQ(FittedDrawScale({400, 300}, {0, 0}, 1.5), 1.5);
}

TEST(ImageViewerGeometry, ScreenAndImageMapBothWays) {
    TViewMapping fitted;
    fitted.Source = {1000, 750};
    fitted.Displayed = {400, 400};
    fitted.Client = {400, 400};
    // Fitted into 400 x 300 at y 50.
    EXPECT_EQ(ScreenToImage(fitted, {200, 200}), QPoint(500, 375));
    // The scale is 400 / 1000 = 0.4, so 500 x 0.4 = 200 across and 375 x 0.4 + 50 = 200 down.
    // ScreenToImage undoes this by taking off the 50 first and then dividing.
    EXPECT_EQ(ImageToScreen(fitted, {500, 375}), QPoint(200, 200));
    EXPECT_EQ(ImageToScreen(fitted, {0, 0}), QPoint(0, 50));

    TViewMapping zoomed;
    zoomed.Zoomed = true;
    zoomed.Zoom = 2.0;
    zoomed.HorizontalVisible = true;
    zoomed.HorizontalPosition = 100;
    zoomed.Visible = QRect(0, 30, 400, 200);
    // The scroll position is added and the offset of the visible area taken off before dividing by
    // the zoom: (50 + 100) / 2 = 75 and (130 - 30) / 2 = 50. The vertical bar is not set visible,
    // so no vertical position comes in.
    EXPECT_EQ(ScreenToImage(zoomed, {50, 130}), QPoint(75, 50));
    EXPECT_EQ(ImageToScreen(zoomed, {75, 50}), QPoint(50, 130));

    TViewMapping empty;
    // A mapping without sizes answers the origin instead of dividing by zero.
    EXPECT_EQ(ScreenToImage(empty, {10, 10}), QPoint(0, 0));
}

TEST(ImageViewerGeometry, InformationBandLines) {
    struct TCase {
        const char* Name;
        QMap<QString, QString> Exif;
        bool NoExif;
        QStringList Tail; // the lines after size and date
    };
    // QMap sorts by key, so the order in which a case lists its values has no effect. The order of
    // the lines comes from InfoBandLines: exposure first, then camera and lens.
    const TCase cases[] = {
        {"without EXIF only size and date", {}, true, {}},
        {"make contained in the model: the model alone",
         {{"Make", "Canon"}, {"Model", "Canon EOS 5D"}},
         false,
         {"Canon EOS 5D"}},
        {"make not in the model: make, space, model",
         {{"Make", "NIKON CORPORATION"}, {"Model", "D700"}},
         false,
         {"NIKON CORPORATION D700"}},
        {"camera model wins, lens joins",
         {{"CameraModel", "X100"}, {"Lens", "23mm"}, {"Make", "Fuji"}},
         false,
         {"X100 + 23mm"}},
        {"lens alone is its own line", {{"Lens", "50mm"}}, false, {"50mm"}},
        {"exposure parts joined by two spaces, bias after the time",
         {{"FNumber", "2.8"},
          {"ExposureTime", "1/250s"},
          {"ExposureBiasValue", "-1/3"},
          {"ISOSpeedRatings", "200"},
          {"FocalLength", "50.0mm"}},
         false,
         {"F/2.8  1/250s -1/3  ISO 200  50.0mm"}},
        {"a bias of 0 is left out",
         {{"ExposureTime", "1/60s"}, {"ExposureBiasValue", "0"}},
         false,
         {"1/60s"}},
        {"at most four lines",
         {{"FNumber", "4"}, {"CameraModel", "M"}, {"Lens", "L"}},
         false,
         {"F/4", "M + L"}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const auto item = Item();
        const TFakeExif exif(c.Exif);
        const QStringList lines = InfoBandLines(*item, c.NoExif ? nullptr : &exif);
        // Stops here when lines are missing, because the indexing below would reach past the end
        // of the list.
        ASSERT_GE(lines.size(), 2);
        EXPECT_EQ(lines[0], QStringLiteral("4000 x 3000 - 1024 Bytes"));
        EXPECT_EQ(lines[1], QStringLiteral("2020.05.17 13:04:05"));
        EXPECT_EQ(lines.mid(2), c.Tail);
        EXPECT_LE(lines.size(), 4);
    }
}

TEST(ImageViewerGeometry, BandDateOfAnUndatedItemComesFromExif) {
    const auto item = Item(QDate(1900, 6, 1));
    const TFakeExif exif({{"DateTime", "2001:02:03 04:05:06"}});
    // An item dated 1900 counts as undated, and the EXIF text is shown unchanged, with its colons.
    // value(1) gives an empty string if the line is missing, where an index would be out of range.
    EXPECT_EQ(InfoBandLines(*item, &exif).value(1), QStringLiteral("2001:02:03 04:05:06"));
    // With no date from either source the line is left out, not shown blank.
    EXPECT_EQ(InfoBandLines(*item, nullptr).size(), 1);
}

TEST(ImageViewerGeometry, TheBandDoesNotShrinkWhileExifIsMissing) {
    // While EXIF is missing the larger of the two heights is kept, so 60 stays 60 although 36
    // would do. Once it is there the band takes the needed height, and growing from 36 to 60 does
    // not have to wait for it.
    EXPECT_EQ(NextBandHeight(60, 36, false), 60);
    EXPECT_EQ(NextBandHeight(60, 36, true), 36);
    EXPECT_EQ(NextBandHeight(36, 60, false), 60);
}
