/*
 * Decides which files may be queued and keeps, per collection, an XML file of folder totals and
 * name fingerprints. A caller loads the file into two hashes keyed by folder path, compares or
 * changes them, and saves them back as a whole. ForgetCachedFolder runs that whole cycle for a
 * single folder.
 */
#include "uSyncFiles.h"

#include "uCRC32.h"
#include "uFileAssociations.h"
#include "uLogger.h"
#include "uSpecialFolders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

namespace {

// From the last dot of the name on, like the original's extension rule (".hidden" is one).
QString ExtensionWithDot(const QString& fileName) {
    // The dot must come after the last slash: "/a.b/c" has its dot at 2 and its slash at 4, so it
    // has no extension. With neither character both are -1, which gives "" too.
    const qsizetype slash = fileName.lastIndexOf(u'/');
    const qsizetype dot = fileName.lastIndexOf(u'.');
    return dot > slash ? fileName.mid(dot) : QString();
}

QString CacheFileBase(const QString& collectionFile) {
    const QString name = collectionFile.mid(collectionFile.lastIndexOf(u'/') + 1);
    // The CRC of the full path keeps apart collections that share a file name but lie in different
    // folders.
    return GetAppDataDirectory() + QStringLiteral("/FolderCache/") + name +
           QString::number(StringCRC(collectionFile));
}

} // namespace

bool CanAddFile(const QString& fileName, bool addRawFiles, const QString& skipExtensions) {
    if (!addRawFiles && TFileAssociations::Instance().IsRAWImageFile(fileName))
        return false;
    if (skipExtensions.isEmpty())
        return true;
    // Only the extension is lower-cased here, so the caller must pass the list in lower case. With
    // ";.gif;.bmp" the extension ".gif" is found at 1 and the file is refused. A name without an
    // extension searches for "", which is found at 0, so the file is accepted.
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

quint64 AddNameToFingerprint(quint64 fingerprint, const QString& name) {
    // FNV-1a of the name, summed: the same in every process and whatever the listing's order.
    quint64 hash = 14695981039346656037ULL;
    for (const QChar c : name) {
        hash = (hash ^ c.unicode()) * 1099511628211ULL;
    }
    // Unsigned addition wraps and does not depend on order; unlike XOR, it does not let two equal
    // hashes cancel each other.
    return fingerprint + hash;
}

void LoadFolderCache(const QString& fileName, TFolderSizeCache& cache, TFolderNamesCache* names) {
    QFile file(fileName);
    if (!file.exists())
        return;
    if (!file.open(QIODevice::ReadOnly)) {
        EventLog(QStringLiteral("LoadFolderCache: cannot read \"%1\": %2").arg(fileName, file.errorString()));
        return;
    }
    // Only the document element is read: reading on past its end would report the end of the
    // document as premature.
    QXmlStreamReader reader(&file);
    if (reader.readNextStartElement() && reader.name() == QLatin1String("directories")) {
        while (reader.readNextStartElement()) {
            const QXmlStreamAttributes attributes = reader.attributes();
            if (attributes.hasAttribute(QLatin1String("Path")) &&
                attributes.hasAttribute(QLatin1String("Size"))) {
                const QString path = attributes.value(QLatin1String("Path")).toString();
                // An entry from the file replaces one the caller already holds for the same path.
                cache.insert(path, attributes.value(QLatin1String("Size")).toLongLong());
                // Written before names were kept: that folder is compared once more.
                if (names && attributes.hasAttribute(QLatin1String("Names")))
                    names->insert(path, attributes.value(QLatin1String("Names")).toULongLong());
            }
            // Moves to the end of this entry; without it the next readNextStartElement would meet
            // that end tag, return false and stop the loop after one folder.
            reader.skipCurrentElement();
        }
    }
    if (reader.hasError())
        EventLog(QStringLiteral("LoadFolderCache: \"%1\": %2").arg(fileName, reader.errorString()));
}

bool SaveFolderCache(const QString& fileName, const TFolderSizeCache& cache, const TFolderNamesCache* names) {
    QDir().mkpath(QFileInfo(fileName).absolutePath());
    QSaveFile file(fileName);
    if (file.open(QIODevice::WriteOnly)) {
        QXmlStreamWriter writer(&file);
        writer.setAutoFormatting(true);
        writer.writeStartDocument();
        writer.writeStartElement(QStringLiteral("directories"));
        for (auto it = cache.cbegin(); it != cache.cend(); ++it) {
            writer.writeStartElement(QStringLiteral("directory"));
            writer.writeAttribute(QStringLiteral("Path"), it.key());
            writer.writeAttribute(QStringLiteral("Size"), QString::number(it.value()));
            // A folder without a fingerprint gets no Names attribute, so loading leaves it absent
            // from the names hash instead of giving it a false 0.
            if (names && names->contains(it.key()))
                writer.writeAttribute(QStringLiteral("Names"), QString::number(names->value(it.key())));
            writer.writeEndElement();
        }
        writer.writeEndElement();
        writer.writeEndDocument();
        // The writer is checked first: after a failed write commit is not called, and QSaveFile
        // drops its temporary file and leaves the old cache in place.
        if (!writer.hasError() && file.commit())
            return true;
    }
    EventLog(QStringLiteral("SaveFolderCache: cannot write \"%1\": %2").arg(fileName, file.errorString()));
    return false;
}

void ForgetCachedFolder(const QString& collectionFile, const QString& folder) {
    const QString fileName = GetFolderCacheFileName(collectionFile);
    TFolderSizeCache cache;
    TFolderNamesCache names;
    LoadFolderCache(fileName, cache, &names);
    names.remove(folder);
    // The file is rewritten only when the folder had a total; the fingerprint was removed above,
    // so both go in the same save.
    if (cache.remove(folder) > 0)
        SaveFolderCache(fileName, cache, &names);
}
