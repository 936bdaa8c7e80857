/*
 * Shows a form that scans a source folder or device, groups the found files into series and starts
 * copying them to a destination. FormCreate builds the widgets, then FromFolder sets the source
 * path and SourceChanged clears the old results and starts a scan. Scan batches arrive through
 * AddScanItems, ScanFinished closes the scan, and preview rows come in through AddPreviewItems and
 * ReplacePreview. FMode, FPicturesShown and FScanComplete steer LayoutMode, the Ok button and what
 * gets imported. StartImport hands the collected series to BuildImportOptions, starts the import
 * thread and closes the form.
 */
#include "uFormImportImages.h"

#include "UnitBitmapImageList.h"
#include "UnitDBFileDialogs.h"
#include "Zarvik.Controls.LoadingSign.h"
#include "Zarvik.Controls.PathEditor.h"
#include "Zarvik.Controls.WatermarkedEdit.h"
#include "Zarvik.Controls.WebLink.h"
#include "Zarvik.PathProviders.FileSystem.h"
#include "Zarvik.PathProviders.MyComputer.h"
#include "uDBListView.h"
#include "uDBManager.h"
#include "uDateTimeSections.h"
#include "uDateUtils.h"
#include "uFormCollection.h"
#include "uFormImportPicturesSettings.h"
#include "uFormManager.h"
#include "uFormatEx.h"
#include "uImportModal.h"
#include "uImportPicturesUtils.h"
#include "uImportScanThread.h"
#include "uImportSeriesPreview.h"
#include "uImportSettingsKeys.h"
#include "uListViewDrawing.h"
#include "uMediaAssociations.h"
#include "uMediaItem.h"
#include "uMessageBoxService.h"
#include "uProgramStatistics.h"
#include "uResources.h"
#include "uSettings.h"
#include "uSpecialFolders.h"
#include "uTextFormats.h"
#include "uThreadImportPictures.h"
#include "uVistaFuncs.h"

#include <QDateEdit>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QStyle>
#include <QTimer>

#include <cmath>

using Zarvik::TPathItem;

namespace {

const QString DevicesPrefix = QStringLiteral("Devices\\");
constexpr int ClientWidth = 700;
constexpr int Margin = 8;
constexpr int EditorHeight = 25;
constexpr int ExtendedGroupTop = 110;
constexpr int SimpleGroupTop = 138;
constexpr int SimpleOptionsTop = 108;
constexpr int LayoutDelayMs = 100;
// AddScanItems compares with a strict greater-than, so an immediate layout is possible from 100 ms
// after construction on; before that the batches wait for the layout timer.
constexpr int ImmediateLayoutAfterMs = 99;
constexpr int BottomBarHeight = 40;
// Holds the full path of a preview row. ReplacePreview finds its row by it and OpenViewer builds
// the viewer's file list from it, while the visible text is only the file name.
constexpr int PreviewRole = Qt::UserRole + 1;

// A TDateTime counts days from 1899-12-30 with the time of day as its fraction. Rounding down
// drops the time: 45000.75 becomes day 45000, which is 2023-03-15.
QDate DateOf(TDateTime value) {
    return QDate(1899, 12, 30).addDays(qint64(std::floor(value)));
}

// Inverse of DateOf for whole days. The result has no fraction, so a date picked in the editor
// stands for midnight of that day.
TDateTime DayOf(const QDate& date) {
    return TDateTime(QDate(1899, 12, 30).daysTo(date));
}

// The last level of a device or file path.
QString ItemFileName(const TPathItem& item) {
    // Both separators are looked for, because device paths use backslashes and other paths may use
    // slashes. For "Devices\Phone\a.jpg" the result is "a.jpg". Without a separator both searches
    // give -1, so the cut starts at 0 and the whole path is returned.
    const QString path = item.GetPath();
    const qsizetype cut = std::max(path.lastIndexOf(u'/'), path.lastIndexOf(u'\\'));
    return path.mid(cut + 1);
}

// Queues one file operation per file of the series. The folder is worked out once from the series'
// label and date, and the files keep their own names inside it, whatever subfolder they came from.
void AddSeriesOperations(TImportPicturesTask& task, const TBaseSelectItem& series, const QString& root,
                         const QString& pattern, const QString& label, TDateTime date) {
    const QString folder = ImportDestinationFolder(root, pattern, label, date);
    TImportPathItems items;
    series.AddItemsTo(items);
    for (const auto& item : items) {
        const Zarvik::TFileItem destination(folder + u'/' + ItemFileName(*item), Zarvik::PATH_LOAD_NO_IMAGE,
                                            0);
        task.AddOperation(std::make_unique<TFileOperationTask>(*item, destination));
    }
}

} // namespace

// Reads the stored options at the moment of the call, with a default for each missing key.
// StartImport gets its own copy and may change DeleteFiles in it without touching the stored
// setting.
TImportJobSettings ReadImportJobSettings() {
    TAppSettings& settings = AppSettings();
    TImportJobSettings result;
    result.Pattern = settings.ReadString(ImportSettingsSection, ImportPatternKey, ImportDefaultPattern);
    result.OnlyImages = settings.ReadBool(ImportSettingsSection, ImportOnlyImagesKey, false);
    result.DeleteFiles =
        settings.ReadBool(ImportSettingsSection, ImportDeleteFilesKey, ImportDeleteFilesDefault);
    result.AddToCollection = settings.ReadBool(ImportSettingsSection, ImportAddToCollectionKey, true);
    return result;
}

