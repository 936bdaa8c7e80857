/*
 * Finds the faces on pictures for the forms that ask, and caches the rectangles as XML files by
 * picture and cascade. A request goes to the front of a queue and replaces the same form's waiting
 * one; the worker takes it, loads the cache file or detects and writes it, merges in the person
 * areas a second thread has read from the collection, and delivers the result on the main thread.
 * The queue is shared under FLock, while the worker's result is reused from request to request.
 * The last functions turn cached and stored areas along with their picture, and
 * InstallFaceDataRotation makes them reachable through the hook.
 */
#include "uFaceDetectionThread.h"

#include "u2DUtils.h"
#include "uAtomicFile.h"
#include "uBitmapResample.h"
#include "uBitmapUtils.h"
#include "uCRC32.h"
#include "uDevicePaths.h"
#include "uExceptions.h"
#include "uFaceDataRotation.h"
#include "uFormatDateTime.h"
#include "uGIFImage.h"
#include "uLogger.h"
#include "uManagerObjects.h"
#include "uMath.h"
#include "uPeopleRepository.h"
#include "uPictureConversion.h"
#include "uRuntime.h"
#include "uSettings.h"
#include "uSpecialFolders.h"
#include "uThreadBridge.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <cmath>

namespace {

const QString FaceSection = QStringLiteral("Face");
const QString DetectionMethodKey = QStringLiteral("DetectionMethod");
const QString DefaultDetectionMethod = QStringLiteral("haarcascade_frontalface_alt.xml");
const QString OptionsSection = QStringLiteral("Options");
const QString FaceDetectionSizeKey = QStringLiteral("FaceDetectionSize");
constexpr int DefaultFaceDetectionSize = 3;
constexpr qint64 PixelsPerSizeStep = 100000;
// Begins with "/" because it is joined directly to the application data directory.
const QString CacheFolder = QStringLiteral("/CVCache/Face/");
const QString XmlExtension = QStringLiteral(".xml");
// A file name holds 255 bytes; with ".xml" added the cut names stay within it.
constexpr int MaxNameBytes = 250;
const QString DateModifiedPicture = QStringLiteral("yyyy.MM.dd mm:ss");
constexpr int SameAreaPercent = 80;
constexpr unsigned long WorkerSleepMs = 50;
constexpr int MinDetectionSide = 20;

const QString RootElement = QStringLiteral("faces");
const QString FaceElement = QStringLiteral("face");
const QString SizeAttribute = QStringLiteral("Size");
const QString DateModifiedAttribute = QStringLiteral("DateModified");
const QString PageAttribute = QStringLiteral("Page");
// The order binds: loading fills its array by it and passes the values on to AddFace by position,
// and saving lists the face's numbers in the same order.
const QString FaceAttributes[] = {QStringLiteral("X"),          QStringLiteral("Y"),
                                  QStringLiteral("Width"),      QStringLiteral("Height"),
                                  QStringLiteral("ImageWidth"), QStringLiteral("ImageHeight")};

// At most maxBytes of UTF-8, never cutting a character (a surrogate pair stays whole).
QString CutToUtf8Bytes(const QString& text, int maxBytes) {
    int bytes = 0;
    qsizetype i = 0;
    while (i < text.size()) {
        const bool pair = text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate();
        const char32_t code = pair ? QChar::surrogateToUcs4(text[i], text[i + 1]) : text[i].unicode();
        const int length = code < 0x80 ? 1 : code < 0x800 ? 2 : code < 0x10000 ? 3 : 4;
        // Stops before the character that would not fit: after 249 ASCII letters a two-byte letter
        // is left out at a limit of 250, giving 249 bytes.
        if (bytes + length > maxBytes)
            break;
        bytes += length;
        i += pair ? 2 : 1;
    }
    return text.left(i);
}

// The picture's folder without trailing "/" ("/" for the root), its separators made "_".
QString CacheFolderName(const QString& fileName) {
    // "/data/photos/x.jpg" gives "_data_photos". The size test keeps the root's "/" from being cut
    // to nothing, so it becomes "_".
    QString folder = QFileInfo(fileName).path();
    if (folder.size() > 1 && folder.endsWith(u'/'))
        folder.chop(1);
    static const QRegularExpression separators(QStringLiteral("[/:\\\\]"));
    return folder.replace(separators, QStringLiteral("_"));
}

qint32 ToInt(const QStringView text) {
    bool ok = false;
    const int value = text.toInt(&ok);
    // Text that is no number, or one beyond 32 bits, counts as 0, so a damaged value does not stop
    // the reading.
    return ok ? value : 0;
}

// The date part of "yyyy.MM.dd MM:ss": the time part holds the month again, not a time.
TDateTime ReadDateModified(const QString& text) {
    static const QRegularExpression pattern(QStringLiteral("^\\s*(\\d{1,4})\\.(\\d{1,2})\\.(\\d{1,2})"));
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch())
        return 0.0;
    // The pattern lets through dates that do not exist, such as 2023.02.30; the validity check
    // turns them into 0.0.
    const QDate date(match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt());
    if (!date.isValid())
        return 0.0;
    // TDateTime counts days from 30 December 1899, so "1900.01.01" gives 2.0.
    return static_cast<double>(QDate(1899, 12, 30).daysTo(date));
}

