#pragma once
// The batch converter's worker: one picture converted, resized, turned and watermarked per thread,
// the result made in memory (with its EXIF; for an encrypted source encrypted there) and written
// once through a temporary beside the target; the collection follows an in-place rewrite. A preview
// run does every step, writes nothing and hands the picture to the window. The rules the worker
// follows (output name, effective rotation, route, decode scale) are pure routines below.
// Replies reach the window on the GUI thread only while it lives and still shows the worker's state.

#include "uColor.h"
#include "uDBContext.h"
#include "uGraphicClass.h"
#include "uJPEGImage.h"
#include "uMediaItem.h"
#include "uMessageBoxService.h"
#include "uThreadEx.h"

#include <QImage>
#include <QPoint>
#include <QString>

#include <atomic>
#include <memory>
#include <optional>

// Rotation request "by EXIF"; 1, 2, 3 are the turns of the collection's rotation codes.
constexpr int RotationByExif = 4;

constexpr quint8 wdmImage = 0;
constexpr quint8 wdmText = 1;

struct TWatermarkOptions {
    quint8 DrawMode = wdmText;
    QString ImageFile;
    bool KeepProportions = true;
    quint8 ImageTransparency = 127; // opacity, 255 opaque
    QPoint StartPoint{25, 25};      // percent of the picture, any order
    QPoint EndPoint{75, 75};
    QString Text;
    int BlockCountX = 3;
    int BlockCountY = 3;
    quint8 Transparency = 191; // the text's opacity, 255 opaque
    TColor Color = 0xFFFFFF;
    QString FontName;
};

struct TProcessingParams {
    int Rotation = 0; // 1, 2, 3 or RotationByExif
    bool ResizeToSize = true;
    int Width = 0;
    int Height = 0;
    bool Resize = false;
    bool Rotate = false;
    int PercentResize = 100;
    bool Convert = false;
    TGraphicClass GraphicClass;
    bool SaveAspectRatio = true;
    QString Suffix;
    QString WorkDirectory;
    bool AddWatermark = false;
    TWatermarkOptions WatermarkOptions;
    bool GeneratePreview = false;
    // Both non-zero: every run also hands a preview of its picture to the window.
    int PreviewWidth = 0;
    int PreviewHeight = 0;
    // The user agreed already that JPEGs which cannot turn losslessly are encoded again turned.
    bool ReencodeAgreed = false;
};

// The settings section both the batch window and the watermark dialog use.
inline const QString WatermarkSettingsSection = QStringLiteral("Watermark settings");
// The one reader of that section for the workers; a missing "Mode" means text.
TWatermarkOptions ReadWatermarkOptions();

// The output file: the folder, the source's name without folder and extension followed by the suffix
// with " % * / : ? \ | made "_", cut (never inside a character) so that it and the extension fit 255
// UTF-8 bytes, then the extension (with its dot).
QString MakeOutputPath(const QString& workDirectory, const QString& sourceFile, const QString& suffix,
                       const QString& extension);

// The turn to apply: a request 1..3 added to the stored rotation; by EXIF the stored rotation of a
// collection item when not 0, else the EXIF's rotation code (none: nullopt, which turns nothing and
// gives RotationByExif).
int EffectiveRotation(int request, qint32 itemID, qint32 storedRotation, std::optional<int> exifRotation);
// The rotation code the file's EXIF orientation gives; nullopt when it has no EXIF or it cannot be read
// (logged).
std::optional<int> FileExifRotation(const QString& fileName);

// What an item becomes: the picture classes of the source and of the result, and the output file. None
// for a file of no picture class the program knows.
struct TConvertTarget {
    TGraphicClass SourceClass;
    TGraphicClass TargetClass;
    QString SourceExtension;
    QString Output;
};
// True when a picture of the extension is written again in its own format (any extension of a class
// the program writes).
bool WritesOwnFormat(const QString& extension);
std::optional<TConvertTarget> ConvertTarget(const TProcessingParams& params, const QString& fileName);

enum class TConvertRoute {
    Lossless,           // a JPEG only turned: the coefficients are moved
    Reencode,           // decoded, processed, encoded
    StoredRotationOnly, // a format that cannot be written: only the record's rotation changes
};
struct TRouteInput {
    bool IsDevicePath = false;
    bool SourceWritable = false; // the program writes the source's own format
    bool SourceIsJPEG = false;
    bool TargetIsSource = false; // the target class is the source's
    bool LosslessAvailable = false;
};
TConvertRoute ChooseRoute(const TProcessingParams& params, const TRouteInput& input);

