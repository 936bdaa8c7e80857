#pragma once
// The record counts an explorer window shows for the collection's folders ("Collection\Browse" in the
// list and in the folder tree) and its "Missed items", kept in step with the collection: after a
// change of the records (a burst of them counted once) the counts are asked again on a task thread
// and put on the folders shown; a folder that appeared or lost its last record makes its level listed
// again, and "Missed items" is listed again. GUI thread; the window owns it.

#include "uMediaRepository.h"

#include <QHash>
#include <QObject>
#include <QStringList>

#include <functional>

class QTimer;
class TExplorerForm;

// For each stored folder prefix, the folders right below it with their live records.
using TFolderCountsByPrefix = QHash<QString, QList<TFolderRecordCount>>;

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
    void Apply(const TFolderCountsByPrefix& counts, const QString& listPrefix, const QString& listPlace);
    void ApplyToList(const QList<TFolderRecordCount>& counts);
    void ApplyToTree(const TFolderCountsByPrefix& counts);

    TExplorerForm& FForm;
    std::function<void()> FReopen;
    QTimer* FTimer;
    quint64 FRequest = 0;
};
