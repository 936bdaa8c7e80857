/*
 * Builds a portable program file by copying an executable to a temporary name, adding a store of
 * named entries and a style to its resources, and renaming the result into place. CreateMobileCopy
 * drives the sequence, and UpdateExeResources gathers the required entries in memory before it
 * opens the program for update, so a missing language or licence file is found while the program
 * is untouched. The AddFileToStream overloads lay down the entry layout that MobileFSEntryText
 * reads back. The replaceable copy source is process-wide state behind a mutex.
 */
#include "uPortableCopy.h"

#include "acWorkRes.h"
#include "uGUIDUtils.h"
#include "uLanguageFiles.h"
#include "uLogger.h"
#include "uPortableStore.h"
#include "uProgramInfo.h"
#include "uSpecialFolders.h"
#include "uTranslate.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QtEndian>

#include <mutex>

namespace {

// One length byte plus 255 name bytes. The reader in uPortableStore.cpp has its own constant of
// this value; if the two differ, it looks for the data size at the wrong offset.
constexpr int NameFieldSize = 256;
constexpr int MaxEntryNameBytes = 255;
constexpr qint64 MaxStyleBytes = 1 << 20;
const QString IDEntry = QStringLiteral("ID");
const QString LicenseEntry = QStringLiteral("License.txt");
const QString EnglishCode = QStringLiteral("en");
const QString StyleType = QStringLiteral("VCLSTYLE");
const QString StyleName = QStringLiteral("MOBILE_STYLE");
const QByteArray Utf8Bom("\xEF\xBB\xBF");
// Beside the copy while it is written.
const QString PartialSuffix = QStringLiteral(".lumoria-part");

// Not recursive, and CopySource holds it while the installed function runs, so that function must
// not call SetMobileCopySource.
std::mutex SourceLock;
TMobileCopySource Source;

QString CopySource() {
    const std::lock_guard guard(SourceLock);
    return Source ? Source() : GetProgramFilePath();
}

// A negative limit means no limit. The size is checked before reading, so an oversized file is
// never loaded; a file of exactly the limit passes.
bool ReadFile(const QString& fileName, QByteArray& data, qint64 limit = -1) {
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    if (limit >= 0 && file.size() > limit)
        return false;
    data = file.readAll();
    // readAll reports no failure itself and may return only part of the file, so the error state
    // decides.
    return file.error() == QFileDevice::NoError;
}

// A code goes into a file name: plain names only.
bool IsPlainCode(const QString& code) {
    if (code.isEmpty())
        return false;
    for (const QChar c : code) {
        // Separators and dots fail here, so a code cannot lead out of the licence folder: "pt-BR"
        // passes, "../en" stops at its first dot.
        if (!c.isLetterOrNumber() && c != u'-' && c != u'_')
            return false;
    }
    return true;
}

QString LicenseFileOf(const QString& code) {
    if (!IsPlainCode(code))
        return QString();
    const QString name = QStringLiteral("Licenses/License") + code + QStringLiteral(".txt");
    // A file in the data folder wins over the built-in one of the same name. The folder is joined
    // without a separator, so it has to end in one.
    const QString data = GetProgramDataDirectory();
    if (!data.isEmpty() && QFileInfo::exists(data + name))
        return data + name;
    const QString builtIn = QStringLiteral(":/") + name;
    return QFileInfo::exists(builtIn) ? builtIn : QString();
}

} // namespace

void AddFileToStream(QIODevice& stream, const QString& name, const QByteArray& data) {
    QByteArray header(NameFieldSize + 8, '\0');
    QByteArray nameBytes = name.toUtf8().left(MaxEntryNameBytes);
    // For the name "ID" byte 0 becomes 2, bytes 1 and 2 hold the letters, zeros fill up to 255,
    // the size takes 256 to 263 and the data starts at 264.
    header[0] = static_cast<char>(nameBytes.size());
    header.replace(1, nameBytes.size(), nameBytes);
    qToLittleEndian<qint64>(data.size(), header.data() + NameFieldSize);
    stream.write(header);
    stream.write(data);
}

