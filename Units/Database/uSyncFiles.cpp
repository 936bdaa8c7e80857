#include "uSyncFiles.h"

#include "uCRC32.h"
#include "uFileAssociations.h"
#include "uSpecialFolders.h"

namespace {

// From the last dot of the name on, like the original's extension rule (".hidden" is one).
QString ExtensionWithDot(const QString& fileName) {
    const qsizetype slash = fileName.lastIndexOf(u'/');
    const qsizetype dot = fileName.lastIndexOf(u'.');
    return dot > slash ? fileName.mid(dot) : QString();
}

QString CacheFileBase(const QString& collectionFile) {
    const QString name = collectionFile.mid(collectionFile.lastIndexOf(u'/') + 1);
    return GetAppDataDirectory() + QStringLiteral("/FolderCache/") + name +
           QString::number(StringCRC(collectionFile));
}

} // namespace

bool CanAddFile(const QString& fileName, bool addRawFiles, const QString& skipExtensions) {
    if (!addRawFiles && TFileAssociations::Instance().IsRAWImageFile(fileName))
        return false;
    if (skipExtensions.isEmpty())
        return true;
    const QString extension = ExtensionWithDot(fileName).toLower();
    // The first position counts as "not found", as the original's one-based test did.
    return skipExtensions.indexOf(extension) < 1;
}

QString GetFolderCacheFileName(const QString& collectionFile) {
    return CacheFileBase(collectionFile) + QStringLiteral(".cache");
}

QString GetErrorsCacheFileName(const QString& collectionFile) {
    return CacheFileBase(collectionFile) + QStringLiteral(".errors.cache");
}
