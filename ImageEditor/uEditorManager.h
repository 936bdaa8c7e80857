#pragma once
// The list of open editor windows, by which the tools' workers learn whether their editor still
// lives, and the making of new editors. Editors add themselves when made and remove themselves just
// before they are released. The list is guarded; workers ask IsEditor inside their bridge call, on
// the GUI thread, where editors die. NewEditor belongs to the GUI thread.

#include <QObject>
#include <QPointer>

#include <mutex>
#include <vector>

class TImageEditor;

class TManagerEditors {
public:
    // A new editor window, not shown.
    TImageEditor* NewEditor();
    bool IsEditor(const QObject* object) const;
    // Once per editor: a listed one is not added again.
    void AddEditor(TImageEditor* editor);
    void RemoveEditor(TImageEditor* editor);
    int Count() const;

private:
    mutable std::mutex FLock;
    std::vector<QPointer<QObject>> FEditors;
};

TManagerEditors& EditorsManager();

// Installs the manager behind IImageEditorManager and the editor window under IImageEditor.
void InstallImageEditorManager();
