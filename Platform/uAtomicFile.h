#pragma once
// Files read and replaced whole. A read comes with a stamp that tells whether the file changed since;
// a replacement goes through a temporary file beside it, fsync and rename, so that readers see the old
// file or the new one, never a mix. Each call blocks its thread and never throws; failures come back as
// a text naming the file and the system's reason.

#include <QByteArray>
#include <QString>

struct TFileStamp {
    int Error = 0; // errno when the file could not be looked at; 0 also for a missing file
    bool Exists = false;
    quint64 Device = 0;
    quint64 Inode = 0;
    qint64 Size = 0;
    qint64 ModifiedNs = 0; // since 1970
    qint64 ChangedNs = 0;
    bool operator==(const TFileStamp&) const = default;
    // File times are as coarse as the kernel's tick, and a replaced file's inode number is soon reused,
    // so a file this young may have changed under an equal stamp.
    bool Recent() const;
};

// Looks at the file without opening it (links followed).
TFileStamp GetFileStamp(const QString& path);

struct TWholeFile {
    QString Error; // empty when the read worked
    TFileStamp Stamp;
    QByteArray Bytes;
};
// A regular file's bytes with the stamp of what was read. A missing file is empty without an error;
// anything but a regular file, or one larger than `maxSize`, is an error.
TWholeFile ReadWholeFile(const QString& path, qint64 maxSize);

// Gives `path` the content `bytes` and mode 0600. The temporary file is `path` + ".tmp": the caller
// keeps other writers of `path` out (a lock file). On success returns "" and the new file's stamp;
// on failure the old file is untouched and no temporary file is left.
QString ReplaceFileAtomically(const QString& path, const QByteArray& bytes, TFileStamp* stamp = nullptr);

// Makes the folder and its missing parents, each with mode 0700; "" or the error.
QString MakePrivateFolders(const QString& folder);
