/*
 * Lays the face zones over the viewer's picture: draws their frames and labels, finds the zone
 * under the mouse, lets the user draw a new one and runs the menus that tie zones to persons.
 * FFaces holds the zones, each measured in its own image size, while FSelectedFace is a separate
 * copy, so commands find the real entry again with FindSelectedFace. The host supplies the
 * picture, the item and the conversion between screen and image points. New detection results
 * replace FFaces, so pointers into it must not be kept across a call that may run the event loop.
 */
#include "uFaceLayer.h"

#include "Zarvik.Controls.WebLink.h"
#include "uBitmapUtils.h"
#include "uControlHelpers.h"
#include "uDBContext.h"
#include "uDBForm.h"
#include "uDBIcons.h"
#include "uDBManager.h"
#include "uDevicePaths.h"
#include "uExplorerManager.h"
#include "uFaceDetection.h"
#include "uFaceDetectionThread.h"
#include "uFormInterfaces.h"
#include "uFormatEx.h"
#include "uLogger.h"
#include "uMediaItem.h"
#include "uMessageBoxDB.h"
#include "uPeopleRepository.h"
#include "uPersonEditor.h"
#include "uPersons.h"
#include "uSettings.h"
#include "uThemesUtils.h"
#include "uTranslate.h"
#include "uWindowInterfaces.h"

#include "Zarvik.Controls.StyleServices.h"

#include <QCollator>
#include <QCursor>
#include <QDir>
#include <QEvent>
#include <QGuiApplication>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QWidget>

#include <algorithm>

namespace {

const QString ViewerScope = QStringLiteral("Viewer");
const QString FaceDetectionSection = QStringLiteral("FaceDetection");
const QString EnabledKey = QStringLiteral("Enabled");
const QString AutoHidePanelKey = QStringLiteral("AutoHidePanel");
const QString FaceSection = QStringLiteral("Face");
const QString DetectionMethodKey = QStringLiteral("DetectionMethod");
const QString DefaultDetectionMethod = QStringLiteral("haarcascade_frontalface_alt.xml");
const QString PersonsPathPrefix = QStringLiteral("Persons\\");
// Pixels that must stay free between the link or the sign and the toolbar.
constexpr int EdgeGap = 3;
// The link's left edge while the detection sign is hidden; with the sign shown, the link stands
// LinkAfterSign pixels behind it.
constexpr int LinkLeft = 6;
constexpr int LinkAfterSign = 2;
constexpr int LinkIconSize = 16;
constexpr int LinkIconIndex = 120;
constexpr int ClearIcon = 4;
constexpr int PersonIcon = 120;
constexpr int FindPhotosIcon = 10;
constexpr int AvatarIcon = 128;
constexpr int PersonPictureSize = 16;
constexpr uint8_t DimStrength = 127;
constexpr int LabelGap = 8;
constexpr int LabelMinWidth = 20;
// Bounds the room in which the label's text is measured, not the box drawn around it.
constexpr int LabelMaxHeight = 500;
constexpr int LabelMargin = 4;
constexpr int LabelCorner = 8;
constexpr int LabelOpacity = 220;

QString T(const QString& text) {
    return TranslateText(text, ViewerScope);
}

// A person stands once on a photo: true when another zone of it is that person already.
bool PersonOnAnotherZone(IPeopleRepository& people, qint32 imageId, const TPersonArea* zone,
                         const TPerson& person) {
    try {
        const std::unique_ptr<TPersonAreaCollection> areas = people.GetAreasOnImage(imageId);
        // A missing list ends the loop at once. The zone being edited is skipped by its ID, so
        // giving it the person it already has does not count as a duplicate.
        for (int i = 0; areas && i < areas->Count(); ++i)
            if (areas->Items(i).PersonID == person.ID && (!zone || areas->Items(i).ID != zone->ID))
                return true;
    } catch (const std::exception& e) {
        // A failed read is treated as not found, so the assignment can still go on.
        EventLogException(e);
    }
    return false;
}

} // namespace

// Tries in turn: a zone without data asks for a person, a person in the cache gives the name, and
// ID -1 is a new zone. Another unknown ID gives an empty text, for which DrawFace draws the frame
// without a label.
QString FaceLabel(const TFaceDetectionResultItem& face, const TPersonNameLookup& findPerson) {
    if (!face.Data)
        return T(QStringLiteral("Click to select person"));
    QString name;
    if (findPerson && findPerson(face.Data->PersonID, name))
        return name;
    if (face.Data->PersonID == -1)
        return T(QStringLiteral("New person"));
    return {};
}

// The drag may go in either direction: from (50, 40) to (20, 10) the frame is Left 20, Top 10,
// Right 50, Bottom 40.
TRect FaceFrame(QPoint start, QPoint current) {
    return NormalizeRect(TRect{start.x(), start.y(), current.x(), current.y()});
}

// Widens the face by its own width and height on each side, cuts that to the bitmap and says where
// the face lies in the result. For a face from (100, 20) to (150, 60) in a 400 x 300 bitmap, the
// cut runs from (50, 0) to (200, 100) and the face is at (50, 20), 50 x 40.
TFaceCut FaceCutRect(const TRect& faceInBitmap, QSize bitmapSize) {
    const TRect face = NormalizeRect(faceInBitmap);
    const int w = RectWidth(face);
    const int h = RectHeight(face);
    int left = face.Left - w;
    int top = face.Top - h;
    // In an uncut picture the face starts one face width and height in. Whatever is lost at the
    // left or top moves it back by the same amount.
    QRect place(w, h, w, h);
    if (left < 0) {
        place.translate(left, 0);
        left = 0;
    }
    if (top < 0) {
        place.translate(0, top);
        top = 0;
    }
    const int right = std::min(face.Right + w, bitmapSize.width());
    const int bottom = std::min(face.Bottom + h, bitmapSize.height());
    // A QRect built from two corners includes both, while right and bottom here are exclusive,
    // hence the -1.
    return {QRect(QPoint(left, top), QPoint(right - 1, bottom - 1)), place};
}

