/*
 * Shows the editor's undo history as a list and drives the editor from it. FActions and the rows
 * of FList run in parallel, and FPosition counts the steps now applied, so the current row is
 * FPosition - 1 and 0 means none. The editor's changes come in through OnHistoryChange, which
 * moves the position. A click on a row goes the other way, calling the editor's undo or redo until
 * the position reaches that row. Until SetEditor has run, clicks on rows and loading do nothing.
 */
#include "uActionsForm.h"

#include "ImageHistoryUnit.h"
#include "ToolsUnit.h"
#include "UnitDBFileDialogs.h"
#include "Zarvik.Controls.StyleServices.h"
#include "Zarvik.Controls.WebLink.h"
#include "uActionFiles.h"
#include "uEditorTools.h"
#include "uImageEditor.h"
#include "uThemesUtils.h"
#include "uTranslate.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QListWidget>
#include <QPainter>
#include <QScreen>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

namespace {

constexpr int ClientWidth = 281;
constexpr int ClientHeight = 229;
constexpr int TopPanelHeight = 65;
constexpr int ItemHeight = 22;
// One slot for the open entry and one per row of EntryTexts. The results of IconIndexOf must stay
// below it, as SetEditor indexes FImages with them untested.
constexpr int ImageCount = 10;
const QString EditorScope = QStringLiteral("Editor");
const QString ActionsFilter = QStringLiteral("Lumoria actions file (*.dbact)|*.dbact");

// The entry texts by tool kind; the icon index is the kind less one (open 0).
struct TEntryText {
    TEditorToolKind Kind;
    const char* Text;
};
constexpr TEntryText EntryTexts[] = {
    {ekCrop, "Crop"},       {ekRotate, "Rotate"}, {ekResize, "Resize"},
    {ekEffects, "Effects"}, {ekColors, "Colors"}, {ekRedEye, "Red eye"},
    {ekText, "Text"},       {ekBrush, "Brush"},   {ekInsertImage, "Insert image"}};

int IconIndexOf(TEditorToolKind kind) {
    return int(kind) - 1;
}

} // namespace

// The action string is kept whatever the tool, so an entry without text is still saved. The fixed
// text is set first, and a non-empty caption from the tool replaces it.
TActionObject ActionEntry(const QString& action, QString& text) {
    TActionObject entry;
    entry.Action = action;
    text.clear();
    const QString toolID = ActionToolID(action);
    if (toolID.compare(OpenToolID, Qt::CaseInsensitive) == 0) {
        text = TranslateText(QStringLiteral("Open"), EditorScope);
        return entry;
    }
    const std::optional<TEditorToolInfo> info = EditorToolByID(toolID);
    if (!info)
        return entry;
    for (const TEntryText& t : EntryTexts)
        if (t.Kind == info->Kind) {
            entry.ImageIndex = IconIndexOf(t.Kind);
            text = TranslateText(QString::fromLatin1(t.Text), EditorScope);
        }
    if (info->ActionCaption) {
        const QString caption = info->ActionCaption(action);
        if (!caption.isEmpty())
            text = caption;
    }
    return entry;
}

QString ActionsFileName(const QString& chosen) {
    // Only the part after the last dot counts: "a.DbAct" stays as it is, "steps.v2" becomes
    // "steps.v2.dbact".
    if (QFileInfo(chosen).suffix().toUpper() == QStringLiteral("DBACT"))
        return chosen;
    return chosen + QStringLiteral(".dbact");
}

// Paints an entry: the current one in the theme's selected-list colours, its icon and its text.
class TActionsForm::TDelegate : public QStyledItemDelegate {
public:
    explicit TDelegate(TActionsForm* form) : QStyledItemDelegate(form), FForm(form) {}

