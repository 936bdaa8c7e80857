#pragma once
// The breadcrumb address bar: the current place as a row of flat part buttons, each followed by a
// drop-down that lists that part's children; the place's icon at the left; a click on the free area
// turns the bar into an edit; an optional right-hand button reloads or stops loading. Child lists and
// the place's icon come from two self-freeing worker threads that deliver only while their editor
// lives, and only the latest request (the request key) is honoured. GUI thread only.

#include "Zarvik.PathProviders.h"

#include <QImage>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class QFrame;
class QLabel;
class QLineEdit;
class QMenu;
class QToolButton;

namespace Zarvik {

// The icon types the editor asks GetSystemIcon for.
inline const QString PathEditorPlaceholderIcon = QStringLiteral("{21D84E1B-A7AB-4318-8A99-E603D9E1108F}");
inline const QString PathEditorLoadingIcon = QStringLiteral("{B1F847E1-DF22-40BD-9527-020EE0E9B22A}");
inline const QString PathEditorReloadIcon = QStringLiteral("{8A0FE330-1F30-4DBC-B439-A6EDD611FCDC}");
inline const QString PathEditorStopIcon = QStringLiteral("{24794A3D-2983-4D7F-A85A-62D1C776C296}");
inline const QString PathEditorDefaultLoadingText = QStringLiteral("Loading...");

// ---- the fitting rules ----

// Where one shown part's two buttons go on the bar.
struct TPathPartPlace {
    int Part;       // index in the part list
    int ButtonLeft; // the part button
    int ButtonWidth;
    int DropDownLeft; // the 16 wide drop-down after it
};
// The parts that fit into `availableWidth` (the editor's width − 20), from x = 22, each taking its
// text width + 30; the last part always. Empty for no parts.
std::vector<TPathPartPlace> FitPathParts(const std::vector<int>& textWidths, int availableWidth);
// Every "&" doubled, so that a caption shows it literally.
QString DoubleAmpersands(const QString& text);

class TPathEditor;

// The owner's answers, called on the GUI thread.
// A new picture for the icon type, or null; the editor frees it after use.
using TGetSystemIconEvent =
    std::function<std::unique_ptr<TPathImage>(TPathEditor* sender, const QString& iconType)>;
// Asked for the icon of an item whose own loading gave none; the handler may give the item an image.
using TGetItemIconEvent = std::function<void(TPathEditor* sender, TPathItem* item)>;
// Sees (and may change) the part list, root first, once it is built.
using TPathListEvent = std::function<void(QObject* sender, TPathItemCollection& pathItems)>;

class TPathEditor : public QWidget {
    Q_OBJECT
public:
    explicit TPathEditor(QWidget* parent = nullptr);
    ~TPathEditor() override;

    QString Path() const { return FPath; }
    // Stores the text and shows the item a provider makes of it; a text nobody resolves leaves the bar.
    void SetPath(const QString& value);
    // The current item (null before the first place); the editor owns it.
    TPathItem* PathEx() const { return FCurrentPath.get(); }
    TPathItem* CurrentPathEx() const { return FCurrentPath.get(); }
    // Keeps a copy of the item as the current one without rebuilding the bar.
    void SetCurrentPathEx(const TPathItem* item);
    // Shows the item (a copy is kept) unless it equals the current one and `force` is false.
    void SetPathItem(QObject* sender, const TPathItem* item, bool force);
    void SetPathItem(const TPathItem* item) { SetPathItem(nullptr, item, true); }
    // Shows a new item made by `create` from the path (its class's CreateFromPath with
    // PATH_LOAD_NO_IMAGE | PATH_LOAD_FAST, image size 0).
    void SetPathOfClass(const std::function<std::unique_ptr<TPathItem>(const QString& path, int options,
                                                                       int imageSize)>& create,
                        const QString& path);
    template <class TItem> void SetPathOfClass(const QString& path) {
        SetPathOfClass([](const QString& p, int o, int s) { return std::make_unique<TItem>(p, o, s); }, path);
    }

