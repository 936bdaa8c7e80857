#pragma once
// The one call that turns a media item's file into a picture: the picture class by extension, the file
// (or a camera or phone item, or an encrypted file opened with its password) read in one pass with its
// EXIF, RAW metadata, colour profile and rotation, the media item updated, and everything handed back as
// one ILoadImageInfo, which then makes display bitmaps and saves the picture again with its EXIF.
// LoadImageFromPath runs on any thread, in parallel; only the password question goes to the GUI thread.
// What it hands back holds QImage-based pictures only and is used by one thread at a time.

#include "uColor.h"
#include "uExifData.h"
#include "uGUIDUtils.h"
#include "uGraphic.h"
#include "uMediaItem.h"
#include "uPixelFormat.h"
#include "uRawExif.h"

#include <QByteArray>
#include <QIODevice>
#include <QImage>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class TDBThread;

// The load flags, bit values of a 16-bit set.
using TImageLoadFlags = quint16;
constexpr TImageLoadFlags ilfGraphic = 1;    // the picture itself
constexpr TImageLoadFlags ilfICCProfile = 2; // its colour profile (EXIF, XMP name, or a PNG's own)
constexpr TImageLoadFlags ilfEXIF = 4;       // EXIF and RAW metadata; date, time, marker, rotation
constexpr TImageLoadFlags ilfFullRAW = 8;    // a camera RAW decoded fully, not its preview
constexpr TImageLoadFlags ilfHalfRawImage = 16;
constexpr TImageLoadFlags ilfPassword = 32;        // the password from the session and saved ones
constexpr TImageLoadFlags ilfAskUserPassword = 64; // else ask the user on the GUI thread
constexpr TImageLoadFlags ilfThrowError = 128;     // raise instead of returning false
constexpr TImageLoadFlags ilfDontUpdateInfo = 256; // leave the item's marker, date, time and rotation
// Bit 512, which the viewer threads set, is accepted and means nothing here.

// GenerateBitmap's options.
constexpr int GenerateBitmapFreeGraphic = 1; // the picture is freed once drawn
constexpr int GenerateBitmapKeepFull = 2;    // the full-size bitmap stays in the info
constexpr int GenerateBitmapShadow = 4;
constexpr int GenerateBitmapRotate = 8; // by the item's rotation code
constexpr int GenerateBitmapColorManage = 16;
constexpr int GenerateBitmapLanczos = 64; // Lanczos-3 instead of the resize dispatcher

// While a file is copied into memory: sender is always nullptr, total and position are byte counts.
// Setting cancel stops the copy after the current chunk. Asked again (position = total) while the
// decoding helper works on the file, where setting cancel ends that decode and fails the load.
using TLoadImageProgress = std::function<void(QObject* sender, bool& cancel, qint64 total, qint64 position)>;

// The chunk in which files are copied into memory.
constexpr qint64 LoadImageCopyChunkSize = 1048576;

class ILoadImageInfo {
public:
    static inline const TGUID IID{QStringLiteral("{8FA3C77A-70D6-4873-9F50-DA1F450A5FF9}")};
    virtual ~ILoadImageInfo() = default;

    // The picture, now the caller's; nullptr when there is none (any more).
    virtual std::unique_ptr<TGraphic> ExtractGraphic() = 0;
    // The full-size bitmap GenerateBitmap kept; null when none.
    virtual QImage ExtractFullBitmap() = 0;
    // The page count of a TIFF; 0 for other formats.
    virtual int GetImageTotalPages() = 0;
    // The rotation code of the EXIF orientation; 0 without one.
    virtual int GetRotation() = 0;
    // Converts a 24-bit bitmap in place from the picture's profile to the display profile; true when it
    // was converted.
    virtual bool TryUpdateICCProfile(QImage& bitmap) = 0;
    // The EXIF position into the item; false when there is none to take.
    virtual bool UpdateImageGeoInfo(TMediaItem& item) = 0;
    // Fills the item's empty fields from EXIF and XMP (FillMediaItemFromExif); errors are logged and
    // give false.
    virtual bool UpdateImageInfo(TMediaItem& item, bool takeValues, bool readGroups) = 0;
    // The display bitmap of the picture, fitted into width x height when both are above 0; null without
    // a picture. The caller owns it.
    virtual QImage GenerateBitmap(const TMediaItem& item, int width, int height, TPixelFormat pixelFormat,
                                  TColor backgroundColor, int options) = 0;
    // Saves the picture to the file with the loaded EXIF (orientation 1, the picture's size, no
    // thumbnail). Raises our Exception when the picture cannot be saved; true only when the EXIF was
    // written too (or there was none to write).
    virtual bool SaveGraphicWithExif(const TGraphic& graphic, const QString& fileName) = 0;
    // Writes the loaded EXIF into the JPEG the stream holds (just re-encoded from `graphic`), with
    // orientation 1, the graphic's size and no thumbnail. False when there is no or only empty EXIF;
    // EExifError when it cannot be written.
    virtual bool AppendExifToStream(QIODevice& stream, const TGraphic& graphic) = 0;
    // The picture's size when the info was made; 0 x 0 without picture.
    virtual int GetGraphicWidth() = 0;
    virtual int GetGraphicHeight() = 0;
    virtual bool GetIsImageEncrypted() = 0;
    // The password that opened the file; "" when none.
    virtual QString GetPassword() = 0;
    virtual bool GetHasExif() = 0;
    // Owned by the info; the RAW metadata is nullptr for files other than camera RAW.
    virtual TExifData* GetExifData() = 0;
    virtual TRAWExif* GetRAWExif() = 0;
};

