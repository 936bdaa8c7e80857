/*
 * Loads a picture from a plain file, an encrypted file or a device, and turns it into a bitmap
 * ready for display. LoadImageFromPath logs and translates exceptions around DoLoadImage, which
 * picks the data source, reads EXIF, chooses a decoder and hands the graphic, EXIF and profile to
 * a TLoadImageInfo. That object gives its graphic away once, or GenerateBitmap draws, resizes,
 * rotates, colour-converts and shadows it, in that order. The password request is shared by all
 * threads under a lock and runs in the main thread.
 */
#include "uImageLoading.h"

#include "uBitmapResample.h"
#include "uBitmapUtils.h"
#include "uCachedFileStream.h"
#include "uCryptFileFormat.h"
#include "uCryptFiles.h"
#include "uDBThread.h"
#include "uDateTime.h"
#include "uDecodeHelper.h"
#include "uDevicePaths.h"
#include "uDeviceStreams.h"
#include "uExifUtils.h"
#include "uExifWriting.h"
#include "uFileAssociations.h"
#include "uFormatEx.h"
#include "uFreeImageFormats.h"
#include "uGIFImage.h"
#include "uICCProfiles.h"
#include "uJpegUtils.h"
#include "uLogger.h"
#include "uPNGImage.h"
#include "uPNGUtils.h"
#include "uPathUtils.h"
#include "uPictureConversion.h"
#include "uRAWImage.h"
#include "uSessionPasswords.h"
#include "uSettings.h"
#include "uStretch.h"
#include "uThreadBridge.h"
#include "uTiffImage.h"
#include "uTranslate.h"

#include <QBuffer>
#include <QDate>
#include <QFile>
#include <QSaveFile>

#include <algorithm>
#include <cmath>
#include <exception>
#include <mutex>
#include <utility>

