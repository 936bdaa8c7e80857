/*
 * Runs cascades over pictures and keeps the faces found as rectangles, each with the size of the
 * picture it belongs to. FacesDetection looks up or loads the named cascade, detects on the bitmap
 * in BGR layout, drops nested faces among the new ones and appends the rest to the caller's
 * result. One mutex in the manager covers the cascade list, the loading and the detecting, so
 * detections on the same manager run one after another. The items can then be turned with their
 * picture, compared across picture sizes and scaled between coordinate systems.
 */
#include "uFaceDetection.h"

#include "uExceptions.h"
#include "uFaceCascade.h"
#include "uMath.h"
#include "uSettings.h"
#include "uSpecialFolders.h"

#include <QDir>
#include <QFileInfo>

namespace {

const QString CascadesFolder = QStringLiteral("Cascades");
const QString SystemCascadesDirectory = QStringLiteral("/usr/share/opencv4/haarcascades/");
const QString OptionsSection = QStringLiteral("Options");
const QString ViewerFaceDetectionKey = QStringLiteral("ViewerFaceDetection");

// The detector's fixed settings: what binds is rectangles in bitmap pixels found with them.
constexpr double ScaleFactor = 1.2;
constexpr int MinNeighbors = 2;
// A face inside another one goes when it covers more than this share of the other's area.
constexpr int NestedFacePercent = 25;
// Faces are "the same" when the overlap covers more than this share of the other face.
constexpr int SameAreaPercent = 80;

// Numbers come from cache files and collection rows too: sums of damaged ones wrap at 32 bits, as the
// stored areas' do, giving odd rectangles, never a fault.
qint32 Wrap(qint64 value) {
    // Going through the unsigned type keeps the low 32 bits: 2147483648 becomes -2147483648.
    return static_cast<qint32>(static_cast<quint32>(value));
}

std::unique_ptr<TPersonArea> CloneArea(const TPersonArea& area) {
    // Clone returns the base type, so ownership is released and taken up again under the real
    // type; there is no gap in which a failure could leak it.
    std::unique_ptr<TClonableObject> clone = area.Clone();
    return std::unique_ptr<TPersonArea>(static_cast<TPersonArea*>(clone.release()));
}

// The product is made in 64 bits, since a coordinate above 2147483 times 1000 no longer fits 32.
// Example: 50 on a width of 640 gives 78.125, rounded to 78. The size must not be 0; InTheSameArea
// checks that first.
qint32 Thousandths(qint32 value, qint32 size) {
    return RoundToInt(static_cast<double>(static_cast<qint64>(value) * 1000) / size);
}

TRect InThousandths(const TFaceDetectionResultItem& face) {
    return {Thousandths(face.X, face.ImageWidth), Thousandths(face.Y, face.ImageHeight),
            Thousandths(face.X + face.Width, face.ImageWidth),
            Thousandths(face.Y + face.Height, face.ImageHeight)};
}

std::unique_ptr<TFaceDetectionResultItem> MakeFace(qint32 x, qint32 y, qint32 width, qint32 height,
                                                   qint32 imageWidth, qint32 imageHeight, qint32 page) {
    auto item = std::make_unique<TFaceDetectionResultItem>();
    item->X = x;
    item->Y = y;
    item->Width = width;
    item->Height = height;
    item->ImageWidth = imageWidth;
    item->ImageHeight = imageHeight;
    item->Page = page;
    return item;
}

int ScaleCoordinate(int value, int to, int from) {
    // Multiplies before dividing, in floating point: 300 on a width of 1200 becomes 300 * 400 /
    // 1200 = 100 on a width of 400.
    return RoundToInt(static_cast<double>(value) * to / from);
}

} // namespace

// An entry without a Cascade is a valid answer too: it stops further attempts, so a file put in
// place later is not picked up by the same manager.
struct TCascadeData {
    QString FileName;                      // as asked for, without folder
    std::unique_ptr<IFaceCascade> Cascade; // none when loading failed
};

// --- items ---

TFaceDetectionResultItem::TFaceDetectionResultItem() = default;
TFaceDetectionResultItem::~TFaceDetectionResultItem() = default;

// The person area is cloned because each item owns its own; both copies can then be changed or
// freed independently.
std::unique_ptr<TFaceDetectionResultItem> TFaceDetectionResultItem::Copy() const {
    std::unique_ptr<TFaceDetectionResultItem> item =
        MakeFace(X, Y, Width, Height, ImageWidth, ImageHeight, Page);
    if (Data)
        item->Data = CloneArea(*Data);
    return item;
}

bool TFaceDetectionResultItem::EqualsTo(const TFaceDetectionResultItem& item) const {
    return X == item.X && Y == item.Y && Width == item.Width && Height == item.Height &&
           ImageWidth == item.ImageWidth && ImageHeight == item.ImageHeight && Page == item.Page;
}

