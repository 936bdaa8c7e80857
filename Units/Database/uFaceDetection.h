#pragma once
// Faces found on a picture and the detector that finds them. A face always travels with the size of
// the picture it was found on (ImageWidth x ImageHeight), so a consumer scales it to its own picture.
// Results and items are plain values of one thread at a time; the detection manager is the one
// process-wide detector, safe from any thread: one mutex serialises cascade lookup, loading and
// detection. Only this unit's implementation includes OpenCV.

#include "u2DUtils.h"
#include "uDateTime.h"
#include "uPersons.h"

#include <QImage>
#include <QPoint>
#include <QSize>
#include <QString>

#include <memory>
#include <mutex>
#include <vector>

class TFaceDetectionResultItem {
public:
    TFaceDetectionResultItem();
    ~TFaceDetectionResultItem();
    TFaceDetectionResultItem(const TFaceDetectionResultItem&) = delete;
    TFaceDetectionResultItem& operator=(const TFaceDetectionResultItem&) = delete;

    // The seven numbers and a clone of Data.
    std::unique_ptr<TFaceDetectionResultItem> Copy() const;
    // The seven numbers; Data is not compared.
    bool EqualsTo(const TFaceDetectionResultItem& item) const;
    QSize GetImageSize() const { return QSize(ImageWidth, ImageHeight); }
    // (X, Y, X + Width, Y + Height).
    TRect GetRect() const;
    void SetRect(const TRect& rect);
    // Frees the area held before.
    void SetData(std::unique_ptr<TPersonArea> data);
    // Turn the face with its picture: clockwise, and counter-clockwise.
    void RotateRight();
    void RotateLeft();
    // Both faces in thousandths of their own picture sizes: the overlap covers more than 80% of the
    // other face. Not symmetric; false when either picture size is 0.
    bool InTheSameArea(const TFaceDetectionResultItem& item) const;

    std::unique_ptr<TPersonArea> Data; // the person on this face, or none
    qint32 X = 0;
    qint32 Y = 0;
    qint32 Width = 0;
    qint32 Height = 0;
    qint32 ImageWidth = 0;
    qint32 ImageHeight = 0;
    qint32 Page = 0; // 0 for every detection made here
};

// The faces of one picture, in order, owned.
class TFaceDetectionResult {
public:
    TFaceDetectionResult() = default;
    TFaceDetectionResult(const TFaceDetectionResult&) = delete;
    TFaceDetectionResult& operator=(const TFaceDetectionResult&) = delete;

    void Add(std::unique_ptr<TFaceDetectionResultItem> item);
    TFaceDetectionResultItem& AddFace(qint32 x, qint32 y, qint32 width, qint32 height, qint32 imageWidth,
                                      qint32 imageHeight, qint32 page);
    // Clears, then copies Page, FileName and copies of the faces; Size and DateModified stay.
    void Assign(const TFaceDetectionResult& source);
    void Clear();
    // Raise Exception for an index out of range.
    void Delete(int index);
    TFaceDetectionResultItem& GetItem(int index) const;
    TFaceDetectionResultItem& operator[](int index) const { return GetItem(index); }
    // Takes the face out and frees it; nothing for a face not in the result.
    void Remove(const TFaceDetectionResultItem* item);
    int GetCount() const { return static_cast<int>(FItems.size()); }
    int IndexOf(const TFaceDetectionResultItem* item) const;
    void RotateLeft();
    void RotateRight();

    qint32 Page = 0;
    qint64 Size = 0;              // carried through the cache file, never derived
    TDateTime DateModified = 0.0; // carried through the cache file, never derived
    QString FileName;             // the cache file read or written, "" when none

private:
    void CheckIndex(int index) const;

    std::vector<std::unique_ptr<TFaceDetectionResultItem>> FItems;
};

// Between picture and bitmap coordinates; the point unchanged for a zero-sized source.
QPoint ScalePointToBitmap(QPoint point, QSize imageSize, QSize bitmapSize);
QPoint ScalePointFromBitmap(QPoint point, QSize bitmapSize, QSize imageSize);

// "Cascades" beside the program when that folder exists, else opencv-data's haarcascades folder;
// with trailing "/".
QString GetCascadesDirectory();

struct TCascadeData;

class TFaceDetectionManager {
public:
    // Cascades are read from that folder (with trailing "/").
    explicit TFaceDetectionManager(QString cascadesDirectory);
    ~TFaceDetectionManager();
    TFaceDetectionManager(const TFaceDetectionManager&) = delete;
    TFaceDetectionManager& operator=(const TFaceDetectionManager&) = delete;

    // Blocking, any thread: appends the faces the named cascade finds on the bitmap, each with the
    // bitmap's size and the page, drops faces nested in larger ones, then sets the result's Page. A
    // cascade is loaded at its first use; one that fails to load is remembered and gives no faces.
    // Nothing found leaves the result as it was. OpenCV's exceptions pass.
    void FacesDetection(const QImage& bitmap, qint32 page, TFaceDetectionResult& result,
                        const QString& cascadeFileName);
    // "Options"\"ViewerFaceDetection" (default true): the detector itself is always linked.
    bool GetIsActive() const;
    // How often a cascade file was read from disk.
    int CascadeLoads() const;
    const QString& CascadesDirectory() const { return FCascadesDirectory; }

private:
    TCascadeData* GetCascadeByFileName(const QString& fileName);

    mutable std::mutex FLock;
    QString FCascadesDirectory;
    std::vector<std::unique_ptr<TCascadeData>> FCascades;
    int FCascadeLoads = 0;
};

// The process's detector on GetCascadesDirectory, made on first use.
TFaceDetectionManager& FaceDetectionManager();

// Drops faces lying inside (or equal to) another face and covering more than a quarter of its area;
// a much smaller face inside a larger one stays.
void RemoveNestedFaces(TFaceDetectionResult& result);
