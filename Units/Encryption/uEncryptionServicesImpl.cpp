#include "uEncryptionServicesImpl.h"

#include "uCryptFileFormat.h"
#include "uEncryptionServices.h"
#include "uLogger.h"
#include "uSessionPasswords.h"

namespace {

class TEncryptionServices : public IEncryptionServices {
public:
    QString FindForFile(const QString& fileName) override { return SessionPasswords().FindForFile(fileName); }
    void GetPasswordsFromParams(const QString& passwordList) override {
        SessionPasswords().GetPasswordsFromParams(passwordList);
    }
    int EncryptImageByFileName(const QString&, const QString& fileName, const QString&, int) override {
        EventLog(QStringLiteral(":TEncryptionServices::EncryptImageByFileName() not available: ") + fileName);
        return CryptResultUndefined;
    }
    int DecryptImageByFileName(const QString&, const QString& fileName, const QString&, int) override {
        EventLog(QStringLiteral(":TEncryptionServices::DecryptImageByFileName() not available: ") + fileName);
        return CryptResultUndefined;
    }
};

} // namespace

void InstallEncryptionServices() {
    SetEncryptionServices(std::make_shared<TEncryptionServices>());
}
