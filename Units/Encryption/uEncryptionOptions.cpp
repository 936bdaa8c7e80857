#include "uEncryptionOptions.h"

#include "uMediaAssociations.h"
#include "uPathUtils.h"
#include "uSettings.h"

namespace {

constexpr QChar ListSeparator = u':';

} // namespace

TEncryptionOptions::TEncryptionOptions() {
    Refresh();
}

void TEncryptionOptions::Refresh() {
    // Read outside the lock: the settings file has a lock of its own, and lookups need not wait on it.
    const QStringList extensions = AppSettings().ReadKeys(MediaAssociationsSection);
    QString list;
    for (const QString& extension : extensions)
        list += ListSeparator + extension.toUpper();
    std::lock_guard guard(FLock);
    FMediaExtensions = list;
}

bool TEncryptionOptions::IsMediaExt(const QString& fileName) {
    const QString extension = GetExt(fileName);
    if (extension.isEmpty())
        return false;
    const QString wanted = u'.' + extension.toUpper();
    std::lock_guard guard(FLock);
    return FMediaExtensions.indexOf(wanted) > 0;
}

TEncryptionOptions& EncryptionOptions() {
    static TEncryptionOptions options;
    return options;
}

bool IsEncryptableMediaFile(const QString& fileName) {
    return EncryptionOptions().IsMediaExt(fileName);
}