// Works only from its arguments, so the caller still has to fill in Context. There are three ways
// to build the task: extended mode copies the enabled entries with their own labels and dates,
// simple mode after a complete scan copies the found series under one common label, and simple
// mode before that queues a single operation from the source path to the destination path, since
// the list of files is not yet known.
std::unique_ptr<TImportPicturesOptions>
BuildImportOptions(int mode, bool scanComplete, TSelectDateCollection& entries, const QString& simpleLabel,
                   TDateTime simpleDate, const TImportJobSettings& settings, const TPathItem& source,
                   const TPathItem& destination) {
    auto options = std::make_unique<TImportPicturesOptions>();
    options->Pattern = settings.Pattern;
    options->OnlyImages = settings.OnlyImages;
    options->DeleteFiles = settings.DeleteFiles;
    options->AddToCollection = settings.AddToCollection;
    options->SetSource(&source);
    options->SetDestination(&destination);
    auto task = std::make_unique<TImportPicturesTask>();
    const QString root = destination.GetPath();
    if (mode == TFormImportImages::ExtendedMode) {
        for (int i = 0; i < entries.Count(); ++i) {
            const TBaseSelectItem* entry = entries.GetItemByIndex(i);
            if (entry->IsDisabled)
                continue;
            // The series inside a group are copied with the group's label and date instead of
            // their own, so the folder is computed from the same values for each of them.
            if (const auto* group = dynamic_cast<const TSelectDateItems*>(entry)) {
                for (int s = 0; s < group->Count(); ++s)
                    AddSeriesOperations(*task, *group->GetSeries(s), root, settings.Pattern, group->Label,
                                        group->GetDate());
            } else
                AddSeriesOperations(*task, *entry, root, settings.Pattern, entry->Label, entry->GetDate());
        }
    } else if (scanComplete) {
        // Groups are broken up first, so that the loop below can use the date of each single
        // series. A successful Split changes the collection and its indices, so the search starts
        // again from 0; it ends after a pass in which nothing was split. This works on the
        // caller's collection, not on a copy.
        for (bool split = true; split;) {
            split = false;
            for (int i = 0; i < entries.Count() && !split; ++i)
                if (dynamic_cast<TSelectDateItems*>(entries.GetItemByIndex(i)))
                    split = entries.Split(i);
        }
        for (int i = 0; i < entries.Count(); ++i) {
            const TBaseSelectItem* series = entries.GetItemByIndex(i);
            // Without a chosen date each series keeps its own and can go to a different folder; a
            // chosen date overrides them all.
            const TDateTime date = simpleDate == ImportNoDate ? series->GetDate() : simpleDate;
            AddSeriesOperations(*task, *series, root, settings.Pattern, simpleLabel, date);
        }
    } else
        task->AddOperation(std::make_unique<TFileOperationTask>(source, destination));
    options->AddTask(std::move(task));
    return options;
}

TFormImportImages::TFormImportImages() : FSimpleDate(ImportNoDate) {
    // close() also disposes of the form, so callers must not keep using a pointer to it after it
    // has closed.
    setAttribute(Qt::WA_DeleteOnClose);
    SetPosition(TPosition::poScreenCenter);
    // Start of the time span that AddScanItems checks before it lays out directly instead of
    // through the timer.
    FCreated.start();
}

// Pending work is stopped before the data it would touch goes away: first the timer, then the
// threads, then the preview. FBoxes is deleted by hand while FSbSeries, on which it was built,
// still exists; the child widgets are deleted later by the base class destructor.
TFormImportImages::~TFormImportImages() {
    if (FLayoutTimer)
        FLayoutTimer->stop();
    NewFormState();
    TerminateAllThreads();
    ClearPreview();
    delete FBoxes;
    FBoxes = nullptr;
    UnRegisterMainForm(this);
}