class TLoadImageInfo : public ILoadImageInfo {
public:
    // Takes the objects over. profile: the embedded profile's bytes, empty when none.
    TLoadImageInfo(std::unique_ptr<TGraphic> graphic, const QString& password, bool isEncrypted,
                   std::unique_ptr<TRAWExif> rawExif, std::unique_ptr<TExifData> exifData,
                   const QByteArray& profile, const QString& profileName, int rotation, int totalPages);

    std::unique_ptr<TGraphic> ExtractGraphic() override;
    QImage ExtractFullBitmap() override;
    int GetImageTotalPages() override { return FTotalPages; }
    int GetRotation() override { return FRotation; }
    bool TryUpdateICCProfile(QImage& bitmap) override;
    bool UpdateImageGeoInfo(TMediaItem& item) override;
    bool UpdateImageInfo(TMediaItem& item, bool takeValues, bool readGroups) override;
    QImage GenerateBitmap(const TMediaItem& item, int width, int height, TPixelFormat pixelFormat,
                          TColor backgroundColor, int options) override;
    bool SaveGraphicWithExif(const TGraphic& graphic, const QString& fileName) override;
    bool AppendExifToStream(QIODevice& stream, const TGraphic& graphic) override;
    int GetGraphicWidth() override { return FGraphicWidth; }
    int GetGraphicHeight() override { return FGraphicHeight; }
    bool GetIsImageEncrypted() override { return FIsEncrypted; }
    QString GetPassword() override { return FPassword; }
    bool GetHasExif() override;
    TExifData* GetExifData() override { return FExifData.get(); }
    TRAWExif* GetRAWExif() override { return FRAWExif.get(); }

private:
    std::unique_ptr<TGraphic> FGraphic;
    QImage FFullBitmap;
    int FTotalPages;
    int FRotation;
    QString FICCProfileName;
    bool FIsEncrypted;
    QString FPassword;
    QByteArray FICCProfile;
    std::unique_ptr<TExifData> FExifData;
    std::unique_ptr<TRAWExif> FRAWExif;
    int FGraphicWidth;
    int FGraphicHeight;
};

// Loads what the flags ask for of the item's file (a path, or a "Devices\" path of a camera or phone).
// pageIndex: the page of a TIFF, -1 or 0 the first. password: for an encrypted file, unless ilfPassword
// finds one. width, height: the size the caller will show; the larger is the most a RAW preview needs.
// thread: the calling worker, which the password question is asked for (nullptr: none); once it is
// told to end, a decode in the decoding helper ends too. True, with
// info set, when the extension is supported, the asked parts were read and a picture asked for is not
// empty; otherwise false and info nullptr, or with ilfThrowError our Exception (never for an
// unsupported extension).
bool LoadImageFromPath(TMediaItem& item, int pageIndex, const QString& password, TImageLoadFlags flags,
                       std::shared_ptr<ILoadImageInfo>& info, int width = 0, int height = 0,
                       TDBThread* thread = nullptr, const TLoadImageProgress& progress = {});

// Copies count bytes from the source's position (count 0: the whole source from its start) in chunks
// of chunkSize, calling progress with (nullptr, cancel, count, dest's size) after each. Returns the
// bytes copied, fewer when cancelled. Raises EStreamError when the source ends early or dest takes less.
qint64 CopyStreamWithProgress(QIODevice& dest, QIODevice& source, qint64 chunkSize, qint64 count,
                              const TLoadImageProgress& progress);

// The display profile the user chose ("Options" \ "DisplayICCProfileName"); "" when colour conversion
// is switched off ("-").
QString GetDisplayICCProfileName();

// The password window's question for one encrypted picture. The window layer lies above this library,
// so it registers the answer here under the password window's GUID at start-up.
class IRequestImagePassword {
public:
    static inline const TGUID IID{QStringLiteral("{7710EB12-321A-44B1-B72A-FD238C450ACD}")};
    virtual ~IRequestImagePassword() = default;
    // GUI thread, blocking: the password the user typed for the file; "" when none.
    virtual QString ForImage(const QString& fileName) = 0;
};

// Registers the question (nullptr removes it); returns the one registered before. Any thread.
std::shared_ptr<IRequestImagePassword>
SetImagePasswordRequest(std::shared_ptr<IRequestImagePassword> request);
// Asks the registered question on the GUI thread for the calling worker (nullptr: none), blocking.
// "" when nothing is registered, the worker was asked to end, or the call did not run because the
// program is closing.
QString RequestImagePassword(const QString& fileName, TDBThread* thread);
