/*
 * Keeps a collection's folder list in the settings, one subkey per folder, beside a single value
 * that notes folders taken off the list. Saving first compares the stored list with the new one to
 * bring those notes up to date, then replaces the subkeys and announces the change. A full
 * synchronisation run later reads the notes, takes the records out and clears what it has handled.
 * Nothing is held between calls, so the settings are the only state the functions share.
 */
#include "uDatabaseDirectories.h"

#include "uCollectionEvents.h"
#include "uDBRegistry.h"
#include "uExceptions.h"
#include "uPathUtils.h"
#include "uSettings.h"
#include "uSpecialFolders.h"
#include "uTranslate.h"

#include <algorithm>

namespace {

// These names are the stored format: with one of them changed, lists saved earlier are no longer
// found.
const QString DirectoriesKey = QStringLiteral("\\Directories");
const QString NameValue = QStringLiteral("Name");
const QString PathValue = QStringLiteral("Path");
const QString SortOrderValue = QStringLiteral("SortOrder");
const QString DefaultFolderName = QStringLiteral("My Pictures");
const QString DefaultFolderScope = QStringLiteral("Explorer");
const QString RemovedFoldersValue = QStringLiteral("RemovedFolders");

QString DirectoriesKeyOf(const QString& collectionFile) {
    return GetCollectionRegKey(collectionFile) + DirectoriesKey;
}

} // namespace

TDatabaseDirectory::TDatabaseDirectory(const QString& path, qint32 sortOrder, const QString& name)
    : Path(path), Name(name), SortOrder(sortOrder) {}

std::unique_ptr<TDataObject> TDatabaseDirectory::Clone() const {
    return std::make_unique<TDatabaseDirectory>(Path, SortOrder, Name);
}

void TDatabaseDirectory::Assign(const TDataObject* source) {
    if (!source)
        return;
    // Checked before any field is written, so a refused source leaves this object as it was.
    const auto* directory = dynamic_cast<const TDatabaseDirectory*>(source);
    if (!directory)
        throw Exception(QStringLiteral("Invalid class typecast"));
    Path = directory->Path;
    Name = directory->Name;
    SortOrder = directory->SortOrder;
}

// Items the list held before are destroyed, so pointers to them must not be kept across the call.
// Folders with an equal SortOrder stay in the order in which their keys were listed.
void ReadDatabaseSyncDirectories(TDatabaseDirectoryList& list, const QString& collectionFile) {
    list.clear();
    const QString key = DirectoriesKeyOf(collectionFile);
    TBDRegistry registry(RootCurrentUser, false);
    registry.OpenKey(key, true);
    QStringList names;
    registry.GetKeyNames(names);

    for (const QString& keyName : names) {
        TBDRegistry folder(RootCurrentUser, true);
        if (!folder.OpenKey(key + u'\\' + keyName, false))
            continue;
        // The key name stands in only when the value is absent; a name stored as empty stays
        // empty, and the folder is then left out below.
        const QString name = folder.ValueExists(NameValue) ? folder.ReadString(NameValue) : keyName;
        const QString path = folder.ValueExists(PathValue) ? folder.ReadString(PathValue) : QString();
        const qint32 sortOrder =
            folder.ValueExists(SortOrderValue) ? folder.ReadInteger(SortOrderValue, 0) : 0;
        if (!name.isEmpty() && !path.isEmpty())
            list.push_back(std::make_unique<TDatabaseDirectory>(path, sortOrder, name));
    }
    // Compared, not subtracted: the difference of two 32-bit orders can overflow.
    std::stable_sort(list.begin(), list.end(),
                     [](const auto& a, const auto& b) { return a->SortOrder < b->SortOrder; });
}

namespace {

bool InAnyOf(const QString& folder, const TDatabaseDirectoryList& list) {
    return std::any_of(list.begin(), list.end(), [&](const auto& directory) {
        return IsInFolder(folder, WithoutTrailingSlash(directory->Path));
    });
}

// One string holds all the folders, one per line. An empty list is written as an empty string,
// which reads back as no folders because empty parts are skipped.
void WriteRemovedFolders(const QString& collectionFile, const QStringList& folders) {
    TBDRegistry registry(RootCurrentUser, false);
    registry.OpenKey(GetCollectionRegKey(collectionFile), true);
    registry.WriteString(RemovedFoldersValue, folders.join(u'\n'));
}

} // namespace

