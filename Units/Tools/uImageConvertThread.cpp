/*
 * Processes one picture on a worker thread: turns, fits and watermarks it and writes it in its own
 * or a chosen format, or only makes a preview. Execute runs Process, which settles the output
 * path, password and rotation and then picks a route: a new rotation in the collection only, a
 * lossless JPEG turn, or decoding and encoding again, which also takes over when the lossless turn
 * fails. The outcome travels in members, chiefly FSkipped, FAborted and FInPlace, and Execute
 * reports it to the window at the end. Continues() is asked between the costly steps and before a
 * result is written. Everything that touches the window goes through SynchronizeEx.
 */
#include "uImageConvertThread.h"

#include "GDIPlusRotate.h"
#include "uBitmapResample.h"
#include "uBitmapUtils.h"
#include "uCollectionEvents.h"
#include "uCryptFileFormat.h"
#include "uCryptFiles.h"
#include "uDevicePaths.h"
#include "uExceptions.h"
#include "uExifUtils.h"
#include "uExifWriting.h"
#include "uFaceDataRotation.h"
#include "uFileAssociations.h"
#include "uGIFImage.h"
#include "uImageLoading.h"
#include "uJPEGTransform.h"
#include "uJpegUtils.h"
#include "uLockFiles.h"
#include "uLogger.h"
#include "uManagerObjects.h"
#include "uMath.h"
#include "uMediaRepository.h"
#include "uMessageBoxService.h"
#include "uPictureConversion.h"
#include "uPixelFormat.h"
#include "uProcessedFiles.h"
#include "uRecordFiles.h"
#include "uRecordUpdate.h"
#include "uResultFile.h"
#include "uSessionPasswords.h"
#include "uSettings.h"
#include "uStretch.h"
#include "uTranslate.h"
#include "uUpdaterStorage.h"
#include "uWatermarkUtils.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace {

const QString ConvertScope = QStringLiteral("ConvertImage");
// Same string as ConvertScope but another use: this one selects the JPEG save options, the other
// the translations. Keep them apart, so that either can change alone.
const QString JpegSection = QStringLiteral("ConvertImage");
// These texts are built at program start and stay untranslated here; TranslateText is applied
// where they are used.
const QString WriteErrorText = QStringLiteral("Error writing data on disk: %s.");
const QString ErrorCaption = QStringLiteral("Error");
const QString SampleText = QStringLiteral("Sample text");
// Why an item was skipped, as the summary at the end says it.
const QString UnknownFormatText = QStringLiteral("not a picture format the program knows");
const QString NoPasswordText = QStringLiteral("encrypted, and no password was given for it");
const QString NotDecryptedText = QStringLiteral("it could not be decrypted");
const QString NotReadText = QStringLiteral("it could not be read (missing or damaged)");
const QString NotWritableText = QStringLiteral("the chosen format cannot be written");
const QString NotEncryptedText = QStringLiteral("the result could not be encrypted");
const QString NotWrittenText = QStringLiteral("it could not be written: %s");
const QString DamagedText = QStringLiteral("it is damaged (part of the picture could not be read), and "
                                           "writing it again would make the unread part final");
const QString StoppedText = QStringLiteral("the processing was stopped before it was written");
const QString KeptText = QStringLiteral("not turned: kept as it is, as asked");
const QString ReencodeOneText =
    QStringLiteral("The width or height of \"%1\" is not a whole number of JPEG blocks, so it cannot be "
                   "turned without encoding it again, and each encoding loses a little quality.\n\nTurn it "
                   "anyway, encoded again at its own quality?");
const QString ReencodeManyText =
    QStringLiteral("The width or height of these JPEGs is not a whole number of JPEG blocks, so they cannot "
                   "be turned without encoding them again, and each encoding loses a little quality:\n%1\n\n"
                   "Turn them anyway, encoded again at their own quality?");
constexpr int ListedNames = 10;
const QString RotateCaption = QStringLiteral("Rotate image");

// Failures 1 to 4 are each followed by a pause of 100 ms and a new try, and the fifth brings up
// the error box, so a file held only briefly (about 0.4 s) does not disturb the user.
constexpr int SilentWriteRetries = 4;
constexpr unsigned long RetryPauseMs = 100;
constexpr int InPlaceLockMs = 10000;
constexpr int AfterWriteLockMs = 1000;
// The usual file system limit for one name, counted in bytes and not characters: a Cyrillic letter
// takes two of them in UTF-8.
constexpr qsizetype MaxNameBytes = 255;

// Compared with TGraphicClass::Name() to tell the formats apart, so they must match the class
// names exactly.
const QString JPEGClassName = QStringLiteral("TJPEGImage");
const QString PNGClassName = QStringLiteral("TPNGImage");
const QString BitmapClassName = QStringLiteral("TBitmap");
const QString TIFFClassName = QStringLiteral("TTiffImage");

// Input outside 0 to 100 is clamped first, so the result fits the byte. Example: 20 gives 51,
// which ReadWatermarkOptions subtracts from 255 to store 204.
quint8 PercentTo255(int percent) {
    return static_cast<quint8>(RoundRatio(qint64(std::clamp(percent, 0, 100)) * 255, 100));
}