// Must run before the other methods, as it creates the widgets, the model and the timer they use
// without checking. FCreating stays set until the last line, so path changes signalled during the
// setup do not start a scan.
void TFormImportImages::FormCreate() {
    RegisterMainForm(this);
    FImageList = std::make_unique<TBitmapImageList>();
    FLayoutTimer = new QTimer(this);
    FLayoutTimer->setSingleShot(true);
    FLayoutTimer->setInterval(LayoutDelayMs);
    connect(FLayoutTimer, &QTimer::timeout, this, [this] { LayoutSeries(); });

    setWindowTitle(L(QStringLiteral("Import pictures")));
    auto makeLink = [this](QWidget* parent, const QString& name) {
        auto* link = new Zarvik::TWebLink(parent);
        link->setObjectName(name);
        return link;
    };
    auto makePathEditor = [this](const QString& name) {
        auto* editor = new Zarvik::TPathEditor(this);
        editor->setObjectName(name);
        editor->SetLoadingText(L(Zarvik::PathEditorDefaultLoadingText));
        editor->SetSeparatorImage(GetPathSeparatorImage());
        editor->SetCanBreakLoading(false);
        editor->SetHideExtendedButton(true);
        editor->SetShowBorder(true);
        return editor;
    };
    FLbImportFrom = new QLabel(L(QStringLiteral("Import from")) + u':', this);
    FLbImportFrom->setObjectName(QStringLiteral("LbImportFrom"));
    FPeImportFromPath = makePathEditor(QStringLiteral("PeImportFromPath"));
    FBtnSelectPathFrom = new QPushButton(QStringLiteral("..."), this);
    FBtnSelectPathFrom->setObjectName(QStringLiteral("BtnSelectPathFrom"));
    FLbImportTo = new QLabel(L(QStringLiteral("Import to")) + u':', this);
    FLbImportTo->setObjectName(QStringLiteral("LbImportTo"));
    FPeImportToPath = makePathEditor(QStringLiteral("PeImportToPath"));
    // Only the destination is limited to the file system; the source may also be a device.
    FPeImportToPath->SetOnlyFileSystem(true);
    FBtnSelectPathTo = new QPushButton(QStringLiteral("..."), this);
    FBtnSelectPathTo->setObjectName(QStringLiteral("BtnSelectPathTo"));

    FGbSeries = new QGroupBox(this);
    FGbSeries->setObjectName(QStringLiteral("GbSeries"));
    FSbSeries = new QScrollArea(FGbSeries);
    FSbSeries->setObjectName(QStringLiteral("SbSeries"));
    FSbSeries->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    FSbSeries->setFrameShape(QFrame::NoFrame);
    // A new QScrollArea has no content widget and widget() returns null, so the boxes have to be
    // set up on it before the two info labels below ask for that widget as their parent.
    FBoxes = new TSelectDateBoxes(FSbSeries, this);
    FImInfo = new QLabel(FSbSeries->widget());
    FImInfo->setObjectName(QStringLiteral("ImInfo"));
    FImInfo->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(32, 32));
    FImInfo->setGeometry(10, 20, 32, 32);
    FLbSeriesInfo =
        new QLabel(L(QStringLiteral("Photos in selected location were not found! Please select another "
                                    "location to see series of photos.")),
                   FSbSeries->widget());
    FLbSeriesInfo->setObjectName(QStringLiteral("LbSeriesInfo"));
    FLbSeriesInfo->setWordWrap(true);
    FLbSeriesInfo->setGeometry(50, 14, ClientWidth - 100, 44);

    FElvPreview = new TDBListView(FGbSeries);
    FElvPreview->setObjectName(QStringLiteral("ElvPreview"));
    FPreviewModel = new QStandardItemModel(FElvPreview);
    FElvPreview->setModel(FPreviewModel);
    ApplyListViewTheme(*FElvPreview);
    SetListViewSelectionOptions(*FElvPreview, true, Qt::LeftButton);
    SetListViewThumbnailSize(*FElvPreview, PreviewSize);
    if (IsCustomStyleActive())
        FElvPreview->setFrameShape(QFrame::NoFrame);
    // Draws a preview row by hand: the thumbnail is taken from FImageList, and the file name is
    // shortened with an ellipsis to the width of the text area. The lambda uses form members, so
    // the view must not paint after they are gone.
    FElvPreview->SetItemPaint(
        [this](QPainter& painter, const QStyleOptionViewItem& option, const QModelIndex& index) {
            const QFontMetrics metrics(FElvPreview->ListFont);
            TItemRects rects;
            ComputeItemRects(*FElvPreview, index, metrics.height(), rects, false);
            const QString caption = index.data(Qt::DisplayRole).toString();
            int imageTop = 0;
            DrawListViewItemThumbnail(*FElvPreview, painter, index, rects.Image, *FImageList, imageTop, false,
                                      nullptr, false, caption, 0);
            painter.setFont(FElvPreview->ListFont);
            SetItemFontColor(painter, option.state & QStyle::State_Selected, true);
            painter.drawText(rects.Text, Qt::AlignHCenter | Qt::AlignTop,
                             metrics.elidedText(caption, Qt::ElideRight, rects.Text.width()));
        });
    connect(FElvPreview, &QAbstractItemView::doubleClicked, this,
            [this](const QModelIndex& index) { OpenViewer(index.row()); });

    FWlMode = makeLink(this, QStringLiteral("WlMode"));
    FLsMain = new Zarvik::TLoadingSign(this);
    FLsMain->setObjectName(QStringLiteral("LsMain"));
    FLsMain->resize(24, 24);
    FLsMain->hide();
    FWlHideShowPictures = makeLink(this, QStringLiteral("WlHideShowPictures"));

    FPnSimpleOptions = new QWidget(this);
    FPnSimpleOptions->setObjectName(QStringLiteral("PnSimpleOptions"));
    FWlLabel = makeLink(FPnSimpleOptions, QStringLiteral("WlLabel"));
    FWlLabel->LoadFromResource(QStringLiteral("SERIES_EDIT"));
    FWedLabel = new Zarvik::TWatermarkedEdit(FPnSimpleOptions);
    FWedLabel->setObjectName(QStringLiteral("WedLabel"));
    FWedLabel->SetWatermarkText(L(QStringLiteral("Enter label")));
    FWedLabel->hide();
    // eventFilter gives this editor its Escape key and closes it when the focus leaves; Return is
    // connected separately through returnPressed.
    FWedLabel->installEventFilter(this);
    FWlSetLabel = makeLink(FPnSimpleOptions, QStringLiteral("WlSetLabel"));
    FWlSetLabel->LoadFromResource(QStringLiteral("SERIES_OK"));
    FWlSetLabel->SetText(L(QStringLiteral("Ok")));
    FWlSetLabel->hide();
    FWlDate = makeLink(FPnSimpleOptions, QStringLiteral("WlDate"));
    FWlDate->LoadFromResource(QStringLiteral("SERIES_DATE"));
    FDtpDate = new QDateEdit(FPnSimpleOptions);
    FDtpDate->setObjectName(QStringLiteral("DtpDate"));
    FDtpDate->setCalendarPopup(true);
    SelectSectionOnClick(*FDtpDate);
    FDtpDate->hide();
    FDtpDate->installEventFilter(this);
    FWlSetDate = makeLink(FPnSimpleOptions, QStringLiteral("WlSetDate"));
    FWlSetDate->LoadFromResource(QStringLiteral("SERIES_OK"));
    FWlSetDate->SetText(L(QStringLiteral("Ok")));
    FWlSetDate->hide();
    FWlResetDate = makeLink(FPnSimpleOptions, QStringLiteral("WlResetDate"));
    FWlResetDate->SetText(L(QStringLiteral("(Reset)")));
    FWlResetDate->hide();

    FBtnSettings = new QPushButton(L(QStringLiteral("Settings")), this);
    FBtnSettings->setObjectName(QStringLiteral("BtnSettings"));
    FBtnOk = new QPushButton(L(QStringLiteral("Ok")), this);
    FBtnOk->setObjectName(QStringLiteral("BtnOk"));
    FBtnCancel = new QPushButton(L(QStringLiteral("Cancel")), this);
    FBtnCancel->setObjectName(QStringLiteral("BtnCancel"));

    FLbImportFrom->setGeometry(Margin, Margin, 300, 17);
    FPeImportFromPath->setGeometry(Margin, 27, ClientWidth - 3 * Margin - 30, EditorHeight);
    FBtnSelectPathFrom->setGeometry(ClientWidth - Margin - 30, 27, 30, EditorHeight);
    FLbImportTo->setGeometry(Margin, 57, 300, 17);
    FPeImportToPath->setGeometry(Margin, 76, ClientWidth - 3 * Margin - 30, EditorHeight);
    FBtnSelectPathTo->setGeometry(ClientWidth - Margin - 30, 76, 30, EditorHeight);
    FPnSimpleOptions->setGeometry(Margin, SimpleOptionsTop, ClientWidth - 2 * Margin, 26);

    connect(FPeImportFromPath, &Zarvik::TPathEditor::OnChange, this, [this] { SourceChanged(); });
    connect(FBtnSelectPathFrom, &QPushButton::clicked, this, [this] { SelectSourceFolder(); });
    connect(FBtnSelectPathTo, &QPushButton::clicked, this, [this] { SelectDestinationFolder(); });
    connect(FWlMode, &Zarvik::TWebLink::OnClick, this, [this] { ToggleMode(); });
    connect(FWlHideShowPictures, &Zarvik::TWebLink::OnClick, this, [this] { ToggleShowPictures(); });
    connect(FWlLabel, &Zarvik::TWebLink::OnClick, this, [this] { EditSimpleLabel(); });
    connect(FWlSetLabel, &Zarvik::TWebLink::OnClick, this, [this] { CloseLabelEditor(true); });
    connect(FWedLabel, &QLineEdit::returnPressed, this, [this] { CloseLabelEditor(true); });
    connect(FWlDate, &Zarvik::TWebLink::OnClick, this, [this] { EditSimpleDate(); });
    connect(FWlSetDate, &Zarvik::TWebLink::OnClick, this, [this] { CloseDateEditor(true); });
    connect(FWlResetDate, &Zarvik::TWebLink::OnClick, this, [this] { SetSimpleDate(ImportNoDate); });
    connect(FBtnSettings, &QPushButton::clicked, this, [this] { OpenSettings(); });
    connect(FBtnOk, &QPushButton::clicked, this, [this] { StartImport(); });
    connect(FBtnCancel, &QPushButton::clicked, this, [this] { close(); });

    TAppSettings& settings = AppSettings();
    FPeImportToPath->SetPath(
        settings.ReadString(ImportSettingsSection, ImportDestinationKey, GetMyPicturesFolder()));
    FPeImportFromPath->SetPath(settings.ReadString(ImportSettingsSection, ImportSourceKey, QString()));
    // Any stored number other than ExtendedMode counts as simple mode, so a damaged or outdated
    // value cannot bring the form into a third state.
    FMode = settings.ReadInteger(ImportSettingsSection, ImportModeKey, SimpleMode) == ExtendedMode
                ? ExtendedMode
                : SimpleMode;
    FSimpleLabel.clear();
    FSimpleDate = ImportNoDate;
    resize(ClientWidth, 310);
    LayoutMode(true);
    // From here on SourceChanged reacts to the path editor. Setting this earlier would let the
    // restored source path start a scan before the form is ready.
    FCreating = false;
}

