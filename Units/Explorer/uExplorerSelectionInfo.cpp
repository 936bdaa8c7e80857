/*
 * Turns the list's selection, or the current place when nothing is selected, into one set of
 * summary fields and then feeds labels, picture, tool bars, tabs and map from them. A restarted
 * timer leads to DoSelectItem, which picks one of three summaries by the number of selected rows.
 * A placeholder picture is drawn at once while slower requests run, and their answers come back
 * through the SetInfo and preview methods. Two GUIDs, one for picture and EXIF and one for icons,
 * decide which answers still belong to the selection, so they must be set before a request starts.
 */
#include "uExplorerSelectionInfo.h"

#include "ExplorerUnit.h"
#include "UnitHintCeator.h"
#include "Zarvik.Controls.StyleServices.h"
#include "Zarvik.PathProviders.h"
#include "uAssociatedIcons.h"
#include "uDBClasses.h"
#include "uDBIcons.h"
#include "uDBListView.h"
#include "uDevicePaths.h"
#include "uEXIFDisplayControl.h"
#include "uEncryptionOptions.h"
#include "uExifWriting.h"
#include "uExplorerFolderImages.h"
#include "uExplorerInfoTabs.h"
#include "uExplorerListMenus.h"
#include "uExplorerMouse.h"
#include "uExplorerPanelTabs.h"
#include "uExplorerSearch.h"
#include "uExplorerSearchRules.h"
#include "uExplorerSelectionRules.h"
#include "uExplorerToolBars.h"
#include "uFileUtils.h"
#include "uFormInterfaces.h"
#include "uIconUtils.h"
#include "uLogger.h"
#include "uMediaAssociations.h"
#include "uResources.h"
#include "uRuntime.h"
#include "uTextFormats.h"
#include "uThemesUtils.h"
#include "uTranslate.h"
#include "uWindowInterfaces.h"

#include <QContextMenuEvent>
#include <QFileInfo>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QStorageInfo>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <optional>

namespace {

constexpr int IconSize = 48;
constexpr int FolderPictureSize = 100;
constexpr int FolderCellSize = 40;
// Top left corners of the four small pictures inside the 100 pixel folder image. With 40 pixel
// cells the last one ends at 92 across and 95 down, so a change to one of these sizes has to be
// checked against the others.
constexpr QPoint FolderCells[] = {{10, 13}, {52, 13}, {10, 55}, {52, 55}};
constexpr int LabelGap = 3;
constexpr int LabelMargin = 15;
constexpr int SizeBesideGap = 6;

bool IsOneOf(int kind, std::initializer_list<int> kinds) {
    return std::find(kinds.begin(), kinds.end(), kind) != kinds.end();
}

// Kinds whose FileSize counts towards the selection's size.
bool CountsSize(int kind) {
    return IsOneOf(kind, {EXPLORER_ITEM_IMAGE, EXPLORER_ITEM_FILE, EXPLORER_ITEM_DEVICE_IMAGE,
                          EXPLORER_ITEM_DEVICE_VIDEO, EXPLORER_ITEM_DEVICE_FILE});
}

// Drops a single trailing delimiter, so "C:\Photos\" becomes "C:\Photos". A path of one character
// is kept, otherwise the root "/" would turn into an empty name.
QString WithoutTrailingDelimiter(const QString& path) {
    if (path.size() > 1 && (path.endsWith(u'/') || path.endsWith(u'\\')))
        return path.left(path.size() - 1);
    return path;
}

// An empty result means the kind has no fixed icon; DrawPicture then leaves the blank square as it
// is.
QString ResourceIconOfKind(int kind) {
    switch (kind) {
    case EXPLORER_ITEM_MYCOMPUTER:
    case EXPLORER_ITEM_COMPUTER:
        return QStringLiteral("COMPUTER");
    case EXPLORER_ITEM_NETWORK:
        return QStringLiteral("NETWORK");
    case EXPLORER_ITEM_WORKGROUP:
        return QStringLiteral("WORKGROUP");
    case EXPLORER_ITEM_SHARE:
        return QStringLiteral("SHARE");
    case EXPLORER_ITEM_PERSON_LIST:
        return QStringLiteral("PERSONS");
    case EXPLORER_ITEM_GROUP_LIST:
        return QStringLiteral("GROUPS");
    case EXPLORER_ITEM_DEVICE_STORAGE:
        return QStringLiteral("STORAGE");
    case EXPLORER_ITEM_DEVICE_DIRECTORY:
        return QStringLiteral("DIRECTORY");
    case EXPLORER_ITEM_SHELF:
        return QStringLiteral("SHELF");
    case EXPLORER_ITEM_CALENDAR:
        return QStringLiteral("CALENDAR");
    case EXPLORER_ITEM_CALENDAR_YEAR:
        return QStringLiteral("YEARICON");
    case EXPLORER_ITEM_CALENDAR_MONTH:
        return QStringLiteral("MONTHICON");
    case EXPLORER_ITEM_CALENDAR_DAY:
        return QStringLiteral("DAYICON");
    default:
        return QString();
    }
}

// "%s" markers filled in order.
QString FormatS(QString format, const QStringList& values) {
    for (const QString& value : values) {
        // Each round replaces the first marker left, so "%s from %s" with "10 GB" and "100 GB"
        // gives "10 GB from 100 GB". Values beyond the last marker are ignored, which keeps a
        // translation with fewer markers usable.
        const qsizetype at = format.indexOf(QStringLiteral("%s"));
        if (at < 0)
            break;
        format.replace(at, 2, value);
    }
    return format;
}

QImage SearchPicture(int mode) {
    const QString name = mode == SearchModeCollection ? QStringLiteral("SEARCH_DATABASE")
                         : mode == SearchModeImages   ? QStringLiteral("SEARCH_IMAGES")
                                                      : QStringLiteral("SEARCH_FILES");
    QImage picture = TResourceUtils::LoadPng(name);
    // The PNG resource is preferred; the 48 pixel icon of the same name stands in when it can't be
    // loaded.
    return picture.isNull() ? LoadIconFromResourceEx(name, IconSize) : picture;
}

} // namespace

