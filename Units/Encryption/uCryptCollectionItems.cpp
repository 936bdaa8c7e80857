#include "uCryptCollectionItems.h"

#include "uCollectionEvents.h"
#include "uDBContext.h"
#include "uEncryptGraphicImage.h"
#include "uExceptions.h"
#include "uExifPatch.h"
#include "uFileUtils.h"
#include "uLockFiles.h"
#include "uLogger.h"
#include "uMediaItem.h"
#include "uMediaRepository.h"
#include "uMessageBoxService.h"
#include "uSettings.h"
#include "uTranslate.h"

namespace {

const QString ThumbnailFailedText = QStringLiteral(":EncryptImageByFileName() thumbnail of item %1: ");
// Decrypting a large file and writing its info may take a while; the lock ends when both are done.
constexpr int InfoLockMs = 60000;
constexpr int AfterInfoLockMs = 1000;
const QString DecryptThumbnailFailedText = QStringLiteral(":DecryptImageByFileName() thumbnail of item %1: ");

int EncryptThumbnail(const std::shared_ptr<IDBContext>& context, int id, const QString& password) {
    try {
        return EncryptImageThumbnail(context, id, password);
    } catch (const std::exception& e) {
        EventLog(ThumbnailFailedText.arg(id) + ExceptionMessage(e));
        return CryptResultEncryptItemFailed;
    }
}

// A stop or a failed write between the file and its thumbnail left the preview readable: the password
// that opens the file seals it now.
void SealPlainThumbnail(const std::shared_ptr<IDBContext>& context, const QString& fileName, int id,
                        const QString& password) {
    try {
        if (IsEncryptedBlob(ReadImageThumbnail(*context, id)) || !IsValidPasswordForFile(fileName, password))
            return;
        EncryptImageThumbnail(context, id, password);
    } catch (const std::exception& e) {
        EventLog(ThumbnailFailedText.arg(id) + ExceptionMessage(e));
    }
}

// While sealed the file could take no info, so what the record says that the file does not was set
// in the program meanwhile: the file takes it, or the next read of the file would pass its old values
// for another program's edit. An empty value of the record may only mean it was never read, so it
// clears nothing.
TChangedFields InfoSetWhileEncrypted(const TMediaItem& item) {
    TChangedFields fields;
    if (!AppSettings().Exif().SaveInfoToExif())
        return fields;
    if (item.Rating > 0)
        fields.Include(cfRating);
    if (!item.KeyWords.trimmed().isEmpty())
        fields.Include(cfKeyWords);
    if (!item.Comment.trimmed().isEmpty())
        fields.Include(cfComment);
    return fields;
}

void WriteInfoSetWhileEncrypted(const std::shared_ptr<IDBContext>& context, const QString& fileName,
                                const TMediaItem& item, const TChangedFields& fields) {
    TEventValues values;
    item.ToEventValues(values);
    values.FileName = fileName;
    ExifPatch(fileName, TExifPatchInfo(context, item.ID, fields, values));
}

} // namespace

int EncryptImageByFileName(const std::shared_ptr<IDBContext>& context, QObject* owner,
                           const QString& fileName, const TCryptFileProgressEvent& progress, QObject* sender,
                           bool notify, int options, const QString& password, int id) {
    const bool exists = FileExistsSafe(fileName);
    if (exists && IsEncryptedFile(fileName)) {
        if (id != 0 && context)
            SealPlainThumbnail(context, fileName, id, password);
        return CryptResultAlreadyEncrypted;
    }
    if (exists) {
        const int result = CryptGraphicFileV3(fileName, password, options, progress, sender);
        if (result != CryptResultOk)
            return result;
    }
    int result = CryptResultOk;
    if (id != 0 && (!context || EncryptThumbnail(context, id, password) != CryptResultOk))
        result = CryptResultEncryptItemFailed;
    if (id != 0 && notify) {
        TEventValues values;
        values.ID = id;
        values.IsEncrypted = result == CryptResultOk;
        CollectionEvents().DoIDEvent(owner, id, TChangedFields{cfEncryption}, values);
    }
    return result;
}

int DecryptImageByFileName(const std::shared_ptr<IDBContext>& context, QObject* /*owner*/,
                           const QString& fileName, const TCryptFileProgressEvent& progress, QObject* sender,
                           const QString& password, int id) {
    if (!FileExistsSafe(fileName))
        return CryptResultReadError;
    if (!IsEncryptedFile(fileName))
        return CryptResultNotEncrypted;
    // Read before the plain file appears: a watcher may take the file's values into the record then.
    const std::unique_ptr<TMediaItem> item =
        id != 0 && context ? context->MediaRepository()->LoadItemByID(id) : nullptr;
    const TChangedFields fields = item ? InfoSetWhileEncrypted(*item) : TChangedFields();
    // The watchers ignore the plain file until it holds that info: read before, its old values would
    // pass for another program's edit and replace the user's in the record.
    TLockFiles& locks = TLockFiles::Instance();
    if (!fields.Empty())
        locks.AddLockedFile(fileName, InfoLockMs);
    const int result = DecryptGraphicFile(fileName, password, progress, sender);
    if (result == CryptResultOk && id != 0 && context) {
        try {
            DecryptImageThumbnail(context, id, password);
        } catch (const std::exception& e) {
            EventLog(DecryptThumbnailFailedText.arg(id) + ExceptionMessage(e));
        }
        if (!fields.Empty()) {
            // The decryption's own lock may have run out on a large file.
            locks.AddLockedFile(fileName, InfoLockMs);
            WriteInfoSetWhileEncrypted(context, fileName, *item, fields);
        }
    }
    // A watcher's late word on the renames is still ours.
    if (!fields.Empty())
        locks.AddLockedFile(fileName, AfterInfoLockMs);
    return result;
}

void ShowCryptResultError(QObject* owner, int code) {
    TMessageBoxRequest request;
    request.Owner = owner;
    request.Content = CryptResultToText(code);
    request.Title = TranslateText(CryptErrorCaption, CryptWorkerScope);
    request.Icon = TD_ICON_ERROR;
    request.Buttons = TD_BUTTON_OK;
    AskMessageBox(request);
}
