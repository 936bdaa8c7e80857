#pragma once
// The image records (ImageTable) as many windows share them: finding a record by file or ID, changing
// one column, marking records deleted, counting, loading items, finding items of the same picture and
// small background updates. Made per use by IDBContext::MediaRepository and used by one thread; every
// call blocks on the file and raises what the commands raise. A change to a column that windows show
// is announced on the collection bus after its statement ran (a worker waits for the GUI thread).
// Paths keep their letter case and compare exactly; FolderCRC only narrows a select.

#include "uCollectionEvents.h"
#include "uMediaItem.h"

#include <QList>

#include <memory>

class IDBContext;
class TParameter;
class TSqlCommand;

// Narrows a command to the records of files directly in the folder (not in its subfolders), by the
// exact stored path.
void AddFolderConditions(TSqlCommand& command, const QString& folder);

// The one rule of which records stand for a picture the collection holds, wherever a number of
// pictures is shown: neither found missing (Attr 1) nor marked deleted (Attr 4). Private records
// count too.
QString LiveRecordCondition();
// The records whose file was found missing or seen removed: what "Missed items" looks through.
QString GoneRecordCondition();
// The changes after which the live records may be others (added, removed, their state or path
// changed, a record taken over, another collection): whoever shows a count of them counts again.
bool ChangesRecordCounts(const TChangedFields& params);

// A folder right below the asked one, as stored ("/home/anna/Trip"), and its live records below it.
struct TFolderRecordCount {
    QString Folder;
    qint32 Count = 0;
    friend bool operator==(const TFolderRecordCount&, const TFolderRecordCount&) = default;
};

class IMediaRepository {
public:
    virtual ~IMediaRepository() = default;

    // The ID of the file's record; 0 when there is none.
    virtual qint32 FindIDByFileName(const QString& fileName) = 0;
    // The record's FFileName as stored; "" when there is none.
    virtual QString FindFileNameByID(qint32 id) = 0;
    // The record now stands for the file at the new path, which exists (Attr 0).
    virtual void MoveRecordToPath(qint32 id, const QString& newPath) = 0;
    virtual void UpdateAccess(qint32 id, qint32 access) = 0;
    virtual void UpdateRotation(qint32 id, qint32 rotation) = 0;
    virtual void UpdateRating(qint32 id, qint32 rating) = 0;
    virtual void UpdateAttr(qint32 id, qint32 attr) = 0;
    // Attr 4 and DateUpdated now; the event carries the file name as given.
    virtual void MarkDeleted(const QString& fileName, qint32 id) = 0;
    // In list order, one event each; the first failure ends the walk, those before it are done.
    virtual void MarkDeletedList(const QList<qint32>& ids) = 0;
    virtual void DeleteRecords(const QList<qint32>& ids) = 0;
    // Marks deleted the records of files directly in the folder (not in its subfolders).
    virtual void MarkFolderDeleted(const QString& folder) = 0;
    // The live records (LiveRecordCondition).
    virtual qint32 CountActiveRecords() = 0;
    // The folders right below the stored folder prefix ("/home/anna/" with its "/", or "" for the first
    // level) that hold live records, each with the number of them below it, in the order the file
    // gives; files directly in the folder are no folder.
    virtual QList<TFolderRecordCount> CountActiveRecordsBySubfolder(const QString& prefix) = 0;
    // nullptr when there is no such record; no thumbnail.
    virtual std::unique_ptr<TMediaItem> LoadItemByID(qint32 id) = 0;
    // Holds that item, or nothing.
    virtual std::unique_ptr<TMediaItemCollection> LoadItemCollectionByID(qint32 id) = 0;
    // Every record of that picture hash, the first one current.
    virtual std::unique_ptr<TMediaItemCollection> GetItemsWithSameHash(const QString& strTh) = 0;
    // Items not loaded yet get their record, one select per folder for all the items that follow.
    virtual void FillItemsFromFolders(TMediaItemCollection& items) = 0;
    // Fills the item from its record, by ID or else by path, with the thumbnail when asked, and sets
    // its Tag to 1; false (the item untouched) when there is no record.
    virtual bool ReadItemInfo(TMediaItem& item, bool loadThumbnail) = 0;
    // These three write on the separate update connection.
    virtual void IncrementViewCount(qint32 id) = 0;
    virtual void UpdateLinks(qint32 id, const QString& links) = 0;
    // DateUpdated of every record, deleted ones too, becomes 1900-01-01: all are due for a refresh.
    virtual void ResetDateUpdated() = 0;
};

class TMediaRepository : public IMediaRepository {
public:
    explicit TMediaRepository(std::shared_ptr<IDBContext> context);
    ~TMediaRepository() override;
    const std::shared_ptr<IDBContext>& Context() const { return FContext; }

    qint32 FindIDByFileName(const QString& fileName) override;
    QString FindFileNameByID(qint32 id) override;
    void MoveRecordToPath(qint32 id, const QString& newPath) override;
    void UpdateAccess(qint32 id, qint32 access) override;
    void UpdateRotation(qint32 id, qint32 rotation) override;
    void UpdateRating(qint32 id, qint32 rating) override;
    void UpdateAttr(qint32 id, qint32 attr) override;
    void MarkDeleted(const QString& fileName, qint32 id) override;
    void MarkDeletedList(const QList<qint32>& ids) override;
    void DeleteRecords(const QList<qint32>& ids) override;
    void MarkFolderDeleted(const QString& folder) override;
    qint32 CountActiveRecords() override;
    QList<TFolderRecordCount> CountActiveRecordsBySubfolder(const QString& prefix) override;
    std::unique_ptr<TMediaItem> LoadItemByID(qint32 id) override;
    std::unique_ptr<TMediaItemCollection> LoadItemCollectionByID(qint32 id) override;
    std::unique_ptr<TMediaItemCollection> GetItemsWithSameHash(const QString& strTh) override;
    void FillItemsFromFolders(TMediaItemCollection& items) override;
    bool ReadItemInfo(TMediaItem& item, bool loadThumbnail) override;
    void IncrementViewCount(qint32 id) override;
    void UpdateLinks(qint32 id, const QString& links) override;
    void ResetDateUpdated() override;

private:
    // Sets one column of one record.
    void UpdateColumn(qint32 id, std::unique_ptr<TParameter> value, bool separateConnection);
    // One integer column written, then the change announced with that value in its field.
    void UpdateValueAndRaise(qint32 id, const QString& column, qint32 value, TChangedField field,
                             std::int32_t TEventValues::*member);

    std::shared_ptr<IDBContext> FContext;
};
