#include "uFaceLayer.h"

#include "uFaceDetection.h"
#include "uPersons.h"
#include "uTranslate.h"

#include <QCollator>
#include <QDir>

#include <algorithm>

namespace {

const QString ViewerScope = QStringLiteral("Viewer");
constexpr int EdgeGap = 3;

QString T(const QString& text) {
    return TranslateText(text, ViewerScope);
}

} // namespace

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

TRect FaceFrame(QPoint start, QPoint current) {
    return NormalizeRect(TRect{start.x(), start.y(), current.x(), current.y()});
}

TFaceCut FaceCutRect(const TRect& faceInBitmap, QSize bitmapSize) {
    const TRect face = NormalizeRect(faceInBitmap);
    const int w = RectWidth(face);
    const int h = RectHeight(face);
    int left = face.Left - w;
    int top = face.Top - h;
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
    return {QRect(QPoint(left, top), QPoint(right - 1, bottom - 1)), place};
}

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
    faceInPicture.ImageWidth = picture.width();
    faceInPicture.ImageHeight = picture.height();
    return picture;
}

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

QList<qint32> PreviousSelections(const QList<qint32>& latestPersonIDs, const TFaceDetectionResultItem& face) {
    QList<qint32> result;
    const qint32 own = face.Data ? face.Data->PersonID : 0;
    for (const qint32 id : latestPersonIDs)
        if (id != own)
            result << id;
    return result;
}

QStringList DetectionMethods(const QString& cascadesDirectory) {
    QStringList names = QDir(cascadesDirectory)
                            .entryList({QStringLiteral("*.xml")}, QDir::Files | QDir::Hidden, QDir::NoSort);
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::sort(names.begin(), names.end(), collator);
    return names;
}

QString DetectionMethodSetting(const QString& caption) {
    QString text = caption;
    return text.remove(u'&');
}

bool FaceLinkVisible(const TFaceStatusVisibility& state) {
    return state.LinkRight + EdgeGap < state.ToolbarLeft && state.Still && state.DetectorAvailable &&
           !state.DevicePath && !state.MessageShown;
}

bool FaceSignVisible(const TFaceStatusVisibility& state) {
    return state.SignRight + EdgeGap < state.ToolbarLeft && state.Still && state.DetectorAvailable &&
           !state.DevicePath && !state.MessageShown && !state.Detected && state.Enabled;
}
