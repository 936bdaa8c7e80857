/*
 * Provides the recording window and the fixture that Explorer tests build on. Navigation calls are
 * recorded and go no further, while item deliveries are recorded and then passed to the real
 * window, so its list still changes. Open has to run first, because the list helpers go through
 * FExplorer. Items then come in either one by one through AddListItem, which leaves no record, or
 * from a real thread started by ListFolder.
 */
#pragma once
// An explorer window whose navigation and item deliveries are written down, on a test collection and a
// temporary folder, with helpers that put items straight into its list.

#include "ExplorerThreadTestSupport.h"
#include "ExplorerUnit.h"
#include "Zarvik.PathProviders.Init.h"
#include "uDBListView.h"
#include "uExplorerProvidersInit.h"

#include <QApplication>
#include <QFileInfo>
#include <QItemSelectionModel>
#include <QTest>

// Navigation belongs to another part of the window: here it is only written down.
class TNavRecordingExplorer : public TExplorerForm {
public:
    using TExplorerForm::TExplorerForm;

    QStringList Calls;      // "SetNewPathW <path> <type> <fromTree>", "SetFileToSelect <file>"
    QStringList Deliveries; // "<call> <file name>" of the item deliveries

    // The base is not called, so the window stays where it is. Type and flag are written as
    // numbers: "SetNewPathW Persons\Ann 13 0" means type 13 and fromTree false.
    void SetNewPathW(const TExplorerPath& path, bool fromTree) override {
        Calls.append(QStringLiteral("SetNewPathW %1 %2 %3").arg(path.Path).arg(path.PType).arg(fromTree));
    }
    void SetFileToSelect(const QString& fileName) override {
        Calls.append(QStringLiteral("SetFileToSelect ") + fileName);
    }
    // The delivery is recorded before the base runs, so it is on the list even when the base
    // returns false.
    bool ReplaceBitmap(const QImage& bitmap, const TGUID& guid, bool include, bool bigImage) override {
        Deliver(QStringLiteral("ReplaceBitmap"), guid);
        return TExplorerForm::ReplaceBitmap(bitmap, guid, include, bigImage);
    }
    bool ReplaceIcon(const QImage& icon, const TGUID& guid, bool include) override {
        Deliver(QStringLiteral("ReplaceIcon"), guid);
        return TExplorerForm::ReplaceIcon(icon, guid, include);
    }
    void SetInfoToItem(const TMediaItem& info, const TGUID& guid, bool loaded) override {
        Deliver(QStringLiteral("SetInfoToItem"), guid);
        TExplorerForm::SetInfoToItem(info, guid, loaded);
    }
    bool AddItem(const TGUID& guid, bool inPacket, int position) override {
        Deliver(QStringLiteral("AddItem"), guid);
        return TExplorerForm::AddItem(guid, inPacket, position);
    }

private:
    // The name is looked up by GUID at the moment of the call; an unknown GUID is written as "?"
    // instead of following a null pointer. The folder is cut off, so a record does not depend on
    // the temporary path.
    void Deliver(const QString& call, const TGUID& guid) {
        const TExplorerFileInfo* info = ItemList().Model().FindByGUID(guid);
        Deliveries.append(call + u' ' + (info ? QFileInfo(info->FileName).fileName() : QStringLiteral("?")));
    }
};

class TExplorerReactionsTest : public TExplorerThreadTest {
protected:
    void SetUp() override {
        TExplorerThreadTest::SetUp();
        // The setter returns the loader it replaces, which TearDown puts back.
        FSavedLoader = SetPrivateFoldersLoader({});
        Zarvik::RegisterPathProviders();
        RegisterExplorerProviders();
    }
    void TearDown() override {
        // The window is destroyed before the loader is restored and before the base fixture takes
        // down its own part.
        FExplorer.reset();
        SetPrivateFoldersLoader(FSavedLoader);
        TExplorerThreadTest::TearDown();
    }

