/*
 * Drives the Explorer's media preview: the picture viewer, its tool bar and the strip of links to
 * the persons on the picture. The constructor builds the controls and wires buttons, keys and list
 * callbacks, but the viewer comes into being only when the tab is first shown, so code that
 * touches FPreview has to expect null. Showing the tab hands the viewer the files of the
 * selection; the viewer then calls back with the image shown, the button states and the faces
 * found. Faces become person IDs, a worker looks the persons up, and the strip is rebuilt on the
 * form's side if the same file is still shown.
 */
#include "uExplorerPreviewTab.h"

#include "ExplorerUnit.h"
#include "Zarvik.Controls.LoadingSign.h"
#include "Zarvik.Controls.WebLink.h"
#include "Zarvik.Controls.WebLinkList.h"
#include "uControlHelpers.h"
#include "uDBFiles.h"
#include "uDBIcons.h"
#include "uDBListView.h"
#include "uDevicePaths.h"
#include "uExplorerKeys.h"
#include "uExplorerListView.h"
#include "uExplorerTaskCommands.h"
#include "uExplorerToolBars.h"
#include "uFaceDetection.h"
#include "uLogger.h"
#include "uMediaItem.h"
#include "uPeopleRepository.h"
#include "uPersons.h"
#include "uRuntime.h"
#include "uSettings.h"
#include "uThreadTask.h"

#include <QAction>
#include <QEvent>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QToolBar>
#include <QToolButton>

namespace {

// PreviewLeft and PreviewTop are margins in pixels; the resize code subtracts each twice, once for
// either side.
constexpr int PreviewLeft = 2;
constexpr int PreviewTop = 2;
// Side of the square person picture; the lookup asks for previews of this size and the "Select
// person" icon uses it too, so the links line up.
constexpr int PersonPictureSize = 24;

// Shows or hides a widget or separator of the tool bar through its action.
void SetShown(QToolBar* bar, QObject* item, bool shown) {
    // A missing button or separator is ignored, so callers can pass the result of a lookup
    // unchecked.
    if (!bar || !item)
        return;
    // A separator is itself an action of the bar, while a button is reached through the action
    // that carries it. QToolBar manages its widgets' visibility by those actions, so calling
    // hide() on the button itself would not last.
    for (QAction* action : bar->actions())
        if (action == item || bar->widgetForAction(action) == item) {
            action->setVisible(shown);
            return;
        }
}

// Puts a separator before the given button. When the button isn't on the bar, `at` stays null and
// Qt appends the separator at the end. The object name matters: UpdateButtonsState and ItemShown
// find the separator again by it.
QAction* InsertSeparator(QToolBar* bar, QToolButton* before, const QString& name) {
    QAction* at = nullptr;
    for (QAction* action : bar->actions())
        if (bar->widgetForAction(action) == before)
            at = action;
    QAction* separator = bar->insertSeparator(at);
    separator->setObjectName(name);
    return separator;
}

// What the person lookup takes along to its worker. Everything is held by value, and Tab is a
// guarded pointer that turns null when the tab goes, so an answer arriving after that has nowhere
// to go and is dropped.
struct TPersonLookup {
    QString FileName;
    QList<qint32> IDs;
    std::shared_ptr<IDBContext> Context;
    QPointer<TExplorerPreviewTab> Tab;
};

} // namespace

// Decides whether the rating button is enabled. An ID of 0 or below rules out rating only in
// portable mode: (true, 0, false, false) gives false, (false, 0, false, false) gives true. A
// read-only collection or a file on a device rules it out whatever the ID.
bool PreviewItemRatable(bool portable, qint32 id, bool readOnlyCollection, bool onDevice) {
    return !(portable && id <= 0) && !readOnlyCollection && !onDevice;
}

// Maps a rating to its picture in the preview's image list. Zero and above are the index itself;
// negative ratings come in tens and follow after 6, so -10 gives 7 and -50 gives 11. The division
// truncates, so -1 to -9 would give 6.
int PreviewRatingImageIndex(qint32 rating) {
    return rating < 0 ? 6 - rating / 10 : rating;
}

