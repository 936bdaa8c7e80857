#pragma once
// Where the language files are, and the language loaders the translation manager calls (see
// uTranslate.h). The loaders run on whichever thread makes the manager; they log what fails and
// never raise for bad files.

#include <QString>

#include <memory>

class TLanguage;

// The machine setting that names the language: value "Language" of the program key.
inline const QString LanguageValueName = QStringLiteral("Language");
// The entry of a portable copy's store that holds its language file.
inline const QString PortableLanguageEntry = QStringLiteral("Language.xml");
// The built-in language files, a fallback for those missing in the data folder.
inline const QString BuiltInLanguagesFolder = QStringLiteral(":/Languages/");

// Its "Languages/" folder, where a user may drop further language files.
QString GetLanguagesDirectory();
// "Language<code>.xml" in `folder` (trailing "/") when it is there, else the built-in one; "" when
// neither exists or the code is no plain name (letters, digits, "-" and "_"), which could reach
// outside the folder.
QString LanguageFileName(const QString& code, const QString& folder);

// The default loader. A code of "--" becomes the machine's setting, and an empty one "en"; the
// file is the one LanguageFileName finds in GetLanguagesDirectory().
void LoadLanguageFromFile(std::unique_ptr<TLanguage>& language, QString& code);
// The same with the files of another folder.
void LoadLanguageFromFolder(const QString& folder, std::unique_ptr<TLanguage>& language, QString& code);

// The loader of a portable copy: the language file in the running program's store; the code is
// the one that file names ("--" when the store has none).
void LoadLanguageFromPortableStore(std::unique_ptr<TLanguage>& language, QString& code);
// The same with the store of another program file.
void LoadLanguageFromPortableStoreOf(const QString& programFile, std::unique_ptr<TLanguage>& language,
                                     QString& code);
