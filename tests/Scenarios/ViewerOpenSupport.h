#pragma once
// Opening a picture of a folder in the viewer as the user does: the folder in the explorer, the picture
// chosen in its list, Enter.

#include "CollectionSupport.h"
#include "ScenarioSupport.h"

#include "SlideShow.h"

#include <QDir>
#include <QPointer>

namespace Scenario {

// Waits until the viewer shows the picture (its title names it, no load runs) and its list holds at
// least `listed` pictures; null, with the failure told, when it never does.
inline TViewer* OpenInViewer(TExplorer& explorer, const QDir& folder, const QString& name, int listed = 1) {
    EXPECT_TRUE(WaitForCollectionToSettle());
    explorer.Open(folder.path());
    explorer.Select(name);
    explorer.Key(Qt::Key_Return);
    QPointer<QWidget> window = WaitForWindow(QStringLiteral("TViewer"));
    if (!window) {
        ADD_FAILURE() << "no viewer window opened";
        return nullptr;
    }
    auto* viewer = static_cast<TViewer*>(window.data());
    const bool shown = WaitFor([&] {
        return window && window->windowTitle().contains(name) && !viewer->Loading() &&
               viewer->CurrentlyLoadedFile() == folder.filePath(name) && viewer->Items().Count() >= listed;
    });
    EXPECT_TRUE(shown) << (window ? window->windowTitle().toStdString() : std::string("closed"));
    return shown ? viewer : nullptr;
}

} // namespace Scenario