namespace {

const QString ImageScope = QStringLiteral("Image");
const QString CantDecryptImageText = QStringLiteral("Can't decrypt image \"{0}\"");
const QString CantLoadImageText = QStringLiteral("Can't load image \"{0}\"");

const QString OptionsSection = QStringLiteral("Options");
const QString DisplayICCProfileNameValue = QStringLiteral("DisplayICCProfileName");
// Stored as the profile name, this switches colour management off; GetDisplayICCProfileName turns
// it into an empty string.
const QString ColorManagementOff = QStringLiteral("-");
const QString XMPICCProfileProperty = QStringLiteral("ICCProfile");

// EXIF ColorSpace values under which the embedded or named profile counts: missing, uncalibrated, and
// 65534, which some cameras write for Adobe RGB.
constexpr qint32 ColorSpaceMissing = 0;
constexpr qint32 ColorSpaceUncalibrated = 65535;
constexpr qint32 ColorSpaceAdobeRGB = 65534;

// Marks a rotation the loader took from EXIF; users of the code mask it with 7.
constexpr int RotationFromExif = 8;
// The filter's radius: a Lanczos3 kernel is zero beyond three units from its centre.
constexpr float Lanczos3Support = 3.0f;

// Guards PasswordRequest, which one thread may replace while another is about to use it.
std::mutex RequestLock;
std::shared_ptr<IRequestImagePassword> PasswordRequest;

// An image tagged 1, the EXIF value for sRGB, gives false, and DoLoadImage then ignores both the
// profile and its name.
bool ProfileCounts(qint32 colorSpace) {
    return colorSpace == ColorSpaceMissing || colorSpace == ColorSpaceUncalibrated ||
           colorSpace == ColorSpaceAdobeRGB;
}

// 0 for a value that is no date.
int YearOf(TDateTime value) {
    const std::optional<TDateTimeParts> parts = DecodeDateTimeValue(value);
    return parts ? parts->Date.year() : 0;
}

QString ImageMessage(const QString& text, const QString& fileName) {
    return FormatEx(TranslateText(text, ImageScope), {fileName});
}

// A name without an extension gives the null class, and DoLoadImage then fails before it opens
// anything.
TGraphicClass GraphicClassOfFile(const QString& fileName) {
    const QString extension = GetExt(fileName);
    if (extension.isEmpty())
        return {};
    return TFileAssociations::Instance().GetGraphicClass(u'.' + extension);
}

// The format the first bytes of a picture show, for the common ones whose signature no other format
// shares; "" for any other. TIFF is left out: many camera formats begin like one.
QString ExtensionOfContent(QIODevice& data) {
    if (!data.seek(0))
        return {};
    // Twelve bytes are what the longest test needs: "RIFF", a four-byte size, then "WEBP" at
    // offset 8. A shorter file gives a shorter head, which simply matches fewer signatures. peek
    // leaves the position at 0.
    const QByteArray head = data.peek(12);
    if (head.startsWith("\x89PNG\r\n\x1a\n"))
        return QStringLiteral(".png");
    if (head.startsWith("GIF87a") || head.startsWith("GIF89a"))
        return QStringLiteral(".gif");
    if (head.startsWith("\xff\xd8\xff"))
        return QStringLiteral(".jpg");
    if (head.startsWith("BM"))
        return QStringLiteral(".bmp");
    if (head.startsWith("RIFF") && head.mid(8, 4) == "WEBP")
        return QStringLiteral(".webp");
    return {};
}

// The class that decodes the bytes: the extension's, unless the content is plainly another format
// (a PNG saved under a .jpg name).
TGraphicClass GraphicClassOfData(const TGraphicClass& byExtension, QIODevice& data) {
    const QString extension = ExtensionOfContent(data);
    if (extension.isEmpty())
        return byExtension;
    const TGraphicClass byContent = TFileAssociations::Instance().GetGraphicClass(extension);
    // The extension's class stays when the content's class is unknown or cannot create a graphic,
    // so a recognised signature never makes a loadable file unloadable.
    if (!byContent || !byContent.CanCreate() || byContent == byExtension)
        return byExtension;
    return byContent;
}

// False means there is no picture to give; an exception means a failure that LoadImageFromPath
// logs and may pass on. info is set only on success, but item may already have a new Encrypted,
// HasExif, Date, Time or Rotation when a later step fails.
bool DoLoadImage(TMediaItem& item, int pageIndex, const QString& password, TImageLoadFlags flags,
                 std::shared_ptr<ILoadImageInfo>& info, int width, int height, TDBThread* thread,
                 const TLoadImageProgress& progress) {
    const QString fileName = item.FileName;
    const bool wantGraphic = (flags & ilfGraphic) != 0;
    const bool wantExif = (flags & ilfEXIF) != 0;

    const TGraphicClass graphicClass = GraphicClassOfFile(fileName);
    // A class the table names but nobody registered reads nothing either.
    if (!graphicClass || (wantGraphic && !graphicClass.CanCreate()))
        return false;

    const bool isDevice = IsDevicePath(fileName);
    // EXIF and picture come from one copy, except of the formats whose files are too big to copy.
    const bool intoMemory = isDevice || (wantExif && graphicClass != TRAWImage::GraphicClass() &&
                                         graphicClass != TPSDGraphic::GraphicClass());

    // The buffer writes straight into this array, so later code can use either one for the same
    // content. It must be declared before the QBuffer, which points to it.
    QByteArray bytes;
    QBuffer memory(&bytes);
    std::unique_ptr<QFile> file;
    QIODevice* data = nullptr;
    bool isEncrypted = false;
    QString openedWith;

    if (wantGraphic) {
        if (isDevice) {
            memory.open(QIODevice::ReadWrite);
            if (!ReadStreamFromDevice(fileName, memory))
                throw Exception(QStringLiteral("Can't read the device item \"%1\"").arg(fileName));
            data = &memory;
        } else {
            file = std::make_unique<QFile>(fileName);
            if (!file->open(QIODevice::ReadOnly))
                throw Exception(
                    QStringLiteral("Can't open file \"%1\": %2").arg(fileName, file->errorString()));
            isEncrypted = IsEncryptedStream(*file);
            item.Encrypted = isEncrypted;
            if (isEncrypted) {
                // Closes the plain handle; the decryption below opens the file by its name.
                file.reset();
                openedWith = password;
                // With ilfPassword the session lookup replaces the caller's password, whatever it
                // finds. The user is asked only if the result is empty and the flags allow it.
                if (flags & ilfPassword)
                    openedWith = SessionPasswords().FindForFile(fileName);
                if (openedWith.isEmpty() && (flags & ilfAskUserPassword))
                    openedWith = RequestImagePassword(fileName, thread);
                // Without ilfThrowError the decryption is still tried with the empty password; if
                // it fails, the cleared buffer makes the load return false below.
                if (openedWith.isEmpty() && (flags & ilfThrowError))
                    throw Exception(ImageMessage(CantDecryptImageText, fileName));
                memory.open(QIODevice::ReadWrite);
                // A wrong password may leave part of a stream; nothing is what the picture should see.
                if (!DecryptFileToMemory(fileName, openedWith, memory))
                    memory.buffer().clear();
                data = &memory;
            } else if (intoMemory) {
                const qint64 size = file->size();
                bytes.reserve(size);
                memory.open(QIODevice::ReadWrite);
                // A count of 0 copies the whole file from its start, wherever the encryption test
                // left the position.
                const qint64 copied =
                    CopyStreamWithProgress(memory, *file, LoadImageCopyChunkSize, 0, progress);
                // A cancelled copy holds part of the file; a picture made of it would pass for the whole.
                if (copied < size)
                    return false;
                data = &memory;
            } else {
                data = file.get();
            }
        }
    }

    // An EXIF-only request opens no data here, since the EXIF readers take the file name. When a
    // graphic is wanted, empty data ends the load, so data is never null in the decoding part.
    const bool hasData = data != nullptr && data->size() > 0;
    if (!(hasData || (wantExif && !wantGraphic)) || !(flags & (ilfGraphic | ilfICCProfile | ilfEXIF)))
        return false;

    auto exif = std::make_unique<TExifData>();
    std::unique_ptr<TRAWExif> rawExif;
    if (TFileAssociations::Instance().IsRAWImageFile(fileName))
        rawExif = std::make_unique<TRAWExif>();

    int rotation = 0;
    QByteArray profile;
    QString profileName;
    if (wantExif) {
        if (!wantGraphic) {
            LoadExifFromFile(*exif, fileName, true);
            if (rawExif)
                rawExif->LoadFromFile(fileName);
        } else {
            // For an encrypted file this array holds the decrypted content; reading by name would
            // give the EXIF reader the encrypted bytes.
            if (data == &memory)
                exif->LoadFromBytes(bytes, fileName);
            else
                exif->LoadFromFile(fileName);
            if (rawExif) {
                // The encryption test or an earlier read may have moved the position, and the RAW
                // reader needs the file from its start.
                data->seek(0);
                rawExif->LoadFromStream(*data);
            }
        }
        if (!exif->Empty()) {
            if (!(flags & ilfDontUpdateInfo)) {
                item.HasExif = true;
                const TDateTime taken = GetExifDateTime(*exif);
                // The value counts days, with the time as the fraction: 45000.75 gives Date 45000
                // and Time 0.75. Dates before 1900 are ignored and the item keeps its own.
                if (taken > 0 && YearOf(taken) >= 1900) {
                    item.Date = std::trunc(taken);
                    item.Time = taken - std::trunc(taken);
                }
            }
            rotation = ExifOrientationToRotation(exif->Orientation());
            if ((flags & ilfICCProfile) && ProfileCounts(exif->ColorSpace())) {
                // An embedded profile wins. Only without one is the name from XMP kept, for
                // TryUpdateICCProfile to look up among the installed profiles.
                profile = exif->ICCProfile();
                if (profile.isEmpty())
                    profileName =
                        ReadXMPString(exif->XMPPacket(), TXMPNamespace::Photoshop, XMPICCProfileProperty);
            }
        }
    }

    if (!wantGraphic) {
        // There is no graphic in this result, so its width and height are 0 and GenerateBitmap
        // returns a null image.
        info = std::make_shared<TLoadImageInfo>(nullptr, openedWith, isEncrypted, std::move(rawExif),
                                                std::move(exif), profile, profileName, rotation, 0);
        return true;
    }

    std::unique_ptr<TGraphic> graphic = GraphicClassOfData(graphicClass, *data).Create();
    ApplyStereoMode(*graphic);
    // The RAW options must be set before the load below, which acts on them. Unless ilfFullRAW is
    // given, a preview is requested, bounded by the longer side of the wanted size.
    if (auto* raw = dynamic_cast<TRAWImage*>(graphic.get())) {
        raw->SetIsPreview(!(flags & ilfFullRAW));
        if (raw->IsPreview())
            raw->SetPreviewMaxSize(std::max(width, height));
        if (flags & ilfHalfRawImage)
            raw->SetHalfSize(true);
    }
    // Rotation 3 is stored as 3 + 8 = 11, and 11 & 7 gives 3 again. Even rotation 0 becomes 8,
    // which shows that the loader set it.
    if (!(flags & ilfDontUpdateInfo) && item.ID == 0)
        item.Rotation = rotation + RotationFromExif;

    // The signature test and the EXIF readers moved the position; stream decoders start from the
    // current one.
    data->seek(0);
    // A decode in the decoding helper ends as soon as the caller no longer wants the picture.
    const qint64 size = data->size();
    const TDecodeCancelScope cancelScope([thread, &progress, size] {
        if (thread != nullptr && thread->Terminated())
            return true;
        bool cancel = false;
        // Total and done are the same here, so the call shows no new progress and only asks
        // whether to cancel.
        if (progress)
            progress(nullptr, cancel, size, size);
        return cancel;
    });
    int totalPages = 0;
    // TIFF is the one format here that takes pageIndex and reports a page count; for the others
    // totalPages stays 0.
    if (auto* tiff = dynamic_cast<TTiffImage*>(graphic.get())) {
        tiff->LoadFromStreamEx(*data, pageIndex);
        totalPages = tiff->PageCount();
    } else if (data == &memory) {
        // Shares the copy: a JPEG keeps these very bytes and decodes them when drawn.
        graphic->LoadFromBytes(bytes);
    } else {
        graphic->LoadFromStream(*data);
    }
    if (graphic->Empty()) {
        if (flags & ilfThrowError)
            throw Exception(ImageMessage(CantLoadImageText, fileName));
        return false;
    }

    // The PNG's own profile is considered only when EXIF gave none, and only while colour
    // management is on.
    if (auto* png = dynamic_cast<TPNGImage*>(graphic.get());
        png && (flags & ilfICCProfile) && profile.isEmpty()) {
        const QString displayProfile = GetDisplayICCProfileName();
        if (!displayProfile.isEmpty())
            ExtractPngIccProfile(*png, displayProfile);
    }

    info = std::make_shared<TLoadImageInfo>(std::move(graphic), openedWith, isEncrypted, std::move(rawExif),
                                            std::move(exif), profile, profileName, rotation, totalPages);
    return true;
}

} // namespace

