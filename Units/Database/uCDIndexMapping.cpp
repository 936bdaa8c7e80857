/*
 * Builds the folder tree of a disc export in memory, then walks it to copy the sources to disk,
 * delete them, or list the disc names for the database. Adding, deleting and pasting act on the
 * current folder, which navigation moves. Each folder owns its children, while the clipboard and
 * the current folder are plain pointers into the tree, so entries must leave the clipboard before
 * they are freed. The label has to be set before copying or listing names, and the copy has to
 * come before the sources are deleted, because it records the target folder that the deletion
 * compares against.
 */
#include "uCDIndexMapping.h"

#include "uCDIndexFile.h"
#include "uDBContext.h"
#include "uDBDataSets.h"
#include "uDBFiles.h"
#include "uLogger.h"
#include "uMediaItem.h"
#include "uMediaRepository.h"
#include "uPathUtils.h"
#include "uPlatformFileOperations.h"
#include "uRecordFiles.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>

#include <algorithm>

namespace {

const QString RootName = QStringLiteral("\\");
const QChar DiscSeparator = u'\\';
const QString DiscMarker = QStringLiteral("::");
// Beside the destination while a file is copied, so an old file there is replaced only by a
// complete one.
const QString PartialSuffix = QStringLiteral(".lumoria-part");

// Decides whether two entries clash. It folds all letters, unlike NameLess, which folds only ASCII
// for sorting.
bool SameName(const QString& a, const QString& b) {
    return a.toLower() == b.toLower();
}

char16_t FoldAscii(char16_t c) {
    return (c >= u'a' && c <= u'z') ? char16_t(c - u'a' + u'A') : c;
}

// Letters are compared in upper case, so an underscore sorts after them. When one name begins with
// the other, the shorter comes first.
bool NameLess(const QString& a, const QString& b) {
    const qsizetype n = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t x = FoldAscii(a.at(i).unicode());
        const char16_t y = FoldAscii(b.at(i).unicode());
        if (x != y)
            return x < y;
    }
    return a.size() < b.size();
}

qint64 SizeOfFile(const QString& fileName) {
    const QFileInfo info(fileName);
    return info.isFile() ? info.size() : 0;
}

// "a.jpg" -> "a (2).jpg", a folder "Rome" -> "Rome (2)".
QString NumberedName(const QString& name, bool isFile, int number) {
    // Only the last dot counts: "a.tar.gz" becomes "a.tar (2).gz". A name without a dot, or with
    // its only dot in front, gets the number at its end.
    const qsizetype dot = isFile ? name.lastIndexOf(u'.') : -1;
    const QString suffix = QStringLiteral(" (%1)").arg(number);
    if (dot <= 0)
        return name + suffix;
    return name.left(dot) + suffix + name.mid(dot);
}

// The second test is for paths that differ as text but lead to the same entry on disk.
bool IsOwnDestination(const QString& source, const QString& destination) {
    return source == destination || PlatformSameEntry(source, destination);
}

// Position carries the size of the one file just handled, not a running total, so the receiver has
// to add up. Without an event the terminate flag keeps the caller's value.
void Report(const TCallBackProgressEvent& event, qint64 position, bool& terminate) {
    if (!event)
        return;
    TProgressCallBackInfo info;
    info.MaxValue = -1;
    info.Position = position;
    event(nullptr, info);
    terminate = info.Terminate;
}

bool CopyFileReplacing(const QString& source, const QString& destination) {
    const QString partial = destination + PartialSuffix;
    // Clears a partial file left by an earlier run. The result is ignored because usually there is
    // none.
    PlatformDeleteEntry(partial);
    if (!PlatformCopyFileData(source, partial, false, {}).Ok())
        return false;
    if (!PlatformRename(partial, destination, true).Ok()) {
        PlatformDeleteEntry(partial);
        return false;
    }
    return true;
}