    void Open() {
        FExplorer = MakeForm<TNavRecordingExplorer>();
        FExplorer->show();
        // A failed ASSERT leaves only this helper; the test that called it carries on.
        ASSERT_TRUE(ProcessEventsUntil([this] { return FExplorer->isVisible(); }));
    }
    void Activate(QWidget* window) {
        window->show();
        window->activateWindow();
        QApplication::setActiveWindow(window);
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    }
    TDBListView& List() { return *FExplorer->Frame().ElvMain; }
    TExplorerItemModel& Model() { return FExplorer->ItemList().Model(); }

    // An item straight into the list, with a picture when one is given.
    TExplorerFileInfo& AddListItem(const QString& fileName, int kind, qint32 id = 0,
                                   const QImage& picture = QImage()) {
        TExplorerFileInfoFields fields;
        fields.FileName = fileName;
        fields.FileType = kind;
        fields.ItemGUID = GetGUID();
        fields.ID = id;
        fields.Include = true;
        const std::unique_ptr<TExplorerFileInfo> info = NewExplorerFileInfo(fields);
        // Naming TExplorerForm switches off virtual dispatch, so these setup steps do not appear
        // in Deliveries. The info goes in first, as the later calls refer to it by its GUID.
        FExplorer->TExplorerForm::AddInfoAboutFile({info.get()});
        if (!picture.isNull())
            FExplorer->TExplorerForm::AddBitmap(picture, fields.ItemGUID);
        FExplorer->TExplorerForm::AddItem(fields.ItemGUID, false, -1);
        // Returns the model's entry, not the local info, which is destroyed with its unique_ptr at
        // this point.
        return *Model().FindByGUID(fields.ItemGUID);
    }
    // Fills the list from the folder with a real listing thread.
    void ListFolder() {
        TExplorerThreadRequest request;
        request.Context = FContext;
        request.Folder = FFolder.path();
        request.ViewInfo = FExplorer->GetViewInfo();
        // The window is owner, list target and status target at once, so the thread's results come
        // back to the form under test.
        request.Owner = FExplorer.get();
        request.ListTarget = FExplorer.get();
        request.StatusTarget = FExplorer.get();
        request.State = FExplorer->GetStateID();
        TExplorerThread::Start(std::move(request));
        ASSERT_TRUE(ProcessEventsUntil([this] { return FExplorer->ThreadCount() == 0; }));
    }
    // The watch tests' readiness marker ".probe" may be listed once the watch sees it; it is never an item
    // under test.
    QStringList Captions() {
        QStringList captions;
        for (int row = 0; row < Model().Count(); ++row)
            if (Model().Item(row).Caption != QStringLiteral(".probe"))
                captions << Model().Item(row).Caption;
        // Sorted, so that tests can compare the captions without depending on the order of the
        // listing.
        captions.sort();
        return captions;
    }
    // Gives the first matching row when a caption occurs twice, and -1 when there is none.
    int RowOfName(const QString& name) {
        for (int row = 0; row < Model().Count(); ++row)
            if (Model().Item(row).Caption == name)
                return row;
        return -1;
    }
    void Select(const QList<int>& rows) {
        QItemSelectionModel* selection = List().selectionModel();
        selection->clearSelection();
        for (int row : rows)
            selection->select(Model().index(row), QItemSelectionModel::Select);
        // NoUpdate moves the focus without touching the selection. The focus goes to the first row
        // as passed, not the lowest: Select({2, 0}) focuses row 2. An empty list clears the
        // selection but leaves the current index as it was.
        if (!rows.isEmpty())
            selection->setCurrentIndex(Model().index(rows.front()), QItemSelectionModel::NoUpdate);
    }
    QList<int> SelectedRows() {
        QList<int> rows;
        for (const QModelIndex& index : List().selectionModel()->selectedIndexes())
            rows << index.row();
        // Qt promises no order for selectedIndexes, so the rows are sorted before tests compare
        // them.
        std::sort(rows.begin(), rows.end());
        return rows;
    }

    std::function<void()> FSavedLoader;
    TFormPtr<TNavRecordingExplorer> FExplorer;
};