// 1 and 3 are the quarter turns and 2 the half turn; 0 means upright and is not a turn.
bool IsRotationCode(int rotation) {
    return rotation >= 1 && rotation <= 3;
}

// The longest start of `text` whose UTF-8 fits `bytes`, never cut inside a character (nor a pair).
QString CutToUtf8Bytes(const QString& text, qsizetype bytes) {
    qsizetype used = 0;
    qsizetype i = 0;
    // Example: "aя€" takes 1, 2 and 3 bytes. With a limit of 4 the loop takes "aя" (3 bytes) and
    // stops at the euro sign, which would make 6. A surrogate pair is measured and taken as one
    // character.
    while (i < text.size()) {
        const qsizetype length = text.at(i).isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        const qsizetype size = QStringView(text).mid(i, length).toUtf8().size();
        if (used + size > bytes)
            break;
        used += size;
        i += length;
    }
    return text.left(i);
}

// The bytes replaced by their encryption in the program's current format; false when it failed.
bool EncryptInMemory(QByteArray& bytes, const QString& password, const QString& fileName) {
    QBuffer plain(&bytes);
    plain.open(QIODevice::ReadOnly);
    QByteArray encrypted;
    QBuffer sink(&encrypted);
    sink.open(QIODevice::WriteOnly);
    if (!EnryptStreamV3(plain, sink, password, {}, nullptr, fileName))
        return false;
    // The buffer reads straight from bytes, so the content is replaced only after reading has
    // ended. On failure bytes still holds the plain data, and the caller must not write it.
    plain.close();
    bytes = encrypted;
    return true;
}

} // namespace

TWatermarkOptions ReadWatermarkOptions() {
    TAppSettings& settings = AppSettings();
    const QString& s = WatermarkSettingsSection;
    TWatermarkOptions options;
    options.Text = settings.ReadString(s, QStringLiteral("Text"), TranslateText(SampleText, ConvertScope));
    options.Color = static_cast<TColor>(settings.ReadInteger(s, QStringLiteral("Color"), 0xFFFFFF));
    // The boxes give transparency in percent, as captioned: 0 is opaque, 100 invisible.
    options.Transparency =
        255 - PercentTo255(settings.ReadInteger(s, QStringLiteral("TextTransparency"), 25));
    // Clamped to 1 to 10, so a damaged setting can give neither an empty grid nor a huge one.
    options.BlockCountX = std::clamp(settings.ReadInteger(s, QStringLiteral("BlocksX"), 3), 1, 10);
    options.BlockCountY = std::clamp(settings.ReadInteger(s, QStringLiteral("BlocksY"), 3), 1, 10);
    options.FontName = settings.ReadString(s, QStringLiteral("Font"), QStringLiteral("Arial"));
    // Only a stored 0 selects the picture watermark; other values, and a missing setting, mean
    // text.
    options.DrawMode = settings.ReadInteger(s, QStringLiteral("Mode"), 1) != 0 ? wdmText : wdmImage;
    options.KeepProportions = settings.ReadBool(s, QStringLiteral("KeepProportions"), true);
    options.StartPoint = QPoint(settings.ReadInteger(s, QStringLiteral("ImageStartX"), 25),
                                settings.ReadInteger(s, QStringLiteral("ImageStartY"), 25));
    options.EndPoint = QPoint(settings.ReadInteger(s, QStringLiteral("ImageEndX"), 75),
                              settings.ReadInteger(s, QStringLiteral("ImageEndY"), 75));
    options.ImageFile = settings.ReadString(s, QStringLiteral("WatermarkImage"), QString());
    options.ImageTransparency =
        255 - PercentTo255(settings.ReadInteger(s, QStringLiteral("ImageTransparency"), 50));
    return options;
}

QString MakeOutputPath(const QString& workDirectory, const QString& sourceFile, const QString& suffix,
                       const QString& extension) {
    QString folder = workDirectory;
    if (!folder.endsWith(u'/'))
        folder += u'/';
    // A slash in the suffix would lead into another folder, and the other characters are refused
    // by some file systems. Example: "_50%" becomes "_50_".
    QString cleanSuffix = suffix;
    for (const QChar c : {u'"', u'%', u'*', u'/', u':', u'?', u'\\', u'|'})
        cleanSuffix.replace(c, u'_');
    const QFileInfo info(sourceFile);
    const QString name = info.completeBaseName() + cleanSuffix;
    // The extension is never shortened, since it names the format: ".jpeg" takes 5 bytes and
    // leaves 250 for the base name and suffix together.
    const qsizetype room = std::max<qsizetype>(0, MaxNameBytes - extension.toUtf8().size());
    return folder + CutToUtf8Bytes(name, room) + extension;
}

// A turn asked for explicitly is combined with the one already stored, because the user sees the
// picture with the stored turn applied. Otherwise the stored rotation of a collection item wins
// over the EXIF one. With neither, RotationByExif itself comes back, which is not a turn code.
int EffectiveRotation(int request, qint32 itemID, qint32 storedRotation, std::optional<int> exifRotation) {
    // The low three bits hold the rotation; higher bits are flags, such as the 16 added in
    // ProcessStoredRotation. A stored 17 therefore counts as 1.
    const qint32 stored = storedRotation & 7;
    if (IsRotationCode(request))
        return CombineRotations(stored & 3, request);
    if (itemID > 0 && stored != 0)
        return stored;
    return exifRotation ? *exifRotation : RotationByExif;
}