// The form is the QObject parent, so this object goes with it, and the timer and labels are owned
// by Qt parents too. The form's frame must already exist, because its Info tab and preview are
// used here.
TExplorerSelectionInfo::TExplorerSelectionInfo(TExplorerForm& form, TExplorerToolBars& bars,
                                               TExplorerPanelTabs& tabs)
    : QObject(&form), FForm(form), FBars(bars), FTabs(tabs) {
    FSelectTimer = new QTimer(this);
    FSelectTimer->setObjectName(QStringLiteral("SelectTimer"));
    FSelectTimer->setInterval(SelectTimerMs);
    FSelectTimer->setSingleShot(true);
    connect(FSelectTimer, &QTimer::timeout, this, &TExplorerSelectionInfo::SelectTimerTimer);
    // Starting a running QTimer restarts its interval, so a burst of selection changes ends in one
    // summary after the last of them.
    connect(&form, &TExplorerForm::SelectionInfoRequested, FSelectTimer, qOverload<>(&QTimer::start));

    QWidget* info = form.Frame().TsInfo;
    const auto makeLabel = [info](const char* name) {
        auto* label = new QLabel(info);
        label->setObjectName(QString::fromUtf8(name));
        label->setWordWrap(true);
        // Labels start hidden and are first shown by ReallignInfo; eventFilter relies on this to
        // tell whether there is a summary to lay out.
        label->hide();
        return label;
    };
    FNameLabel = makeLabel("NameLabel");
    FTypeLabel = makeLabel("TypeLabel");
    FDimensionsLabel = makeLabel("DimensionsLabel");
    FSizeLabel = makeLabel("SizeLabel");
    QFont bold = FNameLabel->font();
    bold.setBold(true);
    FNameLabel->setFont(bold);
    // The header stands right under the picture; the Info editors go below it.
    if (auto* column = qobject_cast<QVBoxLayout*>(info->layout())) {
        // With the picture at index 2 the name goes to 3, the type to 4 and the size line to 5. If
        // the picture isn't in the layout, indexOf gives -1 and the header starts at 0, the top of
        // the column.
        const int at = column->indexOf(form.Frame().ImPreview) + 1;
        column->insertWidget(at, FNameLabel);
        column->insertWidget(at + 1, FTypeLabel);
        auto* line = new QHBoxLayout;
        line->setSpacing(SizeBesideGap);
        line->addWidget(FDimensionsLabel);
        line->addWidget(FSizeLabel);
        line->addStretch(1);
        column->insertLayout(at + 2, line);
    }
    form.Frame().VleExif->setWordWrap(true);
    form.Frame().ImPreview->installEventFilter(this);
    // PropertyPanelResize: the header follows the tab's width.
    form.Frame().TsInfo->installEventFilter(this);
    StartCreator = [](TPreviewRequest request) { TExplorerThumbnailCreator::Start(std::move(request)); };
}

// Defined here because the header only forward declares TGeoLocation, and destroying the
// unique_ptr needs the complete type.
TExplorerSelectionInfo::~TExplorerSelectionInfo() = default;

void TExplorerSelectionInfo::SelectTimerTimer() {
    // Matters when this is called directly: a timeout still pending would build the same summary a
    // second time.
    FSelectTimer->stop();
    DoSelectItem();
}

QList<int> TExplorerSelectionInfo::SelectedRows() const {
    return FForm.ItemList().SelectedRows();
}