QStringList ReadRemovedSyncDirectories(const QString& collectionFile) {
    TBDRegistry registry(RootCurrentUser, true);
    if (!registry.OpenKey(GetCollectionRegKey(collectionFile), false) ||
        !registry.ValueExists(RemovedFoldersValue))
        return {};
    return registry.ReadString(RemovedFoldersValue).split(u'\n', Qt::SkipEmptyParts);
}

// The notes are read afresh and only the handled folders leave them: with A, B and C noted and A
// and B handled, C waits for a later run.
void ForgetRemovedSyncDirectories(const QString& collectionFile, const QStringList& handled) {
    QStringList left = ReadRemovedSyncDirectories(collectionFile);
    for (const QString& folder : handled)
        left.removeAll(folder);
    WriteRemovedFolders(collectionFile, left);
}

void SaveDatabaseSyncDirectories(const TDatabaseDirectoryList& list, const QString& collectionFile) {
    // A folder taken off the list takes its pictures out of the collection at the next run, unless
    // another folder of the list still holds them; one put back before that keeps them.
    {
        TDatabaseDirectoryList old;
        ReadDatabaseSyncDirectories(old, collectionFile);
        // Starts from the earlier notes, so a removal no run has handled yet survives further
        // saves.
        QStringList removed = ReadRemovedSyncDirectories(collectionFile);
        for (const auto& directory : old) {
            const QString folder = WithoutTrailingSlash(directory->Path);
            if (!folder.isEmpty() && !removed.contains(folder))
                removed.append(folder);
        }
        // Every old folder was added above, even those that stay; this drops what the new list
        // covers. With "/c" noted, "/a" and "/b" stored and "/b" and "/c" in the new list, only
        // "/a" remains.
        removed.erase(std::remove_if(removed.begin(), removed.end(),
                                     [&](const QString& folder) { return InAnyOf(folder, list); }),
                      removed.end());
        WriteRemovedFolders(collectionFile, removed);
    }
    const QString key = DirectoriesKeyOf(collectionFile);
    TBDRegistry registry(RootCurrentUser, false);
    registry.OpenKey(key, true);
    QStringList names;
    registry.GetKeyNames(names);
    // All old keys go first: three stored folders replaced by two would otherwise leave key "2"
    // behind.
    for (const QString& name : names)
        registry.DeleteKey(key + u'\\' + name);

    // The key is only the position in the list. Reading sorts by SortOrder, so items saved as "0"
    // and "1" with orders 5 and 1 come back swapped.
    for (size_t i = 0; i < list.size(); ++i) {
        const TDatabaseDirectory& directory = *list[i];
        TBDRegistry folder(RootCurrentUser, false);
        folder.OpenKey(key + u'\\' + QString::number(i), true);
        folder.WriteString(NameValue, directory.Name);
        folder.WriteString(PathValue, directory.Path);
        folder.WriteInteger(SortOrderValue, directory.SortOrder);
    }

    // Comes after the last write, so whoever reads the list in answer to the event gets the new
    // one.
    CollectionEvents().DoIDEvent(nullptr, 0, TChangedFields{cfCollectionFolders}, TEventValues());
}

void CheckDefaultSyncDirectories(const QString& collectionFile) {
    TDatabaseDirectoryList list;
    ReadDatabaseSyncDirectories(list, collectionFile);
    if (!list.empty())
        return;
    // The name is translated once and stored as text, so a later change of language does not alter
    // it.
    list.push_back(std::make_unique<TDatabaseDirectory>(
        GetMyPicturesFolder(), 0, TranslateText(DefaultFolderName, DefaultFolderScope)));
    SaveDatabaseSyncDirectories(list, collectionFile);
}

bool PathInCollectionFolders(const QString& collectionFile, const QString& path, bool pathIsFolder) {
    // Cut before the folder is taken, so "/p/a/" and "/p/a" give the same answer.
    const QString item = WithoutTrailingSlash(path);
    if (item.isEmpty())
        return false;
    // A bare name without a folder lies nowhere.
    const QString folder = pathIsFolder ? item : FolderOfFile(item);
    if (folder.isEmpty())
        return false;

    TDatabaseDirectoryList list;
    ReadDatabaseSyncDirectories(list, collectionFile);
    return InAnyOf(folder, list);
}