// Only a pure turn can avoid encoding again; a resize, a watermark, a preview or a device path
// always leads to Reencode. When the source format cannot be written and no conversion is asked,
// the file is left alone and only the stored rotation changes.
TConvertRoute ChooseRoute(const TProcessingParams& params, const TRouteInput& input) {
    const bool rotationOnly = params.Rotate && !input.IsDevicePath && !params.Resize &&
                              !params.AddWatermark && !params.GeneratePreview;
    if (!rotationOnly)
        return TConvertRoute::Reencode;
    if (input.SourceWritable || params.Convert) {
        // The lossless turn works on the JPEG data itself, so source and target must both be JPEG
        // and the turning code available. If one of these fails, the picture is encoded again.
        if (input.TargetIsSource && input.SourceIsJPEG && input.LosslessAvailable && !params.Convert)
            return TConvertRoute::Lossless;
        return TConvertRoute::Reencode;
    }
    return TConvertRoute::StoredRotationOnly;
}

// Expects the size after the turn: the caller swaps width and height for a quarter turn. Without
// Resize the size comes back unchanged. At 50 percent, 4000x3000 gives 2000x1500.
QSize ResizeTarget(const TProcessingParams& params, int width, int height) {
    if (!params.Resize)
        return QSize(width, height);
    int targetWidth = params.Width;
    int targetHeight = params.Height;
    if (!params.ResizeToSize) {
        targetWidth = RoundRatio(qint64(params.PercentResize) * width, 100);
        targetHeight = RoundRatio(qint64(params.PercentResize) * height, 100);
    }
    if (!params.SaveAspectRatio)
        return QSize(targetWidth, targetHeight);
    // These go in as the picture's size and come back as the size fitted to the target box.
    int fittedWidth = width;
    int fittedHeight = height;
    ProportionalSizeA(targetWidth, targetHeight, fittedWidth, fittedHeight);
    return QSize(fittedWidth, fittedHeight);
}

// Finds the coarsest JPEG decoding scale that still leaves at least twice the target size, so the
// resize filter has detail to work with. Example: for 4000x3000 to 400x300, an eighth gives
// 500x375, below the needed 800x600, while a quarter gives 1000x750 and is taken. If either side
// is not reduced, the picture is decoded in full.
TJPEGScale JpegDecodeScale(int width, int height, int targetWidth, int targetHeight) {
    if (width <= 0 || height <= 0 || targetWidth <= 0 || targetHeight <= 0 || targetWidth >= width ||
        targetHeight >= height)
        return TJPEGScale::jsFullSize;
    // Rounds up, as JPEG decoders do for scaled sizes: 1001 at an eighth gives 126, not 125.
    const auto scaled = [](int size, int divisor) { return (size + divisor - 1) / divisor; };
    for (const auto& [divisor, scale] :
         {std::pair{8, TJPEGScale::jsEighth}, std::pair{4, TJPEGScale::jsQuarter},
          std::pair{2, TJPEGScale::jsHalf}})
        if (scaled(width, divisor) >= 2 * targetWidth && scaled(height, divisor) >= 2 * targetHeight)
            return scale;
    return TJPEGScale::jsFullSize;
}

TImageConvertThread::TImageConvertThread(IImageConvertOwner* owner, const TProcessingParams& params,
                                         std::unique_ptr<TMediaItem> item,
                                         std::shared_ptr<IDBContext> context, const TGUID& stateID)
    : TThreadEx(owner ? owner->StateOwner() : nullptr, stateID), FOwner(owner), FParams(params),
      FItem(std::move(item)), FContext(std::move(context)) {}

void TImageConvertThread::Start(IImageConvertOwner* owner, const TProcessingParams& params,
                                std::unique_ptr<TMediaItem> item, std::shared_ptr<IDBContext> context,
                                const TGUID& stateID) {
    TThreadPtr<TImageConvertThread> thread(
        new TImageConvertThread(owner, params, std::move(item), std::move(context), stateID));
    // Registered before it starts, so even a thread that ends at once was known to the form first.
    thread->RegisterWithForm();
    StartFreeOnTerminate(std::move(thread));
}

// Whatever happens in Process, the code after it runs: the file leaves the list of files in work,
// a repaint is announced and the window gets its answer. An exception becomes a skip reason, so
// one bad file does not stop the reporting.
void TImageConvertThread::Execute() {
    FAborted = false;
    try {
        Process();
    } catch (const std::exception& e) {
        // The window lists the file as skipped with this reason; a refused write is no fault of ours.
        EventLogFileFailure(FItem->FileName, e);
        // A reason already set by Skip or WriteResult is more precise than the exception text, so
        // it is kept.
        if (FSkipped.isEmpty())
            FSkipped = QString::fromUtf8(e.what());
    }
    const QString fileName = FItem->FileName;
    ProcessedFilesCollection().RemoveFile(fileName);
    TEventValues values;
    values.ID = FItem->ID;
    values.FileName = fileName;
    CollectionEvents().DoIDEvent(nullptr, FItem->ID, {cfRepaint}, values);
    if (!FParams.GeneratePreview) {
        const bool aborted = FAborted.load();
        const QString skipped = FSkipped;
        // A note is passed on only for a file that was not skipped; otherwise the reason stands
        // alone.
        const QString note = skipped.isEmpty() ? FNote : QString();
        SynchronizeEx([this, aborted, skipped, note] { FOwner->ThreadEnd(*FItem, aborted, skipped, note); });
    } else if (!FPreviewDelivered) {
        // A preview run that delivered nothing still answers, with a null picture of size 0x0, so
        // the window learns that no preview is coming.
        SynchronizeEx([this, fileName] { FOwner->UpdatePreview(QImage(), fileName, 0, 0); });
    }
    // The item is released only now, because the call to the window above uses it directly.
    FItem.reset();
}