TExplorerPreviewTab::TExplorerPreviewTab(TExplorerForm& form) : QObject(&form), FForm(form) {
    // Default way from faces to person IDs: faces without data or without an assigned person are
    // skipped. A person found on two faces is listed twice here; the lookup drops the repeat.
    PersonIDsOf = [](const TFaceDetectionResult* faces) {
        QList<qint32> ids;
        for (int i = 0; i < faces->GetCount(); ++i)
            if (const TFaceDetectionResultItem& face = faces->GetItem(i);
                face.Data && face.Data->PersonID > 0)
                ids << face.Data->PersonID;
        return ids;
    };
    Portable = [] { return FolderView(); };
    PopupMenu = [](QMenu* menu, const QPoint& global) { menu->popup(global); };
    // The list's rating menu and the viewer it opens reach the preview through the list.
    TExplorerListView& list = form.ListView();
    list.SetPreviewRating = [this](int rating) { SetRating(rating); };
    list.PreviewPicture = [this](const QString& fileName, QImage& picture) {
        return ShownPicture(fileName, picture);
    };

    QWidget* panel = form.Frame().TsMediaPreview;
    QToolBar* bar = form.ToolBars().ToolBarPreview();
    // This button is created here rather than by the tool bars object, which is why Button()
    // answers for its name separately.
    FRatingButton = new QToolButton(bar);
    FRatingButton->setObjectName(QStringLiteral("TbPreviewRating"));
    FRatingButton->setAutoRaise(true);
    FRatingButton->setProperty(TExplorerToolBars::ImageIndexProperty, 0);
    QToolButton* open = Button(QStringLiteral("TbPreviewOpen"));
    // The order of these inserts makes the layout. What goes before `open` lands directly in front
    // of it, so the rotate separator, the rating button and the rating separator end up in that
    // sequence, followed by the open button.
    InsertSeparator(bar, Button(QStringLiteral("TbPreviewRotateCW")),
                    QStringLiteral("TbPreviewNavigationSeparator"));
    InsertSeparator(bar, open, QStringLiteral("TbPreviewRotateSeparator"));
    // insertWidget wants the action in front of which to insert, not the button, so the open
    // button's action is searched first.
    QAction* openAction = nullptr;
    for (QAction* action : bar->actions())
        if (bar->widgetForAction(action) == open)
            openAction = action;
    bar->insertWidget(openAction, FRatingButton);
    InsertSeparator(bar, open, QStringLiteral("TbPreviewRatingSeparator"));
    InsertSeparator(bar, Button(QStringLiteral("TbPreviewInfo")), QStringLiteral("TbPreviewInfoSeparator"));
    // Checkable, because the handler below reads the wanted state from isChecked() and
    // UpdateButtonsState writes it back from the viewer's state.
    Button(QStringLiteral("TbPreviewInfo"))->setCheckable(true);
    connect(FRatingButton, &QToolButton::clicked, this, [this] { TbPreviewRatingClick(FRatingButton); });

    TExplorerToolBars& bars = form.ToolBars();
    // The handlers are set before any viewer exists, hence the null checks in those that call it
    // directly.
    bars.SetHandler(QStringLiteral("TbPreviewPrevious"), [this] { TbPreviewPreviousClick(); });
    bars.SetHandler(QStringLiteral("TbPreviewNext"), [this] { TbPreviewNextClick(); });
    bars.SetHandler(QStringLiteral("TbPreviewRotateCW"), [this] {
        if (FPreview)
            FPreview->RotateCW();
    });
    bars.SetHandler(QStringLiteral("TbPreviewRotateCCW"), [this] {
        if (FPreview)
            FPreview->RotateCCW();
    });
    bars.SetHandler(QStringLiteral("TbPreviewInfo"), [this] {
        if (FPreview)
            FPreview->SetShowInfo(Button(QStringLiteral("TbPreviewInfo"))->isChecked());
    });

    // The strip, the face count and the busy sign are children of the panel placed by hand in
    // TsMediaPreviewResize, and stay hidden until there is something to show.
    FPersonsStrip = new Zarvik::TWebLinkList(panel);
    FPersonsStrip->setObjectName(QStringLiteral("WllPersonsPreview"));
    FPersonsStrip->hide();
    FFaceCount = new Zarvik::TWebLink(panel);
    FFaceCount->setObjectName(QStringLiteral("WlFaceCount"));
    FFaceCount->hide();
    FDetectingFaces = new Zarvik::TLoadingSign(panel);
    FDetectingFaces->setObjectName(QStringLiteral("LsDetectingFaces"));
    FDetectingFaces->hide();
    form.Keys().SetPersonsStrip(FPersonsStrip);

    FPersonMenu = new QMenu(&form);
    FPersonMenu->setObjectName(QStringLiteral("PmPreviewPersonItem"));
    // Text and icon number of each entry; personNames below runs parallel, so an entry added or
    // moved here must be added or moved there, and the loop's count adjusted.
    const std::pair<const char*, int> personEntries[] = {
        {"Find pictures", 10}, {"Update avatar", 128}, {"Properties", 7}};
    const char* const personNames[] = {"MiPreviewPersonFind", "MiPreviewPersonUpdateAvatar",
                                       "MiPreviewPersonProperties"};
    for (int i = 0; i < 3; ++i) {
        QAction* action = FPersonMenu->addAction(Icons().GetQIcon(personEntries[i].second),
                                                 form.L(QString::fromUtf8(personEntries[i].first)));
        action->setObjectName(QString::fromUtf8(personNames[i]));
        action->setEnabled(false); // the person commands enable them
    }

    FPanel = panel;
    // The panel's resize events arrive through eventFilter, which lays out the viewer and the
    // strip again.
    panel->installEventFilter(this);
    connect(&form, &TExplorerForm::PreviewTabShown, this, &TExplorerPreviewTab::ShowPreviewTab);
    // Keyboard commands take the same paths as the buttons. The rating command passes no sender,
    // so the target of the rating is set but no menu pops up.
    connect(&form.Keys(), &TExplorerKeys::CommandRequested, this, [this](TExplorerCommand command, int) {
        if (command == TExplorerCommand::PreviewNext || command == TExplorerCommand::PreviewNextBySpace)
            TbPreviewNextClick();
        else if (command == TExplorerCommand::PreviewPrevious)
            TbPreviewPreviousClick();
        else if (command == TExplorerCommand::PreviewRating)
            TbPreviewRatingClick(nullptr);
        else if (command == TExplorerCommand::CancelFaceSelection && FPreview)
            FPreview->StopPersonSelection();
    });
}

