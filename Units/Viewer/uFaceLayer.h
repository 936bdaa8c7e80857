#pragma once
// The face behaviour the viewer window and the preview share: which label a face shows, the frame
// the mouse draws, the cut-out of a face for a person's picture, what the face menu shows, the
// detection-method list and when the status link and its busy sign are visible. Pure rules, safe
// from any thread; the hosts draw and run the menus.

#include "u2DUtils.h"

#include <QImage>
#include <QList>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>

#include <functional>

class TFaceDetectionResultItem;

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
