/*
 * Shows a collection as a panel with its icon, title, activity sign, record count and drop-down
 * arrow, and keeps these up to date. LoadControl has to come first: it stores a copy of the
 * collection's data, creates the child widgets once and lays them out. The layout starts the first
 * count on a worker thread; later changes restart the count through a delay timer. A status timer
 * polls for running work and switches the sign, the tool tips and the icon. FCountLoaded and
 * FUpdating steer all of this: the sign shows while the count is unknown or work is running.
 */
#include "uDatabaseInfoControl.h"

#include "Zarvik.Controls.LoadingSign.h"
#include "Zarvik.Controls.WebLink.h"
#include "Zarvik.Graphics.LayeredBitmap.h"
#include "uBitmapUtils.h"
#include "uCollectionManager.h"
#include "uDBContext.h"
#include "uDBForm.h"
#include "uDBIcons.h"
#include "uDBManager.h"
#include "uExceptions.h"
#include "uExplorerManager.h"
#include "uFileAssociations.h"
#include "uFormInterfaces.h"
#include "uIconUtils.h"
#include "uJPEGImage.h"
#include "uJpegUtils.h"
#include "uLinkListEditorDatabases.h"
#include "uLogger.h"
#include "uMediaRepository.h"
#include "uPictureConversion.h"
#include "uProgramInfo.h"
#include "uResources.h"
#include "uSettings.h"
#include "uTextFormats.h"
#include "uThreadEx.h"
#include "uThreadTask.h"
#include "uTranslate.h"
#include "uUpdaterStorage.h"
#include "uWindowInterfaces.h"

#include <QContextMenuEvent>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPixmap>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace {

const QString NavigateText = QStringLiteral("Navigate to collection file");
const QString RescanText = QStringLiteral("Rescan");
const QString RescanScope = QStringLiteral("CollectionSettings");
const QString EditCollectionText = QStringLiteral("Edit collection");
const QString ProgramIconIndex = QStringLiteral(",0");
const QString ProgramIconResource = QStringLiteral("MAINICON");
constexpr int NavigateImageIndex = 42;
constexpr int RescanImageIndex = 2;
constexpr int LinkFontSize = 11;
// Used both to size the sign and, in InfoControlLayout, to place the count label beside it, so the
// two stay in step.
constexpr int SignSize = 16;
constexpr int ArrowWidth = 20;
constexpr int SeparatorWidth = 2;
constexpr int LargeIconSize = 32;
constexpr int SmallIconSize = 16;

// Gives the number of digits less one: 9 gives 0, 10 gives 1 and 100 gives 2. Zero and negative
// values return early because they have no logarithm.
int DecimalDigits(int value) {
    return value <= 0 ? 0 : static_cast<int>(std::floor(std::log10(double(value))));
}

// The file part of an icon location "file,index".
QString IconLocationFile(const QString& location) {
    const qsizetype comma = location.lastIndexOf(u',');
    // Without a comma, or with one only at the very start, there is no file part to cut off.
    if (comma <= 0)
        return location;
    bool number = false;
    location.mid(comma + 1).trimmed().toInt(&number);
    // The tail is cut only when it is a number: "app.exe,0" gives "app.exe", while "a,b.ico" stays
    // whole because "b.ico" is no index.
    return number ? location.left(comma) : location;
}

bool NamesRunningProgram(const QString& location) {
    const QString file = IconLocationFile(location);
    const QString program = GetProgramFilePath();
    if (file == program)
        return true;
    // Resolves links and relative parts, so two spellings of one file match. The canonical path of
    // a file that does not exist is empty, which must not count as a match.
    const QString canonical = QFileInfo(file).canonicalFilePath();
    return !canonical.isEmpty() && canonical == QFileInfo(program).canonicalFilePath();
}

