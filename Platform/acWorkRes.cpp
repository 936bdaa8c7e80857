/*
 * Edits the resources stored behind an ELF program's own bytes. Begin locks the file and builds a
 * tree that holds only offsets and sizes for stored data. Updates and deletions change that tree
 * in memory, and bytes are read through the locked descriptor when they are needed. End gathers
 * every leaf, then writes the program bytes and a new store to a replacement file. The icon
 * functions sit on top and translate between the .ico layout and a group resource with separate
 * icon resources.
 */
#include "acWorkRes.h"

#include "uAppendedStore.h"
#include "uPlatformFiles.h"
#include "uPlatformLog.h"
#include "uReplaceFile.h"

#include <QFile>
#include <QIODevice>
#include <QSaveFile>
#include <QtEndian>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

// Icon IDs are written into a group as 16-bit values, so a larger number could not be stored
// there.
constexpr int MaxResourceId = 0xFFFF;
// New icons are numbered from here when the group had none to reuse.
constexpr int FirstNewIconId = 50;
// Three 16-bit fields: a zero, the kind and the entry count. Group and .ico files both start this
// way.
constexpr qsizetype GroupHeaderSize = 6;
// The 12 shared bytes followed by a 2-byte icon ID.
constexpr qsizetype GroupEntrySize = 14;
// The 12 shared bytes followed by the 4-byte offset of the image in the file.
constexpr qsizetype IcoEntrySize = 16;
constexpr qsizetype IcoEntryBytes = 12; // what a group entry and a .ico entry share
constexpr quint16 IconResourceKind = 1; // the header's type: icons, not cursors
const QString RCDataText = QStringLiteral("RCDATA");

// One node type serves all three levels. A leaf's bytes come from NewData when it is set, even if
// that is empty, and otherwise from Offset and Size in the open file.
struct TResNode {
    TResourceId Id;
    std::vector<TResNode> Children; // directories only
    std::optional<QByteArray> NewData;
    qint64 Offset = 0; // the data in the file, when not NewData
    qint64 Size = 0;
};

// Named keys first in ascending order, then numbered ones ascending.
bool Before(const TResourceId& a, const TResourceId& b) {
    if (a.IsNamed() != b.IsNamed())
        return a.IsNamed();
    // Names compare by code unit, so "Z" comes before "a".
    return a.IsNamed() ? a.Name < b.Name : a.Id < b.Id;
}

// The iterator points into a vector, so an insertion or erasure in the same list can invalidate
// it.
std::vector<TResNode>::iterator Find(std::vector<TResNode>& list, const TResourceId& id) {
    return std::find_if(list.begin(), list.end(), [&](const TResNode& node) { return node.Id == id; });
}

// Inserts at the sorted place, which keeps the list in the order lower_bound itself depends on.
// The reference holds only until the same list changes again, though adding to the returned node's
// Children leaves it valid.
TResNode& FindOrInsert(std::vector<TResNode>& list, const TResourceId& id) {
    const auto found = Find(list, id);
    if (found != list.end())
        return *found;
    const auto at =
        std::lower_bound(list.begin(), list.end(), id,
                         [](const TResNode& node, const TResourceId& key) { return Before(node.Id, key); });
    TResNode node;
    node.Id = id;
    return *list.insert(at, std::move(node));
}

// A name passes whatever its text, and a number must lie in 0 to 65535.
bool ValidId(const TResourceId& id) {
    return id.IsNamed() || (id.Id >= 0 && id.Id <= MaxResourceId);
}

// Does not check bounds, so callers compare the size first.
quint16 Get16(const QByteArray& data, qsizetype at) {
    return qFromLittleEndian<quint16>(data.constData() + at);
}

quint32 Get32(const QByteArray& data, qsizetype at) {
    return qFromLittleEndian<quint32>(data.constData() + at);
}