// Zone coordinates refer to the image size the zone was found in, so both corners are scaled to
// this bitmap before cutting.
QImage CutOutFace(const QImage& bitmap, const TFaceDetectionResultItem& face,
                  TFaceDetectionResultItem& faceInPicture) {
    const QPoint topLeft = ScalePointToBitmap(QPoint(face.X, face.Y), face.GetImageSize(), bitmap.size());
    const QPoint bottomRight = ScalePointToBitmap(QPoint(face.X + face.Width, face.Y + face.Height),
                                                  face.GetImageSize(), bitmap.size());
    const TFaceCut cut =
        FaceCutRect(TRect{topLeft.x(), topLeft.y(), bottomRight.x(), bottomRight.y()}, bitmap.size());
    const QImage picture = bitmap.copy(cut.Cut).convertToFormat(QImage::Format_BGR888);
    faceInPicture.X = cut.FacePlace.x();
    faceInPicture.Y = cut.FacePlace.y();
    faceInPicture.Width = cut.FacePlace.width();
    faceInPicture.Height = cut.FacePlace.height();
    // The returned zone is measured in the cut picture, so its reference size must be that
    // picture's and not the whole bitmap's.
    faceInPicture.ImageWidth = picture.width();
    faceInPicture.ImageHeight = picture.height();
    return picture;
}

// Without a positive person ID the default state stands. A person found in the cache turns off
// creating and turns on the photo search; one not found keeps the person item under a general
// caption.
TFaceMenuState FaceMenuState(const TFaceDetectionResultItem& face, const TPersonNameLookup& findPerson) {
    TFaceMenuState state;
    if (!face.Data || face.Data->PersonID <= 0)
        return state;
    state.PersonItem = true;
    QString name;
    if (findPerson && findPerson(face.Data->PersonID, name)) {
        state.CreatePerson = false;
        state.FindPhotos = true;
        state.PersonCaption = name;
    } else {
        state.PersonCaption = T(QStringLiteral("Unknown Person"));
    }
    return state;
}

// Keeps the order of the list and leaves out the face's present person: from 5, 8, 3 with person 8
// on the face, 5, 3 remain.
QList<qint32> PreviousSelections(const QList<qint32>& latestPersonIDs, const TFaceDetectionResultItem& face) {
    QList<qint32> result;
    const qint32 own = face.Data ? face.Data->PersonID : 0;
    for (const qint32 id : latestPersonIDs)
        if (id != own)
            result << id;
    return result;
}

QStringList DetectionMethods(const QString& cascadesDirectory) {
    // The directory's own sorting is switched off because the collator orders the names
    // afterwards, without regard to case.
    QStringList names = QDir(cascadesDirectory)
                            .entryList({QStringLiteral("*.xml")}, QDir::Files | QDir::Hidden, QDir::NoSort);
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::sort(names.begin(), names.end(), collator);
    return names;
}

// A menu caption can carry "&" as a shortcut mark; the setting holds a plain file name, so the
// mark is taken out.
QString DetectionMethodSetting(const QString& caption) {
    QString text = caption;
    return text.remove(u'&');
}

// With the link ending at 120 and a gap of 3, the toolbar must start at 124 or further right for
// the link to show.
bool FaceLinkVisible(const TFaceStatusVisibility& state) {
    return state.LinkRight + EdgeGap < state.ToolbarLeft && state.Still && state.DetectorAvailable &&
           !state.DevicePath && !state.MessageShown;
}

// Needs the same conditions as the link, and in addition detection must be enabled and still
// running.
bool FaceSignVisible(const TFaceStatusVisibility& state) {
    return state.SignRight + EdgeGap < state.ToolbarLeft && state.Still && state.DetectorAvailable &&
           !state.DevicePath && !state.MessageShown && !state.Detected && state.Enabled;
}

namespace {

bool DetectionEnabled() {
    return AppSettings().ReadBool(FaceDetectionSection, EnabledKey, true);
}

// Null while there is no collection context, so callers test the result before using it.
std::shared_ptr<IPeopleRepository> People() {
    const std::shared_ptr<IDBContext> context = CurrentCollectionContext();
    return context ? context->PeopleRepository() : nullptr;
}

// The cached person of that ID into `person`.
bool FindCachedPerson(const std::shared_ptr<IPeopleRepository>& people, qint32 id, TPerson& person) {
    return people && people->FindPersonByIDInCache(id, person);
}

TPersonNameLookup NameLookup(const std::shared_ptr<IPeopleRepository>& people) {
    // The lookup keeps its own share of the repository, so it remains usable after the caller's
    // pointer is gone. Without a repository it finds nobody.
    return [people](qint32 id, QString& name) {
        TPerson person;
        if (!FindCachedPerson(people, id, person))
            return false;
        name = person.Name;
        return true;
    };
}

// A preview that cannot be made gives a null icon, and the menu then keeps its standard person
// icon.
QIcon PersonPicture(TPerson& person) {
    try {
        const QImage& preview = person.GetPreview(PersonPictureSize, PersonPictureSize);
        if (!preview.isNull())
            return QIcon(QPixmap::fromImage(preview));
    } catch (const std::exception& e) {
        EventLogException(e);
    }
    return {};
}

QColor ToColor(TColor color) {
    return Zarvik::ToQColor(color);
}

} // namespace

// Link and Sign belong to the window and become null when it destroys them. The menus are built at
// first use, so their actions are null until then.
struct TFaceLayer::TParts {
    QPointer<Zarvik::TWebLink> Link;
    QPointer<QWidget> Sign;
    std::unique_ptr<QMenu> FaceMenu;
    QAction* ClearFaceZone = nullptr;
    QAction* CurrentPerson = nullptr;
    QAction* CurrentPersonAvatar = nullptr;
    QAction* PersonSeparator = nullptr;
    QAction* PreviousSelections = nullptr;
    QAction* PreviousSeparator = nullptr;
    QAction* CreatePerson = nullptr;
    QAction* OtherPersons = nullptr;
    QAction* FindPhotosSeparator = nullptr;
    QAction* FindPhotos = nullptr;
    // The entries of the latest persons, thrown away and built anew whenever the face menu is
    // prepared.
    QList<QAction*> PreviousPersons;
    std::unique_ptr<QMenu> DetectionMenu;
    QAction* DrawFace = nullptr;
    QAction* RefreshFaces = nullptr;
    QMenu* DetectionMethod = nullptr;
    QAction* DetectionStatus = nullptr;
    QAction* AutoHidePanel = nullptr;
    // Both connections are kept so that SetControls and the destructor can undo them.
    QMetaObject::Connection LinkClick;
    QMetaObject::Connection LinkMenu;
};