// By a rotation code: 1 a right turn, 2 two, 3 a left turn, others none (its low three bits count).
template <class TFaces> void TurnByCode(TFaces& faces, int rotation) {
    // A code of 9 turns right like 1, since 9 & 7 = 1. The template serves both detection results
    // and person area collections, which share the names of the two turning methods.
    switch (rotation & 7) {
    case 1:
        faces.RotateRight();
        break;
    case 2:
        faces.RotateRight();
        faces.RotateRight();
        break;
    case 3:
        faces.RotateLeft();
        break;
    default:
        break;
    }
}

// Loads the person areas of one picture beside the detection.
class TDBFaceLoadThread : public TDBThread {
public:
    TDBFaceLoadThread(std::shared_ptr<IDBContext> context, qint32 imageId)
        : TDBThread(nullptr), FContext(std::move(context)), FImageID(imageId) {}
    QString GetThreadID() const override { return QStringLiteral("TDBFaceLoadThread"); }
    // Only after the thread has ended.
    std::unique_ptr<TPersonAreaCollection> TakeAreas() { return std::move(FAreas); }

protected:
    // FAreas is written without a lock; the wait for the thread's end before TakeAreas is what
    // makes reading it correct.
    void Execute() override { FAreas = FContext->PeopleRepository()->GetAreasOnImage(FImageID); }

private:
    std::shared_ptr<IDBContext> FContext;
    qint32 FImageID;
    std::unique_ptr<TPersonAreaCollection> FAreas;
};

class TFaceDataRotationHook : public IFaceDataRotation {
public:
    // The leading :: is needed in both methods: without it the name would find the member itself,
    // and the call would recurse without end.
    void RotateCacheData(const QString& fileName, int rotation) override {
        ::RotateCacheData(fileName, rotation);
    }
    void RotateDBData(const std::shared_ptr<IDBContext>& context, qint32 id, int rotation) override {
        ::RotateDBData(context, id, rotation);
    }
};

} // namespace

// The service's worker: one turn after another until the program closes.
class TFaceDetectionThread : public TDBThread {
public:
    explicit TFaceDetectionThread(TFaceDetectionDataManager& manager)
        : TDBThread(nullptr), FManager(manager) {}
    QString GetThreadID() const override { return QStringLiteral("TFaceDetectionThread"); }

protected:
    void Execute() override {
        while (!ApplicationClosing() && !Terminated()) {
            // The queue is polled, so a request may wait about 50 ms before it is taken. A newer
            // one from the same form arriving in that time replaces it before any work is spent on
            // it.
            msleep(WorkerSleepMs);
            std::unique_ptr<TFaceDetectionData> request = FManager.TakeRequest();
            if (request)
                ProcessFaceDetectionRequest(*request, FResult);
        }
    }

private:
    TFaceDetectionDataManager& FManager;
    TFaceDetectionResult FResult; // reused for every request
};

// --- the service ---

TFaceDetectionDataManager::TFaceDetectionDataManager(bool startWorker) {
    // Without a worker, requests stay in the queue until someone calls TakeRequest.
    if (startWorker)
        FWorker = CreateThread<TFaceDetectionThread>(*this);
}

TFaceDetectionDataManager::~TFaceDetectionDataManager() {
    // Done in the body, while the queue and its lock still exist: the worker's loop uses both
    // through TakeRequest.
    FWorker.reset();
}