bool WritesOwnFormat(const QString& extension) {
    TFileAssociations& associations = TFileAssociations::Instance();
    if (associations.IsConvertableExt(extension))
        return true;
    // A .tif is written as TIFF like a .tiff: the class of the extension decides, not its table row.
    const TGraphicClass graphicClass = associations.GetGraphicClass(extension);
    return graphicClass && associations.IsConvertableExt(associations.GetGraphicClassExt(graphicClass));
}

// Empty when the source's extension belongs to no known picture class; Process then skips the
// file. The source class is judged by extension alone, without opening the file.
std::optional<TConvertTarget> ConvertTarget(const TProcessingParams& params, const QString& fileName) {
    const QFileInfo info(fileName);
    TConvertTarget target;
    target.SourceExtension = info.suffix().isEmpty() ? QString() : QStringLiteral(".") + info.suffix();
    TFileAssociations& associations = TFileAssociations::Instance();
    target.SourceClass = associations.GetGraphicClass(target.SourceExtension);
    if (!target.SourceClass)
        return std::nullopt;
    const bool sourceWritable = WritesOwnFormat(target.SourceExtension);
    // A conversion uses the chosen class. Without one the picture keeps its own format if that can
    // be written, and otherwise falls back to the chosen class.
    target.TargetClass =
        params.Convert ? params.GraphicClass : (sourceWritable ? target.SourceClass : params.GraphicClass);
    // Within the same class the extension keeps its spelling, so "photo.JPG" stays ".JPG". With an
    // empty suffix and the source's own folder the output is then the source itself, and the
    // in-place rules apply.
    const QString extension = target.TargetClass == target.SourceClass
                                  ? target.SourceExtension
                                  : associations.GetGraphicClassExt(target.TargetClass);
    target.Output = MakeOutputPath(params.WorkDirectory, fileName, params.Suffix, extension);
    return target;
}

// Only records the reason, and a later call replaces it. The caller must return by itself.
void TImageConvertThread::Skip(const QString& reason) {
    FSkipped = TranslateText(reason, ConvertScope);
}

QString StoppedReason() {
    return TranslateText(StoppedText, ConvertScope);
}

QString DeclinedReason() {
    return TranslateText(KeptText, ConvertScope);
}

// A single name uses the text for one file. For more, the first ten are listed one per line, so 25
// names do not make an endless box.
TMessageBoxRequest ReencodeQuestion(const QStringList& names, QObject* owner) {
    TMessageBoxRequest request;
    request.Owner = owner;
    request.Content =
        names.size() == 1
            ? TranslateText(ReencodeOneText, ConvertScope).arg(names.first())
            : TranslateText(ReencodeManyText, ConvertScope).arg(names.mid(0, ListedNames).join(u'\n'));
    request.Title = TranslateText(RotateCaption, ConvertScope);
    request.Icon = TD_ICON_QUESTION;
    request.Buttons = TD_BUTTON_YES | TD_BUTTON_NO;
    return request;
}

// True only when the lossless turn was checked and found imperfect. False covers both "no need"
// and "cannot tell": no turn, a device path, an encrypted file, another format or an unreadable
// file. The whole file is read, so this is costly for long lists.
bool TurnNeedsReencoding(const QString& fileName, int rotation) {
    TJPEGTransformOp op;
    if (!RotationToTransformOp(rotation, op) || IsDevicePath(fileName) || IsEncryptedFile(fileName) ||
        TFileAssociations::Instance().GetGraphicClass(u'.' + QFileInfo(fileName).suffix()).Name() !=
            JPEGClassName)
        return false;
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    return CheckJPEGTransform(file.readAll(), op) == TJPEGTransformResult::Imperfect;
}

// False means return at once, for two cases: the user asked to stop, which leaves a skip reason,
// or the window could not be reached, which leaves none.
bool TImageConvertThread::Continues() {
    bool stop = false;
    if (!SynchronizeEx([&] { stop = FOwner->StopRequested(); }))
        return false;
    if (stop)
        FSkipped = StoppedReason();
    return !stop;
}

