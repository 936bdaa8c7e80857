/*
 * Saves a window's place, size and state under a registry key and restores them into a window.
 * Some tests save through one saver and restore through another; others write raw values with
 * Store and check what SetPosition makes of them. The registry outlives every window and saver
 * here, so it is the one thing that carries data between them. Its values are text, which is why
 * Stored and Store deal in strings even for numbers.
 */
#include "Zarvik.Controls.SaveWindowPos.h"
#include "uDBRegistry.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

#include <optional>

using namespace Zarvik;

namespace {

// A key of its own per test, so the tests share nothing through the settings file.
QString TestKey(const char* name) {
    return QStringLiteral("Software\\Lumoria\\Tests\\") + QLatin1String(name);
}

QString Stored(const QString& key, const QString& name) {
    TBDRegistry registry(RootCurrentUser, true);
    registry.OpenKey(key, false);
    // A missing value comes back as a marker text, so a test can tell it from a value stored
    // empty.
    return registry.ValueExists(name) ? registry.ReadString(name) : QStringLiteral("<missing>");
}

void Store(const QString& key, std::initializer_list<std::pair<const char*, const char*>> values) {
    TBDRegistry registry(RootCurrentUser, false);
    // The key may not exist yet, so it is opened with true here. A failed ASSERT leaves this
    // helper, not the test that called it.
    ASSERT_TRUE(registry.OpenKey(key, true));
    for (const auto& [name, value] : values)
        registry.WriteString(QLatin1String(name), QLatin1String(value));
}

TEST(SaveWindowPos, FirstRunWithForceCentresTheWindowAtItsSize) {
    QWidget window;
    window.resize(300, 200);
    window.move(7, 9);
    TSaveWindowPos saver(&window);
    saver.SetKey(TestKey("First"));
    // With nothing stored and no force, the call returns false and leaves the window alone.
    EXPECT_FALSE(saver.SetPosition(false, false));
    EXPECT_EQ(window.pos(), QPoint(7, 9));
    EXPECT_EQ(window.size(), QSize(300, 200));

    EXPECT_TRUE(saver.SetPosition(false, true));
    const QSize screen = QGuiApplication::primaryScreen()->geometry().size();
    // Half the window's own size is taken off the screen's centre: on a 1920 by 1080 screen the
    // left edge is 960 - 150 = 810 and the top 540 - 100 = 440.
    EXPECT_EQ(window.pos(), QPoint(screen.width() / 2 - 150, screen.height() / 2 - 100));
    EXPECT_EQ(window.size(), QSize(300, 200));
    EXPECT_FALSE(window.isMaximized());
}

TEST(SaveWindowPos, ARoundTripRestoresTheGeometry) {
    const QString key = TestKey("RoundTrip");
    {
        // This window and its saver are gone before the restore, so the values read later can come
        // only from the registry.
        QWidget window;
        window.move(40, 50);
        window.resize(320, 240);
        TSaveWindowPos saver(&window);
        saver.SetKey(key);
        saver.SavePosition();
    }
    EXPECT_EQ(Stored(key, QStringLiteral("Top")), QStringLiteral("50"));
    EXPECT_EQ(Stored(key, QStringLiteral("Left")), QStringLiteral("40"));
    EXPECT_EQ(Stored(key, QStringLiteral("Width")), QStringLiteral("320"));
    EXPECT_EQ(Stored(key, QStringLiteral("Height")), QStringLiteral("240"));
    EXPECT_EQ(Stored(key, QStringLiteral("Position")), QStringLiteral("Normal"));
    QWidget window;
    // A different size beforehand makes the restored 320 by 240 visible as a change.
    window.resize(100, 100);
    TSaveWindowPos saver(&window);
    saver.SetKey(key);
    EXPECT_TRUE(saver.SetPosition());
    EXPECT_EQ(window.pos(), QPoint(40, 50));
    EXPECT_EQ(window.size(), QSize(320, 240));
}

// A shown window, framed, opens again where it was each time, at the size its contents give it.
TEST(SaveWindowPos, AShownWindowOpensAgainWhereItWasClosed) {
    const QString key = TestKey("Shown");
    // The geometry of the first opening, which the later ones must match. An error of one frame's
    // width per save and restore would show from the second opening on.
    std::optional<QRect> first;
    for (int opening = 0; opening < 3; ++opening) {
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        auto* contents = new QWidget(&window);
        contents->setFixedSize(210, 130);
        layout->addWidget(contents);
        TSaveWindowPos saver(&window);
        saver.SetKey(key);
        // The layout sizes the window from its fixed contents, so just the place is restored.
        saver.SetSetOnlyPosition(true);
        if (!saver.SetPosition())
            window.move(60, 70);
        window.show();
        // The frame and the final place are settled while the window is being shown, so the
        // geometry is read after exposure.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        if (!first)
            first = window.geometry();
        EXPECT_EQ(window.geometry(), *first) << "opening " << opening + 1;
        // Saved while the window is still shown, so the stored place is that of a framed window.
        saver.SavePosition();
    }
}

TEST(SaveWindowPos, AWindowClosedMaximisedKeepsTheOldBoundsAndRestoresMaximisedOverThem) {
    const QString key = TestKey("Maximised");
    // Known bounds are stored first, so the test can tell whether saving a maximised window
    // overwrote them with its own.
    Store(key, {{"Top", "11"}, {"Left", "12"}, {"Width", "330"}, {"Height", "220"}, {"Position", "Normal"}});
    {
        QWidget window;
        window.setWindowState(Qt::WindowMaximized);
        TSaveWindowPos saver(&window);
        saver.SetKey(key);
        saver.SavePosition();
    }
    EXPECT_EQ(Stored(key, QStringLiteral("Position")), QStringLiteral("Maximized"));
    EXPECT_EQ(Stored(key, QStringLiteral("Top")), QStringLiteral("11"));
    EXPECT_EQ(Stored(key, QStringLiteral("Width")), QStringLiteral("330"));
    QWidget window;
    TSaveWindowPos saver(&window);
    saver.SetKey(key);
    EXPECT_TRUE(saver.SetPosition());
    EXPECT_TRUE(window.windowState().testFlag(Qt::WindowMaximized));
    // Leaving the maximised state uncovers the restored bounds. QPoint takes x first, so Left 12
    // comes before Top 11.
    window.setWindowState(Qt::WindowNoState);
    EXPECT_EQ(window.pos(), QPoint(12, 11));
    EXPECT_EQ(window.size(), QSize(330, 220));
}

TEST(SaveWindowPos, AMinimisedWindowIsStoredSoAndRestoredNormal) {
    const QString key = TestKey("Minimised");
    {
        QWidget window;
        window.setWindowState(Qt::WindowMinimized);
        TSaveWindowPos saver(&window);
        saver.SetKey(key);
        saver.SavePosition();
    }
    EXPECT_EQ(Stored(key, QStringLiteral("Position")), QStringLiteral("Minimized"));
    QWidget window;
    // Maximised beforehand, so the empty state at the end shows that restoring a minimised window
    // resets the state and does not minimise it.
    window.setWindowState(Qt::WindowMaximized);
    TSaveWindowPos saver(&window);
    saver.SetKey(key);
    EXPECT_TRUE(saver.SetPosition());
    EXPECT_EQ(window.windowState(), Qt::WindowNoState);
}

TEST(SaveWindowPos, AnEmptyKeyBecomesTheDefault) {
    QWidget window;
    TSaveWindowPos saver(&window);
    // Another key is set first, so the default seen below comes from the second call and not from
    // construction.
    saver.SetKey(QStringLiteral("Software\\Other"));
    saver.SetKey(QString());
    EXPECT_EQ(saver.Key(), QStringLiteral("Software\\Positions\\Noname"));
}

TEST(SaveWindowPos, SetOnlyPositionKeepsSizeAndState) {
    const QString key = TestKey("OnlyPosition");
    Store(key,
          {{"Top", "21"}, {"Left", "22"}, {"Width", "500"}, {"Height", "400"}, {"Position", "Maximized"}});
    QWidget window;
    window.resize(200, 150);
    TSaveWindowPos saver(&window);
    saver.SetKey(key);
    // Of the five stored values just Top and Left are used: 500 by 400 and the maximised state are
    // passed over.
    saver.SetSetOnlyPosition(true);
    EXPECT_TRUE(saver.SetPosition());
    EXPECT_EQ(window.pos(), QPoint(22, 21));
    EXPECT_EQ(window.size(), QSize(200, 150));
    EXPECT_EQ(window.windowState(), Qt::WindowNoState);
}

TEST(SaveWindowPos, TextValuesFallBackToTheDefaults) {
    struct TCase {
        const char* Name;
        const char* Top;
        const char* Width;
    };
    // 99999999999 is larger than 2147483647, the greatest 32-bit int, so it is treated like text
    // that is no number at all.
    const TCase cases[] = {{"words", "top", "wide"},
                           {"empty", "", ""},
                           {"fraction", "1.5", "2.5"},
                           {"overflow", "99999999999", "99999999999"}};
    const QSize screen = QGuiApplication::primaryScreen()->geometry().size();
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const QString key = TestKey("Text");
        // Left and Height stay valid, which shows that each value falls back by itself and does
        // not spoil its neighbours.
        Store(key, {{"Top", c.Top}, {"Left", "5"}, {"Width", c.Width}, {"Height", "120"}});
        QWidget window;
        window.resize(260, 80);
        TSaveWindowPos saver(&window);
        saver.SetKey(key);
        EXPECT_TRUE(saver.SetPosition());
        // The default top is worked out from the height the window had before the restore: 80 / 2
        // = 40 is taken off the screen's middle, not half of the stored 120.
        EXPECT_EQ(window.pos(), QPoint(5, screen.height() / 2 - 40));
        EXPECT_EQ(window.size(), QSize(260, 120));
    }
}

