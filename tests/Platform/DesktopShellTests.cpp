/*
 * Checks the desktop integration from two sides: the wallpaper calls against the gsettings tool,
 * and the properties call against a file manager object the test itself puts on a private session
 * bus. The wallpaper tests steer the code through environment variables held by scoped objects, so
 * one test's desktop name does not reach the next. The gsettings test writes a value through the
 * tested function and reads it back with a separate run of the tool. The bus test first calls with
 * no service present, then registers one in a second thread and compares the URIs that arrive.
 * Where a tool, the schemas or a bus is not available, the test concerned is skipped.
 */
#include "uDesktopShell.h"

#include "../Core/FileTestSupport.h"
#include "PrivateSessionBusSupport.h"

#include <QDBusConnection>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>
#include <QUrl>

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>

namespace {

// The strings are values of the GNOME picture-options setting, so they must match its vocabulary
// exactly; there the tiled style is called "wallpaper".
TEST(DesktopWallpaper, StyleNames) {
    EXPECT_EQ(WallpaperOptionName(TWallpaperStyle::Center), QStringLiteral("centered"));
    EXPECT_EQ(WallpaperOptionName(TWallpaperStyle::Tile), QStringLiteral("wallpaper"));
    EXPECT_EQ(WallpaperOptionName(TWallpaperStyle::Stretch), QStringLiteral("stretched"));
}

TEST(DesktopWallpaper, OnlyGnomeFamilyDesktops) {
    struct TCase {
        const char* Desktop;
        bool Can;
    };
    // The expected result depends on this machine: without gsettings even a GNOME desktop must
    // answer false, so the table value is combined with this flag.
    const bool tool = !QStandardPaths::findExecutable(QStringLiteral("gsettings")).isEmpty();
    // XDG_CURRENT_DESKTOP can be a list separated by colons, so GNOME has to be found in
    // "ubuntu:GNOME" too. An empty value counts as no supported desktop.
    for (const TCase c : {TCase{"GNOME", true}, TCase{"ubuntu:GNOME", true}, TCase{"KDE", false},
                          TCase{"XFCE", false}, TCase{"", false}}) {
        TScopedEnvironment desktop("XDG_CURRENT_DESKTOP", c.Desktop);
        EXPECT_EQ(CanSetDesktopWallpaper(), c.Can && tool) << c.Desktop;
    }
}

// The real tool on a settings file of the test's own.
TEST(DesktopWallpaper, GSettingsReadsBackFileAndStyle) {
    const QString schemas = QStringLiteral("/usr/share/glib-2.0/schemas");
    if (QStandardPaths::findExecutable(QStringLiteral("gsettings")).isEmpty() ||
        !QFileInfo::exists(schemas + QStringLiteral("/org.gnome.desktop.background.gschema.xml")))
        GTEST_SKIP() << "gsettings or the desktop schemas are not installed (scripts/setup installs them)";
    // The keyfile backend makes GSettings store values in a plain file under XDG_CONFIG_HOME,
    // which keeps the desktop settings of whoever runs the test unchanged.
    TScopedEnvironment backend("GSETTINGS_BACKEND", "keyfile");
    TScopedEnvironment schemaDir("GSETTINGS_SCHEMA_DIR", schemas.toUtf8());
    TScopedEnvironment desktop("XDG_CURRENT_DESKTOP", "GNOME");
    ASSERT_TRUE(CanSetDesktopWallpaper());
    // The space, semicolon and quotes would break a command line or URI put together without
    // escaping. The test creates no such file; only its name matters here.
    const QString picture = QDir::temp().filePath(QStringLiteral("a picture; \"quoted\".jpg"));
    ASSERT_TRUE(SetDesktopWallpaperFile(picture, TWallpaperStyle::Center));
    // Each reading starts a new gsettings process, so it sees what was stored and not a value
    // cached in this process. The tool prints strings in single quotes with a line end, so
    // trimmed() is needed and the expected values carry the quotes.
    const auto get = [](const QString& key) {
        QProcess process;
        process.start(QStringLiteral("gsettings"),
                      {QStringLiteral("get"), QStringLiteral("org.gnome.desktop.background"), key});
        EXPECT_TRUE(process.waitForFinished(15000));
        return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
    };
    const QString uri = QUrl::fromLocalFile(picture).toString(QUrl::FullyEncoded);
    EXPECT_EQ(get(QStringLiteral("picture-uri")), u'\'' + uri + u'\'');
    EXPECT_EQ(get(QStringLiteral("picture-options")), QStringLiteral("'centered'"));
    ASSERT_TRUE(SetDesktopWallpaperFile(picture, TWallpaperStyle::Stretch));
    EXPECT_EQ(get(QStringLiteral("picture-options")), QStringLiteral("'stretched'"));
    // The keyfile lies in the test's own config folder.
    EXPECT_TRUE(QFileInfo::exists(qEnvironmentVariable("XDG_CONFIG_HOME") +
                                  QStringLiteral("/glib-2.0/settings/keyfile")));
}

// A file manager on the bus, in a thread of its own so that the blocking call can be answered.
class TFileManager : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")
public Q_SLOTS:
    Q_SCRIPTABLE void ShowItemProperties(const QStringList& uris, const QString& /*startupId*/) {
        std::lock_guard lock(Lock);
        Received = uris;
        Called = true;
    }

public:
    // Guards Received, which the service thread writes and the test thread reads. Called is atomic
    // and can be read without it.
    std::mutex Lock;
    QStringList Received;
    std::atomic<bool> Called{false};
};

TEST(DesktopProperties, ReachTheFileManagerOnTheSessionBus) {
    TPrivateSessionBus bus;
    if (const QString skip = bus.Start(); !skip.isEmpty())
        GTEST_SKIP() << skip.toStdString();
    const QString& address = bus.Address;

    // Nobody answers yet: a failure, logged.
    EXPECT_FALSE(ShowItemProperties({QStringLiteral("/p/a.jpg")}));

    QThread thread;
    TFileManager manager;
    // The slot runs in the event loop of the object's thread. Left in the test thread, it could
    // not run while ShowItemProperties blocks there waiting for the reply.
    manager.moveToThread(&thread);
    thread.start();
    // A named connection of its own makes the service a separate peer on the bus, so the call
    // under test really passes through the bus.
    QDBusConnection service = QDBusConnection::connectToBus(address, QStringLiteral("FileManagerTest"));
    ASSERT_TRUE(service.isConnected());
    // Only slots marked Q_SCRIPTABLE are exported. The object is registered before the service
    // name, so whoever finds the name also finds the object behind it.
    ASSERT_TRUE(service.registerObject(QStringLiteral("/org/freedesktop/FileManager1"), &manager,
                                       QDBusConnection::ExportScriptableSlots));
    ASSERT_TRUE(service.registerService(QStringLiteral("org.freedesktop.FileManager1")));

    const QString file = QStringLiteral("/p/a b; \"c\".jpg");
    EXPECT_TRUE(ShowItemProperties({file}));
    EXPECT_TRUE(manager.Called);
    {
        std::lock_guard lock(manager.Lock);
        EXPECT_EQ(manager.Received, QStringList{QUrl::fromLocalFile(file).toString(QUrl::FullyEncoded)});
    }

    // The object leaves the bus before its thread stops, so no call can be sent to a loop that has
    // ended. A QThread must not be destroyed while it runs, hence quit() and then wait().
    service.unregisterObject(QStringLiteral("/org/freedesktop/FileManager1"));
    QDBusConnection::disconnectFromBus(QStringLiteral("FileManagerTest"));
    thread.quit();
    thread.wait();
}

} // namespace

#include "DesktopShellTests.moc"