TExplorerPreviewTab::~TExplorerPreviewTab() = default;

bool TExplorerPreviewTab::eventFilter(QObject* watched, QEvent* event) {
    // A resize can come before the viewer is created; CreatePreview does the first layout itself
    // in that case. The event is passed on, so the panel still handles it.
    if (watched == FPanel && event->type() == QEvent::Resize && FPreview && FPersonsStrip)
        TsMediaPreviewResize();
    return QObject::eventFilter(watched, event);
}

QToolButton* TExplorerPreviewTab::Button(const QString& name) const {
    if (name == u"TbPreviewRating")
        return FRatingButton;
    return FForm.ToolBars().Button(name);
}

void TExplorerPreviewTab::CreatePreview() {
    // Keyed on its own flag and not on FPreview, since a null viewer is a valid outcome; otherwise
    // a second call would add another label.
    if (FCreated)
        return;
    FCreated = true;
    QWidget* panel = FForm.Frame().TsMediaPreview;
    FPreview = CreateImageViewer();
    if (!FPreview) {
        // No viewer installed: the texts on a plain label, no tool bar.
        FTextLabel = new QLabel(panel);
        FTextLabel->setObjectName(QStringLiteral("LbPreviewText"));
        FTextLabel->setAlignment(Qt::AlignCenter);
        FTextLabel->setWordWrap(true);
        if (auto* layout = qobject_cast<QBoxLayout*>(panel->layout()))
            layout->insertWidget(0, FTextLabel, 1);
        FForm.ToolBars().ToolBarPreview()->hide();
        return;
    }
    // The viewer gets its parent and position first, then the controls it shares with this tab,
    // then the callbacks.
    FPreview->AttachTo(&FForm, panel, PreviewTop, PreviewLeft);
    FPreview->SetFaceDetectionControls(FFaceCount, FDetectingFaces, FForm.ToolBars().ToolBarPreview());
    FPreview->SetOnImageChanged([this](QObject*, bool newImage) { ItemShown(newImage); });
    FPreview->SetOnNextImage([this](QObject*) { TbPreviewNextClick(); });
    FPreview->SetOnPreviousImage([this](QObject*) { TbPreviewPreviousClick(); });
    // A double-click on the picture opens it as the tool bar's open button does.
    FPreview->SetOnImageDblClick([this](QObject*) { FForm.TaskCommands().TbbPlayClick(); });
    FPreview->SetOnPersonsFound([this](QObject*, const QString& fileName, const TFaceDetectionResult* faces) {
        OnPersonsFoundOnPreview(fileName, faces);
    });
    // ItemShown disables the old links when a new image appears; ending a person selection makes
    // the links in the strip usable again.
    FPreview->SetOnStopPersonSelection([this](QObject*) {
        if (FPersonsStrip)
            for (Zarvik::TWebLink* link : FPersonsStrip->findChildren<Zarvik::TWebLink*>())
                link->setEnabled(true);
    });
    FPreview->SetOnUpdateButtonsState(
        [this](QObject*, TButtonStates& states) { UpdateButtonsState(states); });
    // The face count and the busy sign show once the preview detects faces.
    FFaceCount->hide();
    FDetectingFaces->hide();
    TsMediaPreviewResize();
}

