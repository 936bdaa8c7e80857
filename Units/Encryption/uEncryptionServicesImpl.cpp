/*
 * Connects two interfaces to the encryption routines. The thumbnail decrypter asks the session's
 * passwords for one that fits a blob and hands back JPEG bytes; the services object resolves a
 * collection file to a context, passes the work on to the free functions of the same names and
 * returns their result codes. Neither object keeps state of its own: passwords come from
 * SessionPasswords and the current context from the database manager. InstallEncryptionServices
 * registers both.
 */
#include "uEncryptionServicesImpl.h"

#include "uCollectionEvents.h"
#include "uCryptCollectionItems.h"
#include "uCryptFileFormat.h"
#include "uDBContext.h"
#include "uDBManager.h"
#include "uEncryptGraphicImage.h"
#include "uEncryptionServices.h"
#include "uFileUtils.h"
#include "uSessionPasswords.h"

namespace {

class TThumbnailDecrypterImpl : public IThumbnailDecrypter {
public:
    // The leading :: reaches the free function; without it the name would find this method, which
    // would call itself without end.
    bool IsEncryptedBlob(const QByteArray& blob) const override { return ::IsEncryptedBlob(blob); }
    std::optional<QByteArray> DecryptBlobToJPEG(const QByteArray& blob) const override {
        if (!::IsEncryptedBlob(blob))
            return std::nullopt;
        // Whatever password comes back is tried on the blob, so one that does not open it ends as
        // nullopt below.
        const QString password = SessionPasswords().FindForBlobStream(blob);
        TJPEGImage image;
        if (!::DecryptBlobToJPEG(blob, password, image))
            return std::nullopt;
        return image.SaveToBytes();
    }
};

// The open collection's context when the file is it, else one of the file's own; none without a file.
std::shared_ptr<IDBContext> ContextOf(const QString& collectionFile) {
    if (collectionFile.isEmpty())
        return nullptr;
    // The names must match exactly; another spelling of the same path gets a context of its own,
    // which lives as long as someone holds the pointer.
    if (auto current = DBManagerInstance().DBContext(); current && current->FileName() == collectionFile)
        return current;
    return std::make_shared<TDBContext>(collectionFile);
}

class TEncryptionServices : public IEncryptionServices {
public:
    QString FindForFile(const QString& fileName) override { return SessionPasswords().FindForFile(fileName); }
    void GetPasswordsFromParams(const QString& passwordList) override {
        SessionPasswords().GetPasswordsFromParams(passwordList);
    }
    int EncryptImageByFileName(const QString& collectionFile, const QString& fileName,
                               const QString& password, int itemID) override {
        return ::EncryptImageByFileName(ContextOf(collectionFile), nullptr, fileName, {}, nullptr, true, 0,
                                        password, itemID);
    }
    int DecryptImageByFileName(const QString& collectionFile, const QString& fileName,
                               const QString& password, int itemID) override {
        // The file's own check first: a wrong password would otherwise come back as "nothing done".
        if (FileExistsSafe(fileName) && IsEncryptedFile(fileName) && !IsValidPasswordForFile(fileName, password))
            return CryptResultWrongPassword;
        const int result = ::DecryptImageByFileName(ContextOf(collectionFile), nullptr, fileName, {}, nullptr,
                                                    password, itemID);
        // The event goes out only after success and for a nonzero id, and marks cfEncryption alone
        // as changed.
        if (result == CryptResultOk && itemID != 0) {
            // Lists showing the record learn that its preview is plain again.
            TEventValues values;
            values.ID = itemID;
            values.IsEncrypted = false;
            CollectionEvents().DoIDEvent(nullptr, itemID, TChangedFields{cfEncryption}, values);
        }
        return result;
    }
    QString FailureText(int result) const override {
        return result == CryptResultOk ? QString() : CryptResultToText(result);
    }
};

} // namespace

std::shared_ptr<IThumbnailDecrypter> CreateThumbnailDecrypter() {
    return std::make_shared<TThumbnailDecrypterImpl>();
}

void InstallEncryptionServices() {
    SetEncryptionServices(std::make_shared<TEncryptionServices>());
    SetThumbnailDecrypter(CreateThumbnailDecrypter());
}
