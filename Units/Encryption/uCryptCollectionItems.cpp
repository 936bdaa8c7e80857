#include "uCryptCollectionItems.h"

#include "uCollectionEvents.h"
#include "uDBContext.h"
#include "uEncryptGraphicImage.h"
#include "uExceptions.h"
#include "uFileUtils.h"
#include "uLogger.h"
#include "uMessageBoxService.h"
#include "uTranslate.h"

namespace {

const QString ThumbnailFailedText = QStringLiteral(":EncryptImageByFileName() thumbnail of item %1: ");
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
    const int result = DecryptGraphicFile(fileName, password, progress, sender);
    if (result == CryptResultOk && id != 0 && context) {
        try {
            DecryptImageThumbnail(context, id, password);
        } catch (const std::exception& e) {
            EventLog(DecryptThumbnailFailedText.arg(id) + ExceptionMessage(e));
        }
    }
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