// Rebuilds everything that depends on the selection. The summary fields are filled first, since
// the buttons, labels, picture, tabs and map below all read them.
void TExplorerSelectionInfo::DoSelectItem() {
    // Unsaved edits are asked about while the pane still shows the pictures they belong to.
    if (SelectionChanging && FForm.Frame().ElvMain && !SelectionChanging()) {
        // Nothing has been changed yet at this point, so the old summary stays whole and the same
        // check is made again after the next interval.
        FSelectTimer->start();
        return;
    }
    FLocation.reset();
    FUnreadable = false;
    // The place's kind is the starting value. It stays when nothing is selected, and selected rows
    // normally overwrite it with their own.
    FKind = FForm.CurrentPath().PType;
    if (!FForm.Frame().ElvMain)
        return;
    const QList<int> rows = SelectedRows();
    FCount = int(rows.size());
    bool anyLocation = false;
    if (FCount > 1) {
        SummariseSeveral(rows);
        // FLocation stays null for several items, so the map shows no single position; one located
        // item among them is enough to enable deleting locations.
        for (int row : rows)
            if (const TExplorerFileInfo* info = FForm.ItemList().Model().InfoAt(row);
                info && info->GeoLocation)
                anyLocation = true;
    } else {
        FID = FWidth = FHeight = 0;
        // -1 means that no size is known and hides the size label, while 0 is shown as a real
        // size.
        FSize = -1;
        FTypeText.clear();
        FEncrypted = false;
        FFileName.clear();
        if (FCount == 1) {
            // The row can have left the model since it was selected. The update then ends here,
            // before labels, buttons and tabs are touched.
            if (!SummariseOne(rows.front()))
                return;
            anyLocation = FLocation != nullptr;
        } else {
            SummariseNone();
        }
        UpdateEditButtons();
        ReallignInfo();
        DrawPicture(FCount == 1 ? rows.front() : -1);
    }
    // The list tells by this name when the selected file itself changes.
    FForm.ItemList().SelectedFile = FCount == 1 ? FFileName : QString();
    if (FillInfoTab)
        FillInfoTab();
    UpdateExifTab();
    // The preview is refreshed only while its tab is the one on view, which spares the work for a
    // hidden panel.
    if (FForm.Frame().PnRight->isVisible() &&
        FForm.Frame().PcRightPreview->currentIndex() == TExplorerPanelTabs::TabPreview && UpdatePreview)
        UpdatePreview();
    UpdateMap(anyLocation);
}

// Summarises two or more rows. The picture comes straight from the list's thumbnails, so no
// request is started here, and the new GUID makes a late picture or EXIF answer for an earlier
// single item fail its check.
void TExplorerSelectionInfo::SummariseSeveral(const QList<int>& rows) {
    ShowPicture(FForm.ItemList().GetSelectedThumbnail());
    FInfoRequestGUID = GetGUID();
    // Starts at 0 instead of -1, so a selection of folders alone still shows a size. An image of
    // 2000 bytes, a folder and a file of 500 bytes give 2500.
    FSize = 0;
    const TExplorerItemModel& model = FForm.ItemList().Model();
    for (int row : rows) {
        const TExplorerFileInfo* info = model.InfoAt(row);
        if (!info)
            continue;
        // Each row overwrites the kind, so the last readable row decides: an image followed by a
        // folder leaves the folder kind. In My computer the place's own kind is kept.
        if (FForm.CurrentPath().PType != EXPLORER_ITEM_MYCOMPUTER)
            FKind = info->FileType;
        if (CountsSize(info->FileType))
            FSize += info->FileSize;
    }
    FName =
        QString(FForm.L(QStringLiteral("%d objects"))).replace(QStringLiteral("%d"), QString::number(FCount));
    FTypeText.clear();
    // Zero width and height hide the dimensions label in ReallignInfo, so the numbers of an item
    // selected before don't linger.
    FID = FWidth = FHeight = FRating = 0;
    FFileName.clear();
    FTypeLabel->clear();
    UpdateEditButtons();
    ReallignInfo();
}

// Copies one row's data into the summary fields. Returns false, with no field changed, when the
// row is outside the model or has no info.
bool TExplorerSelectionInfo::SummariseOne(int row) {
    TExplorerItemModel& model = FForm.ItemList().Model();
    if (model.Count() == 0 || row < 0 || row >= model.Count())
        return false;
    const TExplorerFileInfo* info = model.InfoAt(row);
    if (!info)
        return false;
    FID = info->ID;
    FKind = info->FileType;
    FName = info->FileName;
    FFileName = info->FileName;
    FEncrypted = info->Encrypted;
    FDate = info->Date;
    FTime = info->Time;
    FWidth = info->Width;
    FHeight = info->Height;
    FRating = info->Rating;
    FAccess = info->Access;
    // A clone is held, so the location stays valid here independently of the list item it came
    // from.
    if (info->GeoLocation)
        FLocation = info->GeoLocation->Clone();
    if (CountsSize(FKind))
        FSize = info->FileSize;
    FForm.ListMenus().SetTag(row);
    // Set before ApplyKindTexts, which passes the present type text on and takes back the final
    // one.
    if (FKind == EXPLORER_ITEM_PERSON || FKind == EXPLORER_ITEM_GROUP)
        FTypeText = info->Comment;
    // The item's own GUID serves as the request GUID. It has to be set before the request below,
    // or the answer would be compared with the previous selection's.
    FInfoRequestGUID = info->ItemGUID;
    if (IsOneOf(FKind, {EXPLORER_ITEM_FOLDER, EXPLORER_ITEM_IMAGE, EXPLORER_ITEM_FILE, EXPLORER_ITEM_DRIVE}))
        FTypeText = FForm.InfoTabs().ItemTypeText(FName, FKind);
    else
        ApplyKindTexts();
    // Only images ask for their picture here. People, groups, devices and device media do so in
    // DrawPicture, once their placeholder is chosen.
    if (FKind == EXPLORER_ITEM_IMAGE)
        StartPictureRequest(FFileName, true, FInfoRequestGUID);
    return true;
}