void TImageConvertThread::Process() {
    const QString fileName = FItem->FileName;
    const std::optional<TConvertTarget> target = ConvertTarget(FParams, fileName);
    if (!target) {
        Skip(UnknownFormatText);
        return;
    }
    const TGraphicClass& sourceClass = target->SourceClass;
    const TGraphicClass& targetClass = target->TargetClass;
    const QString& output = target->Output;
    TFileAssociations& associations = TFileAssociations::Instance();
    const bool devicePath = IsDevicePath(fileName);
    QString password;
    if (!devicePath && IsEncryptedFile(fileName)) {
        // Looked up once and then handed down. It opens the source for the lossless turn, and on
        // either writing route a password that is not empty means the result is encrypted again,
        // so an encrypted picture is not written out in the clear.
        password = SessionPasswords().FindForFile(fileName);
        if (password.isEmpty()) {
            Skip(NoPasswordText);
            return;
        }
    }
    const bool sourceWritable = associations.IsConvertableExt(target->SourceExtension);
    // True when the result replaces the source. The damage check below, the file lock in
    // WriteResult and the record update after writing all depend on it.
    FInPlace = !devicePath && IsSameFile(output, fileName);

    // Written over itself, a cut JPEG would keep its made-up rows as real ones.
    if (FInPlace && password.isEmpty() && sourceClass.Name() == JPEGClassName &&
        IsDamagedJPEGFile(fileName)) {
        Skip(DamagedText);
        return;
    }

    // Has to come before GDIPlusAvailable() is asked for the route below.
    InitGDIPlus();
    int rotation = 0;
    if (FParams.Rotate) {
        std::optional<int> exifRotation;
        // The file's EXIF is read only when EffectiveRotation could use it: an automatic turn with
        // no rotation stored in the collection. The condition mirrors the one there, so change
        // both together.
        if (FParams.Rotation == RotationByExif && !(FItem->ID > 0 && (FItem->Rotation & 7) != 0))
            exifRotation = FileExifRotation(FItem->FileName);
        rotation = EffectiveRotation(FParams.Rotation, FItem->ID, FItem->Rotation, exifRotation);
    }

    TRouteInput route;
    route.IsDevicePath = devicePath;
    route.SourceWritable = sourceWritable;
    route.SourceIsJPEG = sourceClass.Name() == JPEGClassName;
    route.TargetIsSource = targetClass == sourceClass;
    route.LosslessAvailable = GDIPlusAvailable();
    switch (ChooseRoute(FParams, route)) {
    case TConvertRoute::StoredRotationOnly:
        ProcessStoredRotation(rotation);
        return;
    case TConvertRoute::Lossless:
        // True means the file is dealt with, whether written, skipped or stopped; only false goes
        // on to encoding again.
        if (ProcessLossless(output, password, rotation))
            return;
        // Turning would crop (or the coefficients cannot be read): the picture is re-encoded turned.
        break;
    case TConvertRoute::Reencode:
        break;
    }
    if (targetClass.CanCreate())
        ProcessReencode(output, password, targetClass, rotation);
    else
        Skip(NotWritableText);
}

// Empty when the file has no readable EXIF. An exception is only logged, since a missing
// orientation must not stop the processing of the picture.
std::optional<int> FileExifRotation(const QString& fileName) {
    try {
        TExifData exif;
        if (LoadExifFromFile(exif, fileName, true))
            return ExifOrientationToRotation(exif.Orientation());
    } catch (const std::exception& e) {
        EventLogFileFailure(fileName, e);
    }
    return std::nullopt;
}

// Turns the JPEG in memory and writes it. The result tells whether Process is finished with the
// file, not whether it was written: skips and stops return true as well. False is returned only
// when the turn itself failed and the picture may be encoded again.
bool TImageConvertThread::ProcessLossless(const QString& output, const QString& password, int rotation) {
    QByteArray source;
    if (!password.isEmpty()) {
        QBuffer plain;
        plain.open(QIODevice::ReadWrite);
        if (!DecryptFileToMemory(FItem->FileName, password, plain)) {
            Skip(NotDecryptedText);
            return true;
        }
        source = plain.data();
    } else {
        QFile file(FItem->FileName);
        if (!file.open(QIODevice::ReadOnly)) {
            Skip(NotReadText);
            return true;
        }
        source = file.readAll();
    }
    QByteArray turned;
    const TJPEGTransformResult result =
        RotateGDIPlusJPEGBytes(source, turned, RotationToEncoderValue(rotation));
    if (result != TJPEGTransformResult::Done) {
        // Turned by re-encoding instead, which the user agrees to before, not learns of after.
        if (result == TJPEGTransformResult::Imperfect) {
            if (!AgreesToReencode()) {
                Skip(KeptText);
                return true;
            }
            // Remembered for ProcessReencode, which then encodes at the source's own quality
            // instead of the one in the settings, as the question promised.
            FKeepQuality = JPEGQuality(source);
        }
        return false;
    }
    // The original bytes are no longer needed; freeing them keeps two copies of the file from
    // staying in memory through encryption and writing.
    source.clear();

    // The EXIF describes the turned picture: its size from its own header.
    const TJPEGImage header(turned);
    QBuffer stream(&turned);
    stream.open(QIODevice::ReadWrite);
    FixJPEGStreamExif(stream, header.Width(), header.Height());
    stream.close();
    // Encryption comes last, as the EXIF correction above needs the plain JPEG data.
    if (!password.isEmpty() && !EncryptInMemory(turned, password, FItem->FileName)) {
        Skip(NotEncryptedText);
        return true;
    }
    // The last point at which a stop leaves the file on disk untouched.
    if (!Continues())
        return true;
    if (WriteResult(output, turned) && FInPlace)
        AfterInPlaceWrite(rotation);
    return true;
}