TRect TFaceDetectionResultItem::GetRect() const {
    return {X, Y, Wrap(qint64(X) + Width), Wrap(qint64(Y) + Height)};
}

void TFaceDetectionResultItem::SetRect(const TRect& rect) {
    X = rect.Left;
    Y = rect.Top;
    // The inverse of GetRect: the right and bottom edges are exclusive, so Left 10 and Right 40
    // give a Width of 30. The picture size stays as it was.
    Width = Wrap(qint64(rect.Right) - rect.Left);
    Height = Wrap(qint64(rect.Bottom) - rect.Top);
}

void TFaceDetectionResultItem::SetData(std::unique_ptr<TPersonArea> data) {
    Data = std::move(data);
}

void TFaceDetectionResultItem::RotateRight() {
    const qint32 oldWidth = ImageWidth, oldHeight = ImageHeight;
    const qint32 oldX = X, oldY = Y, oldFaceWidth = Width;
    // The old bottom edge becomes the new left edge. A face at (10, 20) of 30 x 15 on a 100 x 80
    // picture moves to X = 80 - 20 - 15 = 45, Y = 10, with 15 x 30 on 80 x 100. Height must still
    // hold its old value here, so it is overwritten further down.
    X = Wrap(qint64(oldHeight) - oldY - Height);
    Y = oldX;
    Width = Height;
    Height = oldFaceWidth;
    ImageWidth = oldHeight;
    ImageHeight = oldWidth;
}

void TFaceDetectionResultItem::RotateLeft() {
    const qint32 oldWidth = ImageWidth, oldHeight = ImageHeight;
    const qint32 oldX = X, oldY = Y, oldFaceWidth = Width;
    X = oldY;
    // The old right edge becomes the new top edge. The face at (10, 20) of 30 x 15 on 100 x 80
    // moves to X = 20, Y = 100 - 10 - 30 = 60, with 15 x 30 on 80 x 100.
    Y = Wrap(qint64(oldWidth) - oldX - oldFaceWidth);
    Width = Height;
    Height = oldFaceWidth;
    ImageWidth = oldHeight;
    ImageHeight = oldWidth;
}

bool TFaceDetectionResultItem::InTheSameArea(const TFaceDetectionResultItem& item) const {
    // A zero size would divide by zero in the conversion. Thousandths make faces from differently
    // reduced pictures comparable: (100, 100) with 200 x 200 on 1000 x 1000 and (50, 50) with 100
    // x 100 on 500 x 500 both span 100 to 300.
    if (ImageWidth == 0 || ImageHeight == 0 || item.ImageWidth == 0 || item.ImageHeight == 0)
        return false;
    return RectIntersectWithRectPercent(InThousandths(*this), InThousandths(item)) > SameAreaPercent;
}

// --- results ---

void TFaceDetectionResult::Add(std::unique_ptr<TFaceDetectionResultItem> item) {
    // Null is dropped here, so the list holds no empty pointers and the loops over it need no
    // check.
    if (item)
        FItems.push_back(std::move(item));
}

TFaceDetectionResultItem& TFaceDetectionResult::AddFace(qint32 x, qint32 y, qint32 width, qint32 height,
                                                        qint32 imageWidth, qint32 imageHeight, qint32 page) {
    FItems.push_back(MakeFace(x, y, width, height, imageWidth, imageHeight, page));
    // The reference survives later additions, since the list stores pointers and the face itself
    // does not move; it ends when the face is deleted.
    return *FItems.back();
}

void TFaceDetectionResult::Assign(const TFaceDetectionResult& source) {
    // Without this test Clear would empty the source before it is copied.
    if (&source == this)
        return;
    Clear();
    Page = source.Page;
    FileName = source.FileName;
    for (const auto& item : source.FItems)
        FItems.push_back(item->Copy());
}

void TFaceDetectionResult::Clear() {
    FItems.clear();
}

void TFaceDetectionResult::CheckIndex(int index) const {
    if (index < 0 || index >= GetCount())
        throw Exception(QStringLiteral("List index out of bounds (%1)").arg(index));
}

void TFaceDetectionResult::Delete(int index) {
    CheckIndex(index);
    FItems.erase(FItems.begin() + index);
}

TFaceDetectionResultItem& TFaceDetectionResult::GetItem(int index) const {
    CheckIndex(index);
    return *FItems[static_cast<size_t>(index)];
}

int TFaceDetectionResult::IndexOf(const TFaceDetectionResultItem* item) const {
    // Compares addresses, not values: an equal face from another result, or a copy, is not found.
    for (size_t i = 0; i < FItems.size(); ++i)
        if (FItems[i].get() == item)
            return static_cast<int>(i);
    return -1;
}

void TFaceDetectionResult::Remove(const TFaceDetectionResultItem* item) {
    const int index = IndexOf(item);
    if (index >= 0)
        Delete(index);
}

void TFaceDetectionResult::RotateLeft() {
    for (const auto& item : FItems)
        item->RotateLeft();
}