// Turns a device name into a path the path editor can show: "Camera" becomes "Devices\Camera".
void TFormImportImages::FromDevice(const QString& deviceName) {
    FromFolder(DevicesPrefix + deviceName);
}

void TFormImportImages::FromDrive(const QString& mountPoint) {
    FromFolder(mountPoint);
}

// Opens the form for a source, or brings forward a visible form that was opened for exactly the
// same path and closes this one. FSourcePath must be set before the path is shown, since it is
// what later calls compare with. In the reuse case this form is on its way to deletion when the
// method returns.
void TFormImportImages::FromFolder(const QString& path) {
    TFormCollection& forms = TFormCollection::Instance();
    for (int i = 0; i < forms.Count(); ++i) {
        auto* other = dynamic_cast<TFormImportImages*>(forms.GetFormByIndex(i));
        if (other && other != this && other->FSourcePath == path && !other->isHidden()) {
            other->Show();
            other->RestoreFromMinimized();
            close();
            return;
        }
    }
    FSourcePath = path;
    Show();
    // With FCreating already cleared, the change signal of the editor leads to SourceChanged and
    // so to the scan.
    FPeImportFromPath->SetPath(path);
}

// Starts over for a new source. With no path item, or with the home item, which is no place to
// scan, the earlier results stay as they are.
void TFormImportImages::SourceChanged() {
    if (FCreating)
        return;
    TPathItem* source = FPeImportFromPath->PathEx();
    if (!source || dynamic_cast<Zarvik::THomeItem*>(source))
        return;
    // The order matters: the form state is renewed first, the timer is stopped and the old data
    // emptied next, and the scan starts last so that it belongs to the new state. FScanComplete
    // has to be false before LayoutMode, which uses it to enable Ok in extended mode.
    NewFormState();
    FLayoutTimer->stop();
    FBoxes->Clear();
    ClearPreview();
    FPicturesShown = false;
    FScanComplete = false;
    LayoutMode(false);
    LayoutSeries();
    TImportScanThread::Start(this, AppSettings().ReadBool(ImportSettingsSection, ImportOnlyImagesKey, false),
                             *source);
}

// Counterpart of ScanFinished, which stops and hides the sign again.
void TFormImportImages::ShowLoadingSign() {
    FLsMain->show();
    FLsMain->SetActive(true);
}

// Takes a batch from the scan and adds it to the boxes, skipping entries without an item. The
// files are only counted in the link text right away; drawing the cards may wait.
void TFormImportImages::AddScanItems(const std::vector<TScanItem>& items) {
    for (const TScanItem& item : items)
        if (item.Item)
            FBoxes->AddFile(*item.Item, item.Size, item.Date);
    // Laid out at once, but not more often than every layout delay nor than four times the last layout
    // took: a layout draws every card again, and a large source sends a batch every few milliseconds.
    const bool layoutDue =
        !FLastLayout.isValid() || FLastLayout.elapsed() >= std::max<qint64>(LayoutDelayMs, 4 * FLastLayoutMs);
    // If the last layout took 60 ms, the next direct one is due 240 ms after it ended; if it took
    // 10 ms, the lower limit of 100 ms applies. Otherwise the timer is started, but never
    // restarted while it runs, because a steady stream of batches would then keep pushing the
    // layout back.
    if (FCreated.elapsed() > ImmediateLayoutAfterMs && layoutDue) {
        FLayoutTimer->stop();
        LayoutSeries();
    } else if (!FLayoutTimer->isActive())
        FLayoutTimer->start();
    UpdateShowHideLink();
}

