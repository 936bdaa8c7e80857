#pragma once
// The desktop's actions on files in place of the other platform's shell menu: open with the default
// application, open with another application of the files' type, cut, copy, move to the trash and
// the file manager's properties. A mount point offers only its folder's Open and Properties. Camera
// items have no desktop actions here. GUI thread; the menu blocks while it is open.

#include <QPoint>
#include <QStringList>

class QMenu;
class QWidget;
class TDesktopApplications;

// Object names of the entries, for the tests.
namespace ShellMenuNames {
inline const QString Open = QStringLiteral("ShellOpen");
inline const QString OpenWith = QStringLiteral("ShellOpenWith");
inline const QString Cut = QStringLiteral("ShellCut");
inline const QString Copy = QStringLiteral("ShellCopy");
inline const QString Trash = QStringLiteral("ShellTrash");
inline const QString Properties = QStringLiteral("ShellProperties");
} // namespace ShellMenuNames

// Fills the menu with the actions for the files; the owner owns the questions.
void FillShellContextMenu(QMenu& menu, const QStringList& files, QWidget* owner,
                          const TDesktopApplications& applications);
// Shows the actions at the point of the owner's client area and runs the chosen one.
void ShowShellContextMenu(const QStringList& files, const QPoint& point, QWidget* owner);
// The file manager's properties of the files, without a menu.
void ShowShellProperties(const QStringList& files, QWidget* owner);

// Which device layer names the items: the older acquisition layer shows names without extension;
// libgphoto2 is a portable-devices layer, which shows them whole.
enum class TDeviceLayer { Acquisition, PortableDevices };
QString GetDeviceItemDisplayName(const QString& name, TDeviceLayer layer = TDeviceLayer::PortableDevices);

// The clipboard never holds shell item lists here: copied device items are not offered.
bool ClipboardHasShellIDList();