// Appends the low byte first whatever the machine's order: 0x0102 becomes 02 01.
void Put16(QByteArray& data, quint16 value) {
    char bytes[2];
    qToLittleEndian(value, bytes);
    data.append(bytes, 2);
}

void Put32(QByteArray& data, quint32 value) {
    char bytes[4];
    qToLittleEndian(value, bytes);
    data.append(bytes, 4);
}

void Log(const QString& text) {
    PlatformLog(QStringLiteral(":acWorkRes ") + text);
}

} // namespace

// The state behind a handle: the locked descriptor, the length of the program part and the
// resource tree. It owns the descriptor, so destroying it ends the session on every path.
class TResourceUpdate {
public:
    QString FileName;
    int Descriptor = -1;
    // How many bytes End copies from the start of the file, which leaves the old store out of the
    // copy.
    qint64 ProgramSize = 0;
    std::vector<TResNode> Types;

    ~TResourceUpdate() {
        if (Descriptor >= 0)
            ::close(Descriptor); // also drops the lock
    }

    // Walks type, name and language and gives nullptr at the first level that is missing. The
    // pointer goes stale once the tree changes.
    TResNode* Entry(const TResourceId& type, const TResourceId& name, quint16 language) {
        const auto t = Find(Types, type);
        if (t == Types.end())
            return nullptr;
        const auto n = Find(t->Children, name);
        if (n == t->Children.end())
            return nullptr;
        const auto l = Find(n->Children, TResourceId(language));
        return l == n->Children.end() ? nullptr : &*l;
    }

    // The entry's bytes, from its own buffer or from the file; nothing when the file fails us.
    std::optional<QByteArray> Bytes(const TResNode& entry) const {
        if (entry.NewData)
            return *entry.NewData;
        // pread may return fewer bytes than asked for, so the loop continues from what has
        // arrived. It takes its own position, so reads do not disturb each other.
        QByteArray data(entry.Size, Qt::Uninitialized);
        qint64 done = 0;
        while (done < entry.Size) {
            const ssize_t got =
                ::pread(Descriptor, data.data() + done, static_cast<size_t>(entry.Size - done),
                        static_cast<off_t>(entry.Offset + done));
            if (got < 0 && errno == EINTR)
                continue;
            // Zero means the file ends before the entry does. That counts as a failure, since part
            // of the buffer would be uninitialized.
            if (got <= 0)
                return std::nullopt;
            done += got;
        }
        return data;
    }
};

// Defined here because the header only declares TResourceUpdate, and the delete needs the full
// type to run its destructor.
void TResourceUpdateDeleter::operator()(TResourceUpdate* handle) const {
    delete handle;
}

QString ResourceIdToStoreText(const TResourceId& id, bool isType) {
    if (id.IsNamed())
        return id.Name;
    // Only a type gets the word: a resource named by the number 10 is stored as "#10".
    if (isType && id.Id == ResourceTypeRCData)
        return RCDataText;
    return u'#' + QString::number(id.Id);
}

TResourceId ResourceIdFromStoreText(const QString& text, bool isType) {
    if (isType && text == RCDataText)
        return TResourceId(ResourceTypeRCData);
    // Six characters are "#" and five digits, the longest number allowed. "#65535" becomes a
    // number, while "#65536" passes this test but exceeds the maximum and stays a text name.
    if (text.startsWith(u'#') && text.size() > 1 && text.size() <= 6) {
        bool ok = false;
        const int number = text.mid(1).toInt(&ok);
        // toInt also accepts a sign, so "#-5" would convert. The digit check keeps such text a
        // name.
        const bool digits = std::all_of(text.begin() + 1, text.end(), [](QChar c) { return c.isDigit(); });
        if (ok && digits && number <= MaxResourceId)
            return TResourceId(number);
    }
    return TResourceId(text);
}