void TFaceDetectionResult::RotateRight() {
    for (const auto& item : FItems)
        item->RotateRight();
}

void RemoveNestedFaces(TFaceDetectionResult& result) {
    // Both loops run from the end. Deleting face i shifts only faces already looked at, and of
    // several equal faces the first in the list stays. Inside a 100 x 100 face, one of 60 x 60
    // covers 36% and goes, while one of 40 x 40 covers 16% and stays.
    for (int i = result.GetCount() - 1; i >= 0; --i) {
        for (int j = result.GetCount() - 1; j >= 0; --j) {
            if (j == i)
                continue;
            if (RectInRectPercent(result[j].GetRect(), result[i].GetRect()) > NestedFacePercent) {
                result.Delete(i);
                break;
            }
        }
    }
}

// --- points ---

QPoint ScalePointToBitmap(QPoint point, QSize imageSize, QSize bitmapSize) {
    if (imageSize.width() == 0 || imageSize.height() == 0)
        return point;
    return QPoint(ScaleCoordinate(point.x(), bitmapSize.width(), imageSize.width()),
                  ScaleCoordinate(point.y(), bitmapSize.height(), imageSize.height()));
}

QPoint ScalePointFromBitmap(QPoint point, QSize bitmapSize, QSize imageSize) {
    if (bitmapSize.width() == 0 || bitmapSize.height() == 0)
        return point;
    return QPoint(ScaleCoordinate(point.x(), imageSize.width(), bitmapSize.width()),
                  ScaleCoordinate(point.y(), imageSize.height(), bitmapSize.height()));
}

// --- the detector ---

QString GetCascadesDirectory() {
    const QString own = GetProgramDirectory() + CascadesFolder;
    // The folder is looked up at each call, but the process-wide manager keeps the answer from its
    // first use.
    if (QFileInfo(own).isDir())
        return own + u'/';
    return SystemCascadesDirectory;
}

TFaceDetectionManager::TFaceDetectionManager(QString cascadesDirectory)
    : FCascadesDirectory(std::move(cascadesDirectory)) {}

// Defined here because freeing the cascades needs the full TCascadeData, which the header only
// declares.
TFaceDetectionManager::~TFaceDetectionManager() = default;

// Call with FLock held. The pointer returned stays valid for the manager's life: entries are not
// removed, and growing the list moves only the pointers to them.
TCascadeData* TFaceDetectionManager::GetCascadeByFileName(const QString& fileName) {
    for (const auto& data : FCascades)
        if (data->FileName == fileName)
            return data.get();
    auto data = std::make_unique<TCascadeData>();
    data->FileName = fileName;
    // A name with a folder part would reach outside the cascades folder: such a name never loads.
    if (!fileName.isEmpty() && QFileInfo(fileName).fileName() == fileName) {
        ++FCascadeLoads;
        // A damaged cascade file is remembered as missing.
        if (QFileInfo::exists(FCascadesDirectory + fileName))
            data->Cascade = LoadFaceCascade(FCascadesDirectory + fileName);
    }
    FCascades.push_back(std::move(data));
    return FCascades.back().get();
}

void TFaceDetectionManager::FacesDetection(const QImage& bitmap, qint32 page, TFaceDetectionResult& result,
                                           const QString& cascadeFileName) {
    // Held through the detection as well, because a cascade serves one caller at a time.
    std::lock_guard guard(FLock);
    TCascadeData* data = GetCascadeByFileName(cascadeFileName);
    if (!data->Cascade || bitmap.isNull())
        return;
    // The detector reads the BGR rows in place; other pixel layouts are converted first.
    const QImage image =
        bitmap.format() == QImage::Format_BGR888 ? bitmap : bitmap.convertToFormat(QImage::Format_BGR888);
    const std::vector<QRect> faces = data->Cascade->Detect(image, ScaleFactor, MinNeighbors);
    if (faces.empty())
        return;
    // Faces already in the result are kept as they are: only the new ones are thinned out.
    TFaceDetectionResult found;
    // Coordinates are those of the bitmap passed in, so its size goes along with each face; a
    // reduced bitmap needs no scaling back here.
    for (const QRect& face : faces)
        found.AddFace(face.x(), face.y(), face.width(), face.height(), bitmap.width(), bitmap.height(), page);
    RemoveNestedFaces(found);
    for (int i = 0; i < found.GetCount(); ++i)
        result.Add(found[i].Copy());
    result.Page = page;
}

bool TFaceDetectionManager::GetIsActive() const {
    // Read from the settings at each call, so a change takes effect without a restart.
    return AppSettings().ReadBool(OptionsSection, ViewerFaceDetectionKey, true);
}

int TFaceDetectionManager::CascadeLoads() const {
    std::lock_guard guard(FLock);
    return FCascadeLoads;
}

TFaceDetectionManager& FaceDetectionManager() {
    // A function-local static is made once even when threads meet here first.
    static TFaceDetectionManager manager(GetCascadesDirectory());
    return manager;
}