// Goes to the viewer or, without one, to the fallback label; before CreatePreview neither exists
// and the text is lost.
void TExplorerPreviewTab::SetText(const QString& text) {
    if (FPreview)
        FPreview->SetText(text);
    else if (FTextLabel)
        FTextLabel->setText(text);
}

QString TExplorerPreviewTab::ShownText() const {
    if (FPreview)
        return FPreview->GetText();
    return FTextLabel ? FTextLabel->text() : QString();
}

void TExplorerPreviewTab::ForgetShownPictures() {
    // The viewer takes the same file names for the same pictures and only refreshes their fields.
    if (FPreview)
        FPreview->LoadFiles(std::make_unique<TMediaItemCollection>());
}

void TExplorerPreviewTab::ShowPreviewTab() {
    CreatePreview();
    TDBListView& list = *FForm.Frame().ElvMain;
    const QModelIndexList selected = list.selectionModel()->selectedIndexes();
    // Two cases share this exit: with nothing selected the user is asked to select, and with a
    // selection but no viewer the label is emptied.
    if (selected.isEmpty() || !FPreview) {
        SetText(FForm.L(selected.isEmpty() ? SelectText : QString()));
        return;
    }
    // The selection model gives its indexes in no promised order, so the topmost row is searched:
    // rows 7, 3, 5 start the viewer's list from 3.
    int first = selected.front().row();
    for (const QModelIndex& index : selected)
        first = std::min(first, index.row());
    FPreview->LoadFiles(FForm.ItemList().GetItemsForViewer(first, false));
}

// Previous and next for buttons, keys and the viewer's own requests. With several rows selected
// the viewer steps through its loaded files and the selection stays; with one or none the
// selection in the list itself moves.
void TExplorerPreviewTab::MoveWithinList(bool next) {
    TDBListView& list = *FForm.Frame().ElvMain;
    QItemSelectionModel* selection = list.selectionModel();
    TExplorerItemModel& model = FForm.ItemList().Model();
    QList<int> rows;
    for (const QModelIndex& index : selection->selectedIndexes())
        rows << index.row();
    if (rows.size() > 1) {
        if (FPreview) {
            if (next)
                FPreview->LoadNextFile();
            else
                FPreview->LoadPreviousFile();
        }
    } else if (model.Count() > 0) {
        int row;
        if (rows.size() == 1) {
            // Steps wrap around: with 5 rows, next from row 4 gives 5 and becomes 0, previous from
            // row 0 gives -1 and becomes 4. A single row leads back to itself.
            row = rows.front() + (next ? 1 : -1);
            if (row >= model.Count())
                row = 0;
            else if (row < 0)
                row = model.Count() - 1;
        } else {
            // Without a selection, next starts at the first row and previous at the last.
            row = next ? 0 : model.Count() - 1;
        }
        const QModelIndex index = model.index(row);
        selection->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
        list.scrollTo(index);
    }
    // Focus returns to the list even when nothing moved, so that the keys go on working there
    // after a click on the tool bar.
    list.setFocus();
    list.updateGeometry();
}