// Ends the loading display and brings the form in line with the collected files. ToggleMode calls
// it too, with terminated set, to refresh the form without claiming that the scan is complete.
void TFormImportImages::ScanFinished(bool terminated) {
    FLsMain->SetActive(false);
    FLsMain->hide();
    // A batch may still be waiting for the timer; it is laid out now so that the cards and the
    // caption include the last files.
    if (FLayoutTimer->isActive()) {
        FLayoutTimer->stop();
        LayoutSeries();
    }
    // Only ever set here, never cleared: a terminated call leaves a completed scan completed.
    // SourceChanged is where it goes back to false.
    if (!terminated)
        FScanComplete = true;
    if (FMode == ExtendedMode) {
        // Extended mode imports exactly what is in the collection, so Ok has to wait for the full
        // list. Simple mode keeps Ok enabled, since BuildImportOptions can fall back to the source
        // path as a whole.
        FBtnOk->setEnabled(FBoxes->Collection().Count() > 0 && FScanComplete);
        return;
    }
    // In simple mode the previews of all found files are loaded now, even while the pictures are
    // hidden; that is why ToggleShowPictures only has to change the layout.
    TImportPathItems items;
    for (int i = 0; i < FBoxes->Collection().Count(); ++i)
        FBoxes->Collection().GetItemByIndex(i)->AddItemsTo(items);
    // A scan still running keeps its state: only the previews start anew.
    if (FScanComplete)
        NewFormState();
    else
        NewFormSubState();
    ClearPreview();
    TImportSeriesPreview::Start(this, PreviewSize, std::move(items));
}

// Takes over the items and leaves the vector empty. Items and icons are paired by index; a missing
// or null icon gives the row image index -1 until ReplacePreview supplies a thumbnail. Null items
// are skipped, so the rows and FPreviewItems grow in step.
void TFormImportImages::AddPreviewItems(std::vector<std::unique_ptr<TPathItem>>& items,
                                        const std::vector<QImage>& icons) {
    FElvPreview->setUpdatesEnabled(false);
    for (size_t i = 0; i < items.size(); ++i) {
        if (!items[i])
            continue;
        const int image = i < icons.size() && !icons[i].isNull() ? FImageList->AddIcon(icons[i]) : -1;
        auto* row = new QStandardItem(ItemFileName(*items[i]));
        row->setData(image, LVImageIndexRole);
        row->setData(items[i]->GetPath(), PreviewRole);
        row->setEditable(false);
        FPreviewModel->appendRow(row);
        FPreviewItems.push_back(std::move(items[i]));
    }
    items.clear();
    FElvPreview->setUpdatesEnabled(true);
}

// Swaps the quick icon of a row for its real thumbnail. The row is searched by path and the first
// match is used; if the list has been cleared meanwhile, nothing happens. A row with no entry in
// the image list gets a new one.
void TFormImportImages::ReplacePreview(const QString& path, const QImage& thumbnail) {
    for (int row = 0; row < FPreviewModel->rowCount(); ++row) {
        QStandardItem* item = FPreviewModel->item(row);
        if (item->data(PreviewRole).toString() != path)
            continue;
        const int index = item->data(LVImageIndexRole).toInt();
        if (TBitmapImageListImage* entry = FImageList->GetBitmapByIndex(index))
            entry->SetBitmap(thumbnail, true);
        else
            item->setData(FImageList->AddBitmap(thumbnail, true), LVImageIndexRole);
        // SetBitmap changes the image list and not the model, so the view gets no signal from it
        // and has to be told to repaint.
        FElvPreview->viewport()->update();
        return;
    }
}

// In simple mode the group has an empty title by design of LayoutMode, so the caption is dropped
// there.
void TFormImportImages::SetSeriesCaption(const QString& caption) {
    if (FMode == ExtendedMode)
        FGbSeries->setTitle(caption);
}

// Shows the pictures of one series. Only the sub state is renewed, so previews of the previous
// series are given up while a running scan goes on. The layout is changed without a reset, which
// keeps a window the user has enlarged.
void TFormImportImages::ShowSeriesPictures(TImportPathItems items) {
    NewFormSubState();
    ClearPreview();
    FPicturesShown = true;
    LayoutMode(false);
    StartPreview(std::move(items));
}

void TFormImportImages::StartPreview(TImportPathItems items) {
    TImportSeriesPreview::Start(this, PreviewSize, std::move(items));
}

// Rows, items and images are emptied together, because the rows refer to the images by index. The
// null checks let the destructor call this even if FormCreate never ran.
void TFormImportImages::ClearPreview() {
    if (FPreviewModel)
        FPreviewModel->clear();
    FPreviewItems.clear();
    if (FImageList)
        FImageList->Clear();
}

int TFormImportImages::PreviewCount() const {
    return FPreviewModel->rowCount();
}

int TFormImportImages::FilesCount() const {
    int count = 0;
    for (int i = 0; i < FBoxes->Collection().Count(); ++i)
        count += FBoxes->Collection().GetItemByIndex(i)->GetItemsCount();
    return count;
}

qint64 TFormImportImages::FilesSize() const {
    qint64 size = 0;
    for (int i = 0; i < FBoxes->Collection().Count(); ++i)
        size += FBoxes->Collection().GetItemByIndex(i)->GetItemsSize();
    return size;
}