// Records the turn without changing the file, for formats that cannot be written back.
void TImageConvertThread::ProcessStoredRotation(int rotation) {
    // Drops values that are not a plain turn, such as the RotationByExif that EffectiveRotation
    // hands back when nothing was found.
    if (rotation < 0 || rotation > 3)
        return;
    // A file outside the collection has no record to update, so a copy of the item is queued for
    // adding with the rotation already set. The 16 is a flag above the rotation bits: 1 becomes
    // 17, and masking with 7 gives 1 again. The copy is destroyed when this method returns.
    if (FItem->ID < 1) {
        std::unique_ptr<TMediaItem> copy = FItem->Copy();
        copy->Rotation = rotation + 16;
        copy->Include = true;
        SynchronizeEx([&copy] { GetUpdaterStorage().AddFile(copy.get(), UpdaterPriorityUser); });
        return;
    }
    if ((FItem->Rotation & 7) == rotation || !FContext)
        return;
    // The record and the item change first and the event follows, so listeners that look again
    // find the new rotation.
    FContext->MediaRepository()->UpdateRotation(FItem->ID, rotation);
    FItem->Rotation = rotation;
    TEventValues values;
    values.ID = FItem->ID;
    values.FileName = FItem->FileName;
    values.Rotation = rotation;
    CollectionEvents().DoIDEvent(nullptr, FItem->ID, {cfRotation}, values);
}

