#pragma once
// The explorer windows as the command line opens them. The explorer's window manager implements
// IExplorerManager and installs itself at start-up; until then no explorer can be opened and
// ExplorerManager answers nullptr. GUI thread only, like the windows behind it.

#include "uFormInterfaceBase.h"

#include <QObject>
#include <QString>

#include <memory>

namespace Zarvik {
class TPathItem;
}

// An explorer window; Show and RestoreFromMinimized come from IFormInterface.
class IExplorerForm : public virtual IFormInterface {
public:
    // Opens the path (a folder or a place such as "Devices\" + a device's name) in the window.
    virtual void SetPath(const QString& path) = 0;
    // Opens the path saved in the explorer settings, a user folder when none is saved.
    virtual void LoadLastPath() = 0;
    // Opens the folder of the file with the file selected.
    virtual void NavigateToFile(const QString& fileName) = 0;
    // The explorer window answers these; a window that cannot steer its place ignores them.
    // The place of the item (its class decides how); the window does not keep the item.
    virtual void SetPathItem(Zarvik::TPathItem* item) { Q_UNUSED(item); }
    // The place of that path and explorer path type.
    virtual void SetNewPathW(const QString& path, int pathType) {
        Q_UNUSED(path);
        Q_UNUSED(pathType);
    }
    // A path typed as text; quiet keeps a missing folder from being reported.
    virtual void SetStringPath(const QString& path, bool quiet) {
        Q_UNUSED(path);
        Q_UNUSED(quiet);
    }
    // The file is selected once the next place lists it.
    virtual void SetFileToSelect(const QString& fileName) { Q_UNUSED(fileName); }
    virtual QString GetCurrentPath() { return {}; }
};

class IExplorerManager {
public:
    virtual ~IExplorerManager() = default;
    // A new explorer window, not yet shown, owned by the application; with goToLastPath it opens
    // its last saved path while it is made. Use the pointer at once: it does not keep the window open.
    virtual std::shared_ptr<IExplorerForm> NewExplorer(bool goToLastPath) = 0;
    // Whether the window is one of the manager's explorers now (workers deliver to it only then). A
    // manager that tracks no windows answers false.
    virtual bool IsExplorer(const QObject* form) {
        Q_UNUSED(form);
        return false;
    }
    // The class of the manager's explorer windows, by which a window finds the explorer at its place
    // among the program's windows; nullptr for a manager whose explorers have no class of their own.
    virtual const QMetaObject* ExplorerFormClass() const { return nullptr; }
    // Whether private photos are shown, one switch for every explorer window of the process.
    virtual bool ShowPrivate() const { return false; }
    virtual void SetShowPrivate(bool value) { Q_UNUSED(value); }
};

// Start-up, once (tests also reset it with nullptr).
void SetExplorerManager(std::shared_ptr<IExplorerManager> manager);
// nullptr until the explorer's window manager is installed.
std::shared_ptr<IExplorerManager> ExplorerManager();