// The count is for the window, whatever state it moves on to while the count runs: the explorer
// starts a new state at every navigation.
void StartCountTask(IThreadStateOwner* owner, TThreadTask::TTaskThreadProcedure procedure) {
    TThreadTask::CreateForWindow(owner, std::move(procedure));
}

} // namespace

// Pure geometry, computed from left to right. With a panel height of 40, a link of 100 by 20, a
// shown sign of 16 by 16 and a label of 30 by 14 in large mode, the icon ends at 39, the link sits
// at (42, 1), the sign at (42, 24) and the label at (61, 25). The link ends at 142, so the
// separator starts at 145, the arrow at 147, and the width is 169.
TInfoControlLayout InfoControlLayout(const TInfoControlSizes& s) {
    TInfoControlLayout layout;
    const int height = s.PanelHeight;
    const int iconSide = std::max(0, height - 2);
    layout.Icon = QRect(1, 1, iconSide, iconSide);
    // Adds the width instead of using QRect::right(), which gives one pixel less.
    const int iconRight = layout.Icon.x() + layout.Icon.width();
    const int signWidth = s.Sign.width();
    const int signHeight = s.Sign.height();
    const int linkHeight = s.Link.height();

    if (s.SmallMode) {
        const int signTop = (height - signHeight) / 2;
        layout.SignVisible = s.ShowSign;
        // A hidden sign still gets a place, ending at the icon's right edge. What is positioned
        // after it then starts 3 pixels from the icon, as if there were no sign.
        layout.Sign = s.ShowSign ? QRect(iconRight + 3, signTop, signWidth, signHeight)
                                 : QRect(iconRight - signWidth, signTop, signWidth, signHeight);
        const int signRight = layout.Sign.x() + signWidth;
        layout.Link = QRect(signRight + 3, (height - linkHeight) / 2, s.Link.width(), linkHeight);
        layout.LabelVisible = false;
    } else {
        // Centres the link and the sign below it as one block in the height of the panel.
        const int linkTop = height / 2 - (linkHeight + signHeight + 2) / 2;
        layout.Link = QRect(iconRight + 3, linkTop, s.Link.width(), linkHeight);
        const int signTop = linkTop + linkHeight + 3;
        layout.SignVisible = s.ShowSign;
        layout.Sign = s.ShowSign ? QRect(iconRight + 3, signTop, signWidth, signHeight)
                                 : QRect(iconRight - signWidth, signTop, signWidth, signHeight);
        layout.LabelVisible = true;
    }
    // Computed in small mode too, although the label is hidden there and does not count towards
    // the width.
    layout.Label =
        QRect(layout.Sign.x() + SignSize + 3, layout.Sign.y() + (signHeight - s.Label.height()) / 2,
              s.Label.width(), s.Label.height());

    int rightmost = layout.Link.x() + layout.Link.width();
    if (layout.LabelVisible)
        rightmost = std::max(rightmost, layout.Label.x() + layout.Label.width());
    layout.Separator = QRect(rightmost + 3, 0, SeparatorWidth, height);
    layout.Arrow = QRect(layout.Separator.x() + SeparatorWidth, 0, ArrowWidth, height);
    layout.Width = layout.Arrow.x() + ArrowWidth + 2;
    return layout;
}

// True where a count has one digit more than the number below it: 10 against 9, or 100 against 99,
// but not 57 against 56. Counts up to 2 are ruled out first.
bool CountChangesWidth(int count) {
    return count > 2 && DecimalDigits(count) != DecimalDigits(count - 1);
}

// For a collection without an icon this gives the program's path with ",0", which
// NamesRunningProgram recognises, so SetCollectionIcon takes the program's own icon.
QString CollectionIconLocation(const QString& icon) {
    return icon.isEmpty() ? GetProgramFilePath() + ProgramIconIndex : icon;
}