// Decodes, edits and encodes the picture again, for a file or for a preview only. The
// picture-sized buffers are released as soon as the next stage has its data, because several large
// bitmaps at once would use much memory.
void TImageConvertThread::ProcessReencode(const QString& output, const QString& password,
                                          const TGraphicClass& targetClass, int rotation) {
    TImageLoadFlags flags =
        ilfGraphic | ilfICCProfile | ilfEXIF | ilfFullRAW | ilfPassword | ilfDontUpdateInfo;
    // A preview does not need the full resolution of a RAW file, and half of it is quicker to
    // develop.
    if (FParams.GeneratePreview)
        flags |= ilfHalfRawImage;
    std::shared_ptr<ILoadImageInfo> info;
    std::unique_ptr<TGraphic> graphic;
    // The graphic is taken out of info, but info itself must live on: the colour profile and the
    // metadata are taken from it further down.
    if (LoadImageFromPath(*FItem, -1, QString(), flags, info, 0, 0, this) && info)
        graphic = info->ExtractGraphic();
    if (!graphic || graphic->Empty()) {
        Skip(password.isEmpty() ? NotReadText : NotDecryptedText);
        return;
    }
    if (!Continues())
        return;

    // Decode. The steps run in the order the window lists them: turn, then fit, then the watermark
    // on the final picture, so the box and the mark apply to the picture as it is written.
    const int width = graphic->Width();
    // Both sides are read before any JPEG scaling below, so the target is worked out from the full
    // picture.
    const int height = graphic->Height();
    const bool turn = FParams.Rotate && !IsDevicePath(FItem->FileName);
    const bool quarterTurn = turn && (rotation == 1 || rotation == 3);
    // A quarter turn swaps the sides before the target is computed. Example: 4000x3000 turned by a
    // quarter at 50 percent is treated as 3000x4000 and gives 1500x2000.
    QSize target = ResizeTarget(FParams, quarterTurn ? height : width, quarterTurn ? width : height);
    if (FParams.GeneratePreview) {
        JPEGScale(*graphic, FParams.PreviewWidth, FParams.PreviewHeight);
    } else if (auto* jpeg = dynamic_cast<TJPEGImage*>(graphic.get()); jpeg && FParams.Resize) {
        // Decoding happens before the turn, so the target is swapped back to compare with the
        // unturned sides: 1500x2000 becomes 2000x1500.
        const QSize unturned = quarterTurn ? target.transposed() : target;
        jpeg->SetScale(JpegDecodeScale(width, height, unturned.width(), unturned.height()));
    }
    QImage bitmap;
    if (auto* jpeg = dynamic_cast<TJPEGImage*>(graphic.get())) {
        // The decoded rows are taken over rather than copied (AssignGraphic copies them): the graphic
        // goes next, so the bitmap is their only owner and no picture-sized buffer is filled twice.
        jpeg->SetPerformance(TJPEGPerformance::jpBestSpeed);
        jpeg->Decode();
        bitmap = GetJpegBitmap(*jpeg);
        FreeJpegBitmap(*jpeg);
    } else {
        AssignGraphic(bitmap, *graphic);
    }
    // Only the bitmap is needed from here on.
    graphic.reset();
    if (bitmap.isNull() || !Continues())
        return;

    // Rotate.
    if (turn)
        ApplyRotate(bitmap, rotation);

    // Resize.
    if (FParams.Resize) {
        if (FParams.GeneratePreview) {
            // In a preview run the wanted size is fitted into the preview box, so the picture is
            // not resized to full output size just to be shown small.
            int w = target.width(), h = target.height();
            ProportionalSize(FParams.PreviewWidth, FParams.PreviewHeight, w, h);
            target = QSize(w, h);
        }
        // A strong reduction can round a side to 0 (1 percent of 40 pixels), and an image with an
        // empty side would be null.
        target = target.expandedTo(QSize(1, 1));
        // Pictures with a 32-bit format are resized by DoResize; the rest go through the Lanczos
        // filter into a 24-bit buffer, and only when the size really changes.
        if (PixelFormatOf(bitmap) == TPixelFormat::pf32bit) {
            try {
                QImage resized;
                DoResize(target.width(), target.height(), bitmap, resized);
                bitmap = resized;
            } catch (const std::exception& e) {
                EventLogException(e);
            }
        } else if (bitmap.size() != target) {
            QImage resized(target, QImage::Format_BGR888);
            Stretch(bitmap, resized, Lanczos3Filter, 3.0f);
            bitmap = resized;
        }
        if (!Continues())
            return;
    }

    // Done before the watermark, so that what the profile changes does not shift the colours of
    // the mark.
    if (PixelFormatOf(bitmap) == TPixelFormat::pf24bit)
        info->TryUpdateICCProfile(bitmap);

    // Watermark.
    if (FParams.AddWatermark) {
        const TWatermarkOptions& mark = FParams.WatermarkOptions;
        if (mark.DrawMode == wdmText) {
            DrawWatermarkText(bitmap, mark.BlockCountX, mark.BlockCountY, mark.Text, -1, mark.Color,
                              mark.Transparency, mark.FontName);
        } else {
            // The mark is loaded like any picture, but here the user may be asked for a password.
            // It is made as a 32-bit bitmap so that its own transparency survives.
            TMediaItem markItem;
            markItem.FileName = mark.ImageFile;
            std::shared_ptr<ILoadImageInfo> markInfo;
            try {
                if (!mark.ImageFile.isEmpty() &&
                    LoadImageFromPath(markItem, -1, QString(),
                                      ilfGraphic | ilfICCProfile | ilfPassword | ilfAskUserPassword, markInfo,
                                      0, 0, this) &&
                    markInfo) {
                    const QImage picture =
                        markInfo->GenerateBitmap(markItem, 0, 0, TPixelFormat::pf32bit, 0, 0);
                    if (!picture.isNull())
                        DrawWatermarkImage(bitmap, picture, mark.StartPoint, mark.EndPoint,
                                           mark.KeepProportions, mark.ImageTransparency);
                }
            } catch (const std::exception& e) {
                EventLogException(e);
            }
        }
        if (!Continues())
            return;
    }

    // Encode.
    std::unique_ptr<TGraphic> result = targetClass.Create();
    if (auto* gif = dynamic_cast<TGIFImage*>(result.get()))
        gif->SetDithering(true);
    // PNG and BMP take the bitmap as it is, 32 bits included; for the other formats it is brought
    // to 24 bits first.
    if (targetClass.Name() != PNGClassName && targetClass.Name() != BitmapClassName)
        SetPixelFormat(bitmap, TPixelFormat::pf24bit);
    AssignToGraphic(*result, bitmap);
    bitmap = QImage();
    SetJPEGGraphicSaveOptions(JpegSection, *result);
    auto* jpeg = dynamic_cast<TJPEGImage*>(result.get());
    // FKeepQuality is set only after the user agreed to encoding a turned JPEG again. It overrides
    // the quality from the settings, and the picture has to be compressed anew for it. A failure
    // is thrown and becomes the skip reason in Execute.
    if (jpeg && FKeepQuality > 0 && jpeg->CompressionQuality() != FKeepQuality) {
        jpeg->SetCompressionQuality(FKeepQuality);
        if (!jpeg->Compress())
            throw Exception(QStringLiteral("JPEG error: %1").arg(jpeg->LastError()));
    }
    if (jpeg)
        FreeJpegBitmap(*jpeg);

    bool written = false;
    if (!FParams.GeneratePreview) {
        // The complete file is built in memory, so metadata and encryption are finished before
        // anything on disk is touched.
        QByteArray bytes = result->SaveToBytes();
        if (jpeg && !IsDevicePath(FItem->FileName)) {
            QBuffer stream(&bytes);
            stream.open(QIODevice::ReadWrite);
            // The metadata is an addition: if it cannot be carried over, the error is logged and
            // the picture is still written.
            try {
                info->AppendExifToStream(stream, *result);
            } catch (const std::exception& e) {
                EventLogException(e);
            }
        } else if ((targetClass.Name() == TIFFClassName || targetClass.Name() == PNGClassName) &&
                   !IsDevicePath(FItem->FileName)) {
            // A TIFF or PNG carries the source's metadata too, describing the new pixels: upright after
            // a turn, at their size, without the old picture's thumbnail.
            if (TExifData* exif = info->GetExifData(); exif && !exif->Empty()) {
                try {
                    FixEncodedPictureExif(*exif, bytes, result->Width(), result->Height(), FParams.Rotate);
                } catch (const std::exception& e) {
                    EventLogException(e);
                }
            }
        }
        // Comes after the metadata, which can only be added to the plain data.
        if (!password.isEmpty() && !EncryptInMemory(bytes, password, FItem->FileName)) {
            Skip(NotEncryptedText);
            return;
        }
        if (!Continues())
            return;
        written = WriteResult(output, bytes);
    }
    // The picture as written (or as it would be) is what the window shows.
    if (FParams.PreviewWidth != 0 && FParams.PreviewHeight != 0) {
        if (jpeg)
            JPEGScale(*result, FParams.PreviewWidth, FParams.PreviewHeight);
        QImage back;
        AssignGraphic(back, *result);
        DeliverPreview(back);
    }
    // The record is brought up to date only when the source was really replaced; a failed write or
    // a separate output leaves it alone.
    if (written && FInPlace)
        AfterInPlaceWrite(rotation);
}