bool MakeFolder(const QString& path) {
    // An existing folder is accepted, so an export can go into one that is already there. mkdir
    // makes a single level, so the parent must exist.
    return QFileInfo(path).isDir() || QDir().mkdir(path);
}

const QString UpdateDiscNameSQL =
    QStringLiteral("Update $DB$ Set FFileName = :FileName, FolderCRC = :FolderCRC Where ID = :ID");

} // namespace

bool WriteDBFilePaths(const std::shared_ptr<IDBContext>& context, const TDBFilePathArray& paths,
                      const std::function<bool(int index)>& step) {
    TCollectionQuery query = context->NewQuery(cmShareDenyNone);
    SetSQL(*query, UpdateDiscNameSQL);
    bool result = true;
    for (int i = 0; i < paths.size(); ++i) {
        // Stopping here does not count as a failure: the result stays true if no update before it
        // failed.
        if (step && !step(i))
            break;
        // The try block sits inside the loop so that one failing record is logged and the next
        // ones still get their update.
        try {
            query->SetParamByName(QStringLiteral("FileName"), paths[i].FileName);
            query->SetParamByName(QStringLiteral("FolderCRC"), FolderPathCRC(paths[i].FileName, true));
            query->SetParamByName(QStringLiteral("ID"), paths[i].ID);
            ExecuteInTransaction(*query);
        } catch (const std::exception& e) {
            EventLog(QStringLiteral("Cannot give record %1 its disc name: %2")
                         .arg(paths[i].ID)
                         .arg(QString::fromUtf8(e.what())));
            result = false;
        }
    }
    return result;
}

// --- TCDIndexMappingDirectory ---

TCDIndexMappingDirectory* TCDIndexMappingDirectory::Add(std::unique_ptr<TCDIndexMappingDirectory> entry) {
    // Parent must be set here, since upward walks, paths and GoUp rely on it. The returned pointer
    // stays valid when Files grows, because the vector moves only the owning pointers.
    entry->Parent = this;
    Files.push_back(std::move(entry));
    return Files.back().get();
}

// The index must lie between 0 and Count() - 1; everything below the entry is freed with it.
void TCDIndexMappingDirectory::Delete(int index) {
    Files.erase(Files.begin() + index);
}

void TCDIndexMappingDirectory::Remove(TCDIndexMappingDirectory*& entry) {
    const auto found =
        std::find_if(Files.begin(), Files.end(), [entry](const auto& child) { return child.get() == entry; });
    if (found != Files.end())
        Files.erase(found);
    // The caller's pointer is cleared even when the entry was not a child of this folder.
    entry = nullptr;
}

// Fields are copied one by one, so a new field has to be added here as well. The children get
// their Parent through Add; the top copy has none until it is added somewhere.
std::unique_ptr<TCDIndexMappingDirectory> TCDIndexMappingDirectory::DeepCopy() const {
    auto copy = std::make_unique<TCDIndexMappingDirectory>();
    copy->Name = Name;
    copy->IsFile = IsFile;
    copy->IsReal = IsReal;
    copy->RealFileName = RealFileName;
    copy->DBID = DBID;
    copy->FileSize = FileSize;
    for (const auto& child : Files)
        copy->Add(child->DeepCopy());
    return copy;
}

bool TCDIndexMappingDirectory::Contains(const TCDIndexMappingDirectory* entry) const {
    // Climbs from the candidate towards the root, so the cost is its depth and not the size of
    // this subtree. A null candidate gives false.
    for (; entry; entry = entry->Parent) {
        if (entry == this)
            return true;
    }
    return false;
}

// --- TCDIndexMapping: building ---

TCDIndexMapping::TCDIndexMapping(std::shared_ptr<IDBContext> context)
    : FContext(std::move(context)), FRoot(std::make_unique<TCDIndexMappingDirectory>()) {
    // The root is the one entry of the tree without a parent, which is how GoUp and
    // GetDirectoryPath recognise it.
    FRoot->Name = RootName;
    FCurrentDirectory = FRoot.get();
}