void TFaceDetectionDataManager::RequestFaceDetection(IFaceResultForm* caller,
                                                     std::shared_ptr<IDBContext> context,
                                                     const TMediaItem& item,
                                                     std::unique_ptr<TGraphic>& graphic) {
    // The graphic is taken over only when the request is accepted; on this early return the caller
    // still owns it. Otherwise the caller's pointer is empty afterwards.
    if (!graphic || !caller)
        return;
    auto request = std::make_unique<TFaceDetectionData>();
    request->Context = std::move(context);
    request->Graphic = std::move(graphic);
    // A copy, so the form may go on to another picture while the request waits or runs.
    request->Item = item.Copy();
    request->Caller = caller;
    request->CallerObject = caller->GetObject();
    request->CallerGuard = request->CallerObject;
    std::unique_ptr<TFaceDetectionData> replaced;
    {
        std::lock_guard guard(FLock);
        // Each insertion first removes the same form's entry, so there is at most one per form and
        // the search can stop at the first match. Requests from A, B and A again leave the queue
        // as A's second, then B's.
        for (auto it = FRequests.begin(); it != FRequests.end(); ++it)
            if ((*it)->CallerObject == request->CallerObject) {
                replaced = std::move(*it);
                FRequests.erase(it);
                break;
            }
        FRequests.push_front(std::move(request));
    }
    // `replaced` (with its picture) is freed here, outside the lock.
}

std::unique_ptr<TFaceDetectionData> TFaceDetectionDataManager::TakeRequest() {
    std::lock_guard guard(FLock);
    if (FRequests.empty())
        return nullptr;
    // The front is the newest request, so the picture asked for last is served first.
    std::unique_ptr<TFaceDetectionData> request = std::move(FRequests.front());
    FRequests.pop_front();
    return request;
}

int TFaceDetectionDataManager::WaitingCount() const {
    std::lock_guard guard(FLock);
    return static_cast<int>(FRequests.size());
}

TFaceDetectionDataManager& FaceDetectionDataManager() {
    // Made at the first call, which also starts the worker.
    static TFaceDetectionDataManager manager(true);
    return manager;
}

void ProcessFaceDetectionRequest(TFaceDetectionData& request, TFaceDetectionResult& result) {
    TThreadPtr<TDBFaceLoadThread> loader;
    try {
        // The worker passes the same result each time, so the faces of the previous picture must
        // go first.
        result.Clear();
        const QString method = GetDetectionMethod();
        const TMediaItem& item = *request.Item;
        // An ID of 0 or less has no stored areas to read. The thread starts before the cache is
        // looked at, so that the query runs while the faces are being detected.
        if (item.ID > 0 && request.Context)
            loader = CreateThread<TDBFaceLoadThread>(request.Context, item.ID);

        const QString cacheFile = GetCacheFileName(method, item.FileName);
        if (!LoadFaceDetectionResult(result, cacheFile)) {
            // Loading appends as it reads, so a file that breaks off halfway may have left faces
            // behind.
            result.Clear();
            QImage bitmap;
            AssignGraphic(bitmap, *request.Graphic);
            // Reducing comes first, so fewer pixels have to be turned. The turn must come before
            // the detection: cached faces belong to the picture as it is shown, which is why
            // RotateCacheData has to follow a later turn.
            ReduceForFaceDetection(bitmap, FaceDetectionPixelLimit());
            ApplyRotate(bitmap, item.Rotation);
            FaceDetectionManager().FacesDetection(bitmap, 0, result, method);
            // A picture without faces is cached as such and not detected again.
            SaveFaceDetectionResult(result, cacheFile);
        }

        if (loader) {
            // The areas may be taken only after the thread has ended. Merging follows the saving,
            // so areas from the collection are not written to the cache file here.
            loader->wait();
            std::unique_ptr<TPersonAreaCollection> areas = loader->TakeAreas();
            if (areas)
                MergeFacesWithPersonAreas(result, *areas);
        }

        // The form may have closed during the detection, so it is checked on the main thread just
        // before the call. It receives a pointer to the worker's reused result and must copy what
        // it wants to keep. The captures are references, so this function must not go on before
        // the lambda has run.
        RunInMainThread([&request, &result, &item] {
            if (request.CallerGuard && GOM().IsObj(request.CallerObject))
                request.Caller->UpdateFaces(item.FileName, &result);
        });
    } catch (const std::exception& e) {
        // Errors end here, so one bad picture does not stop the worker's loop.
        ShowRepositoryError(e);
    }
}

