#pragma once
// Stores a window's position, size and state under a settings key and restores them. It is a child
// of the window it serves. Top and Left are the frame's position (pos()), Width and Height the
// client size (size()), so a round trip restores the same geometry. A maximised window keeps the
// bounds saved last and is restored maximised over them. GUI thread only.
//
// Values under Key, all text: "Top", "Left", "Width", "Height" (decimal) and "Position" =
// "Maximized", "Normal" or "Minimized". The user's root is read and written; the machine's is read
// only (a save there raises); the other roots have no store: nothing opens, restoring uses the
// defaults and saving writes nothing.

#include <QObject>
#include <QString>

#include <optional>

class QWidget;

namespace Zarvik {

enum class TRootKeys {
    HKEY_CLASSES_ROOT,
    HKEY_CURRENT_USER,
    HKEY_LOCAL_MACHINE,
    HKEY_USERS,
    HKEY_PERFORMANCE_DATA,
    HKEY_CURRENT_CONFIG,
    HKEY_DYN_DATA,
};

// The settings root a root key stands for; nothing for the roots without a store.
std::optional<int> SettingsRootOf(TRootKeys rootKey);

class TSaveWindowPos : public QObject {
    Q_OBJECT
public:
    static inline const QString DefaultKey = QStringLiteral("Software\\Positions\\Noname");

    // `window` is the window served (its top-level widget when given another widget).
    explicit TSaveWindowPos(QWidget* window);

    QString Key() const { return FKey; }
    // An empty key restores the default.
    void SetKey(const QString& value) { FKey = value.isEmpty() ? DefaultKey : value; }
    TRootKeys RootKey() const { return FRootKey; }
    void SetRootKey(TRootKeys value) { FRootKey = value; }
    bool Enabled() const { return FEnabled; }
    void SetEnabled(bool value) { FEnabled = value; }
    bool SetOnlyPosition() const { return FSetOnlyPosition; }
    void SetSetOnlyPosition(bool value) { FSetOnlyPosition = value; }

    // Restores the window. Without stored Top and Left and without force: false, window untouched.
    // Missing or non-numeric values take the defaults (centred on the primary screen, the window's
    // size, normal state).
    bool SetPosition(bool skipTopLeft = false, bool force = false);
    // Stores the window; errors of the store pass to the caller.
    void SavePosition();

private:
    QWidget* FWindow;
    QString FKey = DefaultKey;
    TRootKeys FRootKey = TRootKeys::HKEY_CURRENT_USER;
    bool FEnabled = true;
    bool FSetOnlyPosition = false;
    // What was restored or saved last.
    int FTop = 0;
    int FLeft = 0;
    int FWidth = 0;
    int FHeight = 0;
    bool FMaximized = false;
};

} // namespace Zarvik