TEST(SaveWindowPos, SkipTopLeftUsesTheRememberedPlace) {
    const QString key = TestKey("Skip");
    Store(key, {{"Top", "31"}, {"Left", "32"}, {"Width", "210"}, {"Height", "110"}});
    QWidget window;
    TSaveWindowPos saver(&window);
    saver.SetKey(key);
    // With the first argument true the stored 32 and 31 are ignored, while the stored size is
    // still applied.
    EXPECT_TRUE(saver.SetPosition(true, false));
    EXPECT_EQ(window.pos(), QPoint(0, 0)) << "nothing remembered yet";
    EXPECT_EQ(window.size(), QSize(210, 110));
}

TEST(SaveWindowPos, DisabledDoesNothing) {
    const QString key = TestKey("Disabled");
    QWidget window;
    window.move(3, 4);
    TSaveWindowPos saver(&window);
    saver.SetKey(key);
    saver.SetEnabled(false);
    // A disabled saver returns true although it moves nothing, and even force does not make it
    // centre the window.
    EXPECT_TRUE(saver.SetPosition(false, true));
    EXPECT_EQ(window.pos(), QPoint(3, 4));
    saver.SavePosition();
    EXPECT_EQ(Stored(key, QStringLiteral("Position")), QStringLiteral("<missing>"));
}

