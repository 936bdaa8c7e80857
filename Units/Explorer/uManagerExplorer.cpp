/*
 * Makes explorer windows and keeps weak pointers to the registered ones. Adding and removing erase
 * the entries of destroyed windows, while lookup and counting merely skip them, and all four take
 * the same lock.
 */
#include "uManagerExplorer.h"

#include "ExplorerUnit.h"

#include <algorithm>

std::shared_ptr<TManagerExplorer> TManagerExplorer::Instance() {
    // The language makes this initialisation run once even when several threads ask first.
    static const std::shared_ptr<TManagerExplorer> instance = std::make_shared<TManagerExplorer>();
    return instance;
}

std::shared_ptr<IExplorerForm> TManagerExplorer::NewExplorer(bool goToLastPath) {
    TExplorerForm* form = CreateForm<TExplorerForm>(goToLastPath);
    // The window closes itself (delete on close): the pointer must not own it.
    return std::shared_ptr<IExplorerForm>(form, [](IExplorerForm*) {});
}

void TManagerExplorer::AddExplorer(TCustomExplorerForm* form) {
    if (!form)
        return;
    const std::lock_guard lock(FLock);
    // Windows gone without leaving (a failed creation) are dropped on the way.
    std::erase_if(FExplorers, [](const QPointer<TCustomExplorerForm>& p) { return p.isNull(); });
    if (std::none_of(FExplorers.begin(), FExplorers.end(),
                     [form](const QPointer<TCustomExplorerForm>& p) { return p.data() == form; }))
        FExplorers.emplace_back(form);
}

void TManagerExplorer::RemoveExplorer(TCustomExplorerForm* form) {
    const std::lock_guard lock(FLock);
    std::erase_if(FExplorers,
                  [form](const QPointer<TCustomExplorerForm>& p) { return p.isNull() || p.data() == form; });
}

const QMetaObject* TManagerExplorer::ExplorerFormClass() const {
    // Names the base class the registry works with, not the TExplorerForm that NewExplorer makes.
    return &TCustomExplorerForm::staticMetaObject;
}

bool TManagerExplorer::IsExplorer(const QObject* form) {
    if (!form)
        return false;
    const std::lock_guard lock(FLock);
    return std::any_of(FExplorers.begin(), FExplorers.end(), [form](const QPointer<TCustomExplorerForm>& p) {
        // Only addresses are compared and the argument is never dereferenced, so a pointer to a
        // destroyed window may be asked about.
        return !p.isNull() && static_cast<const QObject*>(p.data()) == form;
    });
}

int TManagerExplorer::ExplorerCount() const {
    const std::lock_guard lock(FLock);
    return int(std::count_if(FExplorers.begin(), FExplorers.end(),
                             [](const QPointer<TCustomExplorerForm>& p) { return !p.isNull(); }));
}

void InstallExplorerManager() {
    SetExplorerManager(TManagerExplorer::Instance());
}