// Each failure goes through the lambda, which reports the reason and returns an empty handle. The
// local handle is then destroyed, closing the descriptor and dropping any lock it held.
TResourceUpdateHandle BeginUpdateResourceW(const QString& fileName, bool deleteExisting, bool forWriting,
                                           QString* error) {
    const auto fail = [&](const QString& why) {
        if (error)
            *error = why;
        Log(QStringLiteral("BeginUpdateResourceW(%1): %2").arg(fileName, why));
        return TResourceUpdateHandle();
    };
    TResourceUpdateHandle handle(new TResourceUpdate);
    handle->FileName = fileName;
    // O_NOFOLLOW refuses a path whose last part is a symbolic link. O_CLOEXEC keeps the
    // descriptor, and the lock tied to it, out of programs started meanwhile.
    handle->Descriptor = ::open(QFile::encodeName(fileName).constData(),
                                (forWriting ? O_RDWR : O_RDONLY) | O_CLOEXEC | O_NOFOLLOW);
    if (handle->Descriptor < 0)
        return fail(QString::fromLocal8Bit(std::strerror(errno)));
    // LOCK_NB makes a file locked by another holder fail at once instead of blocking the thread.
    if (::flock(handle->Descriptor, (forWriting ? LOCK_EX : LOCK_SH) | LOCK_NB) != 0)
        return fail(QString::fromLocal8Bit(std::strerror(errno)));
    // A file shorter than four bytes fails here too, because pread returns less than the full
    // size.
    char magic[4] = {};
    if (::pread(handle->Descriptor, magic, sizeof(magic), 0) != sizeof(magic) ||
        std::memcmp(magic,
                    "\x7F"
                    "ELF",
                    sizeof(magic)) != 0)
        return fail(QStringLiteral("not an ELF program"));

    // The store is opened even with deleteExisting, because its ProgramSize tells End where the
    // program part stops.
    const TAppendedStore store = TAppendedStore::Open(fileName);
    handle->ProgramSize = store.ProgramSize();
    if (!deleteExisting) {
        for (const TStoreEntry& stored : store.Entries()) {
            const TResourceId type = ResourceIdFromStoreText(stored.Type, true);
            const TResourceId name = ResourceIdFromStoreText(stored.Name, false);
            TResNode& typeNode = FindOrInsert(handle->Types, type);
            TResNode& nameNode = FindOrInsert(typeNode.Children, name);
            // The store's reader takes the first of twins; so do we.
            if (Find(nameNode.Children, TResourceId(stored.Language)) != nameNode.Children.end())
                continue;
            TResNode& entry = FindOrInsert(nameNode.Children, TResourceId(stored.Language));
            // Only the place is noted. The data is read when someone asks for it or at the end, so
            // the descriptor must stay open until then.
            entry.Offset = stored.Offset;
            entry.Size = stored.Size;
        }
    }
    return handle;
}

// Changes the tree only; the file stays as it is until EndUpdateResourceW. Deleting something that
// is not there also returns true.
bool UpdateResourceW(TResourceUpdate* handle, const TResourceId& type, const TResourceId& name,
                     quint16 language, const std::optional<QByteArray>& data) {
    if (!handle || !ValidId(type) || !ValidId(name))
        return false;
    const TResourceId lang(language);
    if (data) {
        TResNode& entry =
            FindOrInsert(FindOrInsert(FindOrInsert(handle->Types, type).Children, name).Children, lang);
        // An empty array is still data and leaves a resource of size zero. Only a missing optional
        // means deletion.
        entry.NewData = *data;
        entry.Offset = 0;
        entry.Size = data->size();
        return true;
    }
    const auto t = Find(handle->Types, type);
    if (t == handle->Types.end())
        return true;
    const auto n = Find(t->Children, name);
    if (n == t->Children.end()) {
        if (!name.IsNamed() && name.Id == 0 && language == 0)
            handle->Types.erase(t);
        return true;
    }
    const auto l = Find(n->Children, lang);
    const bool hadLanguage = l != n->Children.end();
    // For a name that has only language 7, deleting language 5 stops here with nothing changed,
    // while deleting language 0 goes on and removes the whole name.
    if (!hadLanguage && language != 0)
        return true;
    if (hadLanguage)
        n->Children.erase(l);
    // Erasing runs from the inside out: the language, then the name, then the type. Each outer
    // iterator stays valid until its own erase, and no empty directory is left behind.
    if (!hadLanguage || n->Children.empty())
        t->Children.erase(n);
    if (t->Children.empty())
        handle->Types.erase(t);
    return true;
}

