#pragma once
// The editor manager as the windows below the editor reach it: the editor library installs it at
// start-up; until then ImageEditorManager() is nullptr and callers show their command disabled.
// GUI thread only.

#include <memory>

class IImageEditor;

class IImageEditorManager {
public:
    virtual ~IImageEditorManager() = default;
    // A new editor window, not shown; it frees itself once closed.
    virtual IImageEditor* NewEditor() = 0;
};

// Installs the manager (nullptr: none) and returns the one installed before.
std::shared_ptr<IImageEditorManager> SetImageEditorManager(std::shared_ptr<IImageEditorManager> manager);
std::shared_ptr<IImageEditorManager> ImageEditorManager();