TCDIndexMapping::~TCDIndexMapping() = default;

TCDIndexMappingDirectory* TCDIndexMapping::FindEntry(const QString& name, bool isFile) const {
    for (const auto& entry : FCurrentDirectory->Files) {
        // The kind is part of the match, so a file and a folder may carry the same name side by
        // side.
        if (entry->IsFile == isFile && SameName(entry->Name, name))
            return entry.get();
    }
    return nullptr;
}

bool TCDIndexMapping::HasEntry(const QString& name, bool isFile) const {
    return FindEntry(name, isFile) != nullptr;
}

bool TCDIndexMapping::AddFileEntry(const QString& fileName, qint32 id) {
    const QString name = QFileInfo(fileName).fileName();
    // Only the last part of the path is compared: a second "a.jpg" from another source folder is
    // refused, and the first stays.
    if (HasEntry(name, true))
        return false;
    auto entry = std::make_unique<TCDIndexMappingDirectory>();
    entry->Name = name;
    entry->IsFile = true;
    entry->IsReal = true;
    entry->RealFileName = fileName;
    entry->DBID = id;
    // Totals and progress use this stored size, so later changes to the source do not show in
    // them.
    entry->FileSize = SizeOfFile(fileName);
    FCurrentDirectory->Add(std::move(entry));
    return true;
}

bool TCDIndexMapping::AddDBFile(const TDBFilePath& file) {
    return AddFileEntry(file.FileName, file.ID);
}

bool TCDIndexMapping::AddRealFile(const QString& fileName) {
    return AddFileEntry(fileName, 0);
}

bool TCDIndexMapping::CreateDirectory(const QString& name) {
    // The name is stored trimmed, so whoever enters the folder afterwards must look it up trimmed
    // too.
    const QString trimmed = name.trimmed();
    if (HasEntry(trimmed, false))
        return false;
    auto entry = std::make_unique<TCDIndexMappingDirectory>();
    entry->Name = trimmed;
    FCurrentDirectory->Add(std::move(entry));
    return true;
}

