/*
 * Shows a place as a row of buttons, one per path part with a drop-down of its children, and swaps
 * the row for a text field when the free area is clicked. Part clicks, menu choices and accepted
 * text all end in SetPathItem, which stores a copy, rebuilds the bar, fetches the icon and emits
 * OnChange. Icons and child lists are loaded by worker threads that hand results back on the GUI
 * thread, where FRequestKey decides whether they still count. Buttons point into FParts, so the
 * bar and that list are always replaced together.
 */
#include "Zarvik.Controls.PathEditor.h"

#include "uDBThread.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QDir>
#include <QFocusEvent>
#include <QFrame>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPixmap>
#include <QShowEvent>
#include <QToolButton>

#include <algorithm>
#include <climits>
#include <utility>

// Drop and latest-wins rules: every icon or child-list request replaces the request key (the path it
// asks about); a delivery whose path differs from the key is stale and dropped. A worker delivers only
// inside its queued call to the GUI thread, and only when its QPointer still finds the editor there.

namespace Zarvik {

namespace {

// Leaves room for the icon, which LayoutPanel puts at x = 2 and which ends at 18.
constexpr int PartsLeft = 22;
constexpr int PartMargin = 15;
constexpr int DropDownWidth = 16;
constexpr int PartGap = 1;
constexpr int PartOverlap = 2;
constexpr int ExtendedButtonWidth = 20;
constexpr int IconSize = 16;
constexpr int EditorHeight = 25;
// Must not be 0: a button without the property reads as 0 in UpdateExtendedButton, which finds the
// extended button by this tag alone.
constexpr int ExtendedButtonTag = 1;
const char* const TagProperty = "Tag";

constexpr int IconLoadOptions = 0;
constexpr int ListingOptions = PATH_LOAD_DIRECTORIES_ONLY | PATH_LOAD_FOR_IMAGE_LIST;

// A glyph without alpha is drawn as a speed button draws it: the colour of its bottom-left pixel is its
// background and lets the bar show through.
QIcon GlyphIcon(const QImage& glyph) {
    if (glyph.hasAlphaChannel())
        return QIcon(QPixmap::fromImage(glyph));
    // The conversion supplies an alpha channel to clear. Only exact matches of the background are
    // cleared, so blended edge pixels keep their colour.
    QImage drawn = glyph.convertToFormat(QImage::Format_ARGB32);
    const QRgb background = drawn.pixel(0, drawn.height() - 1);
    for (int y = 0; y < drawn.height(); ++y)
        for (int x = 0; x < drawn.width(); ++x)
            if (drawn.pixel(x, y) == background)
                drawn.setPixel(x, y, qRgba(0, 0, 0, 0));
    return QIcon(QPixmap::fromImage(drawn));
}

QString WithoutTrailingDelimiter(QString path) {
    // Removes one delimiter at most and leaves a lone "/" whole, so "/home/" and "/home" compare
    // equal while the root does not become empty.
    if (path.size() > 1 && (path.endsWith(QLatin1Char('/')) || path.endsWith(QLatin1Char('\\'))))
        path.chop(1);
    return path;
}

QIcon IconOf(const TPathImage* image) {
    if (!image || image->GetGraphic().isNull())
        return QIcon();
    return QIcon(QPixmap::fromImage(image->GetGraphic()));
}

// Lists a part's children for the drop-down.
class TDirectoryListingThread : public TDBThread {
public:
    // Takes copies of both items, because the editor may rebuild its parts and free the originals
    // while the worker runs.
    TDirectoryListingThread(TPathEditor* editor, bool onlyFileSystem, const TPathItem* nextPart,
                            const TPathItem& item)
        : TDBThread(nullptr), FEditor(editor), FItem(item.Copy()),
          FNextPart(nextPart ? nextPart->Copy() : nullptr), FOnlyFileSystem(onlyFileSystem) {}

protected:
    // Resolves the path again to get an item of the worker's own. If no provider is found, the
    // empty list is still delivered, so the menu loses its loading entry.
    void Execute() override {
        if (std::unique_ptr<TPathItem> resolved = PathProviderManager().CreatePathItem(FItem->GetPath())) {
            if (TPathProvider* provider = resolved->GetProvider()) {
                const int options = ListingOptions | (FOnlyFileSystem ? PATH_LOAD_ONLY_FILE_SYSTEM : 0);
                provider->FillChildListRef(this, resolved.get(), FChildren, options, IconSize, INT_MAX, {});
            }
        }
        SynchronizeEx([this] {
            if (FEditor)
                FEditor->FillChildMenu(FChildren, FItem.get(), FNextPart.get());
        });
        // Matters when the editor is gone; otherwise FillChildMenu has already taken or freed the
        // items.
        FChildren.FreeItems();
    }

private:
    QPointer<TPathEditor> FEditor;
    std::unique_ptr<TPathItem> FItem;
    std::unique_ptr<TPathItem> FNextPart;
    bool FOnlyFileSystem;
    TPathItemCollection FChildren;
};

// Loads the current place's icon.
class TIconExtractThread : public TDBThread {
public:
    TIconExtractThread(TPathEditor* editor, std::unique_ptr<TPathItem> item)
        : TDBThread(nullptr), FEditor(editor), FItem(std::move(item)) {}

protected:
    void Execute() override {
        FItem->LoadImage(IconLoadOptions, IconSize);
        // Without an image of its own, the item is offered to the editor's handler on the GUI
        // thread. The handler may fill it in, hence the second test below.
        if (!HasImage()) {
            SynchronizeEx([this] {
                if (FEditor && FEditor->GetItemIconEvent)
                    FEditor->GetItemIconEvent(FEditor, FItem.get());
            });
        }
        if (HasImage())
            FImage = FItem->ExtractImage();
        // A null image is delivered as well; SetItemIcon ignores it and the placeholder stays.
        SynchronizeEx([this] {
            if (FEditor)
                FEditor->SetItemIcon(FItem->GetPath(), FImage.get());
        });
    }

private:
    bool HasImage() const { return FItem->Image() && !FItem->Image()->GetGraphic().isNull(); }

