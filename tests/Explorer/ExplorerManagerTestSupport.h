/*
 * Lets code that opens explorer windows run without real ones: every window that NewExplorer hands
 * out appends to the manager's one Log, so calls on several windows form a single sequence.
 */
#pragma once
// A window manager whose windows only write down what they are told, in order.

#include "uExplorerManager.h"

#include <QStringList>

class TLoggingExplorerManager : public IExplorerManager {
public:
    // Log points into the manager, which must outlive its windows. The methods with empty bodies
    // leave no trace.
    struct TWindow : IExplorerForm {
        QStringList* Log;
        explicit TWindow(QStringList* log) : Log(log) {}
        void Show() override { Log->append(QStringLiteral("Show")); }
        void RestoreFromMinimized() override {}
        void SetPath(const QString& path) override { Log->append(QStringLiteral("SetPath ") + path); }
        void SetNewPathW(const QString& path, int type) override {
            Log->append(QStringLiteral("SetNewPathW %1 %2").arg(path).arg(type));
        }
        void LoadLastPath() override {}
        void NavigateToFile(const QString&) override {}
    };
    std::shared_ptr<IExplorerForm> NewExplorer(bool) override { return std::make_shared<TWindow>(&Log); }
    QStringList Log;
};