void TFormImportImages::LayoutSeries() {
    QElapsedTimer took;
    took.start();
    FBoxes->Layout();
    // Time spent and end of this layout feed the pacing in AddScanItems, so the pause between two
    // layouts grows with the number of cards to draw.
    FLastLayoutMs = took.elapsed();
    FLastLayout.start();
    // The number in the title is that of the collection entries, not of the files: 340 files in 12
    // entries give 12.
    if (FMode == ExtendedMode)
        FGbSeries->setTitle(
            FilesCount() == 0 ? L(QStringLiteral("Series of photos"))
                              : LF(QStringLiteral("Series of photos ({0})"), {FBoxes->Collection().Count()}));
    UpdateShowHideLink();
}

// Sets sizes and visibility for the current mode. With reset the window takes its standard height;
// without it a larger one is kept, so a window 800 high with pictures stays at 800 but goes to 670
// in extended mode on a reset. Without pictures the height is fixed at 310 or 220 either way.
void TFormImportImages::LayoutMode(bool reset) {
    // An earlier call may have fixed the height, and resize() below would be held to that limit,
    // so both limits are lifted first.
    setMinimumSize(0, 0);
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    int height = this->height();
    int groupHeight = 0;
    if (FMode == ExtendedMode) {
        FBtnOk->setEnabled(FScanComplete && FBoxes->Collection().Count() > 0);
        if (FPicturesShown) {
            height = reset ? 670 : std::max(height, 670);
            groupHeight = reset ? 480 : std::max(FGbSeries->height(), 480);
        } else {
            height = 310;
            groupHeight = 122;
        }
        FPnSimpleOptions->hide();
        FGbSeries->setTitle(
            FilesCount() == 0 ? L(QStringLiteral("Series of photos"))
                              : LF(QStringLiteral("Series of photos ({0})"), {FBoxes->Collection().Count()}));
        FSbSeries->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        FSbSeries->show();
        FWlMode->SetText(L(QStringLiteral("Simple mode")));
        FWlHideShowPictures->hide();
        FGbSeries->show();
    } else {
        FGbSeries->setTitle(QString());
        FBtnOk->setEnabled(true);
        FBoxes->ResetSelection();
        FSbSeries->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        if (FPicturesShown) {
            FWlHideShowPictures->LoadFromResource(QStringLiteral("SERIES_COLLAPSE"));
            height = reset ? 596 : std::max(height, 596);
            groupHeight = 380;
            FGbSeries->show();
        } else {
            FWlHideShowPictures->LoadFromResource(QStringLiteral("SERIES_EXPAND"));
            height = 220;
            FGbSeries->hide();
        }
        FWlMode->SetText(L(QStringLiteral("Extended mode")));
        FSbSeries->hide();
        FWlHideShowPictures->show();
        LayoutSimpleOptions();
        FPnSimpleOptions->show();
    }
    FElvPreview->setVisible(FPicturesShown);
    FWlMode->RefreshBuffer(true);
    const int groupTop = FMode == ExtendedMode ? ExtendedGroupTop : SimpleGroupTop;
    if (groupHeight > 0)
        FGbSeries->setGeometry(Margin, groupTop, width() - 2 * Margin, groupHeight);
    // With pictures only a minimum is set and the user can enlarge the window; without them there
    // is nothing to fill the space, so the height is locked.
    if (FPicturesShown)
        setMinimumHeight(FMode == ExtendedMode ? 670 : 596);
    else
        setFixedHeight(height);
    resize(width(), height);
    UpdateShowHideLink();
    PlaceBottomControls();
}

void TFormImportImages::resizeEvent(QResizeEvent* event) {
    TThreadForm::resizeEvent(event);
    // A resize can arrive before FormCreate has made the controls; the Ok button stands for the
    // whole set here.
    if (FBtnOk)
        PlaceBottomControls();
}

// Places everything that depends on the window size, and is run by LayoutMode and by each resize.
// With pictures shown the group is stretched down to one margin above the buttons: at height 670
// in extended mode bottom is 638, and 638 - 8 - 110 gives a group height of 520.
void TFormImportImages::PlaceBottomControls() {
    const int w = width();
    const int bottom = height() - BottomBarHeight + Margin;
    if (FGbSeries->isVisible() || FPicturesShown) {
        const int groupTop = FMode == ExtendedMode ? ExtendedGroupTop : SimpleGroupTop;
        int groupHeight = FGbSeries->height();
        if (FPicturesShown)
            groupHeight = std::max(groupHeight, bottom - Margin - groupTop);
        FGbSeries->setGeometry(Margin, groupTop, w - 2 * Margin, groupHeight);
    }
    const int gw = FGbSeries->width();
    const int gh = FGbSeries->height();
    if (FMode == ExtendedMode) {
        FSbSeries->setGeometry(8, 20, gw - 17, 95);
        // QRect::bottom() is top + height - 1, hence the + 1. The cards end at 115, so the preview
        // starts at 120; a group 520 high leaves it 390. The collapsed group of 122 would give -8,
        // which is raised to 0.
        FElvPreview->setGeometry(8, FSbSeries->geometry().bottom() + 1 + 5, gw - 16,
                                 std::max(0, gh - 10 - (FSbSeries->geometry().bottom() + 1 + 5)));
    } else
        FElvPreview->setGeometry(10, 20, gw - 20, std::max(0, gh - 30));
    SetListViewThumbnailSize(*FElvPreview, PreviewSize);
    FBtnCancel->setGeometry(w - Margin - 75, bottom, 75, 25);
    FBtnOk->setGeometry(w - 2 * Margin - 150, bottom, 75, 25);
    // The buttons are placed from the right. Settings is 85 wide instead of 75, and the extra 10
    // keeps the gap equal: at width 700 it spans 441 to 526 and Ok begins at 534.
    FBtnSettings->setGeometry(w - 3 * Margin - 225 - 10, bottom, 85, 25);
    FWlMode->move(Margin, bottom + 4);
    // The sign and the link follow the mode link by its current right edge, so the mode link must
    // already have its new text, as it does when LayoutMode calls this.
    FLsMain->move(FWlMode->geometry().right() + 12, bottom);
    FWlHideShowPictures->move(FLsMain->geometry().right() + 12, bottom + 4);
}