// The size is read from FGraphic because the parameter has already been moved from, so FGraphic
// must stay declared before the two size fields. Keeping the size lets it outlive ExtractGraphic.
TLoadImageInfo::TLoadImageInfo(std::unique_ptr<TGraphic> graphic, const QString& password, bool isEncrypted,
                               std::unique_ptr<TRAWExif> rawExif, std::unique_ptr<TExifData> exifData,
                               const QByteArray& profile, const QString& profileName, int rotation,
                               int totalPages)
    : FGraphic(std::move(graphic)), FTotalPages(totalPages), FRotation(rotation),
      FICCProfileName(profileName), FIsEncrypted(isEncrypted), FPassword(password), FICCProfile(profile),
      FExifData(std::move(exifData)), FRAWExif(std::move(rawExif)),
      FGraphicWidth(FGraphic ? FGraphic->Width() : 0), FGraphicHeight(FGraphic ? FGraphic->Height() : 0) {}

// Ownership passes to the caller. A second call gives null, and GenerateBitmap returns a null
// image from then on.
std::unique_ptr<TGraphic> TLoadImageInfo::ExtractGraphic() {
    return std::move(FGraphic);
}

// Non-null only after GenerateBitmap ran with GenerateBitmapKeepFull and a size to fit; taking it
// empties the field.
QImage TLoadImageInfo::ExtractFullBitmap() {
    return std::exchange(FFullBitmap, QImage());
}

