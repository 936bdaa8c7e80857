/*
 * Builds a menu of desktop actions for a list of files and runs the chosen one.
 * ShowShellContextMenu creates the application list and the menu, has FillShellContextMenu add the
 * entries and then pops the menu up. Filling works out the files' common MIME type, whether one of
 * them is runnable and whether one is a mount point, and these decide which entries exist and
 * which are enabled. Each entry's handler keeps its own copy of the file list, so the caller's
 * list may go before an entry is triggered.
 */
#include "uShellContextMenu.h"

#include "uClipboardFiles.h"
#include "uControlHelpers.h"
#include "uDBIcons.h"
#include "uDesktopApplications.h"
#include "uDesktopShell.h"
#include "uFileOperationWindow.h"
#include "uFileOperations.h"
#include "uTranslate.h"

#include <QDir>
#include <QMenu>
#include <QStorageInfo>
#include <QWidget>

namespace {

const QString ShellMenuScope = QStringLiteral("DBMenu");

QString L(const QString& text) {
    return TranslateText(text, ShellMenuScope);
}

// QStorageInfo describes the volume that holds the path, so a valid result alone proves nothing:
// for /home/u on a volume mounted at /home the root is /home and the answer is false. Cleaning
// both sides lets "/media/usb/" match "/media/usb".
bool IsMountPoint(const QString& path) {
    const QStorageInfo storage(path);
    return storage.isValid() && QDir::cleanPath(storage.rootPath()) == QDir::cleanPath(path);
}

// The one MIME type of all the files; "" when they differ.
QString CommonType(const QStringList& files) {
    QString common;
    for (const QString& file : files) {
        const QString type = MimeTypeOfFile(file);
        if (common.isEmpty())
            common = type;
        else if (type != common)
            return {};
    }
    return common;
}

// The caption is translated, the object name is not, so entries can be found in every language. A
// negative icon leaves the entry without one; 0 is a valid index.
QAction* AddEntry(QMenu& menu, const QString& caption, const QString& name, int icon) {
    QAction* action = menu.addAction(L(caption));
    action->setObjectName(name);
    if (icon >= 0)
        action->setIcon(Icons().GetQIcon(icon));
    return action;
}

} // namespace

void FillShellContextMenu(QMenu& menu, const QStringList& files, QWidget* owner,
                          const TDesktopApplications& applications) {
    menu.clear();
    if (files.isEmpty())
        return;
    const QString type = CommonType(files);
    // One runnable file is enough to disable both Open and "Open with" for the whole selection.
    const bool runnable = std::any_of(
        files.begin(), files.end(), [](const QString& file) { return IsRunnableType(MimeTypeOfFile(file)); });
    // A JPEG with a PNG has no common type, so "Open with" is greyed out while Open stays enabled.
    const std::vector<TDesktopEntry> entries =
        type.isEmpty() || runnable ? std::vector<TDesktopEntry>() : applications.ApplicationsForType(type);

    QAction* open = AddEntry(menu, QStringLiteral("Open"), ShellMenuNames::Open, -1);
    open->setEnabled(!runnable);
    // The applications are captured by reference and must outlive the menu's entries.
    QObject::connect(open, &QAction::triggered, &menu,
                     [files, &applications] { OpenWithDefaultApplication(files, applications); });
    // A single mount point among the files withholds "Open with", cut, copy and trash from all of
    // them.
    const bool mountPoint = std::any_of(files.begin(), files.end(), IsMountPoint);
    if (!mountPoint) {
        QMenu* openWith = menu.addMenu(L(QStringLiteral("Open with")));
        openWith->setObjectName(ShellMenuNames::OpenWith);
        openWith->menuAction()->setObjectName(ShellMenuNames::OpenWith);
        openWith->setEnabled(!entries.empty());
        for (const TDesktopEntry& entry : entries) {
            QAction* action = openWith->addAction(entry.Name.isEmpty() ? entry.Id : entry.Name);
            action->setIcon(QIcon::fromTheme(entry.Icon));
            // The entry is copied because the local vector is gone when the action triggers.
            QObject::connect(action, &QAction::triggered, openWith,
                             [entry, files] { LaunchDesktopEntry(entry, files); });
        }
        menu.addSeparator();
        QAction* cut = AddEntry(menu, QStringLiteral("Cut"), ShellMenuNames::Cut, DB_IC_CUT);
        QObject::connect(cut, &QAction::triggered, &menu, [files] { CopyFilesToClipboard(true, files); });
        QAction* copy = AddEntry(menu, QStringLiteral("Copy"), ShellMenuNames::Copy, DB_IC_COPY);
        QObject::connect(copy, &QAction::triggered, &menu, [files] { CopyFilesToClipboard(false, files); });
        QAction* trash =
            AddEntry(menu, QStringLiteral("Move to trash"), ShellMenuNames::Trash, DB_IC_DELETE_FILE);
        QObject::connect(trash, &QAction::triggered, &menu, [files, owner] {
            DeleteFilesShell(CreateFileOperationWindowUI(owner), files, true);
        });
    }
    menu.addSeparator();
    QAction* properties =
        AddEntry(menu, QStringLiteral("Properties"), ShellMenuNames::Properties, DB_IC_PROPERTIES);
    QObject::connect(properties, &QAction::triggered, &menu,
                     [files, owner] { ShowShellProperties(files, owner); });
}

void ShowShellContextMenu(const QStringList& files, const QPoint& point, QWidget* owner) {
    if (files.isEmpty())
        return;
    // Declared before the menu so that it is destroyed after it, as the Open handler refers to it.
    const TDesktopApplications applications;
    QMenu menu(owner);
    FillShellContextMenu(menu, files, owner, applications);
    // Without an owner the point is taken as screen coordinates already.
    const QPoint screenPoint = owner ? owner->mapToGlobal(point) : point;
    PopupMenuEx(&menu, screenPoint.x(), screenPoint.y());
}

void ShowShellProperties(const QStringList& files, QWidget* /*owner*/) {
    if (!files.isEmpty())
        ShowItemProperties(files);
}

QString GetDeviceItemDisplayName(const QString& name, TDeviceLayer layer) {
    if (layer == TDeviceLayer::PortableDevices)
        return name;
    // Only the last extension goes: "a.b.jpg" becomes "a.b", and a name without a dot stays whole.
    const qsizetype dot = name.lastIndexOf(u'.');
    return dot < 0 ? name : name.left(dot);
}

bool ClipboardHasShellIDList() {
    return false;
}