// The pointers are null until CreateChildren has run, and a null Icon is the sign for "not created
// yet". The widgets belong to the control through Qt's parent relation; this struct deletes none
// of them.
struct TDatabaseInfoControl::TWidgets {
    QLabel* Icon = nullptr;
    Zarvik::TWebLink* Title = nullptr;
    Zarvik::TLoadingSign* Sign = nullptr;
    QLabel* Count = nullptr;
    QFrame* Separator = nullptr;
    QLabel* Arrow = nullptr;
    QMenu* Menu = nullptr;
    QAction* Navigate = nullptr;
    QAction* Rescan = nullptr;
    QTimer* Timer = nullptr;
    QTimer* Recount = nullptr;
};

TDatabaseInfoControl::TDatabaseInfoControl(QWidget* parent, IThreadStateOwner* owner)
    : QFrame(parent), FOwner(owner), W(std::make_unique<TWidgets>()) {
    setFrameShape(QFrame::NoFrame);
    setAutoFillBackground(false);
    // Events can arrive from here on, before LoadControl has created any child, so the handlers
    // check the child pointers.
    CollectionEvents().Subscribe(this, TDBEventHandler(this, &TDatabaseInfoControl::CollectionChanged));
}

TDatabaseInfoControl::~TDatabaseInfoControl() {
    // Ends the constructor's subscription, so that no event is sent to a destroyed control.
    CollectionEvents().Unsubscribe(this, TDBEventHandler(this, &TDatabaseInfoControl::CollectionChanged));
}

void TDatabaseInfoControl::CreateChildren() {
    W->Icon = new QLabel(this);
    W->Icon->setObjectName(IconName);
    W->Icon->setAlignment(Qt::AlignCenter);
    W->Icon->setCursor(Qt::PointingHandCursor);
    W->Icon->installEventFilter(this);

    W->Title = new Zarvik::TWebLink(this);
    W->Title->setObjectName(TitleName);
    QFont linkFont = W->Title->font();
    linkFont.setPointSize(LinkFontSize);
    W->Title->setFont(linkFont);
    // Filtered for the context menu only; a left click on the title passes through the filter and
    // reaches EditCollection by the link's own signal.
    W->Title->installEventFilter(this);
    connect(W->Title, &Zarvik::TWebLink::OnClick, this, [this] { EditCollection(); });

    W->Sign = new Zarvik::TLoadingSign(this);
    W->Sign->setObjectName(SignName);
    W->Sign->resize(SignSize, SignSize);
    W->Sign->SetFillPercent(50);
    W->Sign->SetActive(true);

    W->Count = new QLabel(this);
    W->Count->setObjectName(LabelName);

    W->Separator = new QFrame(this);
    W->Separator->setFrameShape(QFrame::VLine);
    W->Separator->setFrameShadow(QFrame::Sunken);

    W->Arrow = new QLabel(this);
    W->Arrow->setObjectName(ArrowName);
    W->Arrow->setAlignment(Qt::AlignCenter);
    W->Arrow->setCursor(Qt::PointingHandCursor);
    W->Arrow->setPixmap(QPixmap::fromImage(GetNavigateDownImage()));
    W->Arrow->installEventFilter(this);

    W->Menu = new QMenu(this);
    // The first entry speaks in the owner window's scope.
    const auto* form = dynamic_cast<const TDBForm*>(FOwner ? FOwner->OwnerObject() : nullptr);
    // The owner may be null or no form at all; the entry then shows the untranslated text.
    const QString navigate = form ? form->L(NavigateText) : NavigateText;
    W->Navigate = W->Menu->addAction(Icons().GetQIcon(NavigateImageIndex), navigate);
    connect(W->Navigate, &QAction::triggered, this, [this] { NavigateToCollectionFile(); });
    W->Menu->addSeparator();
    W->Rescan =
        W->Menu->addAction(Icons().GetQIcon(RescanImageIndex), TranslateText(RescanText, RescanScope));
    connect(W->Rescan, &QAction::triggered, this, [this] { Rescan(); });
    // Whether "Rescan" can be used is decided anew at each opening, since a synchronisation may
    // have started or ended in between.
    connect(W->Menu, &QMenu::aboutToShow, this, [this] { PreparePopupMenu(); });

    W->Timer = new QTimer(this);
    W->Timer->setObjectName(TimerName);
    W->Timer->setInterval(StatusIntervalMs);
    connect(W->Timer, &QTimer::timeout, this, [this] { StatusTimerTimer(); });
    W->Timer->start();

    // A burst of changes (a folder copied in) is counted once, when it calms down.
    W->Recount = new QTimer(this);
    W->Recount->setSingleShot(true);
    W->Recount->setInterval(RecountDelayMs);
    connect(W->Recount, &QTimer::timeout, this, [this] { LoadImagesCount(); });
}