bool CanDetectFacesOnImage(const QString& fileName, const TGraphic* graphic) {
    if (!graphic || graphic->Empty() || dynamic_cast<const TGIFImage*>(graphic))
        return false;
    // Both sides must exceed 20, so 21 x 21 is the smallest picture accepted.
    return graphic->Width() > MinDetectionSide && graphic->Height() > MinDetectionSide &&
           !IsDevicePath(fileName);
}

QString GetDetectionMethod() {
    // A setting that is no bare file name falls back to the default: ".xml" alone is too short,
    // "../x.xml" holds a separator, and ".x.xml" starts with a dot. "x.XML" passes, as the ending
    // is compared without case.
    QString method = AppSettings().ReadString(FaceSection, DetectionMethodKey, DefaultDetectionMethod);
    method.remove(u'&');
    // The name becomes a file of the cascades folder and a folder of the cache: a bare name only.
    const bool bare = method.size() > XmlExtension.size() &&
                      method.endsWith(XmlExtension, Qt::CaseInsensitive) && !method.contains(u'/') &&
                      !method.contains(u'\\') && !method.startsWith(u'.');
    return bare ? method : DefaultDetectionMethod;
}

qint64 FaceDetectionPixelLimit() {
    const qint32 size =
        AppSettings().ReadInteger(OptionsSection, FaceDetectionSizeKey, DefaultFaceDetectionSize);
    // The default step of 3 gives 300000 pixels; 0 and negative settings count as 1 and give
    // 100000.
    return std::max<qint64>(1, size) * PixelsPerSizeStep;
}

QSize ReducedFaceDetectionSize(QSize size, qint64 pixelLimit) {
    const qint64 pixels = static_cast<qint64>(size.width()) * size.height();
    if (pixelLimit <= 0 || pixels <= pixelLimit)
        return size;
    // The root is taken because the limit is an area while the factor divides each side. For 4000
    // x 3000 and a limit of 300000 the ratio is 40 and the factor about 6.32, which gives bounds
    // of 632 x 474, or 299568 pixels.
    const double factor = std::sqrt(static_cast<double>(pixels) / static_cast<double>(pixelLimit));
    int width = size.width();
    int height = size.height();
    ProportionalSize(RoundToInt(size.width() / factor), RoundToInt(size.height() / factor), width, height);
    // On a very narrow picture a side can round to 0; the full size is then used, even though it
    // exceeds the limit.
    return width > 0 && height > 0 ? QSize(width, height) : size;
}

void ReduceForFaceDetection(QImage& bitmap, qint64 pixelLimit) {
    const QSize size = ReducedFaceDetectionSize(bitmap.size(), pixelLimit);
    // Pictures within the limit are left untouched and are not enlarged.
    if (size == bitmap.size())
        return;
    QImage reduced;
    SmoothResizeOrReduce(size.width(), size.height(), bitmap, reduced);
    bitmap = reduced;
}

// --- cache paths ---

QString GetCacheDirectory(const QString& fileName) {
    const QString folder = CacheFolderName(fileName);
    // The checksum covers the whole folder name, before it is cut, so long names that share their
    // first 250 bytes still get separate directories. Its two low bytes form two levels above
    // that: a checksum of 305419896 (hex 12345678) gives "120/86/305419896/".
    const quint32 crc = StringCRC(folder);
    return GetAppDataDirectory() + CacheFolder + QString::number(crc & 255) + u'/' +
           QString::number((crc >> 8) & 255) + u'/' + QString::number(crc) + u'/' +
           CutToUtf8Bytes(folder, MaxNameBytes) + u'/';
}

QString GetXmlFileName(const QString& fileName) {
    // The picture's own extension stays in the name, so "x.jpg" and "x.png" get separate files,
    // "x.jpg.xml" and "x.png.xml".
    return CutToUtf8Bytes(QFileInfo(fileName).fileName(), MaxNameBytes) + XmlExtension;
}

QString GetCacheFileName(const QString& method, const QString& fileName) {
    // The cascade's name is a folder of its own, so choosing another cascade does not bring up
    // faces found with the previous one.
    return GetCacheDirectory(fileName) + method + u'/' + GetXmlFileName(fileName);
}

