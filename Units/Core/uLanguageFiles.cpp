/*
 * Turns a language code into a file and the file, or the text of a portable store's entry, into a
 * TLanguage. The folder loaders settle the code first, then the file name, then make the object;
 * the portable loaders parse first and take the code from the result. Results go back through the
 * caller's two references. A missing file or entry leaves a language without scopes, while a
 * std::exception is logged and leaves the pointer null, so callers must allow for both.
 */
#include "uLanguageFiles.h"

#include "uDBRegistry.h"
#include "uLanguage.h"
#include "uLogger.h"
#include "uPortableStore.h"
#include "uProgramInfo.h"
#include "uSettings.h"
#include "uSpecialFolders.h"
#include "uTimeTraces.h"

#include <QDir>
#include <QFileInfo>

#include <functional>

namespace {

// The same text as the code of a TLanguage that has read no document.
const QString LanguageNotLoaded = QStringLiteral("--");
const QString DefaultLanguageCode = QStringLiteral("en");
const QString LanguageFilePrefix = QStringLiteral("Language");
const QString LanguageFileSuffix = QStringLiteral(".xml");
const QString LanguagesFolderName = QStringLiteral("Languages/");
constexpr qsizetype MaxLanguageCodeLength = 32;

// The code comes from a setting and becomes part of a file name.
bool IsPlainLanguageCode(const QString& code) {
    if (code.isEmpty() || code.size() > MaxLanguageCodeLength)
        return false;
    // Letters and digits count only below 128: "pt-BR" passes, while "../x" fails at its first
    // dot.
    for (const QChar c : code)
        if (!(c.isLetterOrNumber() && c.unicode() < 128) && c != u'-' && c != u'_')
            return false;
    return true;
}

QString MachineLanguageCode() {
    // Read-only: users cannot write the machine's settings, and the key is not to be created.
    TBDRegistry registry(RootLocalMachine, true);
    // A key that cannot be opened gives "", which LoadLanguageFromFolder then turns into "en".
    return registry.OpenKey(ProgramRegKey, false) ? registry.ReadString(LanguageValueName) : QString();
}

std::unique_ptr<TLanguage> CreateLanguage(const QString& fileName, const QString& code) {
    // Handled before TLanguage::Create so that the log can name the code that was asked for.
    if (fileName.isEmpty()) {
        EventLog(QStringLiteral(":LoadLanguageFromFile() there is no language file for the code \"%1\"")
                     .arg(code));
        return std::make_unique<TLanguage>();
    }
    return TLanguage::Create(fileName);
}

void LoadPortableLanguage(const std::function<QString()>& readEntry, const QString& programFile,
                          std::unique_ptr<TLanguage>& language, QString& code) {
    try {
        const QString xml = readEntry();
        if (xml.isEmpty()) {
            EventLog(QStringLiteral(":LoadLanguageFromPortableStore() the store of %1 holds no language file")
                         .arg(programFile));
            language = std::make_unique<TLanguage>();
        } else {
            language = TLanguage::CreateFromXML(xml);
        }
        // Reached only when reading and parsing raised nothing; after an exception the caller's
        // code keeps its old value.
        code = language->Code();
    } catch (const std::exception& e) {
        language.reset();
        EventLogException(e);
    }
}

} // namespace

QString GetLanguagesDirectory() {
    const QString data = GetProgramDataDirectory();
    // An empty data directory stays empty, or the result would be a path relative to the current
    // directory.
    return data.isEmpty() ? data : data + LanguagesFolderName;
}

QString LanguageFileName(const QString& code, const QString& folder) {
    if (!IsPlainLanguageCode(code))
        return QString();
    const QString name = LanguageFilePrefix + code + LanguageFileSuffix;
    // The order lets a file in the folder win over the built-in one. An empty folder is skipped,
    // leaving the built-in candidate.
    for (const QString& candidate :
         {folder.isEmpty() ? QString() : folder + name, BuiltInLanguagesFolder + name})
        if (!candidate.isEmpty() && QFileInfo(candidate).isFile())
            return candidate;
    return QString();
}

void LoadLanguageFromFile(std::unique_ptr<TLanguage>& language, QString& code) {
    LoadLanguageFromFolder(GetLanguagesDirectory(), language, code);
}

void LoadLanguageFromFolder(const QString& folder, std::unique_ptr<TLanguage>& language, QString& code) {
    TW::Current().Mark(QStringLiteral("LoadLanguageFromFile - START"));
    try {
        // The two checks must stay in this order: "--" may become "" here, and the next check
        // turns that into "en".
        if (code == LanguageNotLoaded)
            code = MachineLanguageCode();
        if (code.isEmpty())
            code = DefaultLanguageCode;
        const QString fileName = LanguageFileName(code, folder);
        TW::Current().Mark(QStringLiteral(" TLanguage.Create - START"));
        // The code is not read back from the language: without a file it stays as requested,
        // although the language itself says "--".
        language = CreateLanguage(fileName, code);
        TW::Current().Mark(QStringLiteral(" TLanguage.Create - END"));
    } catch (const std::exception& e) {
        language.reset();
        EventLogException(e);
    }
}

void LoadLanguageFromPortableStore(std::unique_ptr<TLanguage>& language, QString& code) {
    LoadPortableLanguage([] { return ReadMobileFSEntryText(PortableLanguageEntry); }, GetProgramFilePath(),
                         language, code);
}

void LoadLanguageFromPortableStoreOf(const QString& programFile, std::unique_ptr<TLanguage>& language,
                                     QString& code) {
    LoadPortableLanguage([&] { return ReadMobileFSEntryTextFromFile(programFile, PortableLanguageEntry); },
                         programFile, language, code);
}