// Refreshes what depends on the number of files: the "not found" hint and the link. The link is
// disabled only while the pictures are hidden and there are none to show.
void TFormImportImages::UpdateShowHideLink() {
    const int files = FilesCount();
    FImInfo->setVisible(files == 0);
    FLbSeriesInfo->setVisible(files == 0);
    if (FPicturesShown)
        FWlHideShowPictures->SetText(
            LF(QStringLiteral("Hide photos ({0}, {1})"), {files, SizeInText(FilesSize())}));
    else {
        FWlHideShowPictures->setEnabled(files > 0);
        FWlHideShowPictures->SetText(
            files > 0 ? LF(QStringLiteral("Show photos ({0}, {1})"), {files, SizeInText(FilesSize())})
                      : L(QStringLiteral("Show photos")));
    }
    FWlHideShowPictures->RefreshBuffer(true);
}

void TFormImportImages::ToggleMode() {
    // The label given in the simple options goes along: a label still being typed is taken, and the
    // series without a label of their own get it.
    if (FMode == SimpleMode) {
        CloseLabelEditor(true);
        if (!FSimpleLabel.isEmpty())
            for (int i = 0; i < FBoxes->Collection().Count(); ++i)
                if (TBaseSelectItem* entry = FBoxes->Collection().GetItemByIndex(i); entry->Label.isEmpty())
                    entry->Label = FSimpleLabel;
    }
    FMode = FMode == ExtendedMode ? SimpleMode : ExtendedMode;
    // The preview belongs to the old mode: one chosen series in extended mode, all files in simple
    // mode. So the new mode starts with the pictures hidden.
    FPicturesShown = false;
    AppSettings().WriteInteger(ImportSettingsSection, ImportModeKey, FMode);
    LayoutMode(true);
    // Passing true leaves FScanComplete as it was. The call sets the Ok button in extended mode,
    // or loads the previews of all files in simple mode.
    ScanFinished(true);
}

void TFormImportImages::ToggleShowPictures() {
    FPicturesShown = !FPicturesShown;
    LayoutMode(true);
}

// Lays the label and date controls out from left to right, each starting where the one before it
// ends. RefreshBuffer comes before the width of a link is read, so that its new text counts.
// FEditingLabel and FEditingDate choose between link and editor.
void TFormImportImages::LayoutSimpleOptions() {
    FWlLabel->SetText(FSimpleLabel.isEmpty() ? L(QStringLiteral("Set label"))
                                             : SeriesLabelText(FSimpleLabel));
    FWlLabel->RefreshBuffer(true);
    int x = FWlLabel->x();
    const int top = FWlLabel->y();
    if (FEditingLabel) {
        FWlLabel->hide();
        // The editor takes the place of the link and is at least 150 wide. For a link at 0 with a
        // width of 90 it covers 0 to 149, so the Ok link is put at 155.
        FWedLabel->setGeometry(x, top, std::max(150, FWlLabel->width()), 21);
        FWedLabel->show();
        x = FWedLabel->geometry().right() + 1 + 5;
        FWlSetLabel->RefreshBuffer(true);
        FWlSetLabel->move(x, top + 2);
        FWlSetLabel->show();
        x = FWlSetLabel->geometry().right() + 1;
    } else {
        FWedLabel->hide();
        FWlSetLabel->hide();
        FWlLabel->show();
        x = FWlLabel->geometry().right() + 1;
    }
    x += 10;
    FWlDate->SetText(FSimpleDate == ImportNoDate ? L(QStringLiteral("Set date"))
                                                 : DateToShortDateString(FSimpleDate));
    FWlDate->RefreshBuffer(true);
    FWlDate->move(x, top);
    if (FEditingDate) {
        FWlDate->hide();
        FDtpDate->setGeometry(x, top, 121, 21);
        FDtpDate->show();
        x = FDtpDate->geometry().right() + 1 + 5;
        FWlSetDate->RefreshBuffer(true);
        FWlSetDate->move(x, top + 2);
        FWlSetDate->show();
        x = FWlSetDate->geometry().right() + 1;
    } else {
        FDtpDate->hide();
        FWlSetDate->hide();
        FWlDate->show();
        x = FWlDate->geometry().right() + 1;
    }
    FWlResetDate->RefreshBuffer(true);
    FWlResetDate->move(x + 5, top);
    // Offered only when there is a date to drop, and not next to the open date editor.
    FWlResetDate->setVisible(FSimpleDate != ImportNoDate && !FEditingDate);
}

void TFormImportImages::EditSimpleLabel() {
    FEditingLabel = true;
    FWedLabel->setText(FSimpleLabel);
    LayoutSimpleOptions();
    // Focus is given after the layout has made the editor visible.
    FWedLabel->setFocus();
}

// The first close wins. Storing through Ok clears FEditingLabel, so the deferred close from the
// lost focus returns here and cannot discard the stored text.
void TFormImportImages::CloseLabelEditor(bool store) {
    if (!FEditingLabel)
        return;
    if (store)
        FSimpleLabel = FWedLabel->text();
    FEditingLabel = false;
    LayoutSimpleOptions();
}

void TFormImportImages::SetSimpleLabel(const QString& label) {
    FSimpleLabel = label;
    LayoutSimpleOptions();
}

// Opens the date editor with the best date at hand: the one already chosen, else the most frequent
// day among the found files, else today. The offered date is returned, but FSimpleDate stays
// unchanged until the editor is closed with store.
QDate TFormImportImages::EditSimpleDate() {
    QDate date = QDate::currentDate();
    if (FSimpleDate != ImportNoDate)
        date = DateOf(FSimpleDate);
    else if (FilesCount() > 0)
        date = DateOf(FBoxes->Collection().MostFrequentDay());
    FDtpDate->setDate(date);
    FEditingDate = true;
    LayoutSimpleOptions();
    FDtpDate->setFocus();
    return date;
}