// Describes the current place instead of an item; FKind already holds the place's kind when this
// runs.
void TExplorerSelectionInfo::SummariseNone() {
    const TExplorerPath& place = FForm.CurrentPath();
    FName = WithoutTrailingDelimiter(place.Path);
    // Replaces the GUID of the item selected before, so its late picture and EXIF no longer match.
    FInfoRequestGUID = TGUID();
    if (FKind == EXPLORER_ITEM_MYCOMPUTER) {
        FName = FForm.L(QStringLiteral("My computer"));
        FTypeText = FName;
        FInfoRequestGUID = GetGUID();
    } else if (FKind == EXPLORER_ITEM_SEARCH) {
        const std::unique_ptr<Zarvik::TPathItem> item =
            Zarvik::PathProviderManager().CreatePathItem(place.Path);
        // A path that no provider can turn into an item leaves the type text empty, which hides
        // the type label.
        FTypeText = item ? item->GetDisplayName() : QString();
        const int mode = FForm.Search().SearchMode();
        // The name tells the kind of search and replaces the path set above.
        FName = FForm.L(mode == SearchModeCollection ? QStringLiteral("Search in collection")
                        : mode == SearchModeImages   ? QStringLiteral("Search in directory (with EXIF)")
                                                     : QStringLiteral("Search in directory"));
    } else if (IsOneOf(FKind, {EXPLORER_ITEM_FOLDER, EXPLORER_ITEM_IMAGE, EXPLORER_ITEM_FILE,
                               EXPLORER_ITEM_DRIVE})) {
        FTypeText = FForm.InfoTabs().ItemTypeText(FName, FKind);
    } else {
        ApplyKindTexts();
    }
}

// Name and type text go through SelectionKindTexts together, because the kind can change both.
// Texts without a scope are translated by the form, the others within the scope they name.
void TExplorerSelectionInfo::ApplyKindTexts() {
    // The date parts are those of the item's own path, or of the place's when nothing is selected.
    const TSelectionTexts texts = SelectionKindTexts(
        FKind, FName, FTypeText, FName, [this](const QString& text, const QString& scope) {
            return scope.isEmpty() ? FForm.L(text) : TranslateText(text, scope);
        });
    FName = texts.Name;
    FTypeText = texts.TypeText;
}

QImage TExplorerSelectionInfo::BlankPicture() const {
    // At least one pixel, because a QImage of size 0 is null and can't be painted on.
    const int size = std::max(1, FForm.InfoPictureSize());
    QImage picture(size, size, QImage::Format_ARGB32);
    // The pixels of a new QImage are uninitialised, so the fill is what makes the square blank and
    // blends it with the panel.
    picture.fill(Zarvik::ToQColor(Theme().GetPanelColor()));
    return picture;
}

void TExplorerSelectionInfo::CenterOn(QImage& picture, const QImage& icon) const {
    if (icon.isNull())
        return;
    QPainter painter(&picture);
    // A 48 pixel icon in a 200 pixel square starts at (200 - 48) / 2 = 76. An icon larger than the
    // square gets a negative offset and is cut evenly on both sides.
    painter.drawImage((picture.width() - icon.width()) / 2, (picture.height() - icon.height()) / 2, icon);
}

void TExplorerSelectionInfo::ShowPicture(const QImage& picture) {
    // The image is kept beside the label's pixmap so that InfoPicture can return it; a null image
    // clears the label.
    FPicture = picture;
    FForm.Frame().ImPreview->setPixmap(picture.isNull() ? QPixmap() : QPixmap::fromImage(picture));
}

// Packs the current kind and ID with the name into a request, so FKind and FID must be up to date.
// Callers pair picture = true with FInfoRequestGUID and picture = false with FIconRequestGUID,
// matching the checks in SetInfoPicture and SetInfoIcon.
void TExplorerSelectionInfo::StartPictureRequest(const QString& name, bool picture, const TGUID& guid) {
    if (!StartCreator)
        return;
    TExplorerFileInfoFields fields;
    fields.FileName = name;
    fields.FileType = FKind;
    fields.ID = FID;
    // This GUID belongs only to the temporary item; answers are matched by RequestGUID below.
    fields.ItemGUID = GetGUID();
    TPreviewRequest request;
    request.Context = FForm.Context();
    request.Item = NewExplorerFileInfo(fields);
    request.RequestGUID = guid;
    request.Owner = &FForm;
    request.Receiver = this;
    request.MakePicture = picture;
    request.PreviewSize = FForm.InfoPictureSize();
    try {
        StartCreator(std::move(request));
    } catch (const std::exception& error) {
        // A creator that fails to start is only logged, so the placeholder stays and the rest of
        // the summary goes on.
        EventLogException(error);
    }
}

