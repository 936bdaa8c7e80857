#pragma once
// The open properties windows: a record or a file that has a window is shown in that window, and the
// window's background loaders ask here whether their window still exists. Windows are held weakly;
// the manager owns none. GUI thread only.

#include <QList>
#include <QPointer>
#include <QString>

class QObject;
class TPropertiesForm;

class TPropertyManager {
public:
    // Appended once, in order of creation.
    void AddProperty(TPropertiesForm* window);
    void RemoveProperty(TPropertiesForm* window);
    // The object is a registered, living properties window.
    bool IsPropertyForm(const QObject* object) const;
    // The first window in mode item whose first item has the ID; nullptr for none.
    TPropertiesForm* GetPropertyByID(qint32 id) const;
    // The first window in mode file whose first item's path equals the name exactly.
    TPropertiesForm* GetPropertyByFileName(const QString& fileName) const;
    TPropertiesForm* NewIDProperty(qint32 id);
    TPropertiesForm* NewFileProperty(const QString& fileName);
    // A new hidden window, owned by nobody: it frees itself when it closes.
    TPropertiesForm* NewSimpleProperty();
    int Count() const;

private:
    QList<QPointer<TPropertiesForm>> FWindows;
};

TPropertyManager& PropertyManager();
