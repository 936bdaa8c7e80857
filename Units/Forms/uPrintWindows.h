#pragma once
// The print window as the explorer, the item menu, the viewer and the image editor reach it. The
// tools library installs it at start-up; until then PrintWindows() is nullptr and Print shows
// disabled. GUI thread, blocking while the window is open.

#include <QImage>
#include <QStringList>

#include <memory>

class IPrintWindows {
public:
    virtual ~IPrintWindows() = default;
    // The print window for the files (collection names are resolved; files that cannot be opened
    // are left out, and without any the window does not open).
    virtual void GetPrintForm(const QStringList& fileNames) = 0;
    // The print window for one picture, which it takes over: the caller's picture becomes null.
    // An empty picture opens nothing.
    virtual void GetPrintFormForBitmap(QImage& picture) = 0;
};

// Installs the window's routines (nullptr: none) and returns what was installed before.
std::shared_ptr<IPrintWindows> SetPrintWindows(std::shared_ptr<IPrintWindows> windows);
std::shared_ptr<IPrintWindows> PrintWindows();