    QPointer<TPathEditor> FEditor;
    std::unique_ptr<TPathItem> FItem;
    std::unique_ptr<TPathImage> FImage;
};

} // namespace

// Works in two passes: from the last part backwards to find how many fit, then from the left to
// place them. Widths 50, 60, 70 in 220 pixels: the running end is 122, then 212, then 292, so the
// first part is dropped. The second gets its button at 22 (75 wide) and its drop-down at 95; the
// third starts at 112.
std::vector<TPathPartPlace> FitPathParts(const std::vector<int>& textWidths, int availableWidth) {
    std::vector<TPathPartPlace> places;
    const int count = static_cast<int>(textWidths.size());
    if (count == 0)
        return places;
    // The last part is shown even when it does not fit.
    int first = count - 1;
    int x = PartsLeft;
    for (int i = count - 1; i >= 0; --i) {
        x += textWidths[size_t(i)] + PartMargin + DropDownWidth + PartGap - PartOverlap;
        if (x > availableWidth)
            break;
        first = i;
    }
    x = PartsLeft;
    for (int i = first; i < count; ++i) {
        TPathPartPlace place;
        place.Part = i;
        place.ButtonLeft = x;
        // Cuts an overlong part so that its drop-down keeps its space: text 400 wide in 220 pixels
        // gets a button of 204.
        place.ButtonWidth = std::min(textWidths[size_t(i)] + PartMargin, availableWidth - DropDownWidth);
        x += place.ButtonWidth - PartOverlap;
        place.DropDownLeft = x;
        x += DropDownWidth + PartGap;
        places.push_back(place);
    }
    return places;
}

// Qt takes a single ampersand in button and menu texts as a shortcut mark; "R&D" has to be passed
// as "R&&D" to show as written.
QString DoubleAmpersands(const QString& text) {
    QString result = text;
    result.replace(QLatin1Char('&'), QStringLiteral("&&"));
    return result;
}

TPathEditor::TPathEditor(QWidget* parent)
    : QWidget(parent), FPanel(new QFrame(this)), FImage(new QLabel(FPanel)), FEdit(new QLineEdit(FPanel)),
      FPopupMenu(new QMenu(this)) {
    resize(width(), EditorHeight);
    setAutoFillBackground(true);
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);

    FPanel->setObjectName(QStringLiteral("PathEditorPanel"));
    FPanel->setAutoFillBackground(true);
    FPanel->setBackgroundRole(QPalette::Base); // the window colour of edits and lists
    FPanel->setFrameStyle(QFrame::NoFrame);
    FPanel->setContextMenuPolicy(Qt::DefaultContextMenu);
    // Panel, icon and edit are plain Qt widgets; their clicks, keys and context menus are handled
    // in eventFilter.
    FPanel->installEventFilter(this);