void TExplorerPreviewTab::TbPreviewPreviousClick() {
    MoveWithinList(false);
}

void TExplorerPreviewTab::TbPreviewNextClick() {
    MoveWithinList(true);
}

// Notes which item a rating picked from the menu is meant for, then pops up the menu below the
// button. The target is one number: an ID from 1 up names a record, zero or less names a row of
// the list.
void TExplorerPreviewTab::TbPreviewRatingClick(QObject* sender) {
    if (!FPreview)
        return;
    const TMediaItem& item = FPreview->GetItem();
    if (item.ID >= 1) {
        FRatingTag = item.ID;
    } else {
        // Paths compare exactly here.
        TExplorerItemModel& model = FForm.ItemList().Model();
        const TExplorerFileInfos& infos = model.Infos();
        int found = -1;
        for (int i = 0; i < infos.Count(); ++i)
            if (infos[i].FileName == FPreview->GetFileName()) {
                found = i;
                break;
            }
        // A file that is no longer in the list has no target; the menu keeps its earlier tag and
        // is not shown.
        if (found < 0)
            return;
        // The negated row index: row 4 becomes -4 and row 0 stays 0, which can't clash with a
        // record since those start at 1.
        FRatingTag = -found;
    }
    QMenu* menu = FForm.ToolBars().Menu(QStringLiteral("RatingPopupMenu"));
    if (menu)
        menu->setProperty(TExplorerToolBars::TagProperty, FRatingTag);
    // The tag above is set in either case; only a call with a sender, that is a click, opens the
    // menu.
    if (sender && menu && FRatingButton)
        PopupMenu(menu, FRatingButton->mapToGlobal(QPoint(0, FRatingButton->height())));
}

// Changes just the picture on the button; nothing is stored here and the viewer's item keeps its
// own rating.
void TExplorerPreviewTab::SetRating(int rating) {
    if (FPreview)
        ShowRating(rating);
}

// The index is put on the button even if the image list has no picture for it; the previous icon
// then stays.
void TExplorerPreviewTab::ShowRating(qint32 rating) {
    const int index = PreviewRatingImageIndex(rating);
    FRatingButton->setProperty(TExplorerToolBars::ImageIndexProperty, index);
    const QImage picture = FForm.ToolBars().ImlPreview().Image(index);
    if (!picture.isNull())
        FRatingButton->setIcon(QPixmap::fromImage(picture));
}

// Lends the picture on display to a caller that wants the same file. Refused while the viewer
// shows a text, when the names differ in any character, or when the viewer has no bitmap; in that
// last case `picture` has already been overwritten with a null image.
bool TExplorerPreviewTab::ShownPicture(const QString& fileName, QImage& picture) const {
    if (!FPreview || !FPreview->GetText().isEmpty() || FPreview->GetFileName() != fileName)
        return false;
    picture = FPreview->GetDisplayBitmap();
    return !picture.isNull();
}

// Applies a pending layout at once instead of on the next event, so the bar is in place after
// buttons were shown or hidden.
void TExplorerPreviewTab::CentreToolBar() {
    if (QWidget* panel = FForm.Frame().TsMediaPreview; panel && panel->layout())
        panel->layout()->activate();
}