bool LoadFileResourceFromStream(TResourceUpdate* handle, const TResourceId& type, const TResourceId& name,
                                QIODevice& stream) {
    // A sequential stream cannot be rewound, so it is read from where it stands.
    if (!stream.isReadable() || (!stream.isSequential() && !stream.seek(0)))
        return false;
    return UpdateResourceW(handle, type, name, 0, stream.readAll());
}

std::optional<TResourceData> GetResourceData(TResourceUpdate* handle, const TResourceId& type,
                                             const TResourceId& name, quint16 language) {
    if (!handle)
        return std::nullopt;
    const TResNode* entry = handle->Entry(type, name, language);
    if (!entry)
        return std::nullopt;
    const auto bytes = handle->Bytes(*entry);
    if (!bytes)
        return std::nullopt;
    // The flag turns false once the entry was set in this session, even if the same bytes were set
    // again.
    return TResourceData{*bytes, !entry->NewData.has_value()};
}

// Takes the handle by value, so the descriptor and lock are released on every return. A discard
// counts as success and does not touch the file.
bool EndUpdateResourceW(TResourceUpdateHandle handle, bool discard) {
    if (!handle)
        return false;
    if (discard)
        return true;
    // All resource bytes are gathered before the replacement begins, so an unreadable old entry
    // ends the call before anything is written.
    std::vector<TStoreResource> resources;
    for (const TResNode& type : handle->Types)
        for (const TResNode& name : type.Children)
            for (const TResNode& entry : name.Children) {
                const auto bytes = handle->Bytes(entry);
                if (!bytes) {
                    Log(QStringLiteral("EndUpdateResourceW(%1): the old store is unreadable")
                            .arg(handle->FileName));
                    return false;
                }
                resources.push_back({ResourceIdToStoreText(type.Id, true),
                                     ResourceIdToStoreText(name.Id, false), static_cast<quint16>(entry.Id.Id),
                                     *bytes});
            }

    TFileReplacement replacement(handle->FileName);
    const TPlatformFileResult begun = replacement.Begin();
    if (!begun.Ok()) {
        Log(QStringLiteral("EndUpdateResourceW(%1): %2").arg(handle->FileName, begun.Text));
        return false;
    }
    TCreatedFile& out = replacement.Stream();
    constexpr qint64 Chunk = 1 << 20;
    QByteArray buffer(Chunk, Qt::Uninitialized);
    // Copies the program part in pieces of at most 1 MiB: 2.5 MiB takes reads of 1, 1 and 0.5 MiB
    // when none falls short. The minimum keeps the last read from running into the old store.
    for (qint64 done = 0; done < handle->ProgramSize;) {
        const ssize_t got = ::pread(handle->Descriptor, buffer.data(),
                                    static_cast<size_t>(std::min(Chunk, handle->ProgramSize - done)),
                                    static_cast<off_t>(done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {
            Log(QStringLiteral("EndUpdateResourceW(%1): the program is unreadable").arg(handle->FileName));
            replacement.Abandon();
            return false;
        }
        out.write(buffer.constData(), got);
        done += got;
    }
    // Without any resource left, the new file is the bare program with no store behind it.
    if (!resources.empty())
        out.write(BuildAppendedStore(handle->ProgramSize, resources));
    // The writes above are not checked one by one; this single test before the commit covers them
    // all.
    if (replacement.WriteFailed()) {
        Log(QStringLiteral("EndUpdateResourceW(%1): %2")
                .arg(replacement.TempName(), PlatformErrorText(out.Error())));
        replacement.Abandon();
        return false;
    }
    const TPlatformFileResult committed = replacement.Commit();
    if (!committed.Ok()) {
        Log(QStringLiteral("EndUpdateResourceW(%1): %2").arg(handle->FileName, committed.Text));
        return false;
    }
    // The new program is already in place, so a failure here is only logged and the call still
    // succeeds.
    const TPlatformFileResult removed = replacement.RemoveErased();
    if (!removed.Ok())
        Log(QStringLiteral("EndUpdateResourceW(%1): %2").arg(replacement.ErasedName(), removed.Text));
    return true;
}

// The index follows the tree's order, so group 0 is the first named group if there is one,
// otherwise the lowest number.
std::optional<TResourceId> GetIconGroupName(TResourceUpdate* handle, int index) {
    if (!handle || index < 0)
        return std::nullopt;
    const auto t = Find(handle->Types, TResourceId(ResourceTypeGroupIcon));
    if (t == handle->Types.end() || index >= static_cast<int>(t->Children.size()))
        return std::nullopt;
    return t->Children[static_cast<size_t>(index)].Id;
}

// The result 0 can also mean that the group's first language is 0, so it does not prove that the
// group is missing.
quint16 GetIconGroupLanguage(TResourceUpdate* handle, const TResourceId& group) {
    if (!handle)
        return 0;
    const auto t = Find(handle->Types, TResourceId(ResourceTypeGroupIcon));
    if (t == handle->Types.end())
        return 0;
    const auto n = Find(t->Children, group);
    if (n == t->Children.end() || n->Children.empty())
        return 0;
    return static_cast<quint16>(n->Children.front().Id.Id);
}

namespace {

// The icon IDs a group lists; nothing when the group data are unsound.
std::optional<std::vector<TIcoImage>> GroupEntries(const QByteArray& group, std::vector<int>& ids) {
    if (group.size() < GroupHeaderSize)
        return std::nullopt;
    // The count sits after the zero and the kind. Two entries need 6 + 2 * 14 = 34 bytes, and a
    // shorter group is refused before any entry is read.
    const quint16 count = Get16(group, 4);
    if (group.size() < GroupHeaderSize + GroupEntrySize * count)
        return std::nullopt;
    std::vector<TIcoImage> entries;
    for (int i = 0; i < count; ++i) {
        const qsizetype at = GroupHeaderSize + GroupEntrySize * i;
        // The image stays empty because a group holds only IDs; entries and ids run in parallel,
        // so the caller can look up each image by position.
        entries.push_back({group.mid(at, IcoEntryBytes), QByteArray()});
        ids.push_back(Get16(group, at + IcoEntryBytes));
    }
    return entries;
}

std::optional<QByteArray> GroupData(TResourceUpdate* handle, const TResourceId& group, quint16 language) {
    const auto data = GetResourceData(handle, TResourceId(ResourceTypeGroupIcon), group, language);
    if (!data)
        return std::nullopt;
    return data->Data;
}

// Finds the first number from start up that no icon uses in any language, or -1 when none is left.
// Numbers below start are not tried. The handle must not be null.
int NextFreeIconId(TResourceUpdate* handle, int start) {
    const auto t = Find(handle->Types, TResourceId(ResourceTypeIcon));
    for (int id = start; id <= MaxResourceId; ++id)
        if (t == handle->Types.end() || Find(t->Children, TResourceId(id)) == t->Children.end())
            return id;
    return -1;
}

} // namespace

std::optional<QByteArray> IconGroupToIcoData(TResourceUpdate* handle, const TResourceId& group,
                                             quint16 language) {
    const auto groupData = GroupData(handle, group, language);
    if (!groupData)
        return std::nullopt;
    std::vector<int> ids;
    auto entries = GroupEntries(*groupData, ids);
    if (!entries)
        return std::nullopt;
    // Icons the group lists but the tree lacks are skipped, so the count and offsets written below
    // come from this list and not from the group.
    std::vector<TIcoImage> found;
    for (size_t i = 0; i < entries->size(); ++i) {
        const auto image =
            GetResourceData(handle, TResourceId(ResourceTypeIcon), TResourceId(ids[i]), language);
        if (!image)
            continue;
        TIcoImage icon = (*entries)[i];
        // The byte count is the image's own, whatever the group said.
        qToLittleEndian<quint32>(static_cast<quint32>(image->Data.size()), icon.Directory.data() + 8);
        icon.Image = image->Data;
        found.push_back(std::move(icon));
    }
    if (found.empty())
        return std::nullopt;
    QByteArray ico;
    Put16(ico, 0);
    Put16(ico, IconResourceKind);
    Put16(ico, static_cast<quint16>(found.size()));
    // Images follow the header and all entries. With two icons the first starts at 6 + 2 * 16 =
    // 38, and if it has 100 bytes the second starts at 138.
    quint32 offset =
        static_cast<quint32>(GroupHeaderSize + IcoEntrySize * static_cast<qsizetype>(found.size()));
    for (const TIcoImage& icon : found) {
        ico.append(icon.Directory);
        Put32(ico, offset);
        offset += static_cast<quint32>(icon.Image.size());
    }
    // Must run in the same order as the loop above, or the offsets would point at the wrong
    // images.
    for (const TIcoImage& icon : found)
        ico.append(icon.Image);
    return ico;
}

bool SaveIconGroupToFile(TResourceUpdate* handle, const TResourceId& group, quint16 language,
                         const QString& fileName) {
    const auto ico = IconGroupToIcoData(handle, group, language);
    if (!ico)
        return false;
    // QSaveFile replaces the target only at commit, so a failed write leaves an existing file as
    // it was.
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly) || file.write(*ico) != ico->size() || !file.commit()) {
        Log(QStringLiteral("SaveIconGroupToFile(%1): %2").arg(fileName, file.errorString()));
        return false;
    }
    return true;
}

