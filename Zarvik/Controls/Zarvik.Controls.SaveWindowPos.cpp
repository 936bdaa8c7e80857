/*
 * Restores a window's geometry from text values in the settings store and writes it back. Both
 * directions go through OpenPositions, which yields null for a root without a store; restoring
 * then falls back to defaults and saving stops before writing. The fields hold the geometry last
 * restored or saved, and a save of a maximised window leaves their bounds alone. SetPosition moves
 * the window first, then sizes it, then sets its state.
 */
#include "Zarvik.Controls.SaveWindowPos.h"

#include "uDBRegistry.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <memory>

namespace Zarvik {

namespace {

// These names and state words are the stored format: changing one makes positions saved earlier
// unreadable.
const QString TopValue = QStringLiteral("Top");
const QString LeftValue = QStringLiteral("Left");
const QString WidthValue = QStringLiteral("Width");
const QString HeightValue = QStringLiteral("Height");
const QString PositionValue = QStringLiteral("Position");
const QString Maximized = QStringLiteral("Maximized");
const QString Normal = QStringLiteral("Normal");
const QString Minimized = QStringLiteral("Minimized");

// The opened key, or nothing for a root without a store.
std::unique_ptr<TBDRegistry> OpenPositions(TRootKeys rootKey, const QString& key) {
    const std::optional<int> root = SettingsRootOf(rootKey);
    if (!root)
        return nullptr;
    // The second argument is true only for the machine's root, which is opened for reading only.
    auto registry = std::make_unique<TBDRegistry>(*root, *root == RootLocalMachine);
    registry->OpenKey(key, true);
    return registry;
}

// A null registry, a missing number or text such as "12px" all end in the default, so callers need
// no checks of their own.
int ReadInt(TBDRegistry* registry, const QString& name, int defaultValue) {
    if (!registry)
        return defaultValue;
    bool ok = false;
    const int value = registry->ReadString(name).toInt(&ok);
    return ok ? value : defaultValue;
}

QSize ScreenSize() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->geometry().size() : QSize();
}

} // namespace

std::optional<int> SettingsRootOf(TRootKeys rootKey) {
    switch (rootKey) {
    case TRootKeys::HKEY_CURRENT_USER:
        return RootCurrentUser;
    case TRootKeys::HKEY_LOCAL_MACHINE:
        return RootLocalMachine;
    default:
        return std::nullopt;
    }
}

// The parent is the widget passed in, while the window served is its top-level one. With null,
// restoring and saving do nothing.
TSaveWindowPos::TSaveWindowPos(QWidget* window)
    : QObject(window), FWindow(window ? window->window() : nullptr) {}

// Returns true when disabled or without a window, so false means only that no stored position was
// found and force was off.
bool TSaveWindowPos::SetPosition(bool skipTopLeft, bool force) {
    if (!FEnabled || !FWindow)
        return true;
    const std::unique_ptr<TBDRegistry> registry = OpenPositions(FRootKey, FKey);
    // Top and Left alone decide whether a position counts as stored. A key whose only save was of
    // a maximised window holds just Position, so restoring from it needs force.
    const bool stored = registry && registry->ValueExists(TopValue) && registry->ValueExists(LeftValue);
    if (!stored && !force)
        return false;
    if (!skipTopLeft) {
        const QSize screen = ScreenSize();
        // The default centres the window: on a screen 1080 high, a window 600 high gets 540 - 300
        // = 240.
        FTop = ReadInt(registry.get(), TopValue, screen.height() / 2 - FWindow->height() / 2);
        FLeft = ReadInt(registry.get(), LeftValue, screen.width() / 2 - FWindow->width() / 2);
    }
    FWidth = ReadInt(registry.get(), WidthValue, FWindow->width());
    FHeight = ReadInt(registry.get(), HeightValue, FWindow->height());
    // Only the exact word "Maximized" counts, so a window saved minimised comes back in its normal
    // state.
    FMaximized = registry && registry->ReadString(PositionValue) == Maximized;
    if (registry)
        registry->CloseKey();

    // A window placed before it has a size of its own is sized later, when shown, and then some
    // window managers take the position for the client area's, moving the window up by its title
    // bar at every opening: it takes its natural size first.
    if (FSetOnlyPosition && !FWindow->testAttribute(Qt::WA_Resized))
        FWindow->adjustSize();
    FWindow->move(FLeft, FTop);
    if (!FSetOnlyPosition) {
        // The normal bounds first, so that a maximised window returns to them.
        FWindow->resize(FWidth, FHeight);
        FWindow->setWindowState(FMaximized ? Qt::WindowMaximized : Qt::WindowNoState);
    }
    return true;
}

void TSaveWindowPos::SavePosition() {
    if (!FEnabled || !FWindow)
        return;
    // A maximised window's current geometry is that of the maximised state, so the bounds are
    // taken only in other states; otherwise the normal size to return to would be lost.
    const Qt::WindowStates state = FWindow->windowState();
    FMaximized = state.testFlag(Qt::WindowMaximized);
    if (!FMaximized) {
        FTop = FWindow->pos().y();
        FLeft = FWindow->pos().x();
        FWidth = FWindow->width();
        FHeight = FWindow->height();
    }
    const std::unique_ptr<TBDRegistry> registry = OpenPositions(FRootKey, FKey);
    if (!registry)
        return;
    // Skipping the four bounds leaves the values of an earlier save in the store, ready for the
    // next restore.
    if (!FMaximized) {
        registry->WriteString(TopValue, QString::number(FTop));
        registry->WriteString(LeftValue, QString::number(FLeft));
        registry->WriteString(WidthValue, QString::number(FWidth));
        registry->WriteString(HeightValue, QString::number(FHeight));
    }
    // Maximised is tested first, so a window that is both maximised and minimised is stored as
    // "Maximized".
    registry->WriteString(PositionValue, FMaximized                            ? Maximized
                                         : state.testFlag(Qt::WindowMinimized) ? Minimized
                                                                               : Normal);
    registry->CloseKey();
}

} // namespace Zarvik