bool TLoadImageInfo::TryUpdateICCProfile(QImage& bitmap) {
    if (bitmap.isNull() || PixelFormatOf(bitmap) != TPixelFormat::pf24bit)
        return false;
    if (FICCProfile.isEmpty() && FICCProfileName.isEmpty())
        return false;
    const QString displayProfile = GetDisplayICCProfileName();
    if (displayProfile.isEmpty())
        return false;
    bool converted = false;
    // A conversion that returns false has left the pixels unchanged, so the name can be tried next
    // without the risk of converting twice.
    if (!FICCProfile.isEmpty())
        converted = ConvertBitmapToDisplayProfile(bitmap, FICCProfile, QString(), displayProfile);
    if (!converted && !FICCProfileName.isEmpty())
        converted = ConvertBitmapToDisplayProfile(bitmap, QByteArray(), FICCProfileName, displayProfile);
    return converted;
}

bool TLoadImageInfo::UpdateImageGeoInfo(TMediaItem& item) {
    return FExifData && UpdateImageGeoInfoFromExif(item, *FExifData);
}

bool TLoadImageInfo::UpdateImageInfo(TMediaItem& item, bool takeValues, bool readGroups) {
    if (!FExifData)
        return false;
    // EXIF that cannot be read must not stop the caller: the failure is logged and reported as
    // false.
    try {
        return FillMediaItemFromExif(item, *FExifData, takeValues, readGroups);
    } catch (const std::exception& e) {
        EventLogException(e);
        return false;
    }
}

