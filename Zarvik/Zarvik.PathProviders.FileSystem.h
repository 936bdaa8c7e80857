#pragma once
// Folders and files: absolute POSIX paths. Hidden entries (dot names) are never listed. Any thread;
// every call here blocks on the file system.

#include "Zarvik.PathProviders.h"
#include "uDateTime.h"
#include "uFileUtils.h"

namespace Zarvik {

// A folder or a file, named by the last part of its path.
class TFSItem : public TPathItem {
public:
    TFSItem() = default;
    TFSItem(const QString& path, int options, int imageSize);

    qint64 GetFileSize() override { return FSize; }
    // The desktop's icon of the entry, also when it has none; true.
    bool LoadImage(int options, int imageSize) override;

    qint64 Size() const { return FSize; }
    // Local time: the last write once known, the moment of creation before; 0 in a copy.
    TDateTime TimeStamp() const;
    bool SizeKnown() const { return FSizeKnown; }
    // What a listing already knows, so the file is not looked up again.
    void SetFileInfo(qint64 size, TFileTime modified);

protected:
    // The folder holding it: a drive item when that is a mount point; the home item above "/".
    std::unique_ptr<TPathItem> InternalGetParent() const override;

    qint64 FSize = 0;
    // Kept as the system gives it: turning it into local time costs a look at the time zone, which a
    // listing of thousands of files should not pay for names nobody asks the time of.
    TFileTime FTime = 0;
    bool FHasTime = false;
    bool FSizeKnown = false;
};

// A file; only listings make them. A copy reads its size again on demand.
class TFileItem : public TFSItem {
public:
    TFileItem() = default;
    TFileItem(const QString& path, int options, int imageSize) : TFSItem(path, options, imageSize) {}

    // The first call looks the file up unless its size is known.
    qint64 GetFileSize() override;

protected:
    std::unique_ptr<TPathItem> InternalCreateNewInstance() const override;
};

class TDirectoryItem : public TFSItem {
public:
    TDirectoryItem() = default;
    TDirectoryItem(const QString& path, int options, int imageSize);

    bool GetCanHaveChildren() const override { return true; }

protected:
    std::unique_ptr<TPathItem> InternalCreateNewInstance() const override;
};

// Absolute POSIX paths. A path of a drive gives a drive item, any other a folder item (also when it
// names a file).
class TFileSystemProvider : public TPathProvider {
public:
    // A folder's entries in the system's order: folders and (unless PATH_LOAD_DIRECTORIES_ONLY) files,
    // with sizes and times; devices, pipes, sockets and dangling links are left out. A folder that cannot
    // be read lists nothing; always true.
    bool InternalFillChildList(QObject* sender, TPathItem* item, TPathItemCollection& list, int options,
                               int imageSize, int packetSize, const TLoadListCallBack& callBack) override;
    bool Supports(const QString& path) override;
    bool SupportsItem(TPathItem* item) override;
    bool SupportsFeature(const QString& feature) override;
    // "delete" unlinks files and links (never a folder, no trash, no question) and answers true only when
    // every one went; each failure is logged.
    bool ExecuteFeature(QObject* sender, TPathItemCollection& items, const QString& feature,
                        TPathFeatureOptions* options) override;
    std::unique_ptr<TPathItem> CreateFromPath(const QString& path) override;
};

// "\\server\share\…": a path below a network share (one trailing "\" ignored). Such texts name no file
// here.
bool IsUNCPathInShare(const QString& path);
// An absolute POSIX path.
bool IsFileSystemPath(const QString& path);

} // namespace Zarvik
