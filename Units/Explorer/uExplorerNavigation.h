#pragma once
// How an explorer window moves from place to place: the central SetNewPathW and the slots that end in
// it, the classification of typed path strings, history recording and the back and forward
// drop-downs, the address bar's events, the loading progress with its stop button, new windows and
// the device events. A part of TExplorerForm, which forwards its navigation slots here. GUI thread.
//
// Drop rule: each navigation starts a new form state, so everything the previous place's loader or
// history-menu loader still delivers is dropped by the window's state check.

#include "uExplorerTypes.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <map>

class QMenu;
class QTimer;
class TExplorerForm;
namespace Zarvik {
class TPathItem;
class TPathItemCollection;
} // namespace Zarvik

// What a path string is, decided over injected tests (SetNewPath and SetStringPath).
enum class TPathStringMode { NewPath, StringPath };
enum class TPathStringAction { Navigate, OpenFile, NotFound };

struct TPathStringTests {
    // The explorer path type of the place a provider makes of the path; -1 when none does.
    std::function<int(const QString& path)> PlaceType;
    std::function<bool(const QString& path)> FolderExists;
    std::function<bool(const QString& path)> FileExists;
    // A mount point the computer's root lists.
    std::function<bool(const QString& path)> IsDrive;
    QString MyComputer; // translated "My computer"
    QString Network;    // translated "Network"
};

struct TPathStringDecision {
    TPathStringAction Action = TPathStringAction::NotFound;
    QString Path; // the place, the file to open, or the text of the not-found message
    int Type = -1;
    bool Quiet = false;
    // "Error" or "Warning" for a missing place; empty when nothing is shown.
    QString MessageCaption;
};

inline const QString DirectoryNotFoundText = QStringLiteral("Directory \"%s\" not found!");

TPathStringDecision ClassifyPathString(const QString& text, TPathStringMode mode, bool quiet,
                                       const TPathStringTests& tests);
// The tests on the real file system and providers.
TPathStringTests SystemPathStringTests(const QString& myComputer, const QString& network);
// The explorer thread's mode for a place of that type; -1 for kinds that are never places.
int LoaderTypeOfPathType(int pathType);
// The loader of a search place by its item's class (image 13, file 11, collection 12); -1 otherwise.
int SearchLoaderTypeOf(const Zarvik::TPathItem& item);

// The search mode a search place's loader stands for (files 0, images 1, collection 2); -1 for none.
int SearchModeOfLoaderType(int loaderType);
// Whether the list shows its background picture on a place: the collection's own places, or a place
// inside the collection's folders.
bool ShowsListBackground(int pathType, bool inCollectionFolders);

// Where SetPathItem sends an item: a typed path, a place of a type, or nowhere.
enum class TPathItemRouteKind { StringPath, NewPathW, Ignore };
struct TPathItemRoute {
    TPathItemRouteKind Kind = TPathItemRouteKind::Ignore;
    int Type = -1;
    bool EmptyPath = false; // the home and network roots are opened without a path
};
TPathItemRoute RouteOfPathItem(const Zarvik::TPathItem& item);
// The place type of a provider's item for SetNewPath's first step (search, group, person, devices).
int NavigationTypeOfItem(const Zarvik::TPathItem& item);

class TExplorerNavigator : public QObject {
    Q_OBJECT
public:
    static inline const QString LoadingCanceledText = QStringLiteral("Loading canceled...");
    static inline const QString MyComputerText = QStringLiteral("My computer");
    static inline const QString NetworkText = QStringLiteral("Network");
    static inline const QString SimpleFileIcon = QStringLiteral("SIMPLEFILE");
    static constexpr int TreeReloadAfterDeviceMs = 500;

    explicit TExplorerNavigator(TExplorerForm& form);
    ~TExplorerNavigator() override;

    // The window's creation steps: registration, device events, menus, the last place when asked.
    void FormCreate();
    // First in the window's destruction: unregistered before its work stops.
    void FormDestroy();

    void SetNewPathW(const TExplorerPath& path, bool quiet);
    // Run first by SetNewPathW with the new place's type: the help bar, the drag flags, the paste's
    // pending scroll and the drop target follow the place.
    std::function<void(int type)> PlaceChanging;
    void SetNewPath(const QString& path, bool quiet);
    void SetStringPath(const QString& path, bool quiet);
    void SetPathItem(Zarvik::TPathItem* item);
    void SetFileToSelect(const QString& fileName);
    void LoadLastPath();
    void NavigateToFile(const QString& fileName);
    void GoBackOrHome();
    // A new explorer window on the item's place, shown.
    void OpenItemInNewWindow(const QString& fileName, int kind);
    // "New Window" of the item menu: the focused item.
    void NewWindowClick();

    // The loader's progress.
    void SetStatusText(const QString& text);
    void SetProgressMax(int maximum);
    void SetProgressPosition(int position);
    void SetProgressNormal();
    void SetProgressMarquee();
    // Hides the progress bar; the status bar stays where the user asked for it ("Show status bar").
    void HideProgress();
    // The status bar shown exactly when the user asked for it, with the list's counts.
    void ShowStatusBarAsSet();
    // The first panel of a shown status bar: how many objects the list holds and how many are selected.
    void ShowListCounts();
    void ShowLoadingSign();
    void HideLoadingSign();
    void FinishLoading();
    void TbStopClick();

    // The history drop-downs: filled from the history when opened; choosing jumps there.
    void FillHistoryMenu(QMenu* menu, bool back);
    void HistoryMenuDelivered(QMenu* menu, const TArExplorerPath& paths, Zarvik::TPathItemCollection& items);
    void HistoryEntryClick(QMenu* menu, int index);
    // A middle click on Back or Forward opens that entry in a new window.
    void BackOrForwardMiddleClick(bool back);

    // Device events (kinds 0 to 3).
    void DeviceEvent(int kind, const QString& itemPath);

    QString FileToSelect() const { return FFileToSelect; }
    bool RememberPath() const { return FRememberPath; }
    bool RecordHistory() const { return FRecordHistory; }
    QTimer* TmrReloadTreeView() const { return FTmrReloadTreeView; }

    // The translated "My computer" of the window.
    QString MyComputer() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ConnectAddressBar();
    void ConnectHistoryMenus();
    void ApplyDecision(const TPathStringDecision& decision, bool resetAddressBar);
    // Shows the place the window is at again, after the bar was given one it could not go to.
    void RestoreAddressBar();
    void OpenFile(const QString& fileName);
    void SetAddressAndCaption(QString& path, int type);
    void StartLoader(const QString& folder, const QString& mask, int loaderType);
    bool StatusBarEnabled() const;

    TExplorerForm& FForm;
    QString FFileToSelect;
    bool FFileToSelectChosen = false; // set for the next listing, not left from the last one
    bool FRememberPath = false;
    bool FRecordHistory = true;
    bool FRegistered = false;
    std::map<QMenu*, TArExplorerPath> FHistoryMenuEntries;
    QTimer* FTmrReloadTreeView = nullptr;
    QTimer* FDragTimer = nullptr;
};
