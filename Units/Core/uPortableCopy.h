#pragma once
// Makes a portable copy of the program: our executable copied under a new name with a file store in
// its appended resources ("MOBILE_FS": a fresh instance "ID", the loaded "Language.xml" and the
// "License.txt" of that language) and the current style ("VCLSTYLE"/"MOBILE_STYLE"). Named like a
// collection "<name>.lumoria" beside it, the copy runs in folder-view mode. Every call blocks on the
// file system; safe from any thread that owns its files.

#include <QByteArray>
#include <QIODevice>
#include <QString>

#include <functional>

class TResourceUpdate;

// Appends one store entry: the name (at most 255 bytes of UTF-8) in a 256-byte field, the data size
// as a signed 64-bit little-endian number, then the data.
void AddFileToStream(QIODevice& stream, const QString& name, const QByteArray& data);
// The same with a file's bytes; the entry is named like the file when `name` is empty. False when
// the file cannot be read.
bool AddFileToStream(QIODevice& stream, const QString& fileName, const QString& name);

// The files the store takes for a language code: the language file as LanguageFileName finds it,
// and "Licenses/License<code>.txt" of the data folder or the built-in ones, English when the
// language has none. "" when there is none.
QString PortableLanguageFile(const QString& languageCode);
QString PortableLicenseFile(const QString& languageCode);

// Stores the style sheet file as "VCLSTYLE"/"MOBILE_STYLE"; a missing, unreadable or oversized
// (over 1 MiB) file is logged and skipped (false).
bool StoreMobileStyle(TResourceUpdate* handle, const QString& styleFile);
// Writes the store and the style into the program file, keeping the resources it holds. The
// language is the loaded one. On failure `error` says why (a missing language or licence file, an
// unopenable program) and the program is left as it was.
bool UpdateExeResources(const QString& programFile, const QString& styleFile, QString* error = nullptr);
// The program file a copy is made of: the running program unless replaced (tests copy a small file
// instead of their own executable). Returns the probe installed before; an empty one restores.
using TMobileCopySource = std::function<QString()>;
TMobileCopySource SetMobileCopySource(TMobileCopySource source);

// Copies the running program to `fileName` under a temporary name, writes its resources, then
// renames it into place (replacing an old file only then). False, with `error`, when anything fails.
bool CreateMobileCopy(const QString& fileName, const QString& styleFile, QString* error = nullptr);