TFaceLayer::TFaceLayer(IFaceLayerHost& host, TFaceLayerOptions options)
    : FHost(host), FOptions(options),
      FPopup([](QMenu* menu, QPoint point) { PopupMenuEx(menu, point.x(), point.y()); }),
      FParts(std::make_unique<TParts>()), FFaces(std::make_unique<TFaceDetectionResult>()) {}

// The connections hang on the link, which may outlive this layer; left in place, their lambdas
// would call into a destroyed object.
TFaceLayer::~TFaceLayer() {
    QObject::disconnect(FParts->LinkClick);
    QObject::disconnect(FParts->LinkMenu);
}

void TFaceLayer::SetMenuPopup(TFaceMenuPopup popup) {
    FPopup = std::move(popup);
}

// Old connections are cut first, so a second call does not make one click open the menu twice. A
// null link is accepted and leaves no status to show.
void TFaceLayer::SetControls(Zarvik::TWebLink* link, QWidget* sign) {
    QObject::disconnect(FParts->LinkClick);
    QObject::disconnect(FParts->LinkMenu);
    FParts->Link = link;
    FParts->Sign = sign;
    if (link) {
        link->SetImageList(&Icons().ImageList());
        FParts->LinkClick = QObject::connect(link, &Zarvik::TWebLink::OnClick, link,
                                             [this](QObject*) { PopupDetectionMenu(QCursor::pos()); });
        // The detection menu is also the link's context menu.
        link->setContextMenuPolicy(Qt::CustomContextMenu);
        FParts->LinkMenu =
            QObject::connect(link, &QWidget::customContextMenuRequested, link,
                             [this, link](QPoint point) { PopupDetectionMenu(link->mapToGlobal(point)); });
    }
    UpdateStatus();
}

Zarvik::TWebLink* TFaceLayer::Link() const {
    return FParts->Link;
}

QWidget* TFaceLayer::Sign() const {
    return FParts->Sign;
}

bool TFaceLayer::ShiftDown() const {
    // Asks for the state of the keys at this moment, not the one stored with the last event, so it
    // is also right outside a key or mouse handler.
    return QGuiApplication::queryKeyboardModifiers() & Qt::ShiftModifier;
}

// With detectionOver false the status goes back to "Detecting faces" until results or
// FinishDetectingFaces arrive. A report passes null in place of the list, meaning that there are
// no faces now.
void TFaceLayer::ClearFaces(bool detectionOver, bool report) {
    FFaces->Clear();
    FSelectedFace.reset();
    FFaceHovered = false;
    FFacesDetected = detectionOver;
    if (report) {
        const TMediaItem* item = FHost.FaceItem();
        FHost.FacesChanged(item ? item->FileName : QString(), nullptr);
    }
    FHost.SetFaceOverlay(QImage());
    UpdateStatus();
}

// Counts quarter turns: 1 turns right once, 2 turns right twice and 3 turns left once. The
// selected copy turns along, otherwise FindSelectedFace could no longer match it with its entry.
void TFaceLayer::RotateFaces(int turn) {
    const auto step = [this](bool right) {
        right ? FFaces->RotateRight() : FFaces->RotateLeft();
        if (FSelectedFace)
            right ? FSelectedFace->RotateRight() : FSelectedFace->RotateLeft();
    };
    if (turn == 3) {
        step(false);
        return;
    }
    for (int i = 0; i < turn && i < 2; ++i)
        step(true);
}

void TFaceLayer::UpdateFaces(const QString& fileName, const TFaceDetectionResult* faces) {
    const TMediaItem* item = FHost.FaceItem();
    // Results for another file are ignored. So is the layer's own list, which ReportChange hands
    // out and which may come back here; assigning it to itself is avoided.
    if (!faces || faces == FFaces.get() || !item || fileName != item->FileName)
        return;
    // The selection is taken out before the list is replaced and then matched by area, as the new
    // entries are other objects and may differ slightly in place.
    const std::unique_ptr<TFaceDetectionResultItem> selected = std::move(FSelectedFace);
    FFaceHovered = false;
    FFaces->Assign(*faces);
    if (selected)
        for (int i = 0; i < FFaces->GetCount(); ++i)
            if (FFaces->GetItem(i).InTheSameArea(*selected)) {
                FSelectedFace = FFaces->GetItem(i).Copy();
                // With the face menu open the hover stays, so the zone it was opened for remains
                // drawn; otherwise the next mouse move decides.
                FFaceHovered = FMenuShowing;
                break;
            }
    FFacesDetected = true;
    UpdateStatus();
    DrawFaces();
}

void TFaceLayer::FinishDetectingFaces() {
    // A zone the user is still drawing must survive the end of detection.
    if (!FDrawing)
        FNewFace.reset();
    FFacesDetected = true;
    UpdateStatus();
}

void TFaceLayer::UpdateStatus() {
    Zarvik::TWebLink* link = FParts->Link;
    if (!link)
        return;
    const QWidget* widget = FHost.FaceWidget();
    // Waits until the visible widget's window has a native handle; before that the status is left
    // as it is.
    if (widget && widget->isVisible() && !widget->window()->windowHandle())
        return;
    // Text, icon and position change in several calls; with updates off, the states in between are
    // not painted.
    link->setUpdatesEnabled(false);
    const bool active = DetectionEnabled() && FaceDetectionManager().GetIsActive();
    // Detection counts as running while it is enabled, the detector is active and no result has
    // been noted yet.
    if (active && !FFacesDetected) {
        link->SetText(T(QStringLiteral("Detecting faces")) + QStringLiteral("..."));
        link->SetImageIndex(-1);
        link->SetIconWidth(0);
        link->SetIconHeight(0);
        if (FParts->Sign) {
            FParts->Sign->show();
            // The right edge of a QRect is its last pixel, hence the +1. A sign at 6 with a width
            // of 16 ends at 21, so the link moves to 24.
            link->move(FParts->Sign->geometry().right() + 1 + LinkAfterSign, link->y());
        }
    } else {
        if (FParts->Sign)
            FParts->Sign->hide();
        link->move(LinkLeft, link->y());
        link->SetIconWidth(LinkIconSize);
        link->SetIconHeight(LinkIconSize);
        link->SetImageIndex(LinkIconIndex);
        if (!active)
            link->SetText(T(QStringLiteral("Face detection disabled")));
        else if (FFaces->GetCount() == 0)
            link->SetText(T(QStringLiteral("No faces found")));
        else
            link->SetText(T(QStringLiteral("Faces: %d"))
                              .replace(QStringLiteral("%d"), QString::number(FFaces->GetCount())));
    }
    link->setUpdatesEnabled(true);
    // Comes last because visibility depends on the width and position the link has just been
    // given.
    UpdateControls();
}