// The order of steps matters: resizing first leaves fewer pixels to rotate and convert, and the
// shadow comes last so that its colours are not converted. Without GenerateBitmapFreeGraphic the
// graphic stays and the method can be called again.
QImage TLoadImageInfo::GenerateBitmap(const TMediaItem& item, int width, int height, TPixelFormat pixelFormat,
                                      TColor backgroundColor, int options) {
    if (!FGraphic)
        return {};
    // A width or height of 0 or less means full size, and the resizing part is skipped.
    const bool fit = width > 0 && height > 0;
    // Has to precede the drawing into the bitmap, as it acts on the graphic. It is skipped for
    // GenerateBitmapKeepFull, which needs every pixel.
    if (fit && !(options & GenerateBitmapKeepFull))
        JPEGScale(*FGraphic, width, height);

    QImage bitmap;
    const auto* gif = dynamic_cast<const TGIFImage*>(FGraphic.get());
    if (fit && gif && !(options & GenerateBitmapKeepFull)) {
        // A few bytes may declare a screen of millions of pixels: it is drawn at no more than twice
        // the fitted size, for the resize to smooth, instead of whole and then shrunk.
        int drawnWidth = gif->Width();
        int drawnHeight = gif->Height();
        // Replaces the two sizes with the fitted ones. A 10000 x 5000 screen in a 200 x 200 box
        // becomes 200 x 100 and is drawn at no more than 400 x 200. The lower bound of 1 covers
        // very thin images.
        ProportionalSize(width, height, drawnWidth, drawnHeight);
        bitmap = gif->Bitmap(std::max(2 * drawnWidth, 1), std::max(2 * drawnHeight, 1));
    } else {
        AssignGraphic(bitmap, *FGraphic);
    }
    // Freed before the resize so that the graphic and both bitmaps are not in memory together. gif
    // points to it and must not be used after this.
    if (options & GenerateBitmapFreeGraphic)
        FGraphic.reset();

    // Transparent pixels are blended with the background when 24 bits are wanted; a plain format
    // change would not do that. A request for 32 bits leaves the bitmap in the format it was drawn
    // in.
    if (pixelFormat == TPixelFormat::pf24bit && PixelFormatOf(bitmap) == TPixelFormat::pf32bit) {
        QImage composed;
        Bitmap32To24OnColor(bitmap, composed, backgroundColor);
        bitmap = std::move(composed);
    } else if (pixelFormat != TPixelFormat::pf32bit) {
        SetPixelFormat(bitmap, TPixelFormat::pf24bit);
    }

    if (fit && !bitmap.isNull()) {
        int newWidth = bitmap.width();
        int newHeight = bitmap.height();
        // For example, 4000 x 3000 in an 800 x 800 box gives 800 x 600.
        ProportionalSize(width, height, newWidth, newHeight);
        QImage resized = bitmap;
        // A bitmap that fits already is the full-size one and the result at once.
        if (newWidth != bitmap.width() || newHeight != bitmap.height()) {
            const TPixelFormat format = PixelFormatOf(bitmap);
            resized = NewBitmap(format, newWidth, newHeight);
            if (!(options & GenerateBitmapLanczos))
                DoResize(newWidth, newHeight, bitmap, resized);
            else if (format == TPixelFormat::pf32bit)
                StretchWithAlpha(bitmap, resized, Lanczos3Filter, Lanczos3Support);
            else
                Stretch(bitmap, resized, Lanczos3Filter, Lanczos3Support);
        }
        // Stored before rotation, colour conversion and shadow, so whoever takes the full bitmap
        // gets it without them. QImage shares pixels until one copy is changed, so this costs no
        // second copy.
        if (options & GenerateBitmapKeepFull)
            FFullBitmap = bitmap;
        bitmap = std::move(resized);
    }

    // Uses the item's rotation, not the one read from EXIF. The size was fitted before the turn,
    // so a quarter turn makes 800 x 600 into 600 x 800.
    if (options & GenerateBitmapRotate)
        ApplyRotate(bitmap, item.Rotation);
    // Works on 24-bit bitmaps only; a 32-bit one keeps its colours. The result is ignored because
    // an unconverted picture is still usable.
    if (options & GenerateBitmapColorManage)
        TryUpdateICCProfile(bitmap);
    if (options & GenerateBitmapShadow) {
        QImage shadow;
        DrawShadowToImage(shadow, bitmap);
        // The result keeps the bitmap's depth: the shadow picture is flattened onto the background
        // for 24 bits and returned with its transparency otherwise.
        if (PixelFormatOf(bitmap) == TPixelFormat::pf24bit) {
            QImage composed;
            Bitmap32To24OnColor(shadow, composed, backgroundColor);
            bitmap = std::move(composed);
        } else {
            bitmap = std::move(shadow);
        }
    }
    return bitmap;
}

