#pragma once
// The record counts an explorer window shows beside the collection's places (the folders of
// "Collection\Browse" and the calendar's years, months and days, in the list and in the folder tree)
// and its "Missed items", kept in step with the collection: after a change of the records (a burst of
// them counted once) the counted places are listed again by their providers on a task thread and the
// new counts put on what is shown; a place that appeared or lost its last record makes its level
// listed again, and "Missed items" is listed again. GUI thread; the window owns it.

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>

class QTimer;
class TExplorerForm;

// A counted place as its parent's listing gives it: its path, its count and the caption with it.
struct TCountedChild {
    QString Path;
    int Count = 0;
    QString Caption;
};
// For each parent place, its counted children as they are now.
using TCountedChildren = QHash<QString, QList<TCountedChild>>;

class TExplorerCollectionCounts : public QObject {
    Q_OBJECT
public:
    static constexpr int DelayMs = 300;

    // reopen: lists the place the window shows again.
    TExplorerCollectionCounts(TExplorerForm& form, std::function<void()> reopen);

    // The records changed: the counts are asked again once the changes calm down.
    void Schedule();

private:
    void Refresh();
    void Apply(const TCountedChildren& counts, const QString& listPlace);
    void ApplyToList(const QList<TCountedChild>& children);
    void ApplyToTree(const TCountedChildren& counts);

    TExplorerForm& FForm;
    std::function<void()> FReopen;
    QTimer* FTimer;
    quint64 FRequest = 0;
};