// Decides whether link and sign fit beside the toolbar and make sense for the picture shown. While
// the host gives no toolbar position, their visibility is left unchanged.
void TFaceLayer::UpdateControls() {
    Zarvik::TWebLink* link = FParts->Link;
    const std::optional<int> toolbarLeft = FHost.FaceToolbarLeft();
    if (!link || !toolbarLeft)
        return;
    const TMediaItem* item = FHost.FaceItem();
    TFaceStatusVisibility state;
    state.LinkRight = link->geometry().right() + 1;
    state.SignRight = FParts->Sign ? FParts->Sign->geometry().right() + 1 : 0;
    state.ToolbarLeft = *toolbarLeft;
    state.Still = FHost.FaceStillImage();
    state.DetectorAvailable = FaceDetectionManager().GetIsActive();
    state.DevicePath = item && IsDevicePath(item->FileName);
    state.MessageShown = FHost.FaceMessageShown();
    state.Detected = FFacesDetected;
    state.Enabled = DetectionEnabled();
    link->setVisible(FaceLinkVisible(state));
    if (FParts->Sign)
        FParts->Sign->setVisible(FaceSignVisible(state));
}

// Rebuilds the overlay from the composed picture, so frames from the previous call vanish without
// being erased.
void TFaceLayer::DrawFaces() {
    const bool all = ShiftDown() || FShowAllFaces;
    const bool hovered = FFaceHovered && FSelectedFace;
    const QImage& composed = FHost.FaceComposedImage();
    // With nothing to draw, an empty overlay is handed over and no copy of the picture is made.
    if ((FFaces->GetCount() == 0 && !FDrawing && !hovered) || composed.isNull()) {
        FHost.SetFaceOverlay(QImage());
        FHost.RepaintFaces();
        return;
    }
    QImage overlay = composed.copy();
    // Holding Shift or pointing at the link shows the whole list; otherwise just the hovered zone
    // is drawn, with the rest dimmed if a person is being highlighted.
    if (all)
        for (int i = 0; i < FFaces->GetCount(); ++i)
            DrawFace(overlay, FFaces->GetItem(i), false);
    else if (hovered)
        DrawFace(overlay, *FSelectedFace, FDimOthers);
    // The zone being drawn is not in FFaces yet, so it is added on top separately.
    if (FDrawing && FNewFace)
        DrawFace(overlay, *FNewFace, false);
    FHost.SetFaceOverlay(std::move(overlay));
    FHost.RepaintFaces();
}

// Takes both corners from the zone's own image size to the source bitmap and from there to the
// screen, then draws the frame and a label box below it.
void TFaceLayer::DrawFace(QImage& overlay, const TFaceDetectionResultItem& face, bool dim) {
    const QSize source = FHost.FaceSourceBitmap().size();
    const QPoint topLeft =
        FHost.FaceImageToScreen(ScalePointToBitmap(QPoint(face.X, face.Y), face.GetImageSize(), source));
    const QPoint bottomRight = FHost.FaceImageToScreen(
        ScalePointToBitmap(QPoint(face.X + face.Width, face.Y + face.Height), face.GetImageSize(), source));
    const QRect frame = QRect(topLeft, bottomRight).normalized();
    // Dimming goes first, so that the frame and the label drawn after it keep their full strength.
    if (dim)
        DimOutsideRect(overlay, DimStrength, Theme().GetPanelColor(), frame);
    const QString label = FaceLabel(face, NameLookup(People()));
    const QWidget* widget = FHost.FaceWidget();
    const QFont font = widget ? widget->font() : QGuiApplication::font();
    QPainter painter(&overlay);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(ToColor(Theme().GetPanelColor()), 1, Qt::DashLine));
    painter.drawRect(frame);
    painter.setPen(QPen(Qt::gray, 1, Qt::DashLine));
    painter.drawRect(frame.adjusted(1, 1, -1, -1));
    if (label.isEmpty())
        return;
    // The label starts below the frame and gets at least 20 pixels of width. A frame from 100 to
    // 110 with its bottom at 200 gives a room from (100, 208) to (120, 700).
    const QRect room(
        QPoint(frame.left(), frame.bottom() + LabelGap),
        QPoint(std::max(frame.right(), frame.left() + LabelMinWidth), frame.bottom() + LabelMaxHeight));
    const int flags = Qt::TextWordWrap | Qt::AlignHCenter;
    painter.setFont(font);
    // Measured as one block from the room's left, at least as wide as the room.
    const QRect measured = painter.boundingRect(room, flags, label);
    const QRect text(room.left(), room.top(), std::max(measured.width(), room.width()), measured.height());
    // The first painter has to end before the helper changes the same image. A second one then
    // writes the text, so that it lies on the box and not under it.
    painter.end();
    DrawRoundRectTransparent(overlay, text.adjusted(-LabelMargin, -LabelMargin, LabelMargin, LabelMargin),
                             Theme().GetGradientToColor(), Theme().GetGradientFromColor(),
                             Theme().GetHighlightColor(), LabelCorner, LabelOpacity);
    QPainter textPainter(&overlay);
    textPainter.setFont(font);
    textPainter.setPen(ToColor(Theme().GetGradientTextColor()));
    textPainter.drawText(text, flags, label);
}

void TFaceLayer::UpdateCursor() {
    // The cursor changes while a zone is being drawn and in the states where a left press can
    // start one: Shift held or the selection mode on.
    FHost.SetFaceCursor(FDrawing || ShiftDown() || FSelectPersonMode);
}

// Takes the point into each zone's own image size and returns the first match, so of overlapping
// zones the earlier one in the list wins. Left and top belong to the zone, right and bottom do
// not; -1 means no zone.
int TFaceLayer::FaceAt(QPoint bitmapPoint, bool normalised) const {
    const QSize source = FHost.FaceSourceBitmap().size();
    for (int i = 0; i < FFaces->GetCount(); ++i) {
        const TFaceDetectionResultItem& face = FFaces->GetItem(i);
        const QPoint onFace = ScalePointFromBitmap(bitmapPoint, source, face.GetImageSize());
        const TRect r = normalised ? NormalizeRect(face.GetRect()) : face.GetRect();
        if (onFace.x() >= r.Left && onFace.x() < r.Right && onFace.y() >= r.Top && onFace.y() < r.Bottom)
            return i;
    }
    return -1;
}