    // Reads the form's fields at paint time, so a change of position needs a repaint but no change
    // to the items.
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        const TDatabaseTheme& theme = Theme();
        const bool current = index.row() == FForm->FPosition - 1;
        const QColor background =
            Zarvik::ToQColor(current ? theme.GetListSelectedColor() : theme.GetListColor());
        const QColor textColor =
            Zarvik::ToQColor(current ? theme.GetListSelectedFontColor() : theme.GetListFontColor());
        const QRect r = option.rect;
        painter->save();
        painter->fillRect(r, background);
        painter->setPen(background);
        // drawRect() with a thin pen reaches one pixel past the width and height, hence the
        // adjustment.
        painter->drawRect(r.adjusted(0, 0, -1, -1));
        painter->setPen(Zarvik::ToQColor(theme.GetWindowColor()));
        const size_t row = size_t(index.row());
        // A row without an action, or a slot SetEditor left null, is painted without an icon. A
        // negative index turns into a huge one and fails the same tests.
        if (row < FForm->FActions.size()) {
            const size_t image = size_t(FForm->FActions[row].ImageIndex);
            if (image < FForm->FImages.size() && !FForm->FImages[image].isNull())
                painter->drawImage(r.left() + 2, r.top() + 2, FForm->FImages[image]);
        }
        painter->setPen(textColor);
        painter->drawText(QRect(r.left() + 25, r.top() + 2, r.width() - 25, r.height() - 2),
                          Qt::AlignLeft | Qt::AlignTop, index.data(Qt::DisplayRole).toString());
        painter->restore();
    }
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        return QSize(QStyledItemDelegate::sizeHint(option, index).width(), ItemHeight);
    }

private:
    TActionsForm* FForm;
};

