#pragma once
// The abstract explorer window: the operations through which other windows open and steer an
// explorer without knowing its class. The explorer window implements them; its manager hands the
// window out as IExplorerForm, whose SetPath and LoadLastPath are two of them. GUI thread only.

#include "uExplorerManager.h"
#include "uExplorerTypes.h"
#include "uListViewForm.h"

#include <QImage>

namespace Zarvik {
class TPathItem;
}

class TCustomExplorerForm : public TListViewForm, public IExplorerForm {
    Q_OBJECT
public:
    // The path of the place shown now.
    QString GetCurrentPath() override = 0;
    // File-system items go through SetStringPath, the others by their kind through SetNewPathW.
    void SetPathItem(Zarvik::TPathItem* item) override = 0;
    // The central navigation; unless it came from the folder tree, a showing tree follows.
    virtual void SetNewPathW(const TExplorerPath& path, bool fromTree) = 0;
    void SetNewPathW(const QString& path, int pathType) override {
        SetNewPathW(ExplorerPath(path, pathType), false);
    }
    // A file-system or network path typed as text.
    void SetStringPath(const QString& path, bool fromTree) override = 0;
    // A window not yet visible first restores its size and place kept for the path.
    void SetPath(const QString& path) override = 0;
    // Remembers a file to select once it is listed.
    void SetFileToSelect(const QString& fileName) override = 0;
    // The place saved under "Explorer" ("Path", "PathType"); the user's pictures folder by default.
    void LoadLastPath() override = 0;
    // SetFileToSelect with the file, then SetPath with its folder.
    void NavigateToFile(const QString& fileName) override = 0;
    // A null image with no selection; one item's thumbnail copy, or the drag image of several.
    virtual QImage GetSelectedThumbnail(int width, int height) = 0;

protected:
    explicit TCustomExplorerForm(QWidget* parent = nullptr) : TListViewForm(parent) {}
};