// The window gets the reduced picture along with the size of the one passed in.
void TImageConvertThread::DeliverPreview(const QImage& picture) {
    if (picture.isNull())
        return;
    QImage source = picture;
    int w = source.width(), h = source.height();
    ProportionalSize(FParams.PreviewWidth, FParams.PreviewHeight, w, h);
    QImage preview;
    DoResize(std::max(w, 1), std::max(h, 1), source, preview);
    const QString fileName = FItem->FileName;
    const QSize size = picture.size();
    // Set only when the window was reached; otherwise Execute still sends its empty answer for a
    // preview run.
    if (SynchronizeEx([&] { FOwner->UpdatePreview(preview, fileName, size.width(), size.height()); }))
        FPreviewDelivered = true;
}

// Brings the collection in line with a file that was just replaced: the stored rotation, the face
// areas, the record and the listeners.
void TImageConvertThread::AfterInPlaceWrite(int rotation) {
    const QString fileName = FItem->FileName;
    if (FParams.Rotate) {
        // The turn is now in the pixels themselves, so the stored one is reset; otherwise the
        // picture would be shown turned twice.
        if (FItem->ID > 0 && FContext)
            FContext->MediaRepository()->UpdateRotation(FItem->ID, 0);
        FItem->Rotation = 0;
        // Face areas are positions in the old picture, so they are turned along with it: the
        // cached ones by file name, those in the collection by ID. An upright result (0) needs
        // neither.
        if (IsRotationCode(rotation))
            if (const std::shared_ptr<IFaceDataRotation> faces = FaceDataRotation()) {
                faces->RotateCacheData(fileName, rotation);
                if (FItem->ID > 0)
                    faces->RotateDBData(FContext, FItem->ID, rotation);
            }
    }
    if (FItem->ID > 0 && FContext)
        UpdateImageRecord(FContext, nullptr, fileName, FItem->ID);
    TEventValues values;
    values.ID = FItem->ID;
    values.FileName = fileName;
    values.NewName = fileName;
    CollectionEvents().DoIDEvent(nullptr, FItem->ID, {cfImage, cfRepaint}, values);
    // The file is entered again with a short time of one second, now that the write announced for
    // ten seconds is over.
    TLockFiles::Instance().AddLockedFile(fileName, AfterWriteLockMs);
}

// True only when the bytes are on disk. Otherwise it gives up when the window is gone or the user
// does not choose Retry.
bool TImageConvertThread::WriteResult(const QString& output, const QByteArray& bytes) {
    if (FInPlace)
        TLockFiles::Instance().AddLockedFile(output, InPlaceLockMs);
    int failures = 0;
    for (;;) {
        const QString error = WriteResultFile(output, bytes);
        if (error.isEmpty())
            return true;
        FLastError = error;
        // The window may be gone: only its registration is asked, never the window itself.
        if (!Owner() || !GOM().IsObj(Owner()))
            return false;
        // The count is not reset after Retry, so once the error box has appeared, each further
        // failure asks again at once instead of trying silently four more times.
        ++failures;
        if (failures <= SilentWriteRetries) {
            QThread::msleep(RetryPauseMs);
            continue;
        }
        // Retry writes once more. Abort also sets FAborted, which the window receives with the
        // file's result; Ignore, or a box that could not be shown, skips only this file.
        const int answer = ShowWriteError(error);
        if (answer == ID_RETRY)
            continue;
        if (answer == ID_ABORT)
            FAborted = true;
        FSkipped = TranslateText(NotWrittenText, ConvertScope).replace(QStringLiteral("%s"), error);
        return false;
    }
}

// An agreement already given in the parameters saves the question. If the window cannot be reached
// the answer counts as no, so quality is never given up without consent.
bool TImageConvertThread::AgreesToReencode() {
    if (FParams.ReencodeAgreed)
        return true;
    int answer = ID_NONE;
    const TMessageBoxRequest request = ReencodeQuestion({QFileInfo(FItem->FileName).fileName()}, Owner());
    if (!SynchronizeEx([&] { answer = AskMessageBox(request); }))
        return false;
    return answer == ID_YES;
}

// Called on the worker, it waits for the answer given in the GUI thread. ID_NONE means the
// question could not be asked.
int TImageConvertThread::ShowWriteError(const QString& message) {
    int answer = ID_NONE;
    TMessageBoxRequest request;
    request.Owner = Owner();
    request.Content = TranslateText(WriteErrorText, ConvertScope).replace(QStringLiteral("%s"), message);
    request.Title = TranslateText(ErrorCaption, ConvertScope);
    request.Icon = TD_ICON_ERROR;
    request.Buttons = TD_BUTTON_ABORT | TD_BUTTON_RETRY | TD_BUTTON_IGNORE;
    if (!SynchronizeEx([&] { answer = AskMessageBox(request); }))
        return ID_NONE;
    return answer;
}