// Starts a new zone and returns true when it takes the press. False leaves the press to the
// viewer, also after a right click that has ended the selection mode.
bool TFaceLayer::MouseDown(Qt::MouseButton button, QPoint client) {
    if (FSelectPersonMode && FOptions.RightButtonStopsSelection && button == Qt::RightButton) {
        StopPersonSelection();
        return false;
    }
    const QImage& source = FHost.FaceSourceBitmap();
    // Over a hovered zone no new one is begun, so a press there does not put a second zone on the
    // same face.
    if (!FAllowFaceEditing || !FHost.FaceStillImage() || source.isNull() || FFaceHovered)
        return false;
    // A plain left press passes through; drawing needs Shift, the middle button or the selection
    // mode.
    if (!ShiftDown() && button != Qt::MiddleButton && !FSelectPersonMode)
        return false;
    // The selection mode is good for one zone: this press ends it and FDrawing takes over until
    // the button is released.
    FSelectPersonMode = false;
    FDrawing = true;
    FDrawStart = FHost.FaceScreenToImage(client);
    FNewFace = std::make_unique<TFaceDetectionResultItem>();
    // The reference size is the source bitmap's, so the image points the host returns can be
    // stored without scaling.
    FNewFace->ImageWidth = source.width();
    FNewFace->ImageHeight = source.height();
    FNewFace->SetRect(FaceFrame(FDrawStart, FDrawStart));
    auto area = std::make_unique<TPersonArea>();
    // -1 marks a zone without a person: FaceLabel shows it as "New person", and the face menu
    // offers no person commands for it.
    area->PersonID = -1;
    FNewFace->SetData(std::move(area));
    UpdateCursor();
    return true;
}

// Follows the zone under the pointer and stretches the one being drawn. True is returned just for
// the drawing, so that the viewer does not handle that move as well.
bool TFaceLayer::MouseMove(QPoint client) {
    FDimOthers = false;
    // The first move after the face menu was opened is dropped, as are moves while a popup is
    // active; they would take the hover from the zone the menu is for.
    if (FSkipNextMove || IsPopupMenuActive()) {
        FSkipNextMove = false;
        return false;
    }
    if (FHost.FaceSourceBitmap().isNull())
        return false;
    const QPoint point = FHost.FaceScreenToImage(client);
    const bool wasHovered = FFaceHovered;
    // Only the flag falls when the pointer leaves a zone. FSelectedFace stays, so that menu
    // commands can still find it.
    FFaceHovered = false;
    const int index = FaceAt(point, true);
    if (index >= 0) {
        FSelectedFace = FFaces->GetItem(index).Copy();
        FFaceHovered = true;
    }
    // Redrawn while a zone is hovered and once more when the pointer has just left it, to remove
    // its frame.
    if (FFaceHovered || wasHovered)
        DrawFaces();
    if (!FDrawing || !FNewFace)
        return false;
    FNewFace->SetRect(FaceFrame(FDrawStart, point));
    DrawFaces();
    return true;
}

// Ends the drawing: the zone joins the list, is saved to the cache file, and the face menu opens
// at the pointer to ask who it is.
bool TFaceLayer::MouseUp(QPoint client) {
    if (!FDrawing)
        return false;
    FDrawing = false;
    if (FNewFace) {
        // The copy must be made before the zone moves into the list, which leaves FNewFace null.
        FSelectedFace = FNewFace->Copy();
        FFaceHovered = true;
        FFaces->Add(std::move(FNewFace));
        QString cacheFile = FFaces->FileName;
        const TMediaItem* item = FHost.FaceItem();
        // Faces never detected (detection off) have no cache file yet: the method's file of the picture.
        if (cacheFile.isEmpty() && item)
            cacheFile = GetCacheFileName(GetDetectionMethod(), item->FileName);
        // Saved before the menu opens, so the zone is kept even if the user picks no person.
        if (!cacheFile.isEmpty())
            SaveFaceDetectionResult(*FFaces, cacheFile);
        UpdateStatus();
        DrawFaces();
        if (QWidget* widget = FHost.FaceWidget())
            PopupFaceMenu(widget->mapToGlobal(client));
    }
    UpdateCursor();
    FHost.FaceSelectionStopped();
    return true;
}

// Opens the face menu by a plain click where the options ask for it. The zone is looked up afresh,
// so no mouse move has to come first.
void TFaceLayer::Click(QPoint client) {
    if (!FOptions.ClickOpensMenu || FHost.FaceSourceBitmap().isNull())
        return;
    const int index = FaceAt(FHost.FaceScreenToImage(client), false);
    if (index < 0)
        return;
    FSelectedFace = FFaces->GetItem(index).Copy();
    FFaceHovered = true;
    DrawFaces();
    PopupFaceMenu(QCursor::pos());
}

void TFaceLayer::ModifiersChanged() {
    DrawFaces();
    UpdateCursor();
}

// Entering the link shows the zones as Shift does, leaving it hides them. The event is reported as
// not handled, so that the link can react to it too.
bool TFaceLayer::LinkEvent(QEvent* event) {
    if (event->type() != QEvent::Enter && event->type() != QEvent::Leave)
        return false;
    FShowAllFaces = event->type() == QEvent::Enter;
    DrawFaces();
    return false;
}

// Selects the first zone with that person and dims the rest of the picture. If there is none, the
// hover flag stays down and nothing is dimmed.
void TFaceLayer::HighlightPerson(qint32 personID) {
    FFaceHovered = false;
    for (int i = 0; i < FFaces->GetCount(); ++i) {
        const TFaceDetectionResultItem& face = FFaces->GetItem(i);
        if (face.Data && face.Data->PersonID == personID) {
            FSelectedFace = face.Copy();
            FFaceHovered = true;
            break;
        }
    }
    // Holds until ResetPersonHighlight or the next mouse move over the picture clears it.
    FDimOthers = true;
    DrawFaces();
}

void TFaceLayer::ResetPersonHighlight() {
    FDimOthers = false;
    FFaceHovered = false;
    DrawFaces();
}