TActionsForm::TActionsForm(QWidget* parent) : TDBForm(parent) {
    // Above its own editor only: above every window it would hide the editor's questions.
    setWindowFlags(Qt::Tool);
    // Named as the menu entry that shows it: the form's own name reads as the program's inside.
    setWindowTitle(L(QStringLiteral("Actions")));
    resize(ClientWidth, ClientHeight);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* top = new QWidget(this);
    top->setFixedHeight(TopPanelHeight);
    layout->addWidget(top);
    const struct {
        QString Name;
        QString Text;
        QString Icon;
        void (TActionsForm::*Handler)();
    } links[] = {{SaveLinkName, QStringLiteral("Save To File"), QStringLiteral("SAVETOFILE"),
                  &TActionsForm::SaveToFileClick},
                 {LoadLinkName, QStringLiteral("Load From File"), QStringLiteral("LOADFROMFILE"),
                  &TActionsForm::LoadFromFileClick},
                 {CloseLinkName, QStringLiteral("Close"), QStringLiteral("EXIT"), nullptr}};
    // The links sit at 4, 24 and 44, which fits the panel's height of 65.
    int y = 4;
    for (const auto& l : links) {
        auto* link = new Zarvik::TWebLink(top);
        link->setObjectName(l.Name);
        link->SetText(L(l.Text));
        link->LoadFromResource(l.Icon);
        link->ForceRefresh();
        link->move(8, y);
        y += 20;
        // Copied out of the local array, which is gone by the time the link is clicked. A null
        // handler stands for closing, which hides the window and keeps its list.
        const auto handler = l.Handler;
        connect(link, &Zarvik::TWebLink::OnClick, this, [this, handler] {
            if (handler)
                (this->*handler)();
            else
                hide();
        });
    }
    FList = new QListWidget(this);
    FList->setObjectName(ListName);
    FList->setItemDelegate(new TDelegate(this));
    FList->setUniformItemSizes(true);
    // The delegate marks the current step from FPosition; a selection would be a second mark that
    // need not agree with it.
    FList->setSelectionMode(QAbstractItemView::NoSelection);
    layout->addWidget(FList, 1);
    connect(FList, &QListWidget::itemClicked, this,
            [this](QListWidgetItem* item) { GoToStep(FList->row(item)); });
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

TActionsForm::~TActionsForm() = default;

void TActionsForm::SetEditor(TImageEditor* editor) {
    // A second call or a null editor is ignored, so the binding does not change once made.
    if (FEditor || !editor)
        return;
    FEditor = editor;
    // The slots start as null images, and one whose link or tool is not found stays null. The
    // editor must therefore have made its open link before this call.
    FImages.assign(ImageCount, QImage());
    if (auto* open = editor->findChild<Zarvik::TWebLink*>(EditorNames::Open))
        FImages[0] = open->Icon();
    // The tool links show their registered icons.
    for (const TEntryText& t : EntryTexts)
        if (const std::optional<TEditorToolInfo> info = EditorToolByKind(t.Kind))
            FImages[size_t(IconIndexOf(t.Kind))] = info->Icon;
}

// Undo and redo only move the position and ignore the action; the limits keep it between 0 and the
// number of actions.
void TActionsForm::OnHistoryChange(const QString& action, THistoryAction kind) {
    switch (kind) {
    case THistoryAction::Undo:
        FPosition = std::max(0, FPosition - 1);
        break;
    case THistoryAction::Redo:
        FPosition = std::min(int(FActions.size()), FPosition + 1);
        break;
    case THistoryAction::Add: {
        // A new step after undos drops the undone ones: with five steps and position 3, two rows
        // go, the new one becomes row 3 and the position 4. takeItem() gives up ownership, so the
        // item is deleted here.
        while (int(FActions.size()) > FPosition) {
            FActions.pop_back();
            delete FList->takeItem(FList->count() - 1);
        }
        QString text;
        FActions.push_back(ActionEntry(action, text));
        FList->addItem(text);
        ++FPosition;
        break;
    }
    }
    Refresh();
}

void TActionsForm::Clear() {
    FActions.clear();
    FList->clear();
    FPosition = 0;
    Refresh();
}

void TActionsForm::Refresh() {
    // The current step in sight, the newest one after an Add.
    if (FPosition > 0 && FPosition <= FList->count())
        FList->scrollToItem(FList->item(FPosition - 1));
    FList->viewport()->update();
}

// Brings the current step into view again, as the history may have moved while the window was
// hidden.
void TActionsForm::showEvent(QShowEvent* event) {
    TDBForm::showEvent(event);
    Refresh();
}

void TActionsForm::GoToStep(int row) {
    if (!FEditor || row < 0 || row >= int(FActions.size()))
        return;
    // Step by step through the editor's own undo and redo, which move FPosition; one that does not
    // move (a tool is open) ends the walk.
    while (FPosition - 1 != row) {
        // The click has to report back through OnHistoryChange before it returns, as the position
        // is compared right after it. From position 5 to row 1 the loop undoes three times and
        // ends at position 2.
        const int before = FPosition;
        if (FPosition - 1 > row)
            FEditor->UndoClick();
        else
            FEditor->RedoClick();
        if (FPosition == before)
            return;
    }
}

// Takes in the undone steps past FPosition too, as long as no new step has dropped them.
QStringList TActionsForm::ActionStrings() const {
    QStringList result;
    for (const TActionObject& a : FActions)
        result << a.Action;
    return result;
}

void TActionsForm::SaveToFileClick() {
    DBSaveDialog dialog(this);
    dialog.SetFilter(L(ActionsFilter));
    dialog.SetFilterIndex(1);
    dialog.SetDirectory(EditorDialogFolder(FEditor ? FEditor->GetFileName() : QString()));
    // A cancelled dialog or an empty name ends here, before the remembered folder changes.
    if (!dialog.Execute() || dialog.FileName().isEmpty())
        return;
    RememberEditorDialogFolder(dialog.FileName());
    // The form reports no failed write.
    SaveActionsToFile(ActionsFileName(dialog.FileName()), ActionStrings());
}

// Only hands the file name to the editor. The list is not touched here; new rows can come in only
// through OnHistoryChange.
void TActionsForm::LoadFromFileClick() {
    // A replay takes the editor's tool place: not while a tool is open or another replay runs.
    if (!FEditor || FEditor->OpenToolKind() != ekNone || FEditor->IsReplaying())
        return;
    DBOpenDialog dialog(this);
    dialog.SetFilter(L(ActionsFilter));
    dialog.SetFilterIndex(1);
    dialog.SetDirectory(EditorDialogFolder(FEditor->GetFileName()));
    if (!dialog.Execute() || dialog.FileName().isEmpty())
        return;
    RememberEditorDialogFolder(dialog.FileName());
    // An unreadable file replays nothing, and the editor says so.
    FEditor->ExecuteActionsFile(dialog.FileName());
}
