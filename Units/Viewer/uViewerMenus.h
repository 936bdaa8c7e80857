#pragma once
// The viewer window's menus and toolbar looks: the main popup menu over a pure visibility rule,
// the rating, page and hidden-data menus, the toolbar's icon lists (normal, hot, disabled), its
// hints and the menu icons. GUI thread only.

#include <QIcon>
#include <QImage>
#include <QList>
#include <QObject>
#include <QPoint>
#include <QString>

#include <memory>

class QAction;
class QMenu;
class QWidget;
class TDBPopupMenu;
class TViewer;

// What the main menu's visibility depends on.
struct TViewerMenuFacts {
    bool FullScreen = false;
    bool SlideShow = false;
    qint32 ID = 0;
    bool Encrypted = false;
    bool Portable = false;
    bool DevicePath = false;
    bool ImageExists = false;
    bool FileExists = false;
    bool WallpaperFile = false;      // a wallpaper extension
    bool WallpaperSupported = false; // the desktop can set one
};

struct TViewerMenuVisibility {
    bool FullScreen1 = false;
    bool SlideShow1 = false;
    bool Properties1 = false;
    bool AddToDB1 = false;
    bool DBItem1 = false;
    bool SetasDesktopWallpaper1 = false;
    bool Rotate1 = false;
    bool MiShelf = false;
    bool Explorer1 = false;
    bool Resize1 = false;
    bool Print1 = false;
    bool ImageEditor1 = false;
    bool Copy1 = false; // a device item has no desktop verb to copy it with
    bool operator==(const TViewerMenuVisibility&) const = default;
};
TViewerMenuVisibility ViewerMenuVisibility(const TViewerMenuFacts& facts);

// A toolbar hint shows this long after the cursor stopped on a button, for the second time.
constexpr int ViewerHintPauseMs = 1000;
constexpr int ViewerHintHidePauseMs = 5000;

// Icon resources of the toolbar lists by index; normal and hot rows.
constexpr int ViewerToolbarIconCount = 27;
QString ViewerToolbarIconName(int index, bool hot);
// The indexes whose disabled icon is a grey version.
bool ViewerToolbarGreyedIndex(int index);

class TViewerMenus : public QObject {
public:
    explicit TViewerMenus(TViewer& viewer);
    ~TViewerMenus() override;

    // The toolbar's lists: 27 icons each, the five grey ratings appended to the normal and hot ones.
    void RecreateImLists();
    const QList<QImage>& ImlToolBarNormal() const { return FNormal; }
    const QList<QImage>& ImlToolBarHot() const { return FHot; }
    const QList<QImage>& ImlToolBarDisabled() const { return FDisabled; }
    int NormalCount() const { return static_cast<int>(FNormal.size()); }
    // The button icon of an index: normal, hot (active) and disabled looks.
    QIcon ToolbarIcon(int index) const;
    void ApplyToolbarIcons();

    // The window caption and the toolbar hints.
    void LoadLanguage();
    // A button's hint, after the hint pause.
    void AeMainHint(QWidget* button, QPoint globalPoint);

    QMenu* PmMain() const { return FPmMain; }
    QMenu* RatingPopupMenu() const { return FRatingMenu; }
    QMenu* PopupMenuPageSelecter() const { return FPageMenu; }
    QMenu* PmSteganography() const { return FPmSteganography; }
    QAction* MainItem(const QString& name) const;

    // Brings the main menu up to date for the current item (translation, visibility, submenus).
    void PmMainPopup();
    void TranslatePopupMenu();
    void PopupMain(QPoint globalPoint);
    void PopupRating(int checkedIndex, QPoint globalPoint);
    void PrepareSteganography();
    void PopupSteganography(QPoint globalPoint);
    // The page button and menu for the shown picture's pages.
    void MakePagesLinks();
    void PageMenuItemClick(int page);
    void TbPageNumberClick();

    // Tests: a popup only prepares the menu instead of running it.
    void SetPopupRuns(bool value) { FPopupRuns = value; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void CreateMenus();
    void SetMenuIcons();
    QAction* AddMain(const QString& name, const QString& caption);
    void RemoveUserTools();
    void UpdateTimerItem();

    TViewer& FViewer;
    QList<QImage> FNormal;
    QList<QImage> FHot;
    QList<QImage> FDisabled;
    QMenu* FPmMain = nullptr;
    QMenu* FRatingMenu = nullptr;
    QMenu* FPageMenu = nullptr;
    QMenu* FPmSteganography = nullptr;
    QMenu* FUserTools = nullptr; // the user applications shown after N2
    std::unique_ptr<TDBPopupMenu> FItemMenu;
    bool FPopupRuns = true;
};