    // Typing: the bar empties and the edit shows Path, focused.
    void StartEdit();
    // Leaves typing; unless `sender` is the editor itself, a typed text some provider supports is
    // shown, any other restores the current path.
    void EndEdit(QObject* sender);
    bool Editing() const { return FEditing; }
    // Where the keyboard goes when typing ends with the edit focused; without one the window moves it
    // on to whatever follows the bar.
    void SetFocusAfterEdit(QWidget* widget) { FFocusAfterEdit = widget; }

    QImage SeparatorImage() const { return FSeparatorImage; }
    void SetSeparatorImage(const QImage& value);
    QString LoadingText() const { return FLoadingText; }
    void SetLoadingText(const QString& value) { FLoadingText = value; }
    bool CanBreakLoading() const { return FCanBreakLoading; }
    void SetCanBreakLoading(bool value);
    bool OnlyFileSystem() const { return FOnlyFileSystem; }
    void SetOnlyFileSystem(bool value) { FOnlyFileSystem = value; }
    // Takes effect at the next rebuild.
    bool HideExtendedButton() const { return FHideExtendedButton; }
    void SetHideExtendedButton(bool value) { FHideExtendedButton = value; }
    bool ShowBorder() const { return FShowBorder; }
    void SetShowBorder(bool value);

    TPathListEvent OnParsePath;
    TGetSystemIconEvent GetSystemIcon;
    TGetItemIconEvent GetItemIconEvent;

    // For the owner and the tests: the drop-down menu and the children it lists.
    QMenu* PopupMenu() const { return FPopupMenu; }
    const TPathItemCollection& ChildList() const { return FChildList; }
    // The parts that have buttons on the bar, root first.
    QStringList ShownParts() const;

    // Called by the worker threads' deliveries (GUI thread).
    void FillChildMenu(TPathItemCollection& children, const TPathItem* item, const TPathItem* nextPart);
    void SetItemIcon(const QString& path, const TPathImage* image);

signals:
    void OnChange(QObject* sender);
    void OnUserChange(QObject* sender);
    // Enter on a text no path provider reads: the bar shows its path again, and the owner says why.
    void OnPathRejected(QObject* sender, const QString& text);
    void OnFillLevel(QObject* sender, Zarvik::TPathItemCollection* pathItems);
    void OnBreakLoading(QObject* sender);
    // Set `handled` to keep the default menu away. Sender: the editor for the icon, the panel for the bar.
    void OnImageContextPopup(QObject* sender, QPoint mousePos, bool& handled);
    void OnContextPopup(QObject* sender, QPoint mousePos, bool& handled);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildParts(QObject* sender, const TPathItem* item);
    void ClearParts();
    void ParsePath(const TPathItem* item);
    void UpdateExtendedButton();
    void PartClick(QObject* sender, const TPathItem* part);
    void SeparatorClick(QToolButton* button, const TPathItem* part);
    void ExtendedButtonClick();
    void ShowImage(const TPathImage* image);
    QIcon SystemIcon(const QString& iconType);
    void LayoutPanel();

    QFrame* FPanel;
    QLabel* FImage;
    QLineEdit* FEdit;
    QMenu* FPopupMenu;
    QAction* FLoadingAction = nullptr;

    QString FPath;
    QString FRejectedText; // of the last edit ended, until Enter reports it
    std::unique_ptr<TPathItem> FCurrentPath;
    TPathItemCollection FParts;                // owned copies, root first
    std::vector<TPathItem*> FShownParts;       // into FParts
    TPathItemCollection FChildList;            // the drop-down's children
    QList<QPointer<QWidget>> FPendingControls; // taken off the bar, not yet freed
    QPointer<QObject> FLastRebuildSender;
    QPointer<QWidget> FFocusAfterEdit;
    QString FRequestKey;
    QImage FSeparatorImage;
    QString FLoadingText = PathEditorDefaultLoadingText;
    bool FCanBreakLoading = false;
    bool FOnlyFileSystem = false;
    bool FHideExtendedButton = false;
    bool FShowBorder = false;
    bool FEditing = false;
    bool FBuilding = false;
};

} // namespace Zarvik