void TCDIndexMapping::AddRealDirectory(const QString& folder, const TCallBackProgressEvent& event) {
    const QString path = WithoutTrailingSlash(folder);
    QString name = QFileInfo(path).fileName();
    if (name.isEmpty())
        name = path; // the file system's root
    // A false result is ignored on purpose: the folder then exists already and the contents are
    // merged into it. Either way the next call finds it, which the GoUp at the end depends on to
    // return to the starting folder.
    CreateDirectory(name);
    ChangeDirectory(name.trimmed());

    bool stop = false;
    if (FContext) {
        TMediaItemCollection items;
        int index = 0;
        GetFolderFileList(FContext, path.isEmpty() ? QStringLiteral("/") : path, AllFilesMask, index, items);
        TProgressCallBackInfo info;
        for (int i = 0; i < items.Count() && !stop; ++i) {
            const TMediaItem& item = items.Items(i);
            // Items that are not files on the disk at this moment are left out.
            if (!QFileInfo(item.FileName).isFile())
                continue;
            if (item.ID != 0)
                AddDBFile({item.FileName, item.ID});
            else
                AddRealFile(item.FileName);
            // The position counts bytes within this folder only; each sub-folder starts again from
            // zero.
            info.Position += SizeOfFile(item.FileName);
            if (event) {
                event(this, info);
                stop = info.Terminate;
            }
        }
    } else {
        const QStringList names = QDir(path).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
        for (const QString& file : names)
            AddRealFile(QDir(path).filePath(file));
    }

    // The listing includes files as well, so the event gets a chance to stop after every entry,
    // not just after folders.
    QDirIterator it(path.isEmpty() ? QStringLiteral("/") : path,
                    QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    while (!stop && it.hasNext()) {
        const QFileInfo entry = it.nextFileInfo();
        // Skipping linked folders also keeps a link that points upwards from causing endless
        // recursion.
        if (entry.isDir() && !entry.isSymLink())
            AddRealDirectory(entry.filePath(), event);
        if (event) {
            TProgressCallBackInfo info;
            event(this, info);
            stop = info.Terminate;
        }
    }
    GoUp();
}

void TCDIndexMapping::AddItems(const QStringList& names) {
    for (const QString& name : names) {
        const QFileInfo info(name);
        if (info.isDir()) {
            AddRealDirectory(name);
            continue;
        }
        if (!info.isFile())
            continue;
        TMediaItem item;
        item.FileName = name;
        // A file without a context, or whose record is not found, is still added, just without an
        // ID.
        if (FContext && FContext->MediaRepository()->ReadItemInfo(item, false) && item.ID > 0)
            AddDBFile({name, item.ID});
        else
            AddRealFile(name);
    }
}

void TCDIndexMapping::ForgetClipboardEntriesIn(const TCDIndexMappingDirectory* entry) {
    // Must run before the entry is freed, because Contains follows the Parent pointers of the held
    // entries. Entries below a deleted folder are dropped as well.
    FClipboard.removeIf([entry](const TCDIndexMappingDirectory* held) { return entry->Contains(held); });
}

bool TCDIndexMapping::DeleteFile(const QString& name) {
    TCDIndexMappingDirectory* entry = FindEntry(name, true);
    if (!entry)
        return false;
    ForgetClipboardEntriesIn(entry);
    FCurrentDirectory->Remove(entry);
    return true;
}

bool TCDIndexMapping::DeleteDirectory(const QString& name) {
    TCDIndexMappingDirectory* entry = FindEntry(name, false);
    if (!entry)
        return false;
    ForgetClipboardEntriesIn(entry);
    // The current folder cannot be inside the removed one, since that is its direct child, so
    // FCurrentDirectory stays valid.
    FCurrentDirectory->Remove(entry);
    return true;
}

bool TCDIndexMapping::FileExists(const QString& name) const {
    return HasEntry(name, true);
}

bool TCDIndexMapping::DirectoryExists(const QString& name) const {
    return HasEntry(name, false);
}

// --- navigation and queries ---

void TCDIndexMapping::SortDirectory(TCDIndexMappingDirectory* folder) {
    std::stable_sort(folder->Files.begin(), folder->Files.end(), [](const auto& a, const auto& b) {
        if (a->IsFile != b->IsFile)
            return !a->IsFile;
        return NameLess(a->Name, b->Name);
    });
}

TCDIndexMappingDirectory* TCDIndexMapping::GetCurrentDirectory() {
    // Sorting changes the indexes of the children but not their addresses, so pointers to entries
    // survive this call while remembered indexes may not.
    SortDirectory(FCurrentDirectory);
    return FCurrentDirectory;
}

void TCDIndexMapping::ChangeDirectory(const QString& name) {
    // An unknown name leaves the current folder as it is, without a sign to the caller.
    if (TCDIndexMappingDirectory* entry = FindEntry(name, false))
        FCurrentDirectory = entry;
}

bool TCDIndexMapping::GoUp() {
    if (!FCurrentDirectory->Parent)
        return false;
    FCurrentDirectory = FCurrentDirectory->Parent;
    return true;
}

void TCDIndexMapping::GoToRoot() {
    FCurrentDirectory = FRoot.get();
}

void TCDIndexMapping::GoToPath(const QString& path) {
    if (path.isEmpty())
        return;
    QString rest = path;
    if (rest.startsWith(DiscSeparator)) {
        GoToRoot();
        rest.remove(0, 1);
    }
    // A segment that names no folder is passed over, and the next is looked up from the folder
    // reached so far.
    for (const QString& segment : rest.split(DiscSeparator, Qt::SkipEmptyParts))
        ChangeDirectory(segment);
}

QString TCDIndexMapping::GetDirectoryPath(const TCDIndexMappingDirectory* entry) {
    if (!entry->Parent)
        return RootName;
    // The result ends in a backslash: "Rome" inside "Trips" gives "\Trips\Rome\". Callers can
    // therefore append a file name directly.
    return GetDirectoryPath(entry->Parent) + entry->Name + DiscSeparator;
}

QStringList TCDIndexMapping::GetPathList() const {
    QStringList paths;
    // Climbs from the current folder and prepends, so the root comes first: "\", "\a\", "\a\b\".
    for (const TCDIndexMappingDirectory* entry = FCurrentDirectory; entry; entry = entry->Parent)
        paths.prepend(GetDirectoryPath(entry));
    return paths;
}

qint64 TCDIndexMapping::GetDirectorySize(const TCDIndexMappingDirectory* entry) {
    // Starting with the entry's own size makes this work for a single file too; folders add 0.
    qint64 size = entry->FileSize;
    for (const auto& child : entry->Files)
        size += GetDirectorySize(child.get());
    return size;
}

bool TCDIndexMapping::HasDBFiles(const TCDIndexMappingDirectory* entry) {
    // Looks at what is below the entry and not at the entry itself, and ends at the first file
    // with a record.
    return std::any_of(entry->Files.begin(), entry->Files.end(), [](const auto& child) {
        return (child->IsFile && child->DBID > 0) || HasDBFiles(child.get());
    });
}

TDBFilePathArray TCDIndexMapping::GetDBFilePaths() const {
    TDBFilePathArray paths;
    // Only the label is lower-cased, the path keeps its case: label "Disc1" with a.jpg in Trips
    // gives "::disc1::\Trips\a.jpg".
    const QString prefix = DiscMarker + FCDLabel.toLower() + DiscMarker;
    std::function<void(const TCDIndexMappingDirectory*)> walk = [&](const TCDIndexMappingDirectory* folder) {
        const QString folderPath = GetDirectoryPath(folder);
        for (const auto& entry : folder->Files) {
            if (entry->IsFile && entry->DBID > 0)
                paths.append({prefix + folderPath + entry->Name, entry->DBID, entry->RealFileName});
        }
        for (const auto& entry : folder->Files) {
            if (!entry->IsFile)
                walk(entry.get());
        }
    };
    walk(FRoot.get());
    return paths;
}

// --- clipboard ---

void TCDIndexMapping::Copy(const QList<TCDIndexMappingDirectory*>& entries) {
    // The clipboard borrows the entries; nothing is duplicated until Paste.
    FClipboard = entries;
    FIsCut = false;
}

void TCDIndexMapping::Cut(const QList<TCDIndexMappingDirectory*>& entries) {
    // Cut entries stay in the tree, visible and counted, until Paste moves them.
    FClipboard = entries;
    FIsCut = true;
}

bool TCDIndexMapping::Paste() {
    if (FIsCut) {
        // The tree would lose the cut folder together with the current one.
        for (const TCDIndexMappingDirectory* entry : std::as_const(FClipboard)) {
            if (entry->Contains(FCurrentDirectory))
                return false;
        }
    }
    const QList<TCDIndexMappingDirectory*> entries = FClipboard;
    // The clipboard serves for one paste, copied or cut. After a cut its pointers would lead to
    // freed entries.
    FClipboard.clear();
    for (TCDIndexMappingDirectory* entry : entries) {
        // The copy is complete before it joins the tree, so a copied folder can be pasted into
        // itself without recursing into its own copy.
        auto copy = entry->DeepCopy();
        // The original goes before the name check, so a cut entry pasted back into its own folder
        // keeps its name.
        if (FIsCut && entry->Parent) {
            TCDIndexMappingDirectory* held = entry;
            entry->Parent->Remove(held);
        }
        const auto taken = [this](const QString& name) {
            // Both kinds are checked, so a pasted file does not take the name of a folder either.
            return HasEntry(name, true) || HasEntry(name, false);
        };
        if (taken(copy->Name)) {
            int number = 2;
            // Each try starts from the original name, giving "a (2).jpg" and then "a (3).jpg", not
            // a chain of suffixes.
            while (taken(NumberedName(copy->Name, copy->IsFile, number)))
                ++number;
            copy->Name = NumberedName(copy->Name, copy->IsFile, number);
        }
        FCurrentDirectory->Add(std::move(copy));
    }
    return true;
}

// --- disc side ---

bool TCDIndexMapping::CopyFolder(const TCDIndexMappingDirectory* folder, const QString& target,
                                 const TCallBackProgressEvent& event) {
    for (const auto& entry : folder->Files) {
        if (!entry->IsFile)
            continue;
        const QString destination = target + u'/' + entry->Name;
        // Copying a file onto itself is avoided here. Such a file is not reported to the event
        // either.
        if (IsOwnDestination(entry->RealFileName, destination))
            continue;
        if (!CopyFileReplacing(entry->RealFileName, destination))
            return false;
        bool terminate = false;
        Report(event, entry->FileSize, terminate);
        if (terminate)
            return false;
    }
    for (const auto& entry : folder->Files) {
        if (entry->IsFile)
            continue;
        const QString subFolder = target + u'/' + entry->Name;
        // A false from any depth ends the whole copy; what has been copied by then stays on the
        // disk.
        if (!MakeFolder(subFolder) || !CopyFolder(entry.get(), subFolder, event))
            return false;
    }
    return true;
}

bool TCDIndexMapping::CopyToDirectory(const QString& folder, const TCallBackProgressEvent& event) {
    if (!QFileInfo(folder).isDir() && !QDir().mkpath(folder))
        return false;
    const QString target = WithoutTrailingSlash(folder) + u'/' + FCDLabel;
    if (!MakeFolder(target))
        return false;
    // Set before the copying starts, so that even after an incomplete copy DeleteOriginalFiles
    // knows which sources lie in the target.
    FCopiedTo = target;
    return CopyFolder(FRoot.get(), target, event);
}

bool TCDIndexMapping::DeleteFolderSources(const TCDIndexMappingDirectory* folder, const QString& target,
                                          const TCallBackProgressEvent& event) {
    bool result = true;
    for (const auto& entry : folder->Files) {
        // Folder entries have no source of their own; the source folders on disk are left
        // standing.
        if (!entry->IsFile || !entry->IsReal)
            continue;
        if (!target.isEmpty() && IsOwnDestination(entry->RealFileName, target + u'/' + entry->Name))
            continue; // the only copy there is
        // A source that cannot be deleted only turns the result false; the walk goes on with the
        // others.
        if (!PlatformDeleteEntry(entry->RealFileName).Ok())
            result = false;
        bool terminate = false;
        Report(event, entry->FileSize, terminate);
        if (terminate)
            return false; // the folders above go on with their next sub-folder
    }
    for (const auto& entry : folder->Files) {
        if (entry->IsFile)
            continue;
        // An empty target is handed down as it is. Appending to it would form paths such as
        // "/Rome" and make the comparison above run against them.
        if (!DeleteFolderSources(entry.get(), target.isEmpty() ? target : target + u'/' + entry->Name, event))
            result = false;
    }
    return result;
}

bool TCDIndexMapping::DeleteOriginalFiles(const TCallBackProgressEvent& event) {
    // Does not look at how the copy ended, so the caller should come here only after
    // CopyToDirectory has returned true.
    return DeleteFolderSources(FRoot.get(), FCopiedTo, event);
}

bool TCDIndexMapping::WriteCDMapFile(const QString& folder) const {
    // The leading :: selects the free function; without it the name would resolve to this member.
    return ::WriteCDMapFile(folder, FCDLabel);
}