void TFaceLayer::StartPersonSelection() {
    FSelectPersonMode = true;
    UpdateCursor();
}

// Leaves the selection mode without a zone and lets the host know, as MouseUp does after one was
// drawn.
void TFaceLayer::StopPersonSelection() {
    FSelectPersonMode = false;
    UpdateCursor();
    DrawFaces();
    FHost.FaceSelectionStopped();
}

// If the person has several zones in the list, the last one gives the picture.
void TFaceLayer::UpdateAvatar(qint32 personID) {
    const TFaceDetectionResultItem* last = nullptr;
    for (int i = 0; i < FFaces->GetCount(); ++i) {
        const TFaceDetectionResultItem& face = FFaces->GetItem(i);
        if (face.Data && face.Data->PersonID == personID)
            last = &face;
    }
    if (last && !FHost.FaceSourceBitmap().isNull()) {
        TFaceDetectionResultItem place;
        const QImage cut = CutOutFace(FHost.FaceSourceBitmap(), *last, place);
        // The avatar is the face itself, as a new person's picture is.
        const QRect face = QRect(place.X, place.Y, place.Width, place.Height).intersected(cut.rect());
        // A zone that lies outside the cut leaves an empty intersection; the wider cut is then
        // used as it is.
        const QImage picture = face.isEmpty() ? cut : cut.copy(face);
        EditPerson(personID, &picture);
    }
    DrawFaces();
}

void TFaceLayer::SelectFace(int index) {
    // An index outside the list clears the selection.
    FSelectedFace = index >= 0 && index < FFaces->GetCount() ? FFaces->GetItem(index).Copy() : nullptr;
}

// Returns the entry in FFaces that equals the selected copy, or null. The pointer holds until the
// list changes, so callers ask again after a dialog.
TFaceDetectionResultItem* TFaceLayer::FindSelectedFace() const {
    if (!FSelectedFace)
        return nullptr;
    for (int i = 0; i < FFaces->GetCount(); ++i)
        if (FFaces->GetItem(i).EqualsTo(*FSelectedFace))
            return &FFaces->GetItem(i);
    return nullptr;
}

// Builds the menu once and returns the same one later; PrepareFaceMenu sets what depends on the
// selected face.
QMenu* TFaceLayer::FaceMenu() {
    TParts& p = *FParts;
    if (p.FaceMenu)
        return p.FaceMenu.get();
    p.FaceMenu = std::make_unique<QMenu>();
    QMenu* menu = p.FaceMenu.get();
    p.ClearFaceZone = menu->addAction(T(QStringLiteral("Clear face zone")), [this] { ClearFaceZone(); });
    menu->addSeparator();
    p.CurrentPerson = menu->addAction(QString(), [this] { EditCurrentPerson(); });
    p.CurrentPerson->setVisible(false);
    p.CurrentPersonAvatar =
        menu->addAction(T(QStringLiteral("Update avatar")), [this] { UpdateCurrentAvatar(); });
    p.CurrentPersonAvatar->setVisible(false);
    p.PersonSeparator = menu->addSeparator();
    p.PreviousSelections = menu->addAction(T(QStringLiteral("Previous selections")) + QLatin1Char(':'));
    // This entry has no action of its own: disabled, it serves as the heading above the latest
    // persons.
    p.PreviousSelections->setEnabled(false);
    p.PreviousSeparator = menu->addSeparator();
    p.CreatePerson = menu->addAction(T(QStringLiteral("Create person")), [this] { CreatePersonFromFace(); });
    p.OtherPersons = menu->addAction(T(QStringLiteral("Other person")), [this] { ChooseOtherPerson(); });
    p.FindPhotosSeparator = menu->addSeparator();
    p.FindPhotos = menu->addAction(T(QStringLiteral("Find photos")), [this] { FindPhotos(); });
    return menu;
}

// Run before each opening, because the selected face, the cached persons and the installed windows
// may have changed since the last one.
void TFaceLayer::PrepareFaceMenu() {
    FaceMenu();
    TParts& p = *FParts;
    p.ClearFaceZone->setIcon(Icons().GetQIcon(ClearIcon));
    p.CurrentPerson->setIcon(Icons().GetQIcon(PersonIcon));
    p.CurrentPersonAvatar->setIcon(Icons().GetQIcon(AvatarIcon));
    p.CreatePerson->setIcon(Icons().GetQIcon(PersonIcon));
    p.OtherPersons->setIcon(Icons().GetQIcon(PersonIcon));
    p.FindPhotos->setIcon(Icons().GetQIcon(FindPhotosIcon));

    const std::shared_ptr<IPeopleRepository> people = People();
    const TFaceDetectionResultItem* face = FindSelectedFace();
    // Stands in when no face is selected, so that the state can be worked out the same way.
    TFaceDetectionResultItem none;
    const TFaceMenuState state = FaceMenuState(face ? *face : none, NameLookup(people));
    // Commands whose window is not installed stay hidden.
    const bool editor = HasPersonEditor();
    p.CurrentPerson->setVisible(state.PersonItem && editor);
    p.CurrentPersonAvatar->setVisible(state.PersonItem && editor);
    p.PersonSeparator->setVisible(state.PersonItem && editor);
    p.CurrentPerson->setText(state.PersonCaption);
    p.CurrentPerson->setIcon(Icons().GetQIcon(PersonIcon));
    TPerson person;
    // FindPhotos is true only if FaceMenuState found a person through the face's data, so face and
    // its data are not null here.
    if (state.FindPhotos && FindCachedPerson(people, face->Data->PersonID, person)) {
        const QIcon picture = PersonPicture(person);
        if (!picture.isNull())
            p.CurrentPerson->setIcon(picture);
    }
    p.CreatePerson->setVisible(state.CreatePerson && HasPersonCreator());
    p.OtherPersons->setVisible(FormInterfaces().IsRegistered<IFindPersonForm>());
    const bool findPhotos = state.FindPhotos && (FHost.FaceExplorer() || ExplorerManager());
    p.FindPhotosSeparator->setVisible(findPhotos);
    p.FindPhotos->setVisible(findPhotos);

    // The old entries are taken out and deleted first, otherwise the menu would grow with each
    // opening.
    for (QAction* action : p.PreviousPersons) {
        p.FaceMenu->removeAction(action);
        delete action;
    }
    p.PreviousPersons.clear();
    if (people && face) {
        TPersonCollection latest;
        people->LoadLatestPersons(latest);
        QList<qint32> ids;
        for (int i = 0; i < latest.Count(); ++i)
            ids << latest.Items(i).ID;
        for (const qint32 id : PreviousSelections(ids, *face)) {
            // These IDs were collected from this same list, and the dereference relies on the
            // lookup finding them there.
            TPerson& candidate = *latest.GetPersonByID(id);
            auto* action = new QAction(PersonPicture(candidate), candidate.Name, p.FaceMenu.get());
            action->setData(id);
            // The ID is captured and not the person, because the list is gone by the time the
            // entry is chosen.
            QObject::connect(action, &QAction::triggered, p.FaceMenu.get(),
                             [this, id] { AssignPersonByID(id); });
            // Inserting before the separator puts the entries under their heading in the order of
            // the list.
            p.FaceMenu->insertAction(p.PreviousSeparator, action);
            p.PreviousPersons << action;
        }
    }
    p.PreviousSelections->setVisible(!p.PreviousPersons.isEmpty());
    p.PreviousSeparator->setVisible(!p.PreviousPersons.isEmpty());
}

