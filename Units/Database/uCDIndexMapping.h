#pragma once
// The layout of a disc export: a tree of the folders and files the disc will hold, assembled by the
// export window (add, make folders, cut and paste) and then copied by the export worker into a
// folder named after the disc label. Disc names ("::label::\path") of the files with records come
// from here. Built and navigated on the GUI thread; during an export only the worker uses it.

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class IDBContext;

class TCDIndexMappingDirectory {
public:
    TCDIndexMappingDirectory() = default;
    TCDIndexMappingDirectory(const TCDIndexMappingDirectory&) = delete;
    TCDIndexMappingDirectory& operator=(const TCDIndexMappingDirectory&) = delete;

    int Count() const { return static_cast<int>(Files.size()); }
    TCDIndexMappingDirectory* GetFileByIndex(int index) const { return Files.at(index).get(); }
    // Takes the entry; it becomes a child of this folder.
    TCDIndexMappingDirectory* Add(std::unique_ptr<TCDIndexMappingDirectory> entry);
    void Delete(int index);
    // Frees the child and clears the caller's pointer.
    void Remove(TCDIndexMappingDirectory*& entry);
    // A copy of the entry and everything below it, without a parent.
    std::unique_ptr<TCDIndexMappingDirectory> DeepCopy() const;
    // True for the entry itself and everything below it.
    bool Contains(const TCDIndexMappingDirectory* entry) const;

    std::vector<std::unique_ptr<TCDIndexMappingDirectory>> Files; // folders only, owned
    QString Name;
    bool IsFile = false;
    TCDIndexMappingDirectory* Parent = nullptr;
    bool IsReal = false;  // every file: its source may be deleted after the export
    QString RealFileName; // the source file; "" for folders
    qint32 DBID = 0;      // its record, 0 without one
    qint64 FileSize = 0;  // taken when added
};

struct TDBFilePath {
    QString FileName;
    qint32 ID = 0;
    QString Source; // the file it was copied from
};
using TDBFilePathArray = QList<TDBFilePath>;

struct TProgressCallBackInfo {
    qint64 MaxValue = 0;
    qint64 Position = 0;
    QString Information;
    bool Terminate = false; // the receiver stops the operation
};
// Called on the thread doing the work; the sender is null for the copy and delete walks.
using TCallBackProgressEvent = std::function<void(void* sender, TProgressCallBackInfo& info)>;

// The export's record update: each record's file name becomes its disc name and its FolderCRC that
// of the disc folder, one transaction per record. `step` hears each index first and stops the walk
// with false. False when an update failed (the others are still made). Worker thread; blocks.
bool WriteDBFilePaths(const std::shared_ptr<IDBContext>& context, const TDBFilePathArray& paths,
                      const std::function<bool(int index)>& step = {});

class TCDIndexMapping {
public:
    // `context` looks up the records of added files; may be null (no file gets a record).
    explicit TCDIndexMapping(std::shared_ptr<IDBContext> context);
    ~TCDIndexMapping();

    // Building, in the current folder. Names compare case-insensitively within one kind.
    bool AddDBFile(const TDBFilePath& file);
    bool AddRealFile(const QString& fileName);
    bool CreateDirectory(const QString& name);
    // The disk folder with its files and sub-folders; merged into a folder entry of its name. Links
    // to folders are not followed.
    void AddRealDirectory(const QString& folder, const TCallBackProgressEvent& event = {});
    void AddItems(const QStringList& names);
    bool DeleteFile(const QString& name);
    bool DeleteDirectory(const QString& name);
    bool FileExists(const QString& name) const;
    bool DirectoryExists(const QString& name) const;
    void SetCDLabel(const QString& label) { FCDLabel = label; }
    QString CDLabel() const { return FCDLabel; }

    // Navigation and queries. GetCurrentDirectory sorts the folder first.
    TCDIndexMappingDirectory* GetCurrentDirectory();
    void ChangeDirectory(const QString& name);
    bool GoUp();
    void GoToRoot();
    // "\a\b\" from the root, "a\b" from the current folder.
    void GoToPath(const QString& path);
    static QString GetDirectoryPath(const TCDIndexMappingDirectory* entry);
    QStringList GetPathList() const;
    static qint64 GetDirectorySize(const TCDIndexMappingDirectory* entry);
    qint64 GetTotalSize() const { return GetDirectorySize(FRoot.get()); }
    static bool HasDBFiles(const TCDIndexMappingDirectory* entry);
    TCDIndexMappingDirectory* GetRoot() const { return FRoot.get(); }
    // Disc names of the files with records: "::" + lower-cased label + "::" + folder path + name.
    TDBFilePathArray GetDBFilePaths() const;
    // Folders first, then files, each by name with ASCII letters folded; stable.
    static void SortDirectory(TCDIndexMappingDirectory* folder);

    // Clipboard. Paste gives an entry whose name the folder already holds a free name ("a (2).jpg");
    // a cut folder is not pasted into itself or below (false, nothing changes).
    void Copy(const QList<TCDIndexMappingDirectory*>& entries);
    void Cut(const QList<TCDIndexMappingDirectory*>& entries);
    bool Paste();
    void ClearClipboard() { FClipboard.clear(); }
    bool ClipboardEmpty() const { return FClipboard.isEmpty(); }

    // Disc side, on the worker's thread. Copies the tree into `folder`/label; a source that already
    // is its destination is skipped. The event's Terminate ends with false.
    bool CopyToDirectory(const QString& folder, const TCallBackProgressEvent& event = {});
    // Deletes the sources of the file entries, sparing those that were their own destination in
    // the last copy. False when one could not be deleted or the walk was stopped.
    bool DeleteOriginalFiles(const TCallBackProgressEvent& event = {});
    bool WriteCDMapFile(const QString& folder) const;

private:
    bool HasEntry(const QString& name, bool isFile) const;
    TCDIndexMappingDirectory* FindEntry(const QString& name, bool isFile) const;
    bool AddFileEntry(const QString& fileName, qint32 id);
    void ForgetClipboardEntriesIn(const TCDIndexMappingDirectory* entry);
    bool CopyFolder(const TCDIndexMappingDirectory* folder, const QString& target,
                    const TCallBackProgressEvent& event);
    bool DeleteFolderSources(const TCDIndexMappingDirectory* folder, const QString& target,
                             const TCallBackProgressEvent& event);

    std::shared_ptr<IDBContext> FContext;
    bool FIsCut = false;
    QList<TCDIndexMappingDirectory*> FClipboard;
    std::unique_ptr<TCDIndexMappingDirectory> FRoot;
    TCDIndexMappingDirectory* FCurrentDirectory = nullptr;
    QString FCDLabel;
    QString FCopiedTo; // the disc folder of the last copy
};