// Composes a picture at once from folder images or icons and, where a better one can be read, asks
// the creator for it. The label is set only at the end, so an exception on the way leaves the
// previous picture in place.
void TExplorerSelectionInfo::DrawPicture(int row) {
    Q_UNUSED(row);
    try {
        QImage picture = BlankPicture();
        const bool ownPicture =
            IsOneOf(FKind, {EXPLORER_ITEM_FOLDER, EXPLORER_ITEM_IMAGE, EXPLORER_ITEM_FILE,
                            EXPLORER_ITEM_DRIVE, EXPLORER_ITEM_PERSON, EXPLORER_ITEM_GROUP,
                            EXPLORER_ITEM_DEVICE, EXPLORER_ITEM_DEVICE_IMAGE, EXPLORER_ITEM_DEVICE_VIDEO});
        if (ownPicture) {
            TFolderImages images;
            ExplorerFolders()->GetFolderImages(FName, FolderCellSize, images, FolderCellSize);
            // A filled Directory selects the folder with its small pictures, and no request is
            // made; otherwise an icon is shown and a request may follow.
            if (!images.Directory.isEmpty()) {
                QImage large(FolderPictureSize, FolderPictureSize, QImage::Format_ARGB32);
                large.fill(Zarvik::ToQColor(Theme().GetPanelColor()));
                {
                    QPainter painter(&large);
                    const QImage folder = GetDirectoryLargeImage().scaled(
                        FolderPictureSize, FolderPictureSize, Qt::KeepAspectRatio, Qt::SmoothTransformation);
                    painter.drawImage(0, 0, folder);
                }
                QPainter painter(&picture);
                // Drawn at the top left, not centred, so that the FolderCells coordinates hold in
                // the whole picture as well.
                painter.drawImage(0, 0, large);
                for (int i = 0; i < FolderImagesCount; ++i) {
                    const QImage& cell = images.Images[size_t(i)];
                    if (cell.isNull())
                        continue;
                    // Opaque pictures are copied, pictures with alpha composed over the folder.
                    painter.setCompositionMode(cell.hasAlphaChannel() ? QPainter::CompositionMode_SourceOver
                                                                      : QPainter::CompositionMode_Source);
                    // Smaller pictures are centred in their cell: one of 40x30 in the second cell
                    // starts at x = 52 and y = 13 + (40 - 30) / 2 = 18.
                    painter.drawImage(FolderCells[i].x() + (FolderCellSize - cell.width()) / 2,
                                      FolderCells[i].y() + (FolderCellSize - cell.height()) / 2, cell);
                }
            } else {
                QImage icon;
                if (FKind == EXPLORER_ITEM_FOLDER || FKind == EXPLORER_ITEM_DRIVE)
                    icon = LoadIconFromResourceEx(QStringLiteral("DIRECTORY"), IconSize);
                else if (IsOneOf(FKind, {EXPLORER_ITEM_IMAGE, EXPLORER_ITEM_FILE, EXPLORER_ITEM_DEVICE_IMAGE,
                                         EXPLORER_ITEM_DEVICE_VIDEO}))
                    icon = AssociatedIcons()->GetIconByExt(FName, false, false, IconSize);
                // Also reached by people, groups and devices, for which no icon was looked up
                // above; they show the plain file icon until their picture arrives.
                if (icon.isNull())
                    icon = LoadIconFromResourceEx(QStringLiteral("SIMPLEFILE"), IconSize);
                CenterOn(picture, icon);
                // True for folders, drives, images and files, which ask for an icon only. An image
                // selected in the list has its picture request running already from SummariseOne.
                const bool iconRequest =
                    !IsOneOf(FKind, {EXPLORER_ITEM_PERSON, EXPLORER_ITEM_GROUP, EXPLORER_ITEM_DEVICE,
                                     EXPLORER_ITEM_DEVICE_IMAGE, EXPLORER_ITEM_DEVICE_VIDEO});
                if (iconRequest && !IsVideoFile(FName)) {
                    // A new GUID for each icon request, so an icon still on its way for another
                    // item is dropped. Videos keep the associated icon and ask for nothing.
                    FIconRequestGUID = GetGUID();
                    StartPictureRequest(FName, false, FIconRequestGUID);
                } else if (!iconRequest) {
                    StartPictureRequest(FName, true, FInfoRequestGUID);
                }
            }
        } else if (FKind == EXPLORER_ITEM_SEARCH) {
            CenterOn(picture, SearchPicture(FForm.Search().SearchMode()));
        } else if (FKind == EXPLORER_ITEM_DEVICE_FILE) {
            CenterOn(picture, AssociatedIcons()->GetIconByExt(FName, false, false, IconSize));
        } else if (const QString icon = ResourceIconOfKind(FKind); !icon.isEmpty()) {
            CenterOn(picture, LoadIconFromResourceEx(icon, IconSize));
        }
        ShowPicture(picture);
    } catch (const std::exception& error) {
        EventLog(DrawErrorPrefix + QString::fromUtf8(error.what()));
    }
}