void TFaceLayer::PopupFaceMenu(QPoint globalPoint) {
    PrepareFaceMenu();
    // Set before the menu opens, so that MouseMove drops the first move that follows it.
    FSkipNextMove = true;
    // Up for as long as the popup call runs; UpdateFaces reads it to keep the hover if detection
    // results come in meanwhile.
    FMenuShowing = true;
    FPopup(FParts->FaceMenu.get(), globalPoint);
    FMenuShowing = false;
}

QMenu* TFaceLayer::DetectionMenu() {
    TParts& p = *FParts;
    if (p.DetectionMenu)
        return p.DetectionMenu.get();
    p.DetectionMenu = std::make_unique<QMenu>();
    QMenu* menu = p.DetectionMenu.get();
    p.DrawFace = menu->addAction(T(QStringLiteral("Select person")), [this] { StartPersonSelection(); });
    menu->addSeparator();
    p.RefreshFaces = menu->addAction(QString(), [this] { RefreshFaces(); });
    menu->addSeparator();
    p.DetectionMethod = menu->addMenu(QString());
    p.DetectionStatus = menu->addAction(QString(), [this] { ToggleDetection(); });
    // Without this option the action stays null, which PrepareDetectionMenu and
    // ToggleAutoHidePanel test for.
    if (FOptions.AutoHidePanelItem) {
        p.AutoHidePanel =
            menu->addAction(T(QStringLiteral("Auto hide panel")), [this] { ToggleAutoHidePanel(); });
        p.AutoHidePanel->setCheckable(true);
    }
    return menu;
}

void TFaceLayer::PrepareDetectionMenu() {
    DetectionMenu();
    TParts& p = *FParts;
    p.DetectionStatus->setText(DetectionEnabled() ? T(QStringLiteral("Disable face detection"))
                                                  : T(QStringLiteral("Enable face detection")));
    p.DetectionMethod->setTitle(T(QStringLiteral("Detection method")));
    p.RefreshFaces->setText(T(QStringLiteral("Refresh faces")));
    if (p.AutoHidePanel)
        p.AutoHidePanel->setChecked(AppSettings().ReadBool(FaceDetectionSection, AutoHidePanelKey, false));
    // The submenu is filled from the cascade directory at each opening, so added or removed files
    // show up without a restart.
    p.DetectionMethod->clear();
    const QString chosen = AppSettings().ReadString(FaceSection, DetectionMethodKey, DefaultDetectionMethod);
    for (const QString& name : DetectionMethods(GetCascadesDirectory())) {
        QAction* action = p.DetectionMethod->addAction(name);
        // The caption is read when the entry is chosen, and SetDetectionMethod removes a shortcut
        // mark from it.
        QObject::connect(action, &QAction::triggered, p.DetectionMethod,
                         [this, action] { SetDetectionMethod(action->text()); });
        SetMenuItemExclusive(action, name == chosen);
    }
}

void TFaceLayer::PopupDetectionMenu(QPoint globalPoint) {
    PrepareDetectionMenu();
    FPopup(FParts->DetectionMenu.get(), globalPoint);
}

void TFaceLayer::ReportChange() {
    const TMediaItem* item = FHost.FaceItem();
    FHost.FacesChanged(item ? item->FileName : QString(), FFaces.get());
}

// Removes the person from the photo, then the zone from the list and its cache file. The list is
// walked from its end, so a removal does not shift entries still to be checked.
void TFaceLayer::ClearFaceZone() {
    TFaceDetectionResultItem* face = FindSelectedFace();
    if (!face)
        return;
    // The removal destroys the entry that face points to, so the comparison works with a copy.
    const std::unique_ptr<TFaceDetectionResultItem> cleared = face->Copy();
    if (cleared->Data) {
        const TMediaItem* item = FHost.FaceItem();
        // The shown item's ID comes first; without an item, the image ID stored with the zone is
        // used.
        if (const auto people = People())
            people->RemovePersonFromPhoto(item ? item->ID : cleared->Data->ImageID, *cleared->Data);
    }
    // A face may be listed more than once: every copy goes.
    for (int i = FFaces->GetCount() - 1; i >= 0; --i)
        if (FFaces->GetItem(i).EqualsTo(*cleared))
            RemoveFaceAndSaveCache(*FFaces, &FFaces->GetItem(i));
    FFaceHovered = false;
    UpdateStatus();
    ReportChange();
    DrawFaces();
}

void TFaceLayer::EditCurrentPerson() {
    const TFaceDetectionResultItem* face = FindSelectedFace();
    if (!face || !face->Data)
        return;
    // Redrawn after a change because the label under the zone shows the person's name.
    if (EditPerson(face->Data->PersonID, nullptr))
        DrawFaces();
}

void TFaceLayer::UpdateCurrentAvatar() {
    const TFaceDetectionResultItem* face = FindSelectedFace();
    if (face && face->Data)
        UpdateAvatar(face->Data->PersonID);
}