    FImage->setObjectName(QStringLiteral("PathEditorImage"));
    FImage->setFixedSize(IconSize, IconSize);
    FImage->setAlignment(Qt::AlignCenter);
    FImage->installEventFilter(this);

    FEdit->setObjectName(QStringLiteral("PathEditorEdit"));
    FEdit->setFrame(false);
    FEdit->hide();
    FEdit->installEventFilter(this);

    FPopupMenu->setObjectName(QStringLiteral("PathEditorMenu"));
}

TPathEditor::~TPathEditor() {
    // The workers' QPointers see the editor gone from here on; pending buttons are children of the
    // panel and go with it.
    FPendingControls.clear();
}

// The text is kept even if no item can be made from it; the bar then goes on showing the former
// place. Forcing makes the same path rebuild the bar and emit OnChange again.
void TPathEditor::SetPath(const QString& value) {
    FPath = value;
    if (std::unique_ptr<TPathItem> item = PathProviderManager().CreatePathItem(value))
        SetPathItem(nullptr, item.get(), true);
}

// Only replaces the stored place: the bar, FPath and the icon stay as they are, and OnChange is
// not emitted. Null clears it.
void TPathEditor::SetCurrentPathEx(const TPathItem* item) {
    FCurrentPath = item ? item->Copy() : nullptr;
}

void TPathEditor::SetPathItem(QObject* sender, const TPathItem* item, bool force) {
    if (!item || (!force && item->EqualsTo(FCurrentPath.get())))
        return;
    // Passing the editor itself as sender closes the field without reading the typed text, which
    // would otherwise lead back into this method.
    if (FEditing)
        EndEdit(this);
    // The copy has to come first. The item may be one of the bar's own parts, which BuildParts
    // frees, so it is not touched after this line.
    FCurrentPath = item->Copy();
    FPath = FCurrentPath->GetPath();
    BuildParts(sender, FCurrentPath.get());

    std::unique_ptr<TPathItem> copy = FCurrentPath->Copy();
    if (!copy->GetIsInternalIcon()) {
        const std::unique_ptr<TPathImage> placeholder =
            GetSystemIcon ? GetSystemIcon(this, PathEditorPlaceholderIcon) : nullptr;
        ShowImage(placeholder.get());
        // The key is set before the worker starts, so that its delivery finds a match.
        FRequestKey = copy->GetPath();
        StartFreeOnTerminate(CreateSuspendedThread<TIconExtractThread>(this, std::move(copy)));
    } else {
        copy->LoadImage(IconLoadOptions, IconSize);
        ShowImage(copy->Image());
    }
    // Emitted last, when path and bar already show the new place to the handlers.
    emit OnChange(this);
}

void TPathEditor::SetPathOfClass(
    const std::function<std::unique_ptr<TPathItem>(const QString&, int, int)>& create, const QString& path) {
    // The item is created without its image, since SetPathItem sees to the icon. Without force, a
    // place equal to the current one changes nothing.
    if (std::unique_ptr<TPathItem> item = create(path, PATH_LOAD_NO_IMAGE | PATH_LOAD_FAST, 0))
        SetPathItem(this, item.get(), false);
}

void TPathEditor::StartEdit() {
    // While this is set, resizeEvent and showEvent do not rebuild the bar, whose buttons would
    // come up again during editing.
    FEditing = true;
    FEdit->setText(FPath);
    FEdit->setGeometry(FPanel->contentsRect());
    FEdit->show();
    FEdit->setFocus(Qt::MouseFocusReason);
    ClearParts();
}

void TPathEditor::EndEdit(QObject* sender) {
    // Cleared before the focus moves or the field hides: both can raise FocusOut, and eventFilter
    // would then call this method a second time.
    FEditing = false;
    // Handed on before the edit hides, which would move the keyboard on by itself.
    if (FEdit->hasFocus() && FFocusAfterEdit && FFocusAfterEdit->isVisible())
        FFocusAfterEdit->setFocus(Qt::OtherFocusReason);
    FEdit->hide();
    if (sender == this)
        return;
    QString typed = FEdit->text();
    // "~" stands for the home folder, as in a shell.
    if (typed == u'~' || typed.startsWith(QStringLiteral("~/")))
        typed = QDir::homePath() + typed.mid(1);
    // Emptied at each attempt, so that eventFilter, which reads it after this call, sees only the
    // outcome of the latest text.
    FRejectedText.clear();
    if (PathProviderManager().Supports(typed)) {
        SetPath(typed);
        return;
    }
    // Blank or unchanged text does not count as rejected; the bar just comes back.
    if (!typed.trimmed().isEmpty() && typed != FPath)
        FRejectedText = typed;
    // The path shown again without a new change: nothing was chosen.
    if (FCurrentPath)
        BuildParts(this, FCurrentPath.get());
    else
        SetPath(FPath);
}