void TDatabaseInfoControl::ScheduleRecount() {
    // Starting a running timer begins its interval again, so each further change pushes the count
    // back. The timer is null while the children do not exist.
    if (W->Recount)
        W->Recount->start();
}

void TDatabaseInfoControl::LoadControl(const TDatabaseInfo& info) {
    std::unique_ptr<TDataObject> copy = info.Clone();
    // Takes over the clone as the control's own object. The cast relies on Clone returning the
    // type it was called on. The clone is made before the old object is released, so even the
    // control's own info could be passed in.
    FInfo.reset(static_cast<TDatabaseInfo*>(copy.release()));
    // Makes Relayout ask for a new count and show the sign. FUpdating stays set until the status
    // timer finds no work running.
    FCountLoaded = false;
    FUpdating = true;
    if (!W->Icon)
        CreateChildren();
    Relayout();
}

bool TDatabaseInfoControl::SmallMode() const {
    return AppSettings().ReadBool(QStringLiteral("Options"), QStringLiteral("UseSmallToolBarButtons"), false);
}

QString TDatabaseInfoControl::CountText() const {
    return FormatCountShort(FCount);
}

// Fits the panel to its current texts and state. The texts are set and measured first, because the
// layout works from the sizes of the title and the count. It also sets the collection's icon
// again, which replaces the picture of an added file.
void TDatabaseInfoControl::Relayout() {
    if (!W->Icon)
        return;
    ++FRelayoutCount;
    const bool small = SmallMode();
    const bool showSign = !FCountLoaded || FUpdating;

    W->Title->SetText(FInfo ? FInfo->Title : QString());
    W->Title->RefreshBuffer(true);
    W->Count->clear();
    const int iconSide = std::max(0, height() - 2);
    W->Icon->setGeometry(1, 1, iconSide, iconSide);
    SetCollectionIcon();

    if (FCountLoaded)
        W->Count->setText(CountText());
    W->Count->adjustSize();

    TInfoControlSizes sizes;
    sizes.PanelHeight = height();
    sizes.Link = W->Title->size();
    sizes.Sign = W->Sign->size();
    sizes.Label = W->Count->size();
    sizes.SmallMode = small;
    sizes.ShowSign = showSign;
    const TInfoControlLayout layout = InfoControlLayout(sizes);

    W->Sign->setGeometry(layout.Sign);
    W->Sign->setVisible(layout.SignVisible);
    W->Title->setGeometry(layout.Link);
    W->Count->setGeometry(layout.Label);
    W->Count->setVisible(layout.LabelVisible);
    if (!small && showSign) {
        const TUpdaterStorage* storage = ExistingUpdaterStorage();
        const QString state = storage ? storage->GetCurrentState() : QString();
        W->Icon->setToolTip(state);
        W->Sign->setToolTip(state);
    }
    W->Separator->setGeometry(layout.Separator);
    W->Arrow->setGeometry(layout.Arrow);
    // Only the width follows the content; the height is taken as given from outside.
    resize(layout.Width, height());

    // Each layout without a known count asks again; the request number makes sure that only the
    // last answer is used.
    if (!FCountLoaded)
        LoadImagesCount();
}

