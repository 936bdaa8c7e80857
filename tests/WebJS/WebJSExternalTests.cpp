// The page's "external" object: values are checked before they reach the window, and the window's
// exceptions become failing answers.
#include "uWebJSExternal.h"

#include <gtest/gtest.h>

#include <limits>
#include <stdexcept>

namespace {

// Plays the window behind the external object. Each call that gets through adds one line with its
// arguments to Calls, so a single comparison covers order, count and values. With Throw set,
// UpdateEmbed and CanSaveLocation throw before they record anything.
class TRecordingExternal : public IWebJSExternal {
public:
    bool SaveLocation(double lat, double lng, const QString& fileName) override {
        Calls << QStringLiteral("SaveLocation %1 %2 %3").arg(lat).arg(lng).arg(fileName);
        return true;
    }
    void ZoomPan(double lat, double lng, int zoom) override {
        Calls << QStringLiteral("ZoomPan %1 %2 %3").arg(lat).arg(lng).arg(zoom);
    }
    void UpdateEmbed() override {
        if (Throw)
            throw std::runtime_error("broken");
        Calls << QStringLiteral("UpdateEmbed");
    }
    void MapStarted() override { Calls << QStringLiteral("MapStarted"); }
    bool CanSaveLocation(double lat, double lng, int value) override {
        if (Throw)
            throw std::runtime_error("broken");
        Calls << QStringLiteral("CanSaveLocation %1 %2 %3").arg(lat).arg(lng).arg(value);
        return Answer;
    }
    QStringList Calls;
    // Returned by CanSaveLocation only; SaveLocation answers true regardless.
    bool Answer = true;
    bool Throw = false;
};

TEST(WebJSExternal, ForwardsTheFiveCallsUnchanged) {
    TRecordingExternal window;
    TWebJSExternal external(window, nullptr);
    EXPECT_TRUE(external.SaveLocation(1.5, -2.5, QStringLiteral("a.jpg")));
    external.ZoomPan(48.5, 11.25, 7);
    external.UpdateEmbed();
    external.MapStarted();
    // Turned off so that the next answer must come from the window: a wrapper that simply returned
    // true would fail here.
    window.Answer = false;
    // The -1 has to arrive as it is, so the check on the last argument must accept it.
    EXPECT_FALSE(external.CanSaveLocation(0, 0, -1));
    EXPECT_EQ(window.Calls,
              (QStringList{QStringLiteral("SaveLocation 1.5 -2.5 a.jpg"),
                           QStringLiteral("ZoomPan 48.5 11.25 7"), QStringLiteral("UpdateEmbed"),
                           QStringLiteral("MapStarted"), QStringLiteral("CanSaveLocation 0 0 -1")}));
}

TEST(WebJSExternal, RefusesValuesOutOfRange) {
    TRecordingExternal window;
    TWebJSExternal external(window, nullptr);
    // NaN compares false with every number, so a check written only as "below the minimum or above
    // the maximum" would let it through.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_FALSE(external.CanSaveLocation(nan, 0, 1));
    // One degree past the latitude limit of 90; the 181 below is likewise one past the longitude
    // limit of 180.
    EXPECT_FALSE(external.CanSaveLocation(91, 0, 1));
    EXPECT_FALSE(external.CanSaveLocation(0, 0, 500));
    EXPECT_FALSE(external.SaveLocation(0, 181, QString()));
    // ZoomPan gives the test no answer to look at, so the empty Calls list is what proves the
    // refusal.
    external.ZoomPan(0, 0, -1);
    external.ZoomPan(nan, 0, 3);
    EXPECT_TRUE(window.Calls.isEmpty()) << window.Calls.join(QLatin1Char(',')).toStdString();
}

TEST(WebJSExternal, AnExceptionBecomesAFailingAnswer) {
    TRecordingExternal window;
    window.Throw = true;
    TWebJSExternal external(window, nullptr);
    // The coordinates are in range and Answer is still true, so the false comes from the
    // exception.
    EXPECT_FALSE(external.CanSaveLocation(1, 2, 1));
    EXPECT_NO_THROW(external.UpdateEmbed());
}

} // namespace
