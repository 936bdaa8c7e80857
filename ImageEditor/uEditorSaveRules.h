#pragma once
// Which format and name the editor's save writes: by the save dialog's filter index, or by the
// extension of a forced name. Pure.

#include <QDateTime>
#include <QString>

#include <optional>

// The save dialog's filter indexes, in the order of its filter.
enum class TEditorSaveFormat { Jpeg = 1, Gif = 2, Bmp = 3, Png = 4, Tiff = 5 };

// The dialog's filter extensions, in that order.
inline const QString EditorSaveExtensions = QStringLiteral(".jpg|.gif|.bmp|.png|.tif");

struct TEditorSaveTarget {
    TEditorSaveFormat Format = TEditorSaveFormat::Jpeg;
    QString FileName;
};

// The format a forced name's extension names; any other extension becomes ".jpg" (JPEG).
TEditorSaveTarget ForcedSaveTarget(const QString& fileName);
// The format of the typed name's extension when it names one ("edited.png" writes a PNG whatever type
// is chosen), else of the dialog's filter index (an unknown index writes JPEG) with its extension added.
TEditorSaveTarget DialogSaveTarget(const QString& fileName, int filterIndex);
// The same file again, in the format its extension names; nothing for a name the editor cannot write
// in its own format (no name, or another extension), which needs a new name.
std::optional<TEditorSaveTarget> InPlaceSaveTarget(const QString& fileName);
// Appends the format's extension unless the name already has one of it.
QString WithFormatExtension(const QString& fileName, TEditorSaveFormat format);

// What a file was on disk when the editor read or last wrote it.
struct TDiskStamp {
    bool Exists = false;
    qint64 Size = -1;
    QDateTime Modified;
};
// Whether writing over the file would lose what another program wrote since `then`: it is there and
// its size or time is another. A file that has gone, or that had no stamp, loses nothing.
bool ChangedOnDisk(const TDiskStamp& then, const TDiskStamp& now);