// The size the picture is resized to (before the preview box), or its own size without a resize.
QSize ResizeTarget(const TProcessingParams& params, int width, int height);
// The JPEG decode scale for shrinking width x height to target: the smallest picture libjpeg can give
// that stays at least twice the target both ways (so Lanczos' result does not change); full size
// when the picture is not shrunk.
TJPEGScale JpegDecodeScale(int width, int height, int targetWidth, int targetHeight);

// What the worker asks of its window, on the GUI thread through the worker's guarded calls.
class IImageConvertOwner {
public:
    virtual ~IImageConvertOwner() = default;
    // The window whose state the worker is bound to.
    virtual IThreadStateOwner* StateOwner() = 0;
    // After every run that is not a preview run; `skipped` says why nothing was written (empty when
    // the picture was written or only its stored rotation changed); `note` what the user should know
    // about a picture that was written (empty when nothing).
    virtual void ThreadEnd(const TMediaItem& item, bool aborted, const QString& skipped,
                           const QString& note) = 0;
    // The picture made (null: none could be made), the size it was made at.
    virtual void UpdatePreview(const QImage& bitmap, const QString& fileName, int width, int height) = 0;
    // Whether the user stopped the run: a worker asks before each step and before it writes, and ends
    // with StoppedReason() as why nothing was written.
    virtual bool StopRequested() { return false; }
};
// Why a worker stopped by the user wrote nothing, translated.
QString StoppedReason();
// Why a picture the user chose to keep as it is was not written; the summary needs no line for it.
QString DeclinedReason();
// The question before turning JPEGs (file names without folder) that only a new encoding can turn.
TMessageBoxRequest ReencodeQuestion(const QStringList& names, QObject* owner);
// Whether turning the JPEG file by `rotation` (1..3) must encode it again; false for any other file or a
// file that cannot be read, whose turn decides later.
bool TurnNeedsReencoding(const QString& fileName, int rotation);

class TImageConvertThread : public TThreadEx {
public:
    // GUI thread: starts a worker for the item (taken over) that frees itself when done.
    static void Start(IImageConvertOwner* owner, const TProcessingParams& params,
                      std::unique_ptr<TMediaItem> item, std::shared_ptr<IDBContext> context,
                      const TGUID& stateID);

    // Worker thread: writes the bytes to the output (see the unit's header), asking after the fifth
    // failure in a row. True when written.
    bool WriteResult(const QString& output, const QByteArray& bytes);
    // Worker thread, blocking: the Abort/Retry/Ignore question about a write error; the answer code.
    int ShowWriteError(const QString& message);
    // Whether the user agrees to a lossy turn of a JPEG that cannot be turned losslessly; blocks on the GUI
    // thread's question.
    bool AgreesToReencode();

protected:
    void Execute() override;

private:
    TImageConvertThread(IImageConvertOwner* owner, const TProcessingParams& params,
                        std::unique_ptr<TMediaItem> item, std::shared_ptr<IDBContext> context,
                        const TGUID& stateID);
    void Process();
    bool ProcessLossless(const QString& output, const QString& password, int rotation);
    void ProcessStoredRotation(int rotation);
    void ProcessReencode(const QString& output, const QString& password, const TGraphicClass& targetClass,
                         int rotation);
    void AfterInPlaceWrite(int rotation);
    void DeliverPreview(const QImage& bitmap);
    void Skip(const QString& reason);
    // The window and its state are current and the user did not stop the run (then the item is
    // skipped as stopped).
    bool Continues();

    IImageConvertOwner* FOwner;
    TProcessingParams FParams;
    std::unique_ptr<TMediaItem> FItem;
    std::shared_ptr<IDBContext> FContext;
    std::atomic<bool> FAborted{false};
    bool FInPlace = false;
    bool FPreviewDelivered = false;
    QString FLastError;
    QString FSkipped; // why the item was not written, translated
    QString FNote;    // what the user should know of the written picture, translated
    int FKeepQuality = 0; // a turn that has to encode again keeps the JPEG's own quality; 0: the settings'
};