// Guarded like CloseLabelEditor, so a late close after Ok or Reset has no second effect.
void TFormImportImages::CloseDateEditor(bool store) {
    if (!FEditingDate)
        return;
    if (store)
        FSimpleDate = DayOf(FDtpDate->date());
    FEditingDate = false;
    LayoutSimpleOptions();
}

void TFormImportImages::SetSimpleDate(TDateTime date) {
    FSimpleDate = date;
    LayoutSimpleOptions();
}

// Handles keys and focus for the two inline editors. Escape and leaving the field both discard the
// input. Opening the calendar popup also takes the focus away, but with the popup reason, and must
// not close the date editor.
bool TFormImportImages::eventFilter(QObject* watched, QEvent* event) {
    const bool label = watched == FWedLabel;
    const bool date = watched == FDtpDate;
    if (label || date) {
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Escape) {
                label ? CloseLabelEditor(false) : CloseDateEditor(false);
                return true;
            }
            // QDateEdit has no returnPressed signal as the label editor has, so Enter on either
            // key is caught here.
            if (date && (key == Qt::Key_Return || key == Qt::Key_Enter)) {
                CloseDateEditor(true);
                return true;
            }
        } else if (event->type() == QEvent::FocusOut &&
                   static_cast<QFocusEvent*>(event)->reason() != Qt::PopupFocusReason) {
            // Deferred: an "Ok" link pressed on the way out stores first.
            QTimer::singleShot(0, this,
                               [this, label] { label ? CloseLabelEditor(false) : CloseDateEditor(false); });
        }
    }
    return TThreadForm::eventFilter(watched, event);
}

void TFormImportImages::SelectSourceFolder() {
    const QString folder =
        SelectFolder(this, L(QStringLiteral("Please select a folder or device with images")));
    // A cancelled dialog returns an empty string and keeps the old path. A new path reaches
    // SourceChanged through the editor's change signal.
    if (!folder.isEmpty())
        FPeImportFromPath->SetPath(folder);
}

void TFormImportImages::SelectDestinationFolder() {
    const QString folder =
        SelectFolderEx(this, L(QStringLiteral("Please select destination directory")), GetMyPicturesFolder());
    if (!folder.isEmpty())
        FPeImportToPath->SetPath(folder);
}

void TFormImportImages::OpenSettings() {
    std::unique_ptr<TFormImportPicturesSettings> settings(CreateForm<TFormImportPicturesSettings>());
    // The settings decide, among other things, whether only images are scanned, so the source is
    // scanned again after Ok.
    if (RunImportModal(*settings) == mrOk)
        SourceChanged();
}

// Opens the viewer on the pictures of the preview, starting at the double-clicked row. Does
// nothing if no viewer form is registered or no row qualifies.
void TFormImportImages::OpenViewer(int row) {
    if (!FormInterfaces().IsRegistered<IViewerForm>() || row < 0)
        return;
    TMediaItemCollection items;
    int current = -1;
    for (int i = 0; i < FPreviewModel->rowCount(); ++i) {
        const QString path = FPreviewModel->item(i)->data(PreviewRole).toString();
        if (!IsGraphicFile(path))
            continue;
        // Skipped files shift the positions, so the row number cannot be used as the index. If row
        // 1 of three is no picture, a click on row 2 gives index 1. A click on the skipped row
        // itself leaves -1, and the viewer starts at the first picture.
        if (i == row)
            current = items.Count();
        items.AddFile(path);
    }
    if (items.Count() == 0)
        return;
    items.SetCurrentIndex(std::max(current, 0));
    std::shared_ptr<IViewerForm> viewer = FormInterfaces().GetSingleForm<IViewerForm>(true);
    if (!viewer)
        return;
    viewer->ShowImages(this, items);
    viewer->Show();
    viewer->RestoreFromMinimized();
}

// Starts the import and closes the form. If either path is missing, or the question about deleting
// is cancelled, it returns with the form open and nothing saved.
void TFormImportImages::StartImport() {
    TPathItem* source = FPeImportFromPath->PathEx();
    TPathItem* destination = FPeImportToPath->PathEx();
    if (!source || !destination)
        return;
    TImportJobSettings settings = ReadImportJobSettings();
    if (settings.DeleteFiles) {
        TMessageBoxRequest request;
        request.Owner = this;
        request.Content = FormatEx(
            L(QStringLiteral("After the import the pictures will be deleted from {0}. Delete them?")),
            {FPeImportFromPath->Path()});
        request.Title = L(QStringLiteral("Question"));
        request.Icon = TD_ICON_QUESTION;
        request.Buttons = TD_BUTTON_YES | TD_BUTTON_NO | TD_BUTTON_CANCEL;
        const int answer = AskMessageBox(request);
        if (answer != ID_YES && answer != ID_NO)
            return;
        // No: the pictures are copied and stay where they are.
        settings.DeleteFiles = answer == ID_YES;
    }
    // The options are built while the form is still open, because the collection and the two path
    // items belong to it and its editors.
    std::unique_ptr<TImportPicturesOptions> options =
        BuildImportOptions(FMode, FScanComplete, FBoxes->Collection(), FSimpleLabel, FSimpleDate, settings,
                           *source, *destination);
    options->Context = DBManagerInstance().DBContext();
    TThreadImportPictures::Start(std::move(options));
    // Saved only once the import has been started; FormCreate reads both paths back for the next
    // form.
    AppSettings().WriteString(ImportSettingsSection, ImportSourceKey, FPeImportFromPath->Path());
    AppSettings().WriteString(ImportSettingsSection, ImportDestinationKey, FPeImportToPath->Path());
    // Deletion after close() is deferred to the event loop, and the remaining call does not use
    // the form.
    close();
    TProgramStatInfo::ImportUsed();
}