// Carries the viewer's button states over to the tool bar. Painting is off meanwhile so the
// changes appear in one go; an early return added in between would leave the panel frozen.
void TExplorerPreviewTab::UpdateButtonsState(TButtonStates& states) {
    QWidget* tab = FForm.Frame().TsMediaPreview;
    tab->setUpdatesEnabled(false);
    QToolBar* bar = FForm.ToolBars().ToolBarPreview();
    const std::pair<TImageViewerButton, const char*> buttons[] = {
        {ivbPrevious, "TbPreviewPrevious"}, {ivbNext, "TbPreviewNext"},
        {ivbRotateCW, "TbPreviewRotateCW"}, {ivbRotateCCW, "TbPreviewRotateCCW"},
        {ivbRating, "TbPreviewRating"},     {ivbInfo, "TbPreviewInfo"}};
    QHash<TImageViewerButton, bool> visible;
    for (const auto& [type, name] : buttons) {
        const TButtonState& state = states.GetButtonByType(type);
        QToolButton* button = Button(QString::fromUtf8(name));
        visible.insert(type, state.HasState(ivsVisible));
        SetShown(bar, button, state.HasState(ivsVisible));
        if (button)
            button->setEnabled(state.HasState(ivsEnabled));
        // Only the info button is a toggle, so the pressed state is taken over for it alone.
        if (type == ivbInfo && button)
            button->setChecked(state.HasState(ivsDown));
    }
    const auto separator = [bar](const char* name) {
        return bar->findChild<QAction*>(QString::fromUtf8(name));
    };
    // Separators follow the buttons they set apart, so a hidden group leaves no stray line: the
    // navigation one stays while either arrow is visible, the rotate one goes by the
    // counter-clockwise button alone.
    SetShown(bar, separator("TbPreviewNavigationSeparator"), visible[ivbPrevious] || visible[ivbNext]);
    SetShown(bar, separator("TbPreviewRotateSeparator"), visible[ivbRotateCCW]);
    SetShown(bar, separator("TbPreviewRatingSeparator"), visible[ivbRating]);
    SetShown(bar, separator("TbPreviewInfoSeparator"), visible[ivbInfo]);
    CentreToolBar();
    tab->setUpdatesEnabled(true);
}

// Called by the viewer after it shows an item. A new image also invalidates the strip and decides
// anew whether rating is allowed; otherwise only the rating display is refreshed and the button's
// enabled state is left as it was.
void TExplorerPreviewTab::ItemShown(bool newImage) {
    if (!FPreview)
        return;
    const TMediaItem& item = FPreview->GetItem();
    QToolBar* bar = FForm.ToolBars().ToolBarPreview();
    if (newImage) {
        QWidget* tab = FForm.Frame().TsMediaPreview;
        tab->setUpdatesEnabled(false);
        // The links of the previous picture are blanked, disabled and marked rather than removed,
        // so the strip keeps its place until the faces of the new one are known and it is rebuilt.
        if (FPersonsStrip)
            for (Zarvik::TWebLink* link : FPersonsStrip->findChildren<Zarvik::TWebLink*>()) {
                link->SetText(QString());
                link->setEnabled(false);
                link->setProperty("Stale", true);
            }
        FRatingButton->setEnabled(PreviewItemRatable(Portable(), item.ID, IsReadOnlyPortableCollection(),
                                                     IsDevicePath(item.FileName)));
        tab->setUpdatesEnabled(true);
    }
    // The button shows the rating even where it can't be changed; the enabled state set above is
    // what blocks rating.
    SetShown(bar, FRatingButton, true);
    ShowRating(item.Rating);
    SetShown(bar, bar->findChild<QAction*>(QStringLiteral("TbPreviewRatingSeparator")), true);
    CentreToolBar();
}

