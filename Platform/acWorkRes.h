#pragma once
// Editing the resources a program file carries in its appended store (uAppendedStore.h) with the
// calls of the resource-update contract: begin, add/replace/delete, end. Only ELF programs are
// edited. Between begin and end the resources live in a tree with the three levels type, name and
// language, children in resource order: named entries first (ascending, case-sensitive), then
// numbered ones (ascending). End writes the program bytes and the new store into a temporary file
// beside the program (made exclusively, taking the program's mode) and renames it over the program.
// Numbered types and names are stored as "#n"; type 10 is stored as "RCDATA".
// Every call blocks its thread and never throws; one handle belongs to one thread.

#include <QByteArray>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

class QIODevice;

// A type, name or language key: a number below 65536, or a text.
struct TResourceId {
    int Id = 0;
    QString Name; // empty for a numbered key

    TResourceId() = default;
    TResourceId(int id) : Id(id) {}
    TResourceId(const QString& name) : Name(name) {}
    bool IsNamed() const { return !Name.isEmpty(); }
    bool operator==(const TResourceId& other) const {
        return IsNamed() == other.IsNamed() && (IsNamed() ? Name == other.Name : Id == other.Id);
    }
};

inline constexpr int ResourceTypeIcon = 3;
inline constexpr int ResourceTypeRCData = 10;
inline constexpr int ResourceTypeGroupIcon = 14;

// The store's text for a key ("#n", or "RCDATA" for type 10) and back.
QString ResourceIdToStoreText(const TResourceId& id, bool isType);
TResourceId ResourceIdFromStoreText(const QString& text, bool isType);

class TResourceUpdate;
// Dropping a handle without an end discards the changes.
struct TResourceUpdateDeleter {
    void operator()(TResourceUpdate* handle) const;
};
using TResourceUpdateHandle = std::unique_ptr<TResourceUpdate, TResourceUpdateDeleter>;

// Opens an ELF program for editing (forWriting: an exclusive lock until the end, else a shared one)
// and reads its store unless deleteExisting. No handle for a missing, unreadable, locked or non-ELF
// file, with the reason in `error`. A damaged store reads as an empty one (the store logs it).
TResourceUpdateHandle BeginUpdateResourceW(const QString& fileName, bool deleteExisting, bool forWriting,
                                           QString* error = nullptr);
// Adds or replaces the resource with the data, or deletes it without data: a missing language with
// language 0 deletes the whole name, a missing name with name 0 and language 0 the whole type; a
// directory left empty goes too. False only when the handle is not usable.
bool UpdateResourceW(TResourceUpdate* handle, const TResourceId& type, const TResourceId& name,
                     quint16 language, const std::optional<QByteArray>& data);
// UpdateResourceW with language 0 and everything the stream holds from its start.
bool LoadFileResourceFromStream(TResourceUpdate* handle, const TResourceId& type, const TResourceId& name,
                                QIODevice& stream);

struct TResourceData {
    QByteArray Data;
    bool InFile = false; // still the file's bytes, not set in this session
};
std::optional<TResourceData> GetResourceData(TResourceUpdate* handle, const TResourceId& type,
                                             const TResourceId& name, quint16 language);

// Writes the changes unless discard, then releases the file. False when writing failed (the
// program is then as it was) or the handle is empty.
bool EndUpdateResourceW(TResourceUpdateHandle handle, bool discard);

// Icon groups: type 14 lists the icons (type 3) of a group in the .ico layout.
// The index-th group's key; nothing past the last.
std::optional<TResourceId> GetIconGroupName(TResourceUpdate* handle, int index);
// The first language the group has; 0 when it has none.
quint16 GetIconGroupLanguage(TResourceUpdate* handle, const TResourceId& group);
// Writes the group as a .ico file; true when at least one icon was written.
bool SaveIconGroupToFile(TResourceUpdate* handle, const TResourceId& group, quint16 language,
                         const QString& fileName);
// The same as the bytes of a .ico file; nothing when no icon of the group is there.
std::optional<QByteArray> IconGroupToIcoData(TResourceUpdate* handle, const TResourceId& group,
                                             quint16 language);
// Replaces the group by the icons of the .ico file (reusing the group's icon IDs, else from 50 up).
// False for a file that is not a sound .ico (nothing changed then).
bool LoadIconGroupFromFile(TResourceUpdate* handle, const TResourceId& group, quint16 language,
                           const QString& fileName);
bool LoadIconGroupFromData(TResourceUpdate* handle, const TResourceId& group, quint16 language,
                           const QByteArray& ico);
void DeleteIconGroup(TResourceUpdate* handle, const TResourceId& group, quint16 language);
// The program's first icon group as .ico bytes; nothing when it has none.
std::optional<QByteArray> ReadExeIcon(const QString& programFile);
// Makes the .ico file the program's first icon group (group 1 when it has none) and writes it.
bool ReplaceExeIcon(const QString& programFile, const QString& iconFile);

// One icon of a .ico file: its 12 directory bytes (size, colours, planes, bits, byte count) and image.
struct TIcoImage {
    QByteArray Directory;
    QByteArray Image;
};
// Reads a .ico file checking every count, offset and size; nothing for anything unsound.
std::optional<std::vector<TIcoImage>> ParseIcoFile(const QByteArray& ico);
