/*
 * Turns a record's thumbnail between plain JPEG bytes and the same picture sealed with a password.
 * EncryptImageThumbnail reads the field, seals it through EncryptGraphicImage and writes it back;
 * DecryptImageThumbnail takes the opposite path through DecryptBlobToJPEG. Both work on buffers in
 * memory and reach the write only once the new value is complete, so an error or a wrong password
 * before it leaves the record as it was.
 */
#include "uEncryptGraphicImage.h"

#include "uCryptFileFormat.h"
#include "uCryptFiles.h"
#include "uDBContext.h"
#include "uExceptions.h"
#include "uLogger.h"

#include <QBuffer>

namespace {

const QString SelectThumbnailSql = QStringLiteral("Select thum from $DB$ where ID = :ID");
const QString UpdateThumbnailSql = QStringLiteral("Update $DB$ Set thum = :thum where ID = :ID");
const QString IDParam = QStringLiteral("ID");
const QString ThumParam = QStringLiteral("thum");

// A picture that could not be loaded from the stored bytes is written as an empty one, as a
// thumbnail that was empty before.
TJPEGImage ThumbnailOf(const QByteArray& blob) {
    TJPEGImage image;
    image.LoadFromBytes(blob);
    return image;
}

void WriteImageThumbnail(IDBContext& context, int id, const QByteArray& blob) {
    TCollectionQuery query = context.NewQuery(cmShareDenyNone);
    SetSQL(*query, UpdateThumbnailSql);
    query->SetParamByName(ThumParam, blob);
    query->SetParamByName(IDParam, id);
    ExecuteInTransaction(*query);
}

} // namespace

void EncryptGraphicImage(const TJPEGImage& image, const QString& password, QIODevice& dest) {
    QByteArray bytes = image.SaveToBytes();
    QBuffer source(&bytes);
    source.open(QIODevice::ReadOnly);
    EncryptStreamV3(source, dest, password);
}

bool DecryptBlobToJPEG(const QByteArray& blob, const QString& password, TJPEGImage& image) {
    if (!IsEncryptedBlob(blob))
        return false;
    QByteArray bytes = blob;
    QBuffer source(&bytes);
    QByteArray plain;
    QBuffer dest(&plain);
    if (!source.open(QIODevice::ReadOnly) || !dest.open(QIODevice::ReadWrite))
        return false;
    if (!DecryptStreamToStream(source, dest, password))
        return false;
    // The bytes go into a local picture first, so plain bytes that are no JPEG fail here and the
    // caller's picture keeps its old content.
    TJPEGImage decrypted;
    if (!decrypted.LoadFromBytes(plain))
        return false;
    image = decrypted;
    return true;
}

QByteArray ReadImageThumbnail(IDBContext& context, int id) {
    TCollectionQuery query = context.NewQuery(cmRead);
    SetSQL(*query, SelectThumbnailSql);
    query->SetParamByName(IDParam, id);
    OpenDataSet(*query);
    // An id without a record gives an empty array instead of an error.
    if (query->Eof())
        return {};
    return query->Fields(0).AsBytes();
}

int EncryptImageThumbnail(const std::shared_ptr<IDBContext>& context, int id, const QString& password) {
    const QByteArray blob = ReadImageThumbnail(*context, id);
    // Sealed already (a record whose file is gone, encrypted before): sealing it again would read it as
    // an empty picture and lose it.
    if (IsEncryptedBlob(blob))
        return CryptResultOk;
    const TJPEGImage image = ThumbnailOf(blob);
    QByteArray sealed;
    QBuffer dest(&sealed);
    dest.open(QIODevice::WriteOnly);
    EncryptGraphicImage(image, password, dest);
    WriteImageThumbnail(*context, id, sealed);
    return CryptResultOk;
}

int DecryptImageThumbnail(const std::shared_ptr<IDBContext>& context, int id, const QString& password) {
    TJPEGImage image;
    // The picture is saved anew rather than its decrypted bytes stored. CryptResultOk follows even
    // when the blob is plain or the password does not open it, so the result does not tell whether
    // the record changed.
    if (DecryptBlobToJPEG(ReadImageThumbnail(*context, id), password, image))
        WriteImageThumbnail(*context, id, image.SaveToBytes());
    return CryptResultOk;
}