void TDatabaseInfoControl::LoadImagesCount() {
    const std::shared_ptr<IDBContext> context = CurrentCollectionContext();
    // Without an open collection no count is started, so the count stays as it was.
    if (!context)
        return;
    // Becomes null if the control is destroyed while the count runs. The worker holds the context
    // by shared pointer, so that stays alive until the count is done.
    QPointer<TDatabaseInfoControl> self(this);
    // Only the newest count is shown: one asked before a later change may arrive after it.
    const quint64 request = ++FCountRequest;
    StartCountTask(FOwner, [context, self, request](TThreadTask& thread) {
        const int count = context->MediaRepository()->CountActiveRecords();
        TThreadTask::ThreadSynchronizeProc(thread, [self, count, request] {
            // If request 3 is made while 2 is still counting, the answer to 2 finds FCountRequest
            // at 3 and is dropped.
            if (self && self->FCountRequest == request)
                self->CountLoaded(count);
        });
    });
}

void TDatabaseInfoControl::CountLoaded(int count) {
    // Once a count is on show, a new one only replaces the text, and an equal one changes nothing.
    if (FCountLoaded) {
        if (count != FCount) {
            FCount = count;
            UpdateCount();
        }
        return;
    }
    FCount = count;
    // Has to be set before Relayout, which would otherwise leave the label empty and start another
    // count.
    FCountLoaded = true;
    Relayout();
}

void TDatabaseInfoControl::UpdateCount() {
    if (!W->Count)
        return;
    W->Count->setText(CountText());
    W->Count->adjustSize();
    // A full layout reloads the icon and moves every child, so it is kept for counts that gain a
    // digit.
    if (CountChangesWidth(FCount))
        Relayout();
}

// Does two separate things: it shows the picture of a newly added file in place of the
// collection's icon, and it schedules a recount for changes that affect the number of records.
void TDatabaseInfoControl::CollectionChanged(QObject*, int, const TChangedFields& params,
                                             const TEventValues& value) {
    if ((params.Contains(cfAdded) || params.Contains(cfFullRecord)) && value.FileName != FLastAddedPath &&
        W->Icon) {
        // Remembered so that a repeated event for the same file does not draw it again, and so
        // that IconClick knows which file to open. It is set even when the event carries no
        // picture.
        FLastAddedPath = value.FileName;
        if (value.JPEGImage) {
            // A picture that cannot be decoded is logged here, so the recount below still takes
            // place.
            try {
                TJPEGImage jpeg;
                jpeg.Assign(*value.JPEGImage);
                QImage bitmap;
                AssignJpeg(bitmap, jpeg);
                if (!bitmap.isNull()) {
                    bitmap = bitmap.convertToFormat(QImage::Format_BGR888);
                    // Rotation comes before scaling, so the turned picture is what gets fitted: an
                    // icon label of 38 by 38 gives a box of 34 by 34. The shadow is drawn last and
                    // is therefore not scaled.
                    ApplyRotate(bitmap, value.Rotation);
                    KeepProportions(bitmap, W->Icon->width() - 4, W->Icon->height() - 4);
                    QImage shadowed;
                    DrawShadowToImage(shadowed, bitmap);
                    ShowIcon(shadowed);
                    FAddedImageShown = true;
                }
            } catch (const std::exception& e) {
                EventLogException(e);
            }
        }
    }
    // The count is asked again rather than stepped: an event does not tell whether its record was
    // counted before (a record announced deleted twice, one taken over by a file put back).
    if (ChangesRecordCounts(params))
        ScheduleRecount();
}

