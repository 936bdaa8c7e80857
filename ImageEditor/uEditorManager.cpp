/*
 * Keeps a locked list of weak pointers to editors, shared through one static object, and registers
 * the editor window and its maker with the rest of the program. QPointer clears itself when its
 * editor is destroyed, so the searches cope with such entries.
 */
#include "uEditorManager.h"

#include "uImageEditor.h"
#include "uImageEditorManager.h"
#include "uWindowInterfaces.h"

#include <algorithm>

namespace {

class TImageEditorManagerSeam : public IImageEditorManager {
public:
    IImageEditor* NewEditor() override { return EditorsManager().NewEditor(); }
};

} // namespace

TImageEditor* TManagerEditors::NewEditor() {
    return CreateForm<TImageEditor>();
}

// Only addresses are compared; object is not dereferenced, so a pointer to a destroyed editor may
// be asked about. Null is refused first because it would match a cleared entry.
bool TManagerEditors::IsEditor(const QObject* object) const {
    if (!object)
        return false;
    std::lock_guard guard(FLock);
    return std::any_of(FEditors.begin(), FEditors.end(),
                       [object](const QPointer<QObject>& editor) { return editor.data() == object; });
}

void TManagerEditors::AddEditor(TImageEditor* editor) {
    // IsEditor takes FLock itself, so it must return before the guard below: std::mutex is not
    // recursive.
    if (!editor || IsEditor(editor))
        return;
    std::lock_guard guard(FLock);
    FEditors.emplace_back(editor);
}

// Also sweeps out entries whose editor has already gone.
void TManagerEditors::RemoveEditor(TImageEditor* editor) {
    std::lock_guard guard(FLock);
    std::erase_if(FEditors,
                  [editor](const QPointer<QObject>& e) { return e.isNull() || e.data() == editor; });
}

int TManagerEditors::Count() const {
    std::lock_guard guard(FLock);
    return int(std::count_if(FEditors.begin(), FEditors.end(), [](const auto& e) { return !e.isNull(); }));
}

TManagerEditors& EditorsManager() {
    static TManagerEditors manager;
    return manager;
}

void InstallImageEditorManager() {
    SetImageEditorManager(std::make_shared<TImageEditorManagerSeam>());
    FormInterfaces().RegisterFormInterface<IImageEditor, TImageEditor>();
}