void TPathEditor::SetSeparatorImage(const QImage& value) {
    FSeparatorImage = value;
}

void TPathEditor::SetCanBreakLoading(bool value) {
    FCanBreakLoading = value;
    UpdateExtendedButton();
}

void TPathEditor::SetShowBorder(bool value) {
    FShowBorder = value;
    FPanel->setFrameStyle(value ? QFrame::Box | QFrame::Plain : QFrame::NoFrame);
}

QStringList TPathEditor::ShownParts() const {
    QStringList paths;
    for (const TPathItem* part : FShownParts)
        paths.append(part->GetPath());
    return paths;
}

void TPathEditor::BuildParts(QObject* sender, const TPathItem* item) {
    // Building calls OnParsePath, and a handler that sets a path there would otherwise start a
    // second build inside the first.
    if (FBuilding)
        return;
    const int available = width() - 20;

    // Buttons retired by earlier builds are deleted once another sender asks for a rebuild. The
    // sender itself is spared, because its click handler may still be running. Without a sender
    // nothing is deleted.
    if (sender && sender != FLastRebuildSender.data()) {
        FLastRebuildSender = sender;
        for (const QPointer<QWidget>& control : std::as_const(FPendingControls))
            if (control && control.data() != sender)
                control->deleteLater();
        FPendingControls.removeIf([sender](const QPointer<QWidget>& c) { return c.data() != sender; });
    }

    setUpdatesEnabled(false);
    FBuilding = true;
    LayoutPanel(); // a hidden editor has had no resize event yet
    // Comes after the deletion above, so the buttons retired now outlive this call and wait for a
    // later one.
    ClearParts();
    ParsePath(item);

    if (FParts.Count() > 0) {
        const QFontMetrics metrics(font());
        std::vector<int> widths;
        for (int i = 0; i < FParts.Count(); ++i)
            widths.push_back(metrics.horizontalAdvance(FParts[i]->GetDisplayName()));
        const int buttonHeight = FPanel->height() - 1 - (FShowBorder ? 3 : 0);
        for (const TPathPartPlace& place : FitPathParts(widths, available)) {
            TPathItem* part = FParts[place.Part];
            auto* button = new QToolButton(FPanel);
            button->setObjectName(QStringLiteral("PathEditorPart"));
            button->setAutoRaise(true);
            button->setFocusPolicy(Qt::NoFocus);
            button->setToolButtonStyle(Qt::ToolButtonTextOnly);
            button->setGeometry(place.ButtonLeft, 0, place.ButtonWidth, buttonHeight);
            button->setText(DoubleAmpersands(part->GetDisplayName()));
            // The captured part belongs to FParts. It stays valid as long as the button can be
            // clicked, since ClearParts hides the button before it frees the items.
            connect(button, &QToolButton::clicked, this, [this, button, part] { PartClick(button, part); });
            button->show();

            auto* dropDown = new QToolButton(FPanel);
            dropDown->setObjectName(QStringLiteral("PathEditorDropDown"));
            dropDown->setAutoRaise(true);
            dropDown->setFocusPolicy(Qt::NoFocus);
            dropDown->setGeometry(place.DropDownLeft, 0, DropDownWidth, buttonHeight);
            if (!FSeparatorImage.isNull())
                dropDown->setIcon(GlyphIcon(FSeparatorImage));
            connect(dropDown, &QToolButton::clicked, this,
                    [this, dropDown, part] { SeparatorClick(dropDown, part); });
            dropDown->show();
            FShownParts.push_back(part);
        }
        if (!FHideExtendedButton) {
            auto* extended = new QToolButton(FPanel);
            extended->setObjectName(QStringLiteral("PathEditorExtendedButton"));
            extended->setProperty(TagProperty, ExtendedButtonTag);
            extended->setAutoRaise(true);
            extended->setFocusPolicy(Qt::NoFocus);
            extended->setGeometry(width() - ExtendedButtonWidth - 2, 0, ExtendedButtonWidth, buttonHeight);
            connect(extended, &QToolButton::clicked, this, [this] { ExtendedButtonClick(); });
            extended->show();
            UpdateExtendedButton();
        }
    }

    FBuilding = false;
    setUpdatesEnabled(true);
    update();
}

