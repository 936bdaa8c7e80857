#pragma once
// The face behaviour the viewer window and the preview share. First the pure rules, safe from any
// thread: which label a face shows, the frame the mouse draws, the cut-out of a face for a person's
// picture, what the face menu shows, the detection-method list and when the status link and its busy
// sign are visible. Then TFaceLayer, which keeps a picture's faces, draws them over the host's
// picture, runs the face and detection menus and binds persons; a host (the preview control, the
// viewer window) implements IFaceLayerHost for it. The layer is GUI thread only.

#include "u2DUtils.h"

#include <QImage>
#include <QList>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class IExplorerForm;
class QAction;
class QEvent;
class QMenu;
class QWidget;
class TDBForm;
class TFaceDetectionResult;
class TFaceDetectionResultItem;
class TMediaItem;
class TPerson;
class TSIImageList;
namespace Zarvik {
class TWebLink;
}

// The person's name when the lookup finds the face's person; "New person" for an area whose person ID
// is -1 and not found; no label for another person not found; "Click to select person" without an
// area. Translated in the scope "Viewer".
using TPersonNameLookup = std::function<bool(qint32 personID, QString& name)>;
QString FaceLabel(const TFaceDetectionResultItem& face, const TPersonNameLookup& findPerson);

// The frame between the start and the current point, whichever way it was drawn.
TRect FaceFrame(QPoint start, QPoint current);

// The face's rectangle in bitmap pixels enlarged by its width left and right and its height above and
// below, clipped to the bitmap; the face's place within that cut moves by what was clipped.
struct TFaceCut {
    QRect Cut;
    QRect FacePlace;
};
TFaceCut FaceCutRect(const TRect& faceInBitmap, QSize bitmapSize);
// That part of the bitmap as 24 bits; the face item gets the face's place in it (its picture size
// the cut-out's size).
QImage CutOutFace(const QImage& bitmap, const TFaceDetectionResultItem& face,
                  TFaceDetectionResultItem& faceInPicture);

// What the face menu shows for the selected face.
struct TFaceMenuState {
    bool PersonItem = false; // also "Update avatar" and the separator after them
    bool CreatePerson = true;
    bool FindPhotos = false; // also the separator before it
    QString PersonCaption;   // the person's name, "Unknown Person" when not found
};
TFaceMenuState FaceMenuState(const TFaceDetectionResultItem& face, const TPersonNameLookup& findPerson);

// The latest persons for "Previous selections:", without the face's own person.
QList<qint32> PreviousSelections(const QList<qint32>& latestPersonIDs, const TFaceDetectionResultItem& face);

// The detection methods: the names of the "*.xml" files of the folder, sorted.
QStringList DetectionMethods(const QString& cascadesDirectory);
// A method item's caption as the setting stores it: without "&".
QString DetectionMethodSetting(const QString& caption);

// The status link is shown when its right edge plus 3 lies left of the toolbar, the picture is still,
// the detector is available, the file is not on a device and no message text is shown; the busy
// sign under the same rule with its own edge, and only while detection runs and is switched on.
struct TFaceStatusVisibility {
    int LinkRight = 0;
    int SignRight = 0;
    int ToolbarLeft = 0;
    bool Still = true;
    bool DetectorAvailable = true;
    bool DevicePath = false;
    bool MessageShown = false;
    bool Detected = false;
    bool Enabled = true;
};
bool FaceLinkVisible(const TFaceStatusVisibility& state);
bool FaceSignVisible(const TFaceStatusVisibility& state);