// Cuts the face with its surroundings out of the picture and lets the dialog create a person from
// it. What the dialog stored in the working copy is then carried back to the zone, if that zone
// still exists.
void TFaceLayer::CreatePersonFromFace() {
    TFaceDetectionResultItem* face = FindSelectedFace();
    const TMediaItem* item = FHost.FaceItem();
    if (!face || !item || FHost.FaceSourceBitmap().isNull())
        return;
    TFaceDetectionResultItem place;
    const QImage picture = CutOutFace(FHost.FaceSourceBitmap(), *face, place);
    // The dialog may run the event loop, which can replace the faces: it works on a copy.
    const std::unique_ptr<TFaceDetectionResultItem> working = face->Copy();
    std::unique_ptr<TPerson> person;
    CreatePerson(item, working.get(), &place, picture, person);
    if (TFaceDetectionResultItem* again = FindSelectedFace(); again && working->Data) {
        // The zone gets its own clone, since the working copy and its data are destroyed at the
        // end of this method.
        again->SetData(
            std::unique_ptr<TPersonArea>(static_cast<TPersonArea*>(working->Data->Clone().release())));
        // The selected copy has to follow the zone's new data, so that later lookups compare equal
        // states.
        FSelectedFace = again->Copy();
    }
    ReportChange();
    DrawFaces();
}

void TFaceLayer::ChooseOtherPerson() {
    if (!FindSelectedFace() || !FormInterfaces().IsRegistered<IFindPersonForm>())
        return;
    const std::shared_ptr<IFindPersonForm> picker = FormInterfaces().CreateNewForm<IFindPersonForm>();
    if (!picker)
        return;
    std::unique_ptr<TPerson> person;
    const int result = picker->Execute(FHost.FaceItem(), person);
    // The window returns either a chosen person or the wish to make a new one; with another result
    // nothing changes.
    if (result == IFindPersonForm::ResultChosen && person)
        AssignPerson(*person);
    else if (result == IFindPersonForm::ResultCreate)
        CreatePersonFromFace();
}

// The menu may be older than the cache: a person no longer found there is not assigned.
void TFaceLayer::AssignPersonByID(qint32 personID) {
    TPerson person;
    if (FindCachedPerson(People(), personID, person))
        AssignPerson(person);
}

// Adds the picture to the collection if needed, refuses a person already marked on another zone,
// and then either changes the stored zone's person or stores a new zone. Listeners are told after
// a successful assignment.
void TFaceLayer::AssignPerson(const TPerson& person) {
    TMediaItem* item = FHost.FaceItem();
    if (!item || !FindSelectedFace())
        return;
    // ID 0 means the picture has no record yet, and a zone is stored under its picture's ID. If
    // adding it was cancelled or failed, the ID is still 0 and the assignment ends.
    if (item->ID == 0) {
        item->Include = true;
        if (FormInterfaces().IsRegistered<ICollectionAddItemForm>())
            if (const std::shared_ptr<ICollectionAddItemForm> adder = CollectionAddItemForm())
                adder->Execute(*item);
        // The item is asked for again, since the host may show another one after the dialog.
        item = FHost.FaceItem();
        if (!item || item->ID == 0)
            return;
    }
    // Adding ran the event loop: find the face again.
    TFaceDetectionResultItem* face = FindSelectedFace();
    const std::shared_ptr<IPeopleRepository> people = People();
    if (!face || !people)
        return;
    if (PersonOnAnotherZone(*people, item->ID, face->Data.get(), person)) {
        ShowMessageBoxDB(
            FHost.FaceOwner(),
            FormatEx(T(QStringLiteral("\"{0}\" is already marked on this photo!")), {person.Name}),
            T(QStringLiteral("Warning")), TD_ICON_WARNING, TD_BUTTON_OK);
        return;
    }
    // A positive person ID means the zone is already stored for someone, so its person is changed;
    // otherwise a new area is made from the face.
    if (face->Data && face->Data->PersonID > 0) {
        people->ChangeAreaPerson(*face->Data, person.ID);
    } else {
        std::unique_ptr<TPersonArea> area = TPersonArea::CreateFromFace(item->ID, face, person.ID);
        // A failed store (shown by the repository) leaves the face as it was.
        if (!people->AddPersonToPhoto(FHost.FaceOwner(), *area))
            return;
        // Looked up once more after the store, as the entry may have been replaced while the
        // repository was at work.
        face = FindSelectedFace();
        if (!face)
            return;
        face->SetData(std::move(area));
        // The zone now has a stored area, so the selected copy is renewed to keep matching it.
        FSelectedFace = face->Copy();
        FFaceHovered = true;
    }
    ReportChange();
    DrawFaces();
}

void TFaceLayer::FindPhotos() {
    const TFaceDetectionResultItem* face = FindSelectedFace();
    TPerson person;
    if (!face || !face->Data || !FindCachedPerson(People(), face->Data->PersonID, person))
        return;
    // Declared outside the block so that a newly opened explorer stays alive until it has been
    // given its path and shown.
    std::shared_ptr<IExplorerForm> opened;
    IExplorerForm* explorer = FHost.FaceExplorer();
    // The host's own explorer is preferred; a new one is opened just when it has none.
    if (!explorer) {
        const std::shared_ptr<IExplorerManager> manager = ExplorerManager();
        if (!manager)
            return;
        opened = manager->NewExplorer(false);
        explorer = opened.get();
    }
    if (!explorer)
        return;
    explorer->SetPath(PersonsPathPrefix + person.Name);
    explorer->Show();
}

void TFaceLayer::RefreshFaces() {
    // The cache file goes before the reload, so the old zones cannot be read back from it.
    DeleteFaceCacheFile(*FFaces);
    FHost.ReloadFaces();
}

void TFaceLayer::ToggleDetection() {
    // Writes the opposite of the present setting, which counts as on when it was not stored yet;
    // the reload then applies it.
    AppSettings().WriteBool(FaceDetectionSection, EnabledKey, !DetectionEnabled());
    FHost.ReloadFaces();
}

void TFaceLayer::SetDetectionMethod(const QString& caption) {
    AppSettings().WriteString(FaceSection, DetectionMethodKey, DetectionMethodSetting(caption));
    FHost.ReloadFaces();
}

void TFaceLayer::ToggleAutoHidePanel() {
    const bool value = !AppSettings().ReadBool(FaceDetectionSection, AutoHidePanelKey, false);
    AppSettings().WriteBool(FaceDetectionSection, AutoHidePanelKey, value);
    // The check mark is set from the stored value, so the two agree even if the click has already
    // toggled the entry.
    if (FParts->AutoHidePanel)
        FParts->AutoHidePanel->setChecked(value);
}