// True when the picture was saved with its EXIF or had none, false when it was saved without it;
// an exception means it was not saved. The EXIF held by this object is changed on the way.
bool TLoadImageInfo::SaveGraphicWithExif(const TGraphic& graphic, const QString& fileName) {
    const QByteArray pictureBytes = graphic.SaveToBytes();
    if (pictureBytes.isEmpty())
        throw Exception(QStringLiteral("Can't save an empty picture to \"%1\"").arg(fileName));
    QByteArray fileBytes = pictureBytes;
    bool exifWritten = true;
    if (FExifData && !FExifData->Empty()) {
        try {
            // Orientation 1 means upright, so a viewer shows the pixels as they are saved and does
            // not turn them again.
            FExifData->SetOrientation(1);
            // Negative sizes are raised to 0 first, since a cast would turn -1 into 4294967295.
            FExifData->SetPixelDimensions(static_cast<quint32>(std::max(graphic.Width(), 0)),
                                          static_cast<quint32>(std::max(graphic.Height(), 0)));
            // The thumbnail belongs to the picture as it was loaded and need not match the one
            // being saved.
            FExifData->RemoveThumbnail();
            FExifData->SaveToBytes(fileBytes);
        } catch (const std::exception& e) {
            // The picture is still wanted; only the caller learns that its EXIF is missing.
            EventLog(QStringLiteral("SaveGraphicWithExif \"%1\": ").arg(fileName) + ExceptionChainText(e));
            // SaveToBytes may have changed the array before it failed, so the untouched picture
            // bytes are put back.
            fileBytes = pictureBytes;
            exifWritten = false;
        }
    }
    // Picture and EXIF go to the file in one replacement, so the file is never half written.
    QSaveFile target(fileName);
    // The checks stop at the first failure. Without a commit QSaveFile drops its temporary file,
    // and an existing file of that name stays as it was.
    if (!target.open(QIODevice::WriteOnly) || target.write(fileBytes) != fileBytes.size() || !target.commit())
        throw Exception(
            QStringLiteral("Can't save the picture to \"%1\": %2").arg(fileName, target.errorString()));
    return exifWritten;
}

// False means there is no EXIF to write, and the stream has not been touched.
bool TLoadImageInfo::AppendExifToStream(QIODevice& stream, const TGraphic& graphic) {
    if (!FExifData || FExifData->Empty())
        return false;
    FixJPEGExif(*FExifData, stream, graphic.Width(), graphic.Height());
    return true;
}

bool TLoadImageInfo::GetHasExif() {
    return FExifData && !FExifData->Empty();
}