// Lays out from top to bottom: viewer, persons strip, tool bar. The strip's width has to be set
// first, because its links wrap to that width and the resulting height decides what is left for
// the viewer.
void TExplorerPreviewTab::TsMediaPreviewResize() {
    if (!FPreview)
        return;
    QWidget* panel = FForm.Frame().TsMediaPreview;
    QToolBar* bar = FForm.ToolBars().ToolBarPreview();
    const int stripLeft = PreviewLeft;
    FPersonsStrip->setGeometry(stripLeft, FPersonsStrip->y(), std::max(0, panel->width() - stripLeft - 5),
                               FPersonsStrip->height());
    FPersonsStrip->ReallignList();
    FPersonsStrip->AutoHeight(PersonsStripMaxHeight);
    // A hidden strip takes no room from the viewer. With a panel of 400 by 500, a bar 30 high and
    // a visible strip 40 high, the viewer gets 396 by 416, the bar line is at 469 and the strip
    // starts at 423.
    const int stripHeight = FPersonsStrip->isVisible() ? FPersonsStrip->height() : 0;
    FPreview->ResizeTo(panel->width() - 2 * PreviewLeft,
                       panel->height() - 2 * PreviewTop - bar->height() - stripHeight - 10);
    const int barTop = panel->height() - bar->height() - 1;
    FPersonsStrip->move(stripLeft, barTop - 6 - FPersonsStrip->height());
    // The busy sign and the face count keep their horizontal position; only their height is tied
    // to the bar, the count being centred on it.
    FDetectingFaces->move(FDetectingFaces->x(), barTop);
    FFaceCount->move(FFaceCount->x(), barTop + (bar->height() - FFaceCount->height()) / 2);
}

void TExplorerPreviewTab::ClearPersonsStrip() {
    FPersonsStrip->Clear();
}

void TExplorerPreviewTab::AddSelectPersonLink() {
    Zarvik::TWebLink* link = FPersonsStrip->AddLink(false);
    link->setObjectName(QStringLiteral("WlSelectPerson"));
    link->SetText(FForm.L(QStringLiteral("Select person")));
    link->SetIconWidth(PersonPictureSize);
    link->SetIconHeight(PersonPictureSize);
    link->LoadFromResource(QStringLiteral("Persons"));
    link->setToolTip(FForm.L(QStringLiteral("Middle mouse button or shift + selection using mouse")));
    // An assigned SelectPerson handler takes precedence; without one the viewer starts marking a
    // person itself.
    connect(link, &Zarvik::TWebLink::OnClick, this, [this](QObject*) {
        if (SelectPerson)
            SelectPerson();
        else if (FPreview)
            FPreview->StartPersonSelection();
    });
}

void TExplorerPreviewTab::OnPersonsFoundOnPreview(const QString& fileName,
                                                  const TFaceDetectionResult* faces) {
    // Without a result or a way to read it the list is empty, which leads to the "no persons"
    // display.
    PersonsFound(fileName, PersonIDsOf && faces ? PersonIDsOf(faces) : QList<qint32>());
}

// Fills the strip for the given IDs. An empty list is settled here at once; otherwise the names
// and pictures are fetched on a worker and BuildPersonsStrip finishes the job.
void TExplorerPreviewTab::PersonsFound(const QString& fileName, const QList<qint32>& personIDs) {
    QList<qint32> persons;
    for (qint32 id : personIDs)
        if (id > 0)
            persons << id;
    QWidget* tab = FForm.Frame().TsMediaPreview;
    if (persons.isEmpty()) {
        tab->setUpdatesEnabled(false);
        ClearPersonsStrip();
        // The strip is left out when the viewer shows a text instead of a picture, or when the
        // user's setting hides an empty one.
        const bool hide =
            (FPreview && !FPreview->GetText().isEmpty()) ||
            AppSettings().ReadBool(QStringLiteral("FaceDetection"), QStringLiteral("AutoHidePanel"), false);
        // Shown or hidden ahead of the layout call below, which checks the strip's visibility to
        // decide how much height it takes.
        if (hide) {
            FPersonsStrip->hide();
        } else {
            auto* text = new QLabel(FForm.L(QStringLiteral("No persons on the photo")));
            text->setObjectName(QStringLiteral("LbNoPersons"));
            FPersonsStrip->AddControl(text, true);
            AddSelectPersonLink();
            FPersonsStrip->show();
        }
        TsMediaPreviewResize();
        tab->setUpdatesEnabled(true);
        return;
    }
    // The context is fetched here, before the worker starts, so the worker never has to reach into
    // the form.
    TPersonLookup lookup{fileName, persons, FForm.Context(), this};
    TThreadTask::CreateForWindow<TPersonLookup>(
        &FForm,
        [](TThreadTask& thread, TPersonLookup& data) {
            std::vector<TPreviewPerson> found;
            QList<qint32> seen;
            const std::shared_ptr<IPeopleRepository> people =
                data.Context ? data.Context->PeopleRepository() : nullptr;
            for (qint32 id : data.IDs) {
                // Each person is looked up once: IDs 5, 5, 9 give two lookups. Without a
                // repository nothing is found, and the strip is built with its title and the
                // "Select person" link alone.
                if (seen.contains(id) || !people)
                    continue;
                seen << id;
                std::unique_ptr<TPerson> person = people->GetPersonByID(id, true);
                if (!person)
                    continue;
                found.push_back({id, person->Name, person->GetPreview(PersonPictureSize, PersonPictureSize)});
            }
            // Sorted by name in the user's locale, so the order doesn't depend on where the faces
            // are in the picture.
            std::sort(found.begin(), found.end(), [](const TPreviewPerson& a, const TPreviewPerson& b) {
                return QString::localeAwareCompare(a.Name, b.Name) < 0;
            });
            // Widgets may only be touched on the GUI thread, hence the detour. The function refers
            // to the worker's own variables, so it has to finish before the worker goes on; Tab is
            // checked inside it, where the tab can't vanish in between.
            TThreadTask::ThreadSynchronizeProc(thread, [&] {
                if (data.Tab)
                    data.Tab->BuildPersonsStrip(data.FileName, found);
            });
        },
        std::move(lookup));
}