std::optional<std::vector<TIcoImage>> ParseIcoFile(const QByteArray& ico) {
    if (ico.size() < GroupHeaderSize || Get16(ico, 0) != 0 || Get16(ico, 2) != IconResourceKind)
        return std::nullopt;
    const quint16 count = Get16(ico, 4);
    // An icon file without icons is refused, as is one too short for the entries it announces.
    if (count == 0 || ico.size() < GroupHeaderSize + IcoEntrySize * count)
        return std::nullopt;
    std::vector<TIcoImage> icons;
    for (int i = 0; i < count; ++i) {
        const qsizetype at = GroupHeaderSize + IcoEntrySize * i;
        const quint32 size = Get32(ico, at + 8);
        const quint32 offset = Get32(ico, at + 12);
        const qint64 first = GroupHeaderSize + IcoEntrySize * count;
        // The offset is compared with the file size first, so the subtraction cannot go negative.
        // In a 100-byte file with one entry, images may start at 22, and there a size of 78 fits
        // while 79 is refused.
        if (size == 0 || offset < first || offset > ico.size() || size > ico.size() - qint64(offset))
            return std::nullopt;
        icons.push_back({ico.mid(at, IcoEntryBytes), ico.mid(offset, size)});
    }
    return icons;
}

// Removes the icons before the group, since the group's data is what names them. A group with
// unsound data is still removed, but its icons stay.
void DeleteIconGroup(TResourceUpdate* handle, const TResourceId& group, quint16 language) {
    const auto groupData = GroupData(handle, group, language);
    if (!groupData)
        return;
    std::vector<int> ids;
    // Each icon is looked up first because deleting a missing language 0 would remove that icon in
    // all its other languages.
    if (GroupEntries(*groupData, ids))
        for (int id : ids)
            if (handle->Entry(TResourceId(ResourceTypeIcon), TResourceId(id), language))
                UpdateResourceW(handle, TResourceId(ResourceTypeIcon), TResourceId(id), language,
                                std::nullopt);
    UpdateResourceW(handle, TResourceId(ResourceTypeGroupIcon), group, language, std::nullopt);
}

