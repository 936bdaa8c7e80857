#pragma once
// The face detection service: windows that show a picture ask it for the picture's faces; one worker
// thread answers from a per-picture XML cache or detects on a reduced copy and writes the cache,
// merges the faces with the person areas stored in the collection and hands the result to the window
// on the GUI thread. Latest wins per caller: a new request of a window drops that window's older
// waiting one (unprocessed, its picture freed); requests of other windows wait. The worker takes the
// newest request first. Cache paths and files, the merge and the turning of cached and stored faces
// are here too.

#include "uDBContext.h"
#include "uDBThread.h"
#include "uFaceDetection.h"
#include "uGUIDUtils.h"
#include "uGraphic.h"
#include "uMediaItem.h"

#include <QObject>
#include <QPointer>
#include <QSize>
#include <QString>

#include <deque>
#include <memory>
#include <mutex>

class TFaceDetectionThread;

// Lets a worker name the object that asked for something.
class IObjectSource {
public:
    virtual ~IObjectSource() = default;
    virtual QObject* GetObject() = 0;
};

// Receives the faces found on a picture, on the GUI thread; must copy them during the call (the
// service reuses the object) and ignore a file it no longer shows.
class IFaceResultForm : public IObjectSource {
public:
    static inline const TGUID IID{QStringLiteral("{E31CA018-DE43-4508-A075-4CB130448581}")};
    virtual void UpdateFaces(const QString& fileName, const TFaceDetectionResult* faces) = 0;
};

// One waiting request; owns the picture and the item copy.
struct TFaceDetectionData {
    std::shared_ptr<IDBContext> Context;
    std::unique_ptr<TGraphic> Graphic;
    std::unique_ptr<TMediaItem> Item;
    IFaceResultForm* Caller = nullptr; // not owned; reached only while CallerObject lives
    QObject* CallerObject = nullptr;   // the caller's identity in GOM
    QPointer<QObject> CallerGuard;
};

class TFaceDetectionDataManager {
public:
    // With startWorker the worker thread runs until ApplicationClosing or the manager's end.
    explicit TFaceDetectionDataManager(bool startWorker = true);
    ~TFaceDetectionDataManager();
    TFaceDetectionDataManager(const TFaceDetectionDataManager&) = delete;
    TFaceDetectionDataManager& operator=(const TFaceDetectionDataManager&) = delete;

    // Any thread: queues a copy of the item and takes the picture (graphic is null afterwards); the
    // caller's older waiting request is freed. A null graphic or caller queues nothing.
    void RequestFaceDetection(IFaceResultForm* caller, std::shared_ptr<IDBContext> context,
                              const TMediaItem& item, std::unique_ptr<TGraphic>& graphic);
    // The newest waiting request, or null.
    std::unique_ptr<TFaceDetectionData> TakeRequest();
    int WaitingCount() const;

private:
    mutable std::mutex FLock;
    std::deque<std::unique_ptr<TFaceDetectionData>> FRequests; // newest first
    TThreadPtr<TFaceDetectionThread> FWorker;
};

// The process's service, its worker started on first use.
TFaceDetectionDataManager& FaceDetectionDataManager();

// Blocking, any thread: one turn of the worker for the request: cache or detection, merge with the
// stored areas, delivery on the GUI thread while the caller lives. `result` is reused between turns:
// its faces are cleared first. Errors are logged and shown; the request stays the caller's.
void ProcessFaceDetectionRequest(TFaceDetectionData& request, TFaceDetectionResult& result);

// A present, non-empty, non-GIF picture above 20 x 20 pixels of a file not on a camera or phone.
bool CanDetectFacesOnImage(const QString& fileName, const TGraphic* graphic);
// "Face"\"DetectionMethod": a bare ".xml" name ("&" removed), else "haarcascade_frontalface_alt.xml".
QString GetDetectionMethod();
// "Options"\"FaceDetectionSize" x 100000 (the setting at least 1, default 3).
qint64 FaceDetectionPixelLimit();
// The size a picture is detected at: at most `pixelLimit` pixels, proportions kept; smaller ones stay.
QSize ReducedFaceDetectionSize(QSize size, qint64 pixelLimit);
// The bitmap shrunk to that size (SmoothResizeOrReduce).
void ReduceForFaceDetection(QImage& bitmap, qint64 pixelLimit);

// Cache paths under GetAppDataDirectory() + "/CVCache/Face/": the picture's folder of cache files
// (A/B/C/D/, with trailing "/"), its file for a method (<folder><method>/<N>.xml), and "<N>.xml".
QString GetCacheDirectory(const QString& fileName);
QString GetCacheFileName(const QString& method, const QString& fileName);
QString GetXmlFileName(const QString& fileName);

// True when the file is an XML document with a root element; its faces are appended with the root's
// Page, and Size, DateModified (its date part) and FileName are set. Errors are logged: false.
bool LoadFaceDetectionResult(TFaceDetectionResult& result, const QString& cacheFile);
bool NeedsDetection(const QString& cacheFile, TFaceDetectionResult& result);
// Writes the result (its folders made first, 0700; the file 0600, replaced whole); FileName becomes
// the file. Errors are logged: false.
bool SaveFaceDetectionResult(TFaceDetectionResult& result, const QString& cacheFile);
void DeleteFaceCacheFile(const TFaceDetectionResult& result);
// Removes and frees the face, then rewrites the result's cache file.
void RemoveFaceAndSaveCache(TFaceDetectionResult& result, const TFaceDetectionResultItem* face);

// The stored area covers more than 80% of the face, both in thousandths of their picture sizes.
bool IsSameFaceArea(const TPersonArea& area, const TFaceDetectionResultItem& face);
// Attaches each area to the first face it matches, drops duplicate faces (keeping the one with an
// area), and adds every area left as a face of its own. `areas` is empty afterwards.
void MergeFacesWithPersonAreas(TFaceDetectionResult& result, TPersonAreaCollection& areas);

// After the picture file was turned by the rotation code: its cached faces of every method, and its
// stored person areas.
void RotateCacheData(const QString& fileName, int rotation);
bool RotateDBData(const std::shared_ptr<IDBContext>& context, qint32 imageId, int rotation);
// Installs RotateCacheData and RotateDBData as the hook of uFaceDataRotation.h.
void InstallFaceDataRotation();