// What the face layer needs of the window it lies on. Points are client pixels of FaceWidget or
// pixels of the source bitmap; faces carry their own picture size and are scaled to the bitmap's.
class IFaceLayerHost {
public:
    virtual ~IFaceLayerHost() = default;
    // The widget the faces lie on: its font draws the labels, menus open over it, its cursor changes.
    virtual QWidget* FaceWidget() = 0;
    // Client point to source-bitmap pixel and back, for the current zoom and scroll position.
    virtual QPoint FaceScreenToImage(QPoint client) const = 0;
    virtual QPoint FaceImageToScreen(QPoint bitmap) const = 0;
    // The picture the faces were detected on, at the size it was loaded; null when none is shown.
    virtual const QImage& FaceSourceBitmap() const = 0;
    // The composed picture as the widget shows it (client sized); the overlay starts as its copy.
    virtual const QImage& FaceComposedImage() const = 0;
    // Shown in place of the composed picture; a null image shows the composed picture again.
    virtual void SetFaceOverlay(QImage overlay) = 0;
    // Paint the widget again from the overlay or the composed picture.
    virtual void RepaintFaces() = 0;
    // The cross while a face is drawn or about to be; otherwise the host's own cursor (fit or zoom).
    virtual void SetFaceCursor(bool cross) = 0;
    // The shown item, or nullptr. Binding a person to a picture outside the collection sets its
    // include flag and adds it, after which the item carries its new ID.
    virtual TMediaItem* FaceItem() = 0;
    // A still picture is shown (faces apply), and whether a message text stands in its place.
    virtual bool FaceStillImage() const = 0;
    virtual bool FaceMessageShown() const = 0;
    // The window that owns dialogs and sends the repository's change events; may be nullptr.
    virtual TDBForm* FaceOwner() = 0;
    // The left edge of the toolbar the status link keeps clear of, in the coordinates of the link's
    // parent; none while no toolbar is bound (the link's visibility is then left alone).
    virtual std::optional<int> FaceToolbarLeft() const = 0;
    // The explorer window "Find photos" steers; nullptr opens a new one.
    virtual IExplorerForm* FaceExplorer() = 0;
    // Load and detect the shown picture again (after the detection menu changed a setting).
    virtual void ReloadFaces() = 0;
    // The faces changed through the face menu (cleared, created or bound) or were emptied; the
    // preview tells its face receiver, the viewer needs nothing.
    virtual void FacesChanged(const QString& fileName, const TFaceDetectionResult* faces) = 0;
    // The person selection ended (a face was drawn, a right click, StopPersonSelection).
    virtual void FaceSelectionStopped() = 0;
};

// Where the two hosts differ.
struct TFaceLayerOptions {
    // The detection menu ends with "Auto hide panel" (the preview).
    bool AutoHidePanelItem = false;
    // A right click ends the person selection (the preview).
    bool RightButtonStopsSelection = false;
    // The face menu opens on a click on a face (the preview always; the viewer only while fitted, which
    // it decides before calling Click).
    bool ClickOpensMenu = true;
};

// How a menu opens: PopupMenuEx by default; tests answer instead of waiting on a menu.
using TFaceMenuPopup = std::function<void(QMenu* menu, QPoint globalPoint)>;

// A host keeps one layer per window and calls it: ClearFaces when a picture is shown (a still one with
// detectionOver false), UpdateFaces and FinishDetectingFaces from the detection, UpdateControls after a
// resize, the mouse handlers from its own (MouseDown only while it is not dragging the picture, Click
// only where a click opens the face menu, MouseUp before its own release handling), ModifiersChanged
// when Shift goes down or up, LinkEvent from an event filter on the status link, and DrawFaces
// whenever it composed its picture anew.
class TFaceLayer {
public:
    TFaceLayer(IFaceLayerHost& host, TFaceLayerOptions options);
    ~TFaceLayer();
    TFaceLayer(const TFaceLayer&) = delete;
    TFaceLayer& operator=(const TFaceLayer&) = delete;

    void SetMenuPopup(TFaceMenuPopup popup);
    // The status link and its busy sign (either may be nullptr). The link opens the detection menu
    // on a click and shows every face while the mouse is over it.
    void SetControls(Zarvik::TWebLink* link, QWidget* sign);
    Zarvik::TWebLink* Link() const;
    QWidget* Sign() const;

    // A new picture: no faces; detection is over for anything but a still picture. With report the
    // host hears that no faces are shown (a failed load or a message text).
    void ClearFaces(bool detectionOver, bool report);
    // The detection result for a file: ignored unless it is the shown file (exact comparison) or when
    // it is the layer's own result; a selected face stays selected as the new face covering more
    // than 80 % of it.
    void UpdateFaces(const QString& fileName, const TFaceDetectionResult* faces);
    // The faces and the selected one follow the picture turned by a rotation code (1 right, 2 half,
    // 3 left).
    void RotateFaces(int turn);
    void FinishDetectingFaces();
    // The link's text, icon and place, then UpdateControls.
    void UpdateStatus();
    // The link's and the sign's visibility (also after every resize of the host).
    void UpdateControls();
    // Rebuild the overlay from the composed picture and repaint.
    void DrawFaces();
    void UpdateCursor();