bool LoadIconGroupFromData(TResourceUpdate* handle, const TResourceId& group, quint16 language,
                           const QByteArray& ico) {
    if (!handle || !ValidId(group))
        return false;
    // Parsing comes before any change, so an unsound file leaves the tree as it was.
    const auto icons = ParseIcoFile(ico);
    if (!icons) {
        Log(QStringLiteral("LoadIconGroupFromData: not a sound icon file"));
        return false;
    }
    std::vector<int> reused;
    if (const auto old = GroupData(handle, group, language)) {
        // The IDs must be read before the deletion, as they are gone with the group's data.
        GroupEntries(*old, reused);
        DeleteIconGroup(handle, group, language);
    }
    // If the old group used 3 and 4 and the new file has three icons, the first two take 3 and 4.
    // The third searches from 3, finds both taken again and gets 5 if that is free.
    const int start = reused.empty() ? FirstNewIconId : *std::min_element(reused.begin(), reused.end());
    QByteArray groupData;
    Put16(groupData, 0);
    Put16(groupData, IconResourceKind);
    Put16(groupData, static_cast<quint16>(icons->size()));
    for (size_t i = 0; i < icons->size(); ++i) {
        const int id = i < reused.size() ? reused[i] : NextFreeIconId(handle, start);
        // Each image is stored before the next ID is sought, so the search cannot return the same
        // number twice. A failure here comes after the old group was removed, so the caller should
        // discard the session.
        if (id < 0 || !UpdateResourceW(handle, TResourceId(ResourceTypeIcon), TResourceId(id), language,
                                       (*icons)[i].Image))
            return false;
        // The 12 directory bytes and the ID make up one 14-byte group entry.
        groupData.append((*icons)[i].Directory);
        Put16(groupData, static_cast<quint16>(id));
    }
    return UpdateResourceW(handle, TResourceId(ResourceTypeGroupIcon), group, language, groupData);
}