void TExplorerPreviewTab::BuildPersonsStrip(const QString& fileName,
                                            const std::vector<TPreviewPerson>& persons) {
    // A late answer for an image no longer shown is dropped.
    if (!FPreview || FPreview->GetFileName() != fileName)
        return;
    QWidget* tab = FForm.Frame().TsMediaPreview;
    tab->setUpdatesEnabled(false);
    ClearPersonsStrip();
    auto* title = new QLabel(FForm.L(QStringLiteral("Persons on photo:")));
    title->setObjectName(QStringLiteral("LbPersonsOnPhoto"));
    FPersonsStrip->AddControl(title, true);
    for (const TPreviewPerson& person : persons) {
        Zarvik::TWebLink* link = FPersonsStrip->AddLink(false);
        link->setObjectName(QStringLiteral("WlPerson%1").arg(person.ID));
        link->SetText(person.Name);
        QFont bold = link->font();
        bold.setBold(true);
        link->setFont(bold);
        link->SetIcon(person.Picture);
        // The link carries its person's ID, so whoever gets the link from the menu can tell the
        // person.
        link->setProperty(TExplorerToolBars::TagProperty, person.ID);
        // A copy for the handlers: `person` belongs to the caller's list, which is gone by the
        // time the mouse moves.
        const qint32 id = person.ID;
        connect(link, &Zarvik::TWebLink::OnMouseEnter, this, [this, id](QObject*) {
            if (FPreview)
                FPreview->HighlightPerson(id);
        });
        connect(link, &Zarvik::TWebLink::OnMouseLeave, this, [this](QObject*) {
            // Opening the menu makes the mouse leave the link; the highlight isn't reset from here
            // while a popup is open.
            if (FPreview && !IsPopupMenuActive())
                FPreview->ResetPersonHighlight();
        });
        connect(link, &Zarvik::TWebLink::OnMouseUp, this, [this, link](QObject*) {
            // One menu serves all person links, so it is told which link it was opened for; its
            // tag is the link object, not the ID.
            FPersonMenu->setProperty(TExplorerToolBars::TagProperty, QVariant::fromValue<QObject*>(link));
            if (FPreview)
                FPreview->ResetPersonHighlight();
            PopupMenu(FPersonMenu, link->mapToGlobal(QPoint(0, link->height())));
        });
    }
    // The next person is marked from here too: the face link that offers it does not fit beside a
    // narrow preview's tool bar.
    AddSelectPersonLink();
    TsMediaPreviewResize();
    FPersonsStrip->show();
    tab->setUpdatesEnabled(true);
    // Sent only after a strip with looked-up persons was built, not for a dropped answer nor for
    // the "no persons" display.
    emit PersonsStripBuilt(fileName);
}