    // Mouse handling, called by the host after its own. MouseDown answers whether a face frame was
    // started, MouseMove whether the move drew the frame (the host then does nothing else with it),
    // MouseUp whether it ended one.
    bool MouseDown(Qt::MouseButton button, QPoint client);
    bool MouseMove(QPoint client);
    bool MouseUp(QPoint client);
    // A left click on the picture: the face under it becomes the menu's face, the face menu opens.
    void Click(QPoint client);
    // Shift went down or up.
    void ModifiersChanged();
    // The host's event filter for the link (enter and leave); answers false to let events pass.
    bool LinkEvent(QEvent* event);

    void HighlightPerson(qint32 personID);
    void ResetPersonHighlight();
    void StartPersonSelection();
    void StopPersonSelection();
    void UpdateAvatar(qint32 personID);

    void SetAllowFaceEditing(bool value) { FAllowFaceEditing = value; }
    bool AllowFaceEditing() const { return FAllowFaceEditing; }

    const TFaceDetectionResult& Faces() const { return *FFaces; }
    TFaceDetectionResult& Faces() { return *FFaces; }
    bool FacesDetected() const { return FFacesDetected; }
    // The face the user last hovered, clicked or drew (a copy); null for none.
    const TFaceDetectionResultItem* SelectedFace() const { return FSelectedFace.get(); }
    void SelectFace(int index);
    // The selected face is highlighted.
    bool FaceHovered() const { return FFaceHovered; }
    bool ShowAllFaces() const { return FShowAllFaces; }
    bool DimOthers() const { return FDimOthers; }
    bool Drawing() const { return FDrawing; }
    bool SelectPersonMode() const { return FSelectPersonMode; }
    // The frame being drawn, or nullptr.
    const TFaceDetectionResultItem* NewFace() const { return FNewFace.get(); }
    bool IsShowingMenu() const { return FMenuShowing; }

    // The menus, made on first use; built for the selected face (face menu) or the settings.
    QMenu* FaceMenu();
    QMenu* DetectionMenu();
    void PrepareFaceMenu();
    void PrepareDetectionMenu();
    void PopupFaceMenu(QPoint globalPoint);
    void PopupDetectionMenu(QPoint globalPoint);

    // The face menu's actions on the selected face; nothing when it is no longer among the faces.
    void ClearFaceZone();
    void EditCurrentPerson();
    void UpdateCurrentAvatar();
    void CreatePersonFromFace();
    void ChooseOtherPerson();
    void AssignPersonByID(qint32 personID);
    void FindPhotos();
    // The detection menu's actions.
    void RefreshFaces();
    void ToggleDetection();
    void SetDetectionMethod(const QString& caption);
    void ToggleAutoHidePanel();

private:
    struct TParts;
    // The selected face among the faces (equal numbers), or nullptr.
    TFaceDetectionResultItem* FindSelectedFace() const;
    // The first face whose rectangle holds the bitmap point; normalised rectangles when asked.
    int FaceAt(QPoint bitmapPoint, bool normalised) const;
    void AssignPerson(const TPerson& person);
    void ReportChange();
    void DrawFace(QImage& overlay, const TFaceDetectionResultItem& face, bool dim);
    bool ShiftDown() const;

    IFaceLayerHost& FHost;
    TFaceLayerOptions FOptions;
    TFaceMenuPopup FPopup;
    std::unique_ptr<TParts> FParts;
    std::unique_ptr<TFaceDetectionResult> FFaces;
    std::unique_ptr<TFaceDetectionResultItem> FSelectedFace;
    std::unique_ptr<TFaceDetectionResultItem> FNewFace;
    bool FFacesDetected = false;
    bool FFaceHovered = false;
    bool FShowAllFaces = false;
    bool FDimOthers = false;
    bool FDrawing = false;
    bool FSelectPersonMode = false;
    bool FSkipNextMove = false;
    bool FMenuShowing = false;
    bool FAllowFaceEditing = true;
    QPoint FDrawStart;
};