bool LoadIconGroupFromFile(TResourceUpdate* handle, const TResourceId& group, quint16 language,
                           const QString& fileName) {
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        Log(QStringLiteral("LoadIconGroupFromFile(%1): %2").arg(fileName, file.errorString()));
        return false;
    }
    return LoadIconGroupFromData(handle, group, language, file.readAll());
}

std::optional<QByteArray> ReadExeIcon(const QString& programFile) {
    // A failed begin needs no check of its own: GetIconGroupName returns nothing for a null
    // handle.
    TResourceUpdateHandle handle = BeginUpdateResourceW(programFile, false, false);
    const auto group = GetIconGroupName(handle.get(), 0);
    if (!group)
        return std::nullopt;
    return IconGroupToIcoData(handle.get(), *group, GetIconGroupLanguage(handle.get(), *group));
}

bool ReplaceExeIcon(const QString& programFile, const QString& iconFile) {
    TResourceUpdateHandle handle = BeginUpdateResourceW(programFile, false, true);
    if (!handle)
        return false;
    // A program without an icon group gets its first one.
    const TResourceId group = GetIconGroupName(handle.get(), 0).value_or(TResourceId(1));
    // The old group is deleted in its own first language, while the new one is written under
    // language 0. The load then finds no group to take IDs from, so its icons get the first free
    // numbers from 50 up.
    DeleteIconGroup(handle.get(), group, GetIconGroupLanguage(handle.get(), group));
    const bool loaded = LoadIconGroupFromFile(handle.get(), group, 0, iconFile);
    // A failed load turns the end into a discard, which keeps the half-changed tree out of the
    // file.
    const bool written = EndUpdateResourceW(std::move(handle), !loaded);
    // Both results are needed, because a discard alone also returns true.
    return loaded && written;
}