// Runs at every tick and directly from Rescan. It compares the running work with the last known
// state and lays the panel out only when that changed.
void TDatabaseInfoControl::StatusTimerTimer() {
    if (!W->Icon)
        return;
    const std::shared_ptr<ICollectionManager> manager = CollectionManager();
    const TUpdaterStorage* storage = ExistingUpdaterStorage();
    // Either source is enough: a running synchronisation or tasks waiting in the updater's
    // storage. A missing manager or storage counts as idle.
    const bool updating =
        (manager && manager->RunningSyncCount() > 0) || (storage && storage->TaskCount() > 0);
    if (updating != FUpdating) {
        FUpdating = updating;
        Relayout();
        // What a synchronisation wrote is counted once it ended, announced or not.
        if (!updating && FCountLoaded)
            ScheduleRecount();
    }
    // Without work or without a storage the text is empty, which clears an earlier tool tip.
    const QString state = (!FCountLoaded || FUpdating) && storage ? storage->GetCurrentState() : QString();
    W->Icon->setToolTip(state);
    W->Sign->setToolTip(state);
    // Brings back the collection's icon after a picture that arrived while nothing was running.
    // When work ends, the Relayout above has already done so.
    if (FAddedImageShown && !FUpdating)
        SetCollectionIcon();
}

// Finds the icon in one of three ways: the program's own resource, an icon location, or a picture
// file chosen by its extension. Whatever fails leaves the local image null, and the last good icon
// is shown again.
void TDatabaseInfoControl::SetCollectionIcon() {
    if (!W->Icon)
        return;
    const QString location = CollectionIconLocation(FInfo ? FInfo->Icon : QString());
    const bool small = SmallMode();
    const int size = small ? SmallIconSize : LargeIconSize;
    QImage icon;
    if (NamesRunningProgram(location)) {
        icon = LoadIconFromResourceEx(ProgramIconResource, size);
    } else if (IsValidIconLocation(location)) {
        // Icons inside programs and libraries cannot be read here: the previous icon stays.
        const QImage raw = LoadIconFromLocation(location, !small);
        if (!raw.isNull()) {
            Zarvik::TLayeredBitmap layered;
            layered.LoadFromHIcon(raw, size, size, 0);
            icon = layered.Image();
        }
    } else {
        const TGraphicClass graphicClass =
            TFileAssociations::Instance().GetGraphicClass(u'.' + QFileInfo(location).suffix());
        // An extension without a known picture class is passed over silently, and the previous
        // icon stays.
        if (graphicClass.CanCreate()) {
            try {
                QFile file(location);
                // Failures to open or read are thrown so that both end in the one handler below,
                // which logs them and leaves the icon unchanged.
                if (!file.open(QIODevice::ReadOnly))
                    throw Exception(QStringLiteral("Can't open the collection icon ") + location);
                std::unique_ptr<TGraphic> graphic = graphicClass.Create();
                if (!graphic->LoadFromStream(file) || graphic->Empty())
                    throw Exception(QStringLiteral("Can't read the collection icon ") + location);
                QImage bitmap;
                AssignGraphic(bitmap, *graphic);
                // Larger pictures are scaled down; smaller ones keep their size and are not
                // enlarged.
                if (graphic->Width() > size || graphic->Height() > size)
                    KeepProportions(bitmap, size, size);
                icon = bitmap;
            } catch (const std::exception& e) {
                EventLogException(e);
            }
        }
    }
    if (!icon.isNull())
        FCollectionIcon = icon;
    ShowIcon(FCollectionIcon);
    // The collection's icon is on show again, so a click on it opens the editor and not the last
    // added file.
    FAddedImageShown = false;
}

void TDatabaseInfoControl::ShowIcon(const QImage& image) {
    W->Icon->setPixmap(image.isNull() ? QPixmap() : QPixmap::fromImage(image));
}

QImage TDatabaseInfoControl::ShownIcon() const {
    // Gives a null image before the children exist.
    return W->Icon ? W->Icon->pixmap().toImage() : QImage();
}