// Reuses the current GUID, so the answer passes the check in SetInfoPicture and the old picture
// stays on view until then.
void TExplorerSelectionInfo::RedrawPicture() {
    if (FCount == 1 && FKind == EXPLORER_ITEM_IMAGE && !FFileName.isEmpty())
        StartPictureRequest(FFileName, true, FInfoRequestGUID);
}

// FInfoRequestGUID is left alone, because the EXIF answer of the same request is checked against
// it too.
void TExplorerSelectionInfo::SetInfoPicture(const TGUID& requestGUID, const QImage& bitmap) {
    if (requestGUID != FInfoRequestGUID)
        return;
    // A late icon must not cover the picture.
    FIconRequestGUID = GetGUID();
    ShowPicture(bitmap);
}

// Leaves FInfoRequestGUID valid, so a full picture that comes after the icon still replaces it.
void TExplorerSelectionInfo::SetInfoIcon(const TGUID& requestGUID, const QImage& icon) {
    if (requestGUID != FIconRequestGUID)
        return;
    QImage picture = BlankPicture();
    CenterOn(picture, icon);
    ShowPicture(picture);
}

void TExplorerSelectionInfo::SetInfoExif(const TExplorerFileInfo* info, const TExifInfoLines* lines,
                                         const TGUID& requestGUID, const QImage& histogram) {
    if (requestGUID != FInfoRequestGUID)
        return;
    // The location follows what was read from the file: it is dropped even when the answer brings
    // none or has no info at all.
    FLocation.reset();
    if (info) {
        FWidth = info->Width;
        FHeight = info->Height;
        FID = info->ID;
        FRating = info->Rating;
        FAccess = info->Access;
        FEncrypted = info->Encrypted;
        if (info->GeoLocation)
            FLocation = info->GeoLocation->Clone();
    }
    TEXIFDisplayControl& grid = *FForm.Frame().VleExif;
    if (lines && !lines->isEmpty()) {
        // Repainting is held back while the rows are rebuilt, so the table is drawn once with its
        // final heights.
        grid.setUpdatesEnabled(false);
        grid.setRowCount(0);
        for (const TExifInfoLine& line : *lines)
            grid.InsertRow(line.Name + QStringLiteral(": "), line.Value);
        // Rows as high as their word-wrapped text.
        grid.AdjustRowsHeight();
        grid.setUpdatesEnabled(true);
        FTabs.SelectLeftTabIfSaved(TExplorerPanelTabs::TabExif);
    } else {
        // Without EXIF lines the left panel goes back to the tab the user had saved.
        FTabs.SelectSavedLeftTab(TExplorerPanelTabs::SavedTab);
    }
    // A null histogram leaves the label as it is; clearing goes through ClearHistogram.
    if (!histogram.isNull())
        if (QLabel* histogramLabel = FForm.findChild<QLabel*>(QStringLiteral("ImHistogramm"))) {
            histogramLabel->setScaledContents(true);
            histogramLabel->setPixmap(QPixmap::fromImage(histogram));
        }
    // Dimensions, encryption and location may have changed, and both the labels and the bottom
    // tool bar depend on them.
    ReallignInfo();
}

void TExplorerSelectionInfo::ShowPreviewUnreadable(const TGUID& requestGUID) {
    // The mark is meant for one picture only, so it is ignored once several items or none are
    // selected.
    if (requestGUID != FInfoRequestGUID || FCount != 1)
        return;
    FUnreadable = true;
    ReallignInfo();
}

void TExplorerSelectionInfo::ClearHistogram(const TGUID& requestGUID) {
    // A request of an item selected before must not clear the histogram of the one selected now.
    if (requestGUID != FInfoRequestGUID)
        return;
    FForm.InfoTabs().ClearHistogram();
}