TEST(SaveWindowPos, RootsWithoutAStoreRestoreDefaultsAndSaveNothing) {
    for (const TRootKeys root :
         {TRootKeys::HKEY_CLASSES_ROOT, TRootKeys::HKEY_USERS, TRootKeys::HKEY_DYN_DATA}) {
        QWidget window;
        window.resize(100, 60);
        TSaveWindowPos saver(&window);
        saver.SetKey(TestKey("NoStore"));
        saver.SetRootKey(root);
        EXPECT_FALSE(saver.SetPosition(false, false));
        // Force needs no stored values, so it succeeds for these roots too.
        EXPECT_TRUE(saver.SetPosition(false, true));
        // Saving under such a root is silently ignored, not reported by an exception.
        EXPECT_NO_THROW(saver.SavePosition());
        // Stored reads the current user's root, so this shows that the save was not redirected
        // there.
        EXPECT_EQ(Stored(TestKey("NoStore"), QStringLiteral("Top")), QStringLiteral("<missing>"));
    }
}

TEST(SaveWindowPos, TheMachinesRootIsReadOnly) {
    QWidget window;
    TSaveWindowPos saver(&window);
    saver.SetKey(TestKey("Machine"));
    saver.SetRootKey(TRootKeys::HKEY_LOCAL_MACHINE);
    EXPECT_FALSE(saver.SetPosition(false, false));
    // Reading this root just finds nothing, but a save throws, unlike the roots without a store,
    // so callers have to expect an exception.
    EXPECT_ANY_THROW(saver.SavePosition());
}

} // namespace