void TDatabaseInfoControl::EditCollection() {
    if (!FInfo)
        return;
    if (!FormInterfaces().IsRegistered<IFormLinkItemEditor>()) {
        EventLog(QStringLiteral("TDatabaseInfoControl.EditCollection: no collection editor window available"));
        return;
    }
    // The editor works on a copy, so cancelling leaves the control's data as it was; only an
    // accepted edit is taken over and written.
    const std::unique_ptr<TDataObject> copy = FInfo->Clone();
    auto* owner = dynamic_cast<TDBForm*>(window());
    const auto editor = std::make_shared<TLinkListEditorDatabases>(owner);
    // The window around the control may not be a TDBForm, in which case the caption is translated
    // without a form's scope.
    const QString caption = owner ? owner->L(EditCollectionText) : TranslateText(EditCollectionText, QString());
    if (!LinkItemEditorForm()->Execute(caption, *copy, editor))
        return;
    FInfo->Assign(copy.get());
    TDBManager::WriteCollectionEntry(*FInfo, -1);
}

QMenu* TDatabaseInfoControl::PopupMenu() {
    return W->Menu;
}

void TDatabaseInfoControl::PreparePopupMenu() {
    const std::shared_ptr<ICollectionManager> manager = CollectionManager();
    // Disabled only while a synchronisation runs; without a manager the entry stays enabled, and
    // Rescan then merely refreshes the status.
    W->Rescan->setEnabled(!manager || manager->RunningSyncCount() == 0);
}

void TDatabaseInfoControl::NavigateToCollectionFile() {
    const std::shared_ptr<IExplorerManager> explorers = ExplorerManager();
    if (!explorers || !FInfo) {
        EventLog(QStringLiteral("TDatabaseInfoControl: no explorer to show the collection file in"));
        return;
    }
    if (const std::shared_ptr<IExplorerForm> explorer = explorers->NewExplorer(false)) {
        explorer->NavigateToFile(FInfo->Path);
        explorer->Show();
    }
}

void TDatabaseInfoControl::Rescan() {
    if (const std::shared_ptr<ICollectionManager> manager = CollectionManager()) {
        manager->ResetCollectionSync(manager->CurrentCollectionFile());
        manager->RecheckUserDirectories();
    }
    // Refreshes the state at once, so the sign need not wait for the next tick.
    StatusTimerTimer();
}

void TDatabaseInfoControl::IconClick() {
    // The click follows what the icon shows: during an update with an added picture on it, that
    // file opens in the viewer; in every other case the collection is edited.
    if (!(FUpdating && FAddedImageShown)) {
        EditCollection();
        return;
    }
    if (!FormInterfaces().IsRegistered<IViewerForm>()) {
        EventLog(QStringLiteral("TDatabaseInfoControl: no viewer to show ") + FLastAddedPath);
        return;
    }
    // Exceptions are caught and logged here because this runs inside Qt's event handling, which
    // they must not pass through.
    try {
        if (const std::shared_ptr<IViewerForm> viewer = ViewerForm()) {
            viewer->ExecuteDirectoryWithFileOnThread(FLastAddedPath);
            viewer->Show();
            viewer->RestoreFromMinimized();
        }
    } catch (const std::exception& e) {
        EventLogException(e);
    }
}

// Receives the events of the icon, the title and the arrow. Returning true ends the handling of an
// event; everything else goes on to the base class.
bool TDatabaseInfoControl::eventFilter(QObject* watched, QEvent* event) {
    if ((watched == W->Icon || watched == W->Title) && event->type() == QEvent::ContextMenu) {
        // Blocks until the menu is closed; the action chosen runs through its own connection.
        W->Menu->exec(static_cast<QContextMenuEvent*>(event)->globalPos());
        return true;
    }
    if (event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        if (watched == W->Icon) {
            IconClick();
            return true;
        }
        if (watched == W->Arrow) {
            // The control does not open anything itself for the arrow; whoever is connected to the
            // signal decides what happens.
            emit OnClick(this);
            return true;
        }
    }
    return QFrame::eventFilter(watched, event);
}