// Lays out the labels and sets the bottom tool bar from the summary fields. It changes none of
// those fields, so it can be repeated at will, as on each resize of the tab and after late EXIF
// data.
void TExplorerSelectionInfo::ReallignInfo() {
    FBars.UpdatePasteState();
    // The tab's width as the panel gives it (a page never shown has no width of its own yet). Only the
    // maximum is set: a minimum would widen the left panel and move the list.
    const int width = std::max(0, FForm.Frame().PcTasks->contentsRect().width() - LabelMargin);
    // A path that ends in a delimiter, such as a drive root, has no file name part, so the whole
    // name is shown instead.
    QString name = QFileInfo(FName).fileName();
    if (name.isEmpty())
        name = FName;
    FNameLabel->setText(name.replace(u'&', QStringLiteral("&&")) + u' ');
    FNameLabel->setMaximumWidth(width);
    FNameLabel->show();
    FTypeLabel->setText(FTypeText);
    FTypeLabel->setMaximumWidth(width);
    FTypeLabel->setVisible(!FTypeText.isEmpty());

    std::optional<QStorageInfo> drive;
    // A count of 0 or 1 covers both a selected drive and a drive that is the current place. A
    // drive that isn't ready or reports no capacity leaves the optional empty.
    if (FKind == EXPLORER_ITEM_DRIVE && FCount <= 1) {
        QStorageInfo storage(FName);
        if (storage.isValid() && storage.isReady() && storage.bytesTotal() > 0)
            drive = storage;
    }
    // The dimensions label has two uses: "4000x3000" for pictures, or "Free space:" as the lead-in
    // to the figures in the size label beside it.
    if (FWidth > 0 && FHeight > 0) {
        FDimensionsLabel->setText(QStringLiteral("%1x%2").arg(FWidth).arg(FHeight));
        FDimensionsLabel->show();
    } else if (drive) {
        FDimensionsLabel->setText(FForm.L(QStringLiteral("Free space")) + u':');
        FDimensionsLabel->show();
    } else {
        FDimensionsLabel->hide();
    }
    if (FKind == EXPLORER_ITEM_DRIVE && FCount <= 1) {
        if (drive)
            FSizeLabel->setText(
                FormatS(FForm.L(QStringLiteral("%s from %s")),
                        {SizeInText(drive->bytesAvailable()), SizeInText(drive->bytesTotal())}));
        // A drive shows its free and total space or nothing; FSize isn't used for it.
        FSizeLabel->setVisible(drive.has_value());
    } else if (FSize == -1) {
        FSizeLabel->hide();
    } else {
        FSizeLabel->setText(FormatS(FForm.L(QStringLiteral("Size = %s")), {SizeInText(FSize)}));
        FSizeLabel->show();
    }

    // The bottom tool bar.
    const TExplorerItemModel& model = FForm.ItemList().Model();
    TBottomBarInput input;
    input.Kind = FKind;
    input.PlaceType = FForm.CurrentPath().PType;
    input.Count = FCount;
    input.Portable = FolderView();
    input.Encrypted = FEncrypted;
    input.LocationHeld = FLocation != nullptr;
    input.Unreadable = FUnreadable && FCount == 1;
    // The rows are read from the list now, while kind, count and file name date from the last
    // summary. During the timer's delay the two can differ.
    const QList<int> rows = SelectedRows();
    // Assumed missing until a row proves otherwise. A row that isn't an image, lies on a device or
    // exists on disk clears it, so it stays set only when none of the readable rows does.
    input.Missing = !rows.isEmpty() && FKind == EXPLORER_ITEM_IMAGE;
    for (int row : rows) {
        const TExplorerFileInfo* info = model.InfoAt(row);
        if (!info)
            continue;
        // One file that is there ends the look: a big selection costs one test.
        if (input.Missing && (info->FileType != EXPLORER_ITEM_IMAGE || IsDevicePath(info->FileName) ||
                              FileExistsSafe(info->FileName)))
            input.Missing = false;
        // One image whose EXIF can be written is enough; the others in the selection don't take
        // this back.
        if (info->FileType == EXPLORER_ITEM_IMAGE && !IsDevicePath(info->FileName) &&
            CanSaveEXIF(info->FileName))
            input.MapFiles = true;
        if (IsGraphicFile(info->FileName) || IsVideoFile(info->FileName))
            input.ImageOrVideo = true;
    }
    // With no rows left the file name of the last summary, if it holds one, decides.
    if (rows.isEmpty() && !FFileName.isEmpty())
        input.ImageOrVideo = IsGraphicFile(FFileName) || IsVideoFile(FFileName);
    input.EncryptableMedia = FCount == 1 && IsEncryptableMediaFile(FFileName);
    const TBottomBarState state = BottomBarState(input);
    const auto enable = [this](const char* name, bool allowed) {
        FBars.SetAllowed(QString::fromUtf8(name), allowed);
    };
    enable("TbbResize", state.Resize);
    enable("TbbConvert", state.Convert);
    enable("TbbCrop", state.Crop);
    enable("TbbPrint", state.Print);
    enable("TbbEditor", state.Editor);
    enable("TbbGeo", state.Map);
    enable("TbbShare", state.Share);
    enable("TbbPlay", state.Play);
    enable("TbbRename", state.Rename);
    enable("TbbProperties", state.Properties);
    enable("TbbEncrypt", state.Encrypt);
    // Tag, image and caption change together. An empty caption leaves all three as they were.
    if (QToolButton* encrypt = FBars.Button(QStringLiteral("TbbEncrypt"));
        encrypt && !state.EncryptCaption.isEmpty()) {
        encrypt->setProperty(TExplorerToolBars::TagProperty, state.EncryptTag);
        encrypt->setProperty(TExplorerToolBars::ImageIndexProperty, state.EncryptImage);
        encrypt->setText(FForm.L(state.EncryptCaption));
        encrypt->setIcon(Icons().GetQIcon(state.EncryptImage));
    }
    if (QToolButton* map = FBars.Button(QStringLiteral("TbbGeo")); map && !state.MapCaption.isEmpty())
        map->setText(FForm.L(state.MapCaption));
    FBars.SetBottomButtonShown(QStringLiteral("TbbCreateObject"), state.CreateObject,
                               QStringLiteral("New group"));
    FBars.SetBottomButtonShown(QStringLiteral("TbbDuplicates"), state.Duplicates,
                               QStringLiteral("Remove duplicates"));
    FBars.SetBottomButtonShown(QStringLiteral("TbbClear"), state.Clear, QString());
    // Comes last, after captions and shown buttons are settled, since both affect the space the
    // bar needs.
    FBars.CoolBarBottomResize();
}

