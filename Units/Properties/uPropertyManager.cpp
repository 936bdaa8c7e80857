/*
 * Keeps a list of weak pointers to the open properties windows and answers which of them shows a
 * given record or file. The New methods hand back a matching window or else create one, so opening
 * the same item twice leads to one window once that window is registered and has loaded the item.
 */
#include "uPropertyManager.h"

#include "PropertyForm.h"

void TPropertyManager::AddProperty(TPropertiesForm* window) {
    // A QPointer turns null when its window is destroyed, so dead entries are dropped on each
    // change of the list.
    FWindows.removeAll(nullptr);
    if (window && !FWindows.contains(window))
        FWindows.append(window);
}

void TPropertyManager::RemoveProperty(TPropertiesForm* window) {
    FWindows.removeAll(nullptr);
    FWindows.removeAll(window);
}

bool TPropertyManager::IsPropertyForm(const QObject* object) const {
    if (!object)
        return false;
    // The address is compared and the object is not dereferenced, so a loader may ask about a
    // window that is already gone.
    for (const QPointer<TPropertiesForm>& window : FWindows)
        if (window && static_cast<const QObject*>(window.data()) == object)
            return true;
    return false;
}

TPropertiesForm* TPropertyManager::GetPropertyByID(qint32 id) const {
    for (const QPointer<TPropertiesForm>& window : FWindows)
        if (window && window->Mode() == TPropertyMode::Item && window->ItemID() == id)
            return window;
    return nullptr;
}

TPropertiesForm* TPropertyManager::GetPropertyByFileName(const QString& fileName) const {
    for (const QPointer<TPropertiesForm>& window : FWindows)
        if (window && window->Mode() == TPropertyMode::File && window->ItemFileName() == fileName)
            return window;
    return nullptr;
}

TPropertiesForm* TPropertyManager::NewIDProperty(qint32 id) {
    if (TPropertiesForm* window = GetPropertyByID(id))
        return window;
    // The new window does not hold the ID yet; the caller has to load it.
    return NewSimpleProperty();
}

TPropertiesForm* TPropertyManager::NewFileProperty(const QString& fileName) {
    if (TPropertiesForm* window = GetPropertyByFileName(fileName))
        return window;
    return NewSimpleProperty();
}

TPropertiesForm* TPropertyManager::NewSimpleProperty() {
    return CreateForm<TPropertiesForm>();
}

int TPropertyManager::Count() const {
    int count = 0;
    for (const QPointer<TPropertiesForm>& window : FWindows)
        if (window)
            ++count;
    return count;
}

TPropertyManager& PropertyManager() {
    static TPropertyManager manager;
    return manager;
}