// FShownParts only borrows from FParts, so it is emptied before the items are freed. Buttons are
// hidden and queued, not deleted, as one of them may be the caller. Those already queued are
// skipped and thus not entered twice.
void TPathEditor::ClearParts() {
    FShownParts.clear();
    for (QObject* child : FPanel->children()) {
        auto* control = qobject_cast<QWidget*>(child);
        if (!control || control == FEdit || control == FImage || FPendingControls.contains(control))
            continue;
        control->hide();
        FPendingControls.append(control);
    }
    FParts.FreeItems();
}

void TPathEditor::ParsePath(const TPathItem* item) {
    if (item) {
        std::vector<std::unique_ptr<TPathItem>> chain;
        chain.push_back(item->Copy());
        // The parents of a copy: the copy makes them on demand and owns them.
        for (TPathItem* parent = chain.back()->GetParent(); parent; parent = parent->GetParent())
            chain.push_back(parent->Copy());
        // The chain was gathered from the place up to its root; the bar reads the other way, root
        // first.
        std::reverse(chain.begin(), chain.end());
        for (auto& part : chain)
            FParts.Add(std::move(part));
    }
    // Runs after the parts are in, and for a null item too, so the handler can change the list or
    // supply one.
    if (OnParsePath)
        OnParsePath(this, FParts);
}

void TPathEditor::UpdateExtendedButton() {
    const QIcon glyph = SystemIcon(FCanBreakLoading ? PathEditorStopIcon : PathEditorReloadIcon);
    // Without a glyph the button keeps the icon it has.
    if (glyph.isNull())
        return;
    for (QObject* child : FPanel->children())
        if (auto* button = qobject_cast<QToolButton*>(child))
            if (button->property(TagProperty).toInt() == ExtendedButtonTag)
                button->setIcon(glyph);
}

QIcon TPathEditor::SystemIcon(const QString& iconType) {
    if (!GetSystemIcon)
        return QIcon();
    const std::unique_ptr<TPathImage> image = GetSystemIcon(this, iconType);
    return IconOf(image.get());
}

void TPathEditor::PartClick(QObject* sender, const TPathItem* part) {
    // The part may be freed during this call and must not be used afterwards. OnUserChange follows
    // even if the place was already current and SetPathItem did nothing.
    SetPathItem(sender, part, false);
    emit OnUserChange(this);
}

void TPathEditor::SeparatorClick(QToolButton* button, const TPathItem* part) {
    const std::unique_ptr<TPathItem> copy = part->Copy();
    FRequestKey = copy->GetPath();

    // The entries go before FChildList is freed, because their handlers hold pointers into it.
    FPopupMenu->setDefaultAction(nullptr);
    FPopupMenu->clear();
    FChildList.FreeItems();
    FLoadingAction = FPopupMenu->addAction(SystemIcon(PathEditorLoadingIcon), DoubleAmpersands(FLoadingText));
    FLoadingAction->setData(0);

    // The shown part after the clicked one is the child that lies on the current path;
    // FillChildMenu makes it the default entry. In a bar of root, home, user, the drop-down of
    // home yields user, and that of user yields none.
    const TPathItem* nextPart = nullptr;
    for (size_t i = FShownParts.size(); i-- > 0;) {
        if (FShownParts[i]->GetPath() == copy->GetPath()) {
            if (i + 1 < FShownParts.size())
                nextPart = FShownParts[i + 1];
            break;
        }
    }
    // Must start before exec, which does not return until the menu closes; the list arrives while
    // the menu is open.
    StartFreeOnTerminate(
        CreateSuspendedThread<TDirectoryListingThread>(this, FOnlyFileSystem, nextPart, *copy));

    const QPoint at = FPanel->mapToGlobal(QPoint(button->x(), button->y() + button->height()));
    FPopupMenu->exec(at);
    // A list that comes after closing then finds no loading entry to remove.
    FLoadingAction = nullptr;
}

