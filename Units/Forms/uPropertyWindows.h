#pragma once
// The properties windows of records and files, kept by the properties subsystem so that an item that
// has a window already is shown in it. That subsystem installs itself at start-up; until then
// PropertyWindows answers nullptr and callers show their command disabled. GUI thread only.

#include <QList>
#include <QString>

#include <memory>

class QImage;
class QWidget;
class TMediaItemCollection;

class IPropertyWindows {
public:
    virtual ~IPropertyWindows() = default;
    // Each shows (making when needed) the window and brings it to the front.
    virtual void ShowForID(QWidget* owner, qint32 id) = 0;
    virtual void ShowForIDs(QWidget* owner, const QList<qint32>& ids) = 0;
    virtual void ShowForFile(QWidget* owner, const QString& fileName) = 0;
    // Copies of a list's items, with or without records, and a drag picture of them.
    virtual void ShowForItems(QWidget* owner, const TMediaItemCollection& items, const QImage& picture) = 0;
};

// Start-up (tests: nullptr removes it).
void SetPropertyWindows(std::shared_ptr<IPropertyWindows> windows);
std::shared_ptr<IPropertyWindows> PropertyWindows();
