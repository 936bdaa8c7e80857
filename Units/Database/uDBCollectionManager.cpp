#include "uDBCollectionManager.h"

#include "uCollectionEvents.h"
#include "uDBBackUp.h"
#include "uDBConnection.h"
#include "uDBContext.h"
#include "uDBManager.h"
#include "uDatabaseDirectoriesUpdater.h"
#include "uDevicePaths.h"
#include "uExifPatchThread.h"
#include "uExifWriting.h"
#include "uFileAssociations.h"
#include "uGroupReplace.h"
#include "uLogger.h"
#include "uMediaRepository.h"
#include "uPathUtils.h"
#include "uPersonCache.h"
#include "uRAWImage.h"
#include "uUpdaterStorage.h"
#include "uUserDirectoriesWatcher.h"

#include <QObject>

#include <vector>

namespace {

// Takes the bus's events on the GUI thread and hands them on in the runtime's form. It lives as long
// as the program; the bus drops a destroyed subscriber by itself, so it never unsubscribes.
class TChangeForwarder : public QObject {
public:
    void Add(std::function<void(const TCollectionChange&)> handler) {
        if (FHandlers.empty())
            CollectionEvents().Subscribe(this, TDBEventHandler(this, &TChangeForwarder::Changed));
        FHandlers.push_back(std::move(handler));
    }

private:
    void Changed(QObject*, int id, const TChangedFields& params, const TEventValues& value) {
        TCollectionChange change;
        change.ID = id;
        change.Elements = params.Bits();
        change.FileName = value.FileName;
        change.Attr = value.Attr;
        // The picture and the group are the raiser's and go with the call; a queued copy must not
        // keep them.
        auto values = std::make_shared<TEventValues>(value);
        values->JPEGImage = nullptr;
        values->Data = nullptr;
        change.Values = std::move(values);
        const auto handlers = FHandlers; // a handler may subscribe another
        for (const auto& handler : handlers)
            handler(change);
    }

    std::vector<std::function<void(const TCollectionChange&)>> FHandlers;
};

class TDBCollectionManager : public ICollectionManager {
public:
    QString CurrentCollectionFile() override {
        const auto context = DBManagerInstance().DBContext();
        return context ? context->FileName() : QString();
    }

    // -1 when the collection cannot be read, so a damaged file does not pass for an empty one.
    int ActiveRecordCount() override {
        const auto context = DBManagerInstance().DBContext();
        if (!context)
            return 0;
        try {
            return context->MediaRepository()->CountActiveRecords();
        } catch (const std::exception& e) {
            EventLogException(e);
            return -1;
        }
    }

    void EditCollectionSyncDirectories(const QString& collectionFile) override {
        if (const auto editor = CollectionSyncEditor()) {
            editor->EditCollectionSyncDirectories(collectionFile);
            return;
        }
        EventLog(QStringLiteral(
                     ":TDBCollectionManager::EditCollectionSyncDirectories() no editor is available for ") +
                 collectionFile);
    }

    void CheckForBackUp() override { CheckForBackUpOfCurrentCollection(); }

    void FreeIdleConnections(const QString& collectionFile) override {
        RemoveConnectionsForFile(collectionFile, true);
    }

    std::shared_ptr<IUserDirectoriesWatcher> CreateFolderWatcher() override {
        return std::make_shared<TUserDirectoriesWatcher>(DBManagerInstance().DBContext());
    }

    void RecheckUserDirectories() override { ::RecheckUserDirectories(); }
    void ScanCollectionFolder(const QString& folder) override { ::ScanCollectionFolder(folder); }
    void ResetCollectionSync(const QString& collectionFile) override {
        ::ResetCollectionSync(collectionFile);
    }
    void CancelUpdaterRuns() override { ::CancelUpdaterRuns(); }
    int RunningSyncCount() override { return RunningUpdaterRuns(); }
    bool SyncBusy() override {
        const TUpdaterStorage* storage = ExistingUpdaterStorage();
        return RunningUpdaterRuns() > 0 || (storage && storage->TaskCount() > 0);
    }

    // The previous collection's persons and group decisions do not hold for the next one. The
    // updater's error list is saved for the old collection before the tasks are dropped, since
    // dropping them empties it; then the new collection's list is loaded. A store not made yet holds
    // nothing of the old collection.
    void CollectionSwitched() override {
        ClearPersonCache();
        ClearGroupsActions();
        if (TUpdaterStorage* storage = ExistingUpdaterStorage()) {
            const auto context = DBManagerInstance().DBContext();
            storage->SaveErrors();
            storage->ClearTasks(context);
            storage->LoadErrors(context);
        }
    }

    void SubscribeChanges(std::function<void(const TCollectionChange&)> handler) override {
        FForwarder.Add(std::move(handler));
    }

    // The form manager has decided that the change goes into the file.
    void QueueExifWriteBack(const TCollectionChange& change) override {
        const auto values = std::static_pointer_cast<const TEventValues>(change.Values);
        ExifPatchManager().AddPatchInfo(DBManagerInstance().DBContext(), change.ID,
                                        TChangedFields(change.Elements), values ? *values : TEventValues());
    }

    QString FileWithoutRoomForInfo(const TCollectionChange& change) override {
        QString fileName = change.FileName;
        const auto context = DBManagerInstance().DBContext();
        if (fileName.isEmpty() && context && change.ID > 0)
            fileName = context->MediaRepository()->FindFileNameByID(change.ID);
        // RAW files and videos are left alone by choice, and an update read from them must not ask. The
        // table's row names the class whether or not the RAW unit has registered it yet.
        const TFileAssociation* row =
            TFileAssociations::Instance().GetAssociationByExt(u'.' + GetExt(fileName).toLower());
        if (fileName.isEmpty() || IsDevicePath(fileName) || !row ||
            row->GraphicClass.Name() == TRAWImage::GraphicClass().Name() || CanSaveEXIF(fileName))
            return QString();
        return fileName;
    }

    QStringList TakeRefusedInfoWrites() override { return ExifPatchManager().TakeRefusedFiles(); }

private:
    TChangeForwarder FForwarder;
};

} // namespace

std::shared_ptr<ICollectionManager> CreateDBCollectionManager() {
    return std::make_shared<TDBCollectionManager>();
}

static std::shared_ptr<ICollectionSyncEditor>& InstalledCollectionSyncEditor() {
    static std::shared_ptr<ICollectionSyncEditor> editor;
    return editor;
}

std::shared_ptr<ICollectionSyncEditor>
SetCollectionSyncEditor(std::shared_ptr<ICollectionSyncEditor> editor) {
    std::swap(InstalledCollectionSyncEditor(), editor);
    return editor;
}

std::shared_ptr<ICollectionSyncEditor> CollectionSyncEditor() {
    return InstalledCollectionSyncEditor();
}