// --- cache files ---

bool LoadFaceDetectionResult(TFaceDetectionResult& result, const QString& cacheFile) {
    // Appends to the result without clearing it, and on failure may leave faces already read;
    // callers pass an empty result and clear it after a failure.
    try {
        QFile file(cacheFile);
        if (!file.open(QIODevice::ReadOnly))
            return false;
        QXmlStreamReader reader(&file);
        if (!reader.readNextStartElement())
            return false;
        const QXmlStreamAttributes root = reader.attributes();
        // The root's attributes are optional: a missing one leaves the result's value as it was.
        if (root.hasAttribute(PageAttribute))
            result.Page = ToInt(root.value(PageAttribute));
        if (root.hasAttribute(SizeAttribute))
            result.Size = root.value(SizeAttribute).toLongLong();
        if (root.hasAttribute(DateModifiedAttribute))
            result.DateModified = ReadDateModified(root.value(DateModifiedAttribute).toString());
        // Faces are read whatever their element's name; one lacking a number is skipped.
        while (reader.readNextStartElement()) {
            const QXmlStreamAttributes face = reader.attributes();
            qint32 values[6];
            bool complete = true;
            for (int i = 0; i < 6; ++i) {
                // Once an attribute is missing, complete stays false for the rest of this face. An
                // attribute that is present but unreadable still counts, with the value 0.
                complete = complete && face.hasAttribute(FaceAttributes[i]);
                values[i] = complete ? ToInt(face.value(FaceAttributes[i])) : 0;
            }
            if (complete)
                result.AddFace(values[0], values[1], values[2], values[3], values[4], values[5], result.Page);
            // Moves past the face's end tag. Without it the next readNextStartElement would meet
            // that end tag, return false and end the loop after the first face.
            reader.skipCurrentElement();
        }
        // The loop ends in the same way at the root's end and at a syntax error; only this test
        // tells a complete file from a broken one.
        if (reader.hasError()) {
            EventLog(QStringLiteral("Face cache %1: %2").arg(cacheFile, reader.errorString()));
            return false;
        }
        result.FileName = cacheFile;
        return true;
    } catch (const std::exception& e) {
        EventLogException(e);
        return false;
    }
}

bool NeedsDetection(const QString& cacheFile, TFaceDetectionResult& result) {
    // One read serves both purposes: when the answer is false, the result already holds the cached
    // faces.
    return !LoadFaceDetectionResult(result, cacheFile);
}

bool SaveFaceDetectionResult(TFaceDetectionResult& result, const QString& cacheFile) {
    try {
        QByteArray bytes;
        QXmlStreamWriter writer(&bytes);
        writer.writeStartDocument();
        writer.writeStartElement(RootElement);
        writer.writeAttribute(SizeAttribute, QString::number(result.Size));
        writer.writeAttribute(DateModifiedAttribute,
                              FormatDateTime(DateModifiedPicture, result.DateModified));
        for (int i = 0; i < result.GetCount(); ++i) {
            const TFaceDetectionResultItem& face = result[i];
            const qint32 values[6] = {face.X,      face.Y,          face.Width,
                                      face.Height, face.ImageWidth, face.ImageHeight};
            writer.writeStartElement(FaceElement);
            for (int j = 0; j < 6; ++j)
                writer.writeAttribute(FaceAttributes[j], QString::number(values[j]));
            writer.writeEndElement();
        }
        writer.writeEndElement();
        writer.writeEndDocument();
        // Set before the writing, so the result keeps its cache name even when the write fails,
        // and a later save can try again.
        result.FileName = cacheFile;
        // An empty text means success. The file is replaced only once its folders exist, and in
        // one step, so a reader finds either the old contents or the new ones.
        QString error = MakePrivateFolders(QFileInfo(cacheFile).path());
        if (error.isEmpty())
            error = ReplaceFileAtomically(cacheFile, bytes);
        if (!error.isEmpty()) {
            EventLog(QStringLiteral("Face cache not written: %1").arg(error));
            return false;
        }
        return true;
    } catch (const std::exception& e) {
        EventLogException(e);
        return false;
    }
}

void DeleteFaceCacheFile(const TFaceDetectionResult& result) {
    // A result that was neither loaded nor saved has no name, so there is nothing to delete.
    if (!result.FileName.isEmpty())
        QFile::remove(result.FileName);
}