bool LoadImageFromPath(TMediaItem& item, int pageIndex, const QString& password, TImageLoadFlags flags,
                       std::shared_ptr<ILoadImageInfo>& info, int width, int height, TDBThread* thread,
                       const TLoadImageProgress& progress) {
    // Cleared first, so a caller never finds an earlier picture in info after a failure. The new
    // one is moved in only once the load is complete.
    info.reset();
    const QString fileName = item.FileName;
    try {
        std::shared_ptr<ILoadImageInfo> loaded;
        if (!DoLoadImage(item, pageIndex, password, flags, loaded, width, height, thread, progress))
            return false;
        info = std::move(loaded);
        return true;
    } catch (const Exception& e) {
        EventLogFileFailure(fileName, e);
        if (flags & ilfThrowError)
            throw;
        return false;
    } catch (const std::exception& e) {
        // exiv2's, the allocator's and the standard library's become ours for the caller.
        EventLogFileFailure(fileName, e);
        // The caller then needs to handle one exception type only, and the original stays nested
        // inside it.
        if (flags & ilfThrowError)
            std::throw_with_nested(Exception(ExceptionMessage(e)));
        return false;
    } catch (...) {
        EventLogFileFailure(fileName, QStringLiteral("unknown exception"));
        if (flags & ilfThrowError)
            throw Exception(QStringLiteral("Unknown error loading \"%1\"").arg(fileName));
        return false;
    }
}

// A count of 0 rewinds the source and copies all of it; any other count is copied from the current
// position. Returns the bytes copied, fewer than count only after a cancel. Short reads and writes
// throw.
qint64 CopyStreamWithProgress(QIODevice& dest, QIODevice& source, qint64 chunkSize, qint64 count,
                              const TLoadImageProgress& progress) {
    if (count == 0) {
        if (!source.seek(0))
            throw EStreamError(QStringLiteral("Stream seek error"), 0);
        count = source.size();
    }
    if (count <= 0 || chunkSize <= 0)
        return 0;
    // Never larger than the data, so a small file does not allocate a full chunk.
    QByteArray buffer(std::min(chunkSize, count), Qt::Uninitialized);
    qint64 copied = 0;
    while (copied < count) {
        // The last pass takes the rest: 10 bytes in chunks of 4 go as 4, 4 and 2.
        const qint64 pass = std::min<qint64>(buffer.size(), count - copied);
        if (source.read(buffer.data(), pass) != pass)
            throw EStreamError(QStringLiteral("Stream read error"), CachedStreamEndOfFile);
        if (dest.write(buffer.constData(), pass) != pass)
            throw EStreamError(QStringLiteral("Stream write error"), 0);
        copied += pass;
        if (progress) {
            bool cancel = false;
            // Asked after the write, so copied already includes this chunk. A cancel on the last
            // chunk still returns the full count, and DoLoadImage treats the copy as complete.
            progress(nullptr, cancel, count, dest.size());
            if (cancel)
                break;
        }
    }
    return copied;
}

QString GetDisplayICCProfileName() {
    const QString name =
        AppSettings().ReadString(OptionsSection, DisplayICCProfileNameValue, DefaultDisplayProfileName);
    // Callers take an empty name as no colour conversion. A setting that was never stored gives
    // the default sRGB name, so conversion is on unless switched off.
    return name == ColorManagementOff ? QString() : name;
}

// Gives back the previous request so that the caller can restore it later. The caller also
// releases it, outside the lock.
std::shared_ptr<IRequestImagePassword>
SetImagePasswordRequest(std::shared_ptr<IRequestImagePassword> request) {
    std::lock_guard guard(RequestLock);
    return std::exchange(PasswordRequest, std::move(request));
}

QString RequestImagePassword(const QString& fileName, TDBThread* thread) {
    // A worker that was told to end asks nobody.
    if (thread != nullptr && thread->Terminated())
        return {};
    QString answer;
    // The lambda refers to locals of this function, so it must have finished before the call
    // returns. If it did not run, the answer is empty, as it is when no request is set.
    const bool ran = RunInMainThread([&] {
        std::shared_ptr<IRequestImagePassword> request;
        {
            // The lock covers only the copying of the pointer. Held during ForImage, it would
            // block SetImagePasswordRequest for as long as the user takes to answer; the copy also
            // keeps the object alive if it is replaced meanwhile.
            std::lock_guard guard(RequestLock);
            request = PasswordRequest;
        }
        if (request)
            answer = request->ForImage(fileName);
    });
    return ran ? answer : QString();
}