void TPathEditor::FillChildMenu(TPathItemCollection& children, const TPathItem* item,
                                const TPathItem* nextPart) {
    const QString selected = nextPart ? WithoutTrailingDelimiter(nextPart->GetPath()) : QString();
    // A stale list is freed here, so the worker's collection ends up empty on either path.
    if (!item || FRequestKey != item->GetPath()) {
        children.FreeItems();
        return;
    }
    QList<QAction*> entries;
    for (auto& child : children.TakeAll()) {
        TPathItem* entryItem = child.get();
        // FChildList takes ownership and keeps the item alive for the entry's handler, which gets
        // the bare pointer.
        FChildList.Add(std::move(child));
        auto* entry = new QAction(DoubleAmpersands(entryItem->GetDisplayName()), FPopupMenu);
        // The menu's default entry, which it shows bold.
        if (!selected.isEmpty() && WithoutTrailingDelimiter(entryItem->GetPath()) == selected)
            FPopupMenu->setDefaultAction(entry);
        entry->setIcon(IconOf(entryItem->Image()));
        connect(entry, &QAction::triggered, this, [this, entry, entryItem] { PartClick(entry, entryItem); });
        entries.append(entry);
    }

    const bool open = FPopupMenu->isVisible();
    if (FLoadingAction) {
        FPopupMenu->removeAction(FLoadingAction);
        FLoadingAction->deleteLater();
        FLoadingAction = nullptr;
    }
    FPopupMenu->addActions(entries);
    if (open) {
        // With no children, an open menu closes instead of standing empty; otherwise it grows to
        // fit the new entries.
        if (entries.isEmpty())
            FPopupMenu->close();
        else
            FPopupMenu->adjustSize();
    }
    emit OnFillLevel(this, &FChildList);
}

void TPathEditor::SetItemIcon(const QString& path, const TPathImage* image) {
    if (image && FRequestKey == path)
        ShowImage(image);
}

void TPathEditor::ShowImage(const TPathImage* image) {
    const QIcon icon = IconOf(image);
    // A missing or empty image clears the label, so the former place's icon does not linger.
    FImage->setPixmap(icon.isNull() ? QPixmap() : icon.pixmap(IconSize, IconSize));
}

void TPathEditor::ExtendedButtonClick() {
    // Outside stop mode the button reports a user change with the path unchanged.
    if (FCanBreakLoading)
        emit OnBreakLoading(this);
    else
        emit OnUserChange(this);
}

void TPathEditor::LayoutPanel() {
    FPanel->setGeometry(rect());
    // A height of 25 puts the icon at 12 - 8 = 4.
    FImage->move(2, height() / 2 - IconSize / 2);
    FEdit->setGeometry(FPanel->contentsRect());
}

void TPathEditor::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    LayoutPanel();
    // A hidden editor is left to showEvent, which rebuilds the bar at its final width.
    if (isVisible() && !FEditing && FCurrentPath)
        BuildParts(this, FCurrentPath.get());
}

void TPathEditor::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // A bar built while hidden was fitted to a width its layout has changed since.
    if (!FEditing && FCurrentPath)
        BuildParts(this, FCurrentPath.get());
}

bool TPathEditor::eventFilter(QObject* watched, QEvent* event) {
    if (watched == FEdit) {
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                EndEdit(FEdit);
                // EndEdit has just decided the outcome, so Enter emits exactly one of the two
                // signals. The exchange hands the rejected text over and empties the field.
                if (FRejectedText.isEmpty())
                    emit OnUserChange(this);
                else
                    emit OnPathRejected(this, std::exchange(FRejectedText, QString()));
                return true;
            }
        } else if (event->type() == QEvent::FocusOut && FEditing) {
            // Losing the focus takes the typed text as Enter does, but emits neither OnUserChange
            // nor OnPathRejected.
            EndEdit(FEdit);
        }
    } else if (watched == FPanel) {
        if (event->type() == QEvent::MouseButtonPress &&
            static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton && !FEditing) {
            StartEdit();
            return true;
        }
        if (event->type() == QEvent::ContextMenu) {
            bool handled = false;
            emit OnContextPopup(FPanel, static_cast<QContextMenuEvent*>(event)->pos(), handled);
            // The handler sets the flag through its reference; true stops Qt from processing the
            // event further.
            return handled;
        }
    } else if (watched == FImage) {
        // The icon is no free area of the bar: its clicks stay with it.
        if (event->type() == QEvent::MouseButtonPress)
            return true;
        if (event->type() == QEvent::ContextMenu) {
            bool handled = false;
            emit OnImageContextPopup(this, static_cast<QContextMenuEvent*>(event)->pos(), handled);
            return handled;
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace Zarvik