bool AddFileToStream(QIODevice& stream, const QString& fileName, const QString& name) {
    QByteArray data;
    if (!ReadFile(fileName, data))
        return false;
    AddFileToStream(stream, name.isEmpty() ? QFileInfo(fileName).fileName() : name, data);
    return true;
}

QString PortableLanguageFile(const QString& languageCode) {
    return LanguageFileName(languageCode, GetLanguagesDirectory());
}

QString PortableLicenseFile(const QString& languageCode) {
    // A code rejected by IsPlainCode also comes back empty and so falls back to English.
    const QString own = LicenseFileOf(languageCode);
    return own.isEmpty() ? LicenseFileOf(EnglishCode) : own;
}

bool StoreMobileStyle(TResourceUpdate* handle, const QString& styleFile) {
    QByteArray sheet;
    if (styleFile.isEmpty() || !ReadFile(styleFile, sheet, MaxStyleBytes)) {
        EventLog(QStringLiteral(
                     "The style \"%1\" is not stored in the portable copy: it cannot be read or is too big")
                     .arg(styleFile));
        return false;
    }
    return UpdateResourceW(handle, StyleType, StyleName, 0, sheet);
}

bool UpdateExeResources(const QString& programFile, const QString& styleFile, QString* error) {
    const auto fail = [error](const QString& text) {
        if (error)
            *error = text;
        return false;
    };
    const QString code = TTranslateManager::Instance().GetLanguage();
    QBuffer store;
    store.open(QIODevice::WriteOnly);
    AddFileToStream(store, IDEntry, Utf8Bom + GUIDToString(GetGUID()).toUtf8());
    const QString languageFile = PortableLanguageFile(code);
    // Stored under a fixed entry name, so a reader can find it without knowing which language was
    // chosen.
    if (languageFile.isEmpty() || !AddFileToStream(store, languageFile, PortableLanguageEntry))
        return fail(QStringLiteral("Cannot read the language file of \"%1\"").arg(code));
    const QString licenseFile = PortableLicenseFile(code);
    if (licenseFile.isEmpty() || !AddFileToStream(store, licenseFile, LicenseEntry))
        return fail(QStringLiteral("Cannot read the licence file of \"%1\"").arg(code));
    store.close();

    QString openError;
    TResourceUpdateHandle handle = BeginUpdateResourceW(programFile, false, true, &openError);
    if (!handle)
        return fail(QStringLiteral("I/O Error: ") + openError);
    // Reopening for reading puts the position back at 0, so the load starts at the first entry;
    // the buffer had to be closed first.
    store.open(QIODevice::ReadOnly);
    LoadFileResourceFromStream(handle.get(), ResourceTypeRCData, MobileFSResourceName, store);
    // The result is ignored on purpose: a copy without the style is still made.
    StoreMobileStyle(handle.get(), styleFile);
    if (!EndUpdateResourceW(std::move(handle), false))
        return fail(QStringLiteral("I/O Error: cannot write \"%1\"").arg(programFile));
    return true;
}

TMobileCopySource SetMobileCopySource(TMobileCopySource source) {
    const std::lock_guard guard(SourceLock);
    // After the swap the parameter holds the previous function, which is what gets returned.
    std::swap(Source, source);
    return source;
}

bool CreateMobileCopy(const QString& fileName, const QString& styleFile, QString* error) {
    const QString partial = fileName + PartialSuffix;
    // QFile::copy refuses to overwrite, so a leftover from an interrupted run would block every
    // later attempt.
    QFile::remove(partial);
    if (!QFile::copy(CopySource(), partial)) {
        if (error)
            *error = QStringLiteral("Cannot copy the program to \"%1\"").arg(partial);
        return false;
    }
    if (!UpdateExeResources(partial, styleFile, error)) {
        QFile::remove(partial);
        return false;
    }
    // QFile::rename does not replace an existing file, so the old one goes first, at a point where
    // the new copy is complete.
    QFile::remove(fileName);
    if (!QFile::rename(partial, fileName)) {
        QFile::remove(partial);
        if (error)
            *error = QStringLiteral("Cannot rename the copy to \"%1\"").arg(fileName);
        return false;
    }
    return true;
}
