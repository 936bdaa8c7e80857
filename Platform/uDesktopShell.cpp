/*
 * Both jobs block the caller: the wallpaper is set by running "gsettings" processes, the
 * properties sheet by one D-Bus method call. SetDesktopWallpaperFile finds the tool once and
 * chains its runs with &&, so the first failed run ends the sequence and the keys set before it
 * keep their new values. Files travel in both cases as fully encoded file URIs, and no state is
 * kept between calls.
 */
#include "uDesktopShell.h"

#include "uPlatformLog.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

namespace {

const QString GSettingsTool = QStringLiteral("gsettings");
const QString BackgroundSchema = QStringLiteral("org.gnome.desktop.background");
constexpr int GSettingsTimeoutMs = 15000;
constexpr int BusTimeoutMs = 10000;

bool RunGSettings(const QString& tool, const QStringList& arguments) {
    QProcess process;
    process.start(tool, arguments);
    // waitForFinished is false both for a tool that never started and for one still running after
    // 15 seconds.
    if (!process.waitForFinished(GSettingsTimeoutMs) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0) {
        // Matters for a timed-out run; a process that has already exited is not affected.
        process.kill();
        PlatformLog(QStringLiteral("Wallpaper: gsettings failed: ") +
                    QString::fromLocal8Bit(process.readAllStandardError()).trimmed());
        return false;
    }
    return true;
}

} // namespace

QString WallpaperOptionName(TWallpaperStyle style) {
    switch (style) {
    case TWallpaperStyle::Center:
        return QStringLiteral("centered");
    case TWallpaperStyle::Tile:
        return QStringLiteral("wallpaper");
    case TWallpaperStyle::Stretch:
        return QStringLiteral("stretched");
    }
    return QStringLiteral("stretched");
}

bool CanSetDesktopWallpaper() {
    static const QStringList family{QStringLiteral("gnome"), QStringLiteral("unity"),
                                    QStringLiteral("ubuntu"), QStringLiteral("budgie")};
    // One matching name is enough: "ubuntu:GNOME" is split into "ubuntu" and "GNOME" and compared
    // in lower case.
    bool gnome = false;
    for (const QString& name : qEnvironmentVariable("XDG_CURRENT_DESKTOP").split(u':', Qt::SkipEmptyParts))
        gnome =
            gnome || family.contains(name.toLower()) || name.toLower().startsWith(QStringLiteral("budgie"));
    return gnome && !QStandardPaths::findExecutable(GSettingsTool).isEmpty();
}

bool SetDesktopWallpaperFile(const QString& fileName, TWallpaperStyle style) {
    const QString tool = QStandardPaths::findExecutable(GSettingsTool);
    if (tool.isEmpty()) {
        PlatformLog(QStringLiteral("Wallpaper: gsettings is missing"));
        return false;
    }
    const QString uri = QUrl::fromLocalFile(fileName).toString(QUrl::FullyEncoded);
    const QString set = QStringLiteral("set");
    // The "writable" run counts by its exit status alone; its printed answer is not read. A schema
    // without the dark key makes that run fail, which RunGSettings logs, and the chain still goes
    // on to the style.
    return RunGSettings(tool, {set, BackgroundSchema, QStringLiteral("picture-uri"), uri}) &&
           // Older schemas have no dark picture; the light one is then all there is.
           (RunGSettings(tool,
                         {QStringLiteral("writable"), BackgroundSchema, QStringLiteral("picture-uri-dark")})
                ? RunGSettings(tool, {set, BackgroundSchema, QStringLiteral("picture-uri-dark"), uri})
                : true) &&
           RunGSettings(
               tool, {set, BackgroundSchema, QStringLiteral("picture-options"), WallpaperOptionName(style)});
}

bool ShowItemProperties(const QStringList& files) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        PlatformLog(QStringLiteral("Properties: no session bus"));
        return false;
    }
    QStringList uris;
    for (const QString& file : files)
        uris << QUrl::fromLocalFile(file).toString(QUrl::FullyEncoded);
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItemProperties"));
    call << uris << QString();
    // A timeout also comes back as an error message, so it takes the same path as a missing
    // service.
    const QDBusMessage reply = bus.call(call, QDBus::Block, BusTimeoutMs);
    if (reply.type() == QDBusMessage::ErrorMessage) {
        PlatformLog(QStringLiteral("Properties: no file manager answered: ") + reply.errorMessage());
        return false;
    }
    return true;
}
