#pragma once
// The collections menu of an explorer window and the collection panel at the right end of its top tool
// bar: one entry per registered collection (the current one the default), "Edit" for the list editor,
// and the registration of a current collection missing from the list. GUI thread only.
//
// Paths of collections compare exactly. An entry whose icon can be neither an icon location nor a
// picture shows the program's icon; the menu goes on.

#include "uCollectionEvents.h"
#include "uDBManager.h"
#include "uImageListUtils.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>

class QMenu;
class QTimer;
class TDatabaseInfoControl;
class TExplorerToolBars;
class TFormInterfaces;
class TThreadForm;

class TExplorerCollectionSwitcher : public QObject {
    Q_OBJECT
public:
    static constexpr int StartDatabasesMs = 200;
    static constexpr int EditDialogWidth = 450;
    static inline const QString EditEntryName = QStringLiteral("MiEditCollections");
    static inline const QString PanelName = QStringLiteral("CollectionPanel");

    // context: the current collection as the window takes it. The menu is the bars' "PmDBList"; the
    // panel goes into their top panel 200 ms after this is made.
    TExplorerCollectionSwitcher(TThreadForm& window, TExplorerToolBars& bars,
                                std::function<std::shared_ptr<IDBContext>()> context,
                                TFormInterfaces& registry);
    ~TExplorerCollectionSwitcher() override;

    TDatabaseInfoList& CollectionList() { return FCollectionList; }
    // The registered entry of the current collection; nullptr when it is not registered.
    const TDatabaseInfo* CollectionInfo() const { return FCollectionInfo.get(); }
    const TSIImageList& ImDBList() const { return FImDBList; }
    QMenu* PmDBList() const { return FPmDBList; }
    TDatabaseInfoControl* CollectionPanel() const;
    QTimer* TmrStartDatabases() const { return FTmrStartDatabases; }

    // The entries' command (the switch to the entry's collection, by its index in CollectionList);
    // entries show disabled without one.
    void SetSwitchHandler(std::function<void(int index)> handler);

    // Rebuilds CollectionList, CollectionInfo and the menu, and shows the current entry in the panel;
    // blocking while it reads the icons.
    void FillCollectionsMenu();
    void TmrStartDatabasesTimer();
    void TbDatabaseClick();
    // Blocking: the list editor; a confirmed edit writes the list.
    void EditDatabasesClick();
    // Every collection change: a switch of the current collection fills the menu again.
    void CollectionChanged(QObject* sender, int id, const TChangedFields& params, const TEventValues& value);
    // A window whose own change handling asks for the fill stops this one, so one change fills once.
    void LeaveRefillToWindow();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QImage EntryIcon(const QString& icon) const;
    // Shows the current collection's entry in the panel, once it exists.
    void LoadPanel();
    void PlacePanel();

    TThreadForm& FWindow;
    TExplorerToolBars& FBars;
    std::function<std::shared_ptr<IDBContext>()> FContext;
    TFormInterfaces& FRegistry;
    TDatabaseInfoList FCollectionList;
    std::unique_ptr<TDatabaseInfo> FCollectionInfo;
    TSIImageList FImDBList{16, 16};
    QMenu* FPmDBList = nullptr;
    QPointer<TDatabaseInfoControl> FPanel;
    QTimer* FTmrStartDatabases = nullptr;
    std::function<void(int)> FSwitch;
};