// Depends on kind and count alone, so both must be set first; for several items the kind is the
// one SummariseSeveral left.
void TExplorerSelectionInfo::UpdateEditButtons() {
    const TEditButtons buttons = EditButtonsState(FKind, FCount);
    FBars.SetAllowed(QStringLiteral("TbCopy"), buttons.Copy);
    FBars.SetAllowed(QStringLiteral("TbCut"), buttons.Cut);
    FBars.SetAllowed(QStringLiteral("TbDelete"), buttons.Delete);
}

void TExplorerSelectionInfo::UpdateExifTab() {
    // A reference to the tabs' own list, so the assignment below changes what ApplyLeftTabs will
    // show.
    QList<bool>& visible = FTabs.LeftTabsVisible();
    const bool exif = (FKind == EXPLORER_ITEM_IMAGE || FKind == EXPLORER_ITEM_DEVICE_IMAGE) && FCount == 1;
    visible[TExplorerPanelTabs::TabExif] = exif;
    if (exif)
        FTabs.SelectSavedLeftTab(TExplorerPanelTabs::TabExif);
    // The tab on view may just have been hidden. value() returns false for an index outside the
    // list, so that case falls back to the saved tab too.
    if (!visible.value(FTabs.LeftTabIndex()))
        FTabs.SelectSavedLeftTab(TExplorerPanelTabs::SavedTab);
    FTabs.ApplyLeftTabs();
}

// Does nothing while the map tab is hidden or its callback is unset, which spares map work for
// each selection.
void TExplorerSelectionInfo::UpdateMap(bool anyLocation) {
    if (!MapTabVisible || !MapTabVisible())
        return;
    if (ShowOnMap)
        ShowOnMap(FLocation.get(), QFileInfo(FFileName).fileName(), FDate + FTime);
    // Markers stay only for a single image with a location; any other selection clears them.
    if (!(FKind == EXPLORER_ITEM_IMAGE && FLocation) && ClearMapMarkers)
        ClearMapMarkers();
    if (anyLocation && EnableDeleteLocation)
        EnableDeleteLocation(true);
}

void TExplorerSelectionInfo::ImPreviewDblClick() {
    if (FKind != EXPLORER_ITEM_IMAGE)
        return;
    // The viewer opens at the focused row, which is the list's current index and need not be a
    // selected one.
    const QModelIndex focused = FForm.Frame().ElvMain->selectionModel()->currentIndex();
    std::unique_ptr<TExplorerFileInfos> items = FForm.ItemList().GetItemsForViewer(focused.row(), false);
    if (!items || items->Count() == 0 || !FormInterfaces().IsRegistered<IViewerForm>())
        return;
    try {
        const std::shared_ptr<IViewerForm> viewer = ViewerForm();
        if (!viewer)
            return;
        viewer->ShowImages(&FForm, *items);
        viewer->Show();
        viewer->RestoreFromMinimized();
    } catch (const std::exception& error) {
        EventLogException(error);
    }
}

void TExplorerSelectionInfo::ImPreviewContextPopup(const QPoint& global) {
    // A menu the mouse handling has already opened must not be followed by a second one for the
    // same click.
    if (FForm.Mouse().TakeMenuOpenedByMouse())
        return;
    const QList<int> rows = SelectedRows();
    if (rows.size() != 1)
        return;
    HintManager().CloseHints();
    // The menu's commands work on the tagged row, so the tag is set before the menu pops up.
    FForm.ListMenus().SetTag(rows.front());
    if (QMenu* menu = FBars.Menu(QStringLiteral("PmItemPopup")))
        menu->popup(global);
}

bool TExplorerSelectionInfo::eventFilter(QObject* watched, QEvent* event) {
    // Before the first summary the name label is hidden, and a resize then has nothing to lay out.
    // The event itself is passed on, so the tab still handles its resize.
    if (watched == FForm.Frame().TsInfo && event->type() == QEvent::Resize &&
        FNameLabel->isVisibleTo(FForm.Frame().TsInfo))
        ReallignInfo();
    if (watched == FForm.Frame().ImPreview) {
        if (event->type() == QEvent::MouseButtonDblClick) {
            ImPreviewDblClick();
            // Returning true consumes the double click, as it does the context menu event below,
            // so the picture label doesn't handle either again.
            return true;
        }
        if (event->type() == QEvent::ContextMenu) {
            ImPreviewContextPopup(static_cast<QContextMenuEvent*>(event)->globalPos());
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

void TExplorerSelectionInfo::MiDisplayOnMapClick() {
    if (DisplayOnMap)
        DisplayOnMap();
}