void RemoveFaceAndSaveCache(TFaceDetectionResult& result, const TFaceDetectionResultItem* face) {
    // This frees the face, so the caller's pointer must not be used afterwards. The file is then
    // written again from all the faces left.
    result.Remove(face);
    if (!result.FileName.isEmpty())
        SaveFaceDetectionResult(result, result.FileName);
}

// --- merging with the stored areas ---

bool IsSameFaceArea(const TPersonArea& area, const TFaceDetectionResultItem& face) {
    // The stored area is dressed up as a face to reuse the comparison. Direction matters: the
    // share is measured on the detected face. An area spanning 0 to 500 thousandths matches a face
    // spanning 100 to 300, which it covers fully; the other way round the cover would be 16%.
    TFaceDetectionResultItem asFace;
    asFace.X = area.X;
    asFace.Y = area.Y;
    asFace.Width = area.Width;
    asFace.Height = area.Height;
    asFace.ImageWidth = area.FullWidth;
    asFace.ImageHeight = area.FullHeight;
    return asFace.InTheSameArea(face);
}

void MergeFacesWithPersonAreas(TFaceDetectionResult& result, TPersonAreaCollection& areas) {
    // First pass: each stored area goes to the first face it matches, and the face takes
    // ownership. The loop runs backwards because extracting an area shortens the collection.
    for (int a = areas.Count() - 1; a >= 0; --a)
        for (int f = 0; f < result.GetCount(); ++f)
            if (IsSameFaceArea(areas.Items(a), result[f])) {
                result[f].SetData(areas.Extract(a));
                break;
            }

    // Second pass: where face i covers more than 80% of face j, one of them goes. If i carries a
    // person, j is dropped, otherwise i itself. When j lies before i, the deletion shifts face i
    // down one place, so the next round looks at it again.
    for (int i = result.GetCount() - 1; i >= 0; --i)
        for (int j = 0; j < result.GetCount(); ++j) {
            if (j == i || !result[i].InTheSameArea(result[j]))
                continue;
            result.Delete(result[i].Data ? j : i);
            break;
        }

    // Third pass: stored areas that matched no face become faces of their own, so a person marked
    // by hand shows up even where the detector found nothing. It must come last, or the second
    // pass could remove them.
    for (int a = areas.Count() - 1; a >= 0; --a) {
        std::unique_ptr<TPersonArea> area = areas.Extract(a);
        TFaceDetectionResultItem& face = result.AddFace(area->X, area->Y, area->Width, area->Height,
                                                        area->FullWidth, area->FullHeight, area->Page);
        face.SetData(std::move(area));
    }
}

// --- turning ---

void RotateCacheData(const QString& fileName, int rotation) {
    const QString folder = GetCacheDirectory(fileName);
    const QString xmlName = GetXmlFileName(fileName);
    // Each entry is the folder of one cascade, and the picture may have a cache file in several of
    // them. All are turned, not just that of the cascade now chosen.
    const QStringList methods =
        QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    for (const QString& method : methods) {
        const QString cacheFile = folder + method + u'/' + xmlName;
        if (!QFileInfo::exists(cacheFile))
            continue;
        TFaceDetectionResult result;
        // A file that does not load is left alone, and one without faces has nothing to turn.
        if (!LoadFaceDetectionResult(result, cacheFile) || result.GetCount() == 0)
            continue;
        TurnByCode(result, rotation);
        SaveFaceDetectionResult(result, cacheFile);
    }
}

bool RotateDBData(const std::shared_ptr<IDBContext>& context, qint32 imageId, int rotation) {
    const std::shared_ptr<IPeopleRepository> people = context->PeopleRepository();
    std::unique_ptr<TPersonAreaCollection> areas = people->GetAreasOnImage(imageId);
    // No collection of areas means nothing to turn, which counts as success. Errors from the
    // repository pass to the caller as exceptions.
    if (!areas)
        return true;
    TurnByCode(*areas, rotation);
    people->UpdateAreas(*areas);
    return true;
}

void InstallFaceDataRotation() {
    // Until this has run, FaceDataRotation gives nullptr and a turned picture leaves its cached
    // and stored areas as they were.
    SetFaceDataRotation(std::make_shared<TFaceDataRotationHook>());
}
