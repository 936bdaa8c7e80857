/*
 * Moves files and folders on disc together with the stored names of their records, and builds a
 * folder's picture list by joining the disc listing with the records. A rename runs through
 * MoveEntry, then UpdateRecordPath for the one record, then MoveFolderRecords, which collects the
 * rows below the old folder and rewrites them one by one while TFolderProgress reports. The disc
 * is changed before the database, and a database error after that is logged and does not undo the
 * move. The listing starts from the names on disc, so a row without a listed file adds nothing.
 */
#include "uRecordFiles.h"

#include "uActionProgress.h"
#include "uCollectionColumns.h"
#include "uDBFiles.h"
#include "uDBQueryParams.h"
#include "uExceptions.h"
#include "uFileUtils.h"
#include "uLogger.h"
#include "uMessageBoxService.h"
#include "uPathUtils.h"
#include "uPlatformFileOperations.h"
#include "uPlatformFiles.h"
#include "uRuntime.h"
#include "uSpecialFolders.h"
#include "uStoredFileNames.h"
#include "uThreadBridge.h"
#include "uTranslate.h"

#include <QCollator>
#include <QCoreApplication>
#include <QDir>
#include <QHash>
#include <QSet>

#include <algorithm>
#include <array>
#include <vector>

namespace {

using namespace ImageTableColumns;

const QChar Separator(u'/');
const QString ErrorCaption = QStringLiteral("Error");
constexpr qint32 AccessPrivate = 1;
// Below any size a file can have: the listing leaves sizes to the records.
constexpr qint64 UnknownFileSize = -2;
// The progress moves for each of the first rows, then for every tenth.
constexpr qint64 ProgressEveryRow = 10;

// Below a folder: the stored name begins with the folder's stored form and "/". The LIKE narrows
// (it ignores letter case), the exact comparison in code decides.
const QString FolderPrefixParameter = QStringLiteral("FolderA");
const QString BelowFolderSQL =
    QStringLiteral("Select ID, FFileName From $DB$ where (FFileName Like :FolderA") + LikeEscapeClause +
    QStringLiteral(")");
// Two folders can share a CRC, so rows of another folder may come back; ListFolder drops them by
// looking up the full name.
const QString FolderRowsSQL = QStringLiteral("Select * from $DB$ where FolderCRC = :FolderCRC");
const QString FolderCrcParameter = QStringLiteral("FolderCRC");

constexpr qint32 RotationCount = 4;

// Only codes 0 to 3 are rotations: any other value counts by its two low bits.
qint32 RotationCode(qint32 value) {
    // Works because the count is a power of two: 5 gives 1 and -1 gives 3, so the result lies
    // between 0 and 3.
    return value & (RotationCount - 1);
}

QString FileNamePart(const QString& path) {
    // Without a slash lastIndexOf gives -1, so the whole name is returned; a path ending in a
    // slash gives an empty name.
    return path.mid(path.lastIndexOf(Separator) + 1);
}

QString ChildPath(const QString& folder, const QString& name) {
    // The root already ends in the separator: "/" and "a.jpg" give "/a.jpg", not "//a.jpg".
    return folder.endsWith(Separator) ? folder + name : folder + Separator + name;
}

void ShowError(const QString& message) {
    TMessageBoxRequest request;
    request.Content = message;
    request.Title = TranslateTextAnyScope(ErrorCaption);
    request.Buttons = TD_BUTTON_OK;
    request.Icon = TD_ICON_ERROR;
    AskMessageBox(request);
}

// A taken target fails. Across file systems a file is copied and synced, then its source deleted;
// a folder fails.
bool MoveEntry(const QString& oldName, const QString& newName) {
    const TPlatformFileResult renamed = PlatformRename(oldName, newName, false);
    if (renamed.Ok())
        return true;
    if (renamed.Status != TPlatformFileStatus::CrossDevice || !FileExistsSafe(oldName))
        return false;
    // The refused rename only said that the file systems differ, so a taken target has to be
    // looked for here before the copy.
    if (PlatformEntryInfo(newName).Kind != TPlatformEntryKind::None)
        return false;
    // The source is deleted only after the copy has reported success; a failed copy leaves it in
    // place.
    if (!PlatformCopyFileData(oldName, newName, true, {}).Ok())
        return false;
    if (PlatformDeleteEntry(oldName).Ok())
        return true;
    // The source stays: the copy goes again, so that exactly one of the two remains.
    PlatformDeleteEntry(newName);
    return false;
}

// The three values all derive from the path and are written in one command. The folder CRC is
// taken from a file path here and from the folder itself in ListFolder; both must give the same
// number, or the listing would not find the row.
void UpdateRecordPath(const std::shared_ptr<IDBContext>& context, qint32 id, const QString& newName) {
    const auto command = context->NewUpdateCommand(ImageTable, false);
    command->AddValue(std::make_unique<TStringParameter>(FileNameColumn, ToStoredFileName(newName)));
    command->AddValue(std::make_unique<TStringParameter>(NameColumn, FileNamePart(newName)));
    command->AddValue(std::make_unique<TIntegerParameter>(FolderCrcColumn, FolderPathCRC(newName, true)));
    command->AddCondition(std::make_unique<TIntegerParameter>(IdColumn, id));
    command->Execute();
}

// The caller's callbacks, or a window of our own made on the GUI thread when there are none.
class TFolderProgress {
public:
    explicit TFolderProgress(const TRecordProgressCallbacks& callbacks) : FCallbacks(callbacks) {}
    // An exception leaving a destructor would end the program, and Close runs the caller's
    // callback, so errors stop here.
    ~TFolderProgress() {
        try {
            Close();
        } catch (const std::exception& e) {
            EventLogException(e);
        }
    }
    TFolderProgress(const TFolderProgress&) = delete;
    TFolderProgress& operator=(const TFolderProgress&) = delete;

    void Start(qint64 maximum) {
        // Set before any callback runs, so that Close still does its work when one of them throws.
        FStarted = true;
        // One assigned callback is enough to make the caller responsible for the display: no
        // window is made then, and the missing callbacks are skipped.
        if (FCallbacks.Any()) {
            if (FCallbacks.SetMaximum)
                FCallbacks.SetMaximum(FCallbacks.Owner, maximum);
            // A single row is done at once, so nothing is shown for it.
            if (maximum > 1 && FCallbacks.Show)
                FCallbacks.Show(FCallbacks.Owner);
            return;
        }
        RunInMainThread([&] {
            FWindow = CreateActionProgress(false);
            // FWindow stays null, and SetPosition and Close then have nothing to do.
            if (!FWindow)
                return;
            FWindow->SetOneOperation(true);
            FWindow->SetOperationCount(1);
            FWindow->SetOperationPosition(1);
            FWindow->SetMaxPosCurrentOperation(maximum);
            if (maximum > 1)
                FWindow->DoFormShow();
        });
    }

    void SetPosition(qint64 position) {
        if (FCallbacks.Any()) {
            if (FCallbacks.SetPosition)
                FCallbacks.SetPosition(FCallbacks.Owner, position);
            return;
        }
        if (FWindow)
            RunInMainThread([&] { FWindow->SetXPosition(position); });
    }

    void Close() {
        if (!FStarted)
            return;
        // Cleared before the callback, so a second call returns at once even when the first one
        // threw.
        FStarted = false;
        if (FCallbacks.Any()) {
            if (FCallbacks.Close)
                FCallbacks.Close(FCallbacks.Owner);
            return;
        }
        if (!FWindow)
            return;
        // The window belongs to the GUI thread: released there, also when the call is refused.
        std::shared_ptr<IActionProgress> window = std::move(FWindow);
        // When the call is refused, the release is posted to the application object instead. The
        // posted lambda holds its own shared pointer, which keeps the window alive until it runs.
        // Without an application object there is nothing to post to.
        if (!RunInMainThread([&] {
                window->Release();
                window.reset();
            }) &&
            QCoreApplication::instance())
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [window] { window->Release(); }, Qt::QueuedConnection);
    }

private:
    // A reference, not a copy: the callbacks must outlive this object. The temporary passed by
    // RenameFileAndRecord does, as it lives until MoveFolderRecords has returned.
    const TRecordProgressCallbacks& FCallbacks;
    std::shared_ptr<IActionProgress> FWindow;
    bool FStarted = false;
};

struct TFolderRow {
    qint32 ID;
    QString Rest; // the stored name after the old folder's "/"
};

// The records below the folder, found by its stored prefix.
QList<TFolderRow> RowsBelow(const std::shared_ptr<IDBContext>& context, const QString& folder) {
    // The slash belongs to the prefix: with "/a/b/" the file "/a/bc/x.jpg" is not taken for one
    // below "/a/b".
    const QString prefix = ToStoredFileName(folder + Separator);
    TCollectionQuery query = context->NewQuery(cmShareDenyNone);
    SetSQL(*query, BelowFolderSQL);
    // Wildcards within the folder's own name are escaped; only the last "%" matches freely.
    query->SetParamByName(FolderPrefixParameter, EscapeLikePattern(prefix) + u'%');
    OpenDataSet(*query);
    // The rows are gathered in full before MoveRows writes, so no update runs while this query is
    // still reading.
    QList<TFolderRow> rows;
    for (; !query->Eof(); query->Next()) {
        const QString stored = query->Fields(1).AsString();
        // With the prefix "/a/b/" the stored name "/a/b/c/x.jpg" leaves "c/x.jpg", so deeper
        // folders are kept.
        if (stored.startsWith(prefix))
            rows.append({query->Fields(0).AsInteger(), stored.mid(prefix.size())});
    }
    return rows;
}

// Each row is a separate update. When one throws, the rows before it have their new path already,
// and the exception ends the loop and goes to MoveFolderRecords.
void MoveRows(const std::shared_ptr<IDBContext>& context, const QString& oldFolder, const QString& newFolder,
              const QList<TFolderRow>& rows, TFolderProgress& progress, const TRecordEventCallback& onEvent,
              QObject* callbackOwner) {
    progress.Start(rows.size());
    for (qint64 i = 1; i <= rows.size(); ++i) {
        const TFolderRow& row = rows[i - 1];
        const QString newName = ChildPath(newFolder, row.Rest);
        const auto command = context->NewUpdateCommand(ImageTable, false);
        // The name column is left alone, unlike in UpdateRecordPath: the last part of the path
        // does not change when a folder above it moves.
        command->AddValue(std::make_unique<TStringParameter>(FileNameColumn, ToStoredFileName(newName)));
        command->AddValue(std::make_unique<TIntegerParameter>(FolderCrcColumn, FolderPathCRC(newName, true)));
        command->AddCondition(std::make_unique<TIntegerParameter>(IdColumn, row.ID));
        command->Execute();
        if (onEvent) {
            TEventValues values;
            values.FileName = ChildPath(oldFolder, row.Rest);
            values.NewName = newName;
            onEvent(callbackOwner, 0, TChangedFields{cfName}, values);
        }
        // For 25 rows the position is set at 1 to 9, then at 10 and 20.
        if (i < ProgressEveryRow || i % ProgressEveryRow == 0) {
            // A failing progress display is shown to the user but must not stop the records from
            // following their files.
            try {
                progress.SetPosition(i);
            } catch (const std::exception& e) {
                ShowError(ExceptionMessage(e));
            }
        }
    }
}

// The extension (from the last dot, lower-cased) between bars in the mask; a name without a dot
// passes on "||".
bool PassesMask(const QString& extMask, const QString& fileName) {
    if (extMask == AllFilesMask)
        return true;
    const qsizetype dot = fileName.lastIndexOf(u'.');
    // "Photo.JPG" gives ".JPG", which is then looked for as "|.jpg|".
    const QStringView ext = dot < 0 ? QStringView() : QStringView(fileName).mid(dot);
    // Most extensions are short and ASCII: lowered in place, nothing allocated.
    constexpr qsizetype ShortExtension = 30;
    // An empty extension passes this test too, and the loop below leaves just the two bars.
    if (ext.size() <= ShortExtension &&
        std::all_of(ext.begin(), ext.end(), [](QChar c) { return c.unicode() < 0x80; })) {
        // Room for 30 characters and two bars: the highest index written is 31.
        std::array<char16_t, ShortExtension + 2> barred;
        barred[0] = u'|';
        for (qsizetype i = 0; i < ext.size(); ++i) {
            const char16_t c = ext[i].unicode();
            barred[static_cast<std::size_t>(i) + 1] =
                c >= u'A' && c <= u'Z' ? char16_t(c + (u'a' - u'A')) : c;
        }
        barred[static_cast<std::size_t>(ext.size()) + 1] = u'|';
        return extMask.contains(QStringView(barred.data(), ext.size() + 2));
    }
    return extMask.contains(u'|' + ext.toString().toLower() + u'|');
}

// A listed file as the collection's AddFile makes it, its size still to be found.
std::unique_ptr<TMediaItem> ListedFile(const QString& path) {
    auto item = std::make_unique<TMediaItem>();
    item->FileName = path;
    item->Include = true;
    item->FileSize = UnknownFileSize;
    return item;
}

// The folder's files with their records, in one pass over the rows; sizes are read only for files
// without a record. A file's item is made when its row is read, so it is written while at hand.
void ListFolder(const std::shared_ptr<IDBContext>& context, const QString& folder, const QString& fileName,
                const QString& extMask, bool showPrivate, int& index, TMediaItemCollection& items) {
    QStringList names = GetEntryNames(folder, false);
    // In the explorer's order, so a picture has one number wherever its list was made.
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    // Names that differ only in case are equal to the collator; the stable sort keeps them in the
    // order they were listed.
    std::stable_sort(names.begin(), names.end(), collator);
    QStringList paths;
    paths.reserve(names.size());
    QHash<QString, int> byName;
    byName.reserve(names.size());
    for (const QString& name : names) {
        if (!PassesMask(extMask, name))
            continue;
        paths.append(ChildPath(folder, name));
        // The value is the position in the sorted paths, which is also the slot in the vector
        // below.
        byName.insert(paths.back(), static_cast<int>(paths.size() - 1));
    }
    // One slot for each path: rows arrive in any order, and the record of the third file still
    // lands in slot 2. A slot left null is a file without a record.
    std::vector<std::unique_ptr<TMediaItem>> listed(static_cast<std::size_t>(paths.size()));

    TCollectionQuery query = context->NewQuery(cmRead);
    SetSQL(*query, FolderRowsSQL);
    query->SetParamByName(FolderCrcParameter, FolderPathCRC(folder, false));
    SetForwardOnly(*query);
    OpenDataSet(*query);
    QSet<QString> privateNames;
    {
        // The adapter and the field references depend on the query, so this block ends before the
        // query is released. Looking the fields up here also spares a search by name for every
        // row.
        const TImageTableAdapter row(*query);
        TField& storedName = query->FieldByName(FileNameColumn);
        TField& access = query->FieldByName(AccessColumn);
        for (; !query->Eof(); query->Next()) {
            const QString stored = storedName.AsString();
            // Noted before the lookup, so a second record of the same file can still hide it after
            // the first one has filled the item.
            if (!showPrivate && access.AsInteger() == AccessPrivate)
                privateNames.insert(stored);
            const auto found = byName.constFind(FromStoredFileName(stored));
            if (found == byName.cend())
                continue;
            std::unique_ptr<TMediaItem>& item = listed[static_cast<std::size_t>(found.value())];
            item = ListedFile(found.key());
            item->LoadFromRow(row);
            // The first row for a name wins; a later one no longer finds it. The key was used
            // above, as the iterator is invalid from here on.
            byName.erase(found);
        }
    }
    // The query is released before file sizes are read from disc, which may take long.
    query.reset();

    for (std::size_t i = 0; i < listed.size(); ++i) {
        std::unique_ptr<TMediaItem> item =
            listed[i] ? std::move(listed[i]) : ListedFile(paths[static_cast<qsizetype>(i)]);
        if (!privateNames.isEmpty() && privateNames.contains(ToStoredFileName(item->FileName)))
            continue;
        if (item->FileSize == UnknownFileSize)
            item->FileSize = GetFileSizeByStream(item->FileName);
        item->InfoLoaded = true;
        // The count before the add is the position the item is about to take. Files left out are
        // not counted, and for a folder no name matches, so the index stays 0.
        if (item->FileName == fileName)
            index = items.Count();
        items.Add(std::move(item));
    }
    if (items.Count() > 0)
        items.SetCurrentIndex(index);
}

} // namespace

qint32 GetRotationDelta(qint32 from, qint32 to) {
    // Adding the count keeps the sum from going negative, as % in C++ keeps the sign: from 3 to 1
    // is (1 - 3 + 4) % 4 = 2.
    return (RotationCode(to) - RotationCode(from) + RotationCount) % RotationCount;
}

qint32 CombineRotations(qint32 a, qint32 b) {
    // 270° and 180° make 450°, which is 90°: (3 + 2) % 4 = 1.
    return (RotationCode(a) + RotationCode(b)) % RotationCount;
}

QString NormalizeRecordFileName(const QString& name) {
    QString result = name;
    if (FolderView() && PlatformEntryInfo(result).Kind == TPlatformEntryKind::None)
        result = GetProgramDirectory() + result;
    result = LongFileNameFull(result);
    QString collapsed;
    collapsed.reserve(result.size());
    for (qsizetype i = 0; i < result.size(); ++i) {
        // "//srv//a///b" becomes "//srv/a/b". The size test lets the second character through even
        // when it repeats a slash; a third leading slash is dropped.
        if (result[i] == Separator && collapsed.size() > 1 && collapsed.endsWith(Separator))
            continue;
        collapsed.append(result[i]);
    }
    return collapsed;
}

bool RenameFileAndRecord(const std::shared_ptr<IDBContext>& context, const QString& oldName,
                         const QString& newName, bool noFileOperation, qint32 id,
                         const TRecordEventCallback& onEvent, QObject* callbackOwner) {
    bool moved = false;
    if (!noFileOperation) {
        // A file gone meanwhile is not renamed: its record keeps the name it really had.
        if (PlatformEntryInfo(oldName).Kind == TPlatformEntryKind::None)
            return false;
        try {
            if (!MoveEntry(oldName, newName))
                return false;
        } catch (const std::exception& e) {
            EventLogException(e);
            return false;
        }
        moved = true;
    }
    // With a trailing slash the record's name, the part after the last slash, would come out
    // empty.
    const QString target = WithoutTrailingSlash(newName);
    if (id != 0) {
        // The file may have moved by now, so a failed update is logged, the records below are
        // still handled and the result stays true.
        try {
            UpdateRecordPath(context, id, target);
        } catch (const std::exception& e) {
            EventLogException(e);
        }
    }
    // Called for a plain file too: it returns by itself when neither name is a folder.
    MoveFolderRecords(context, oldName, newName, {}, onEvent, callbackOwner);
    if (onEvent) {
        TEventValues values;
        values.ID = id;
        if (moved) {
            values.FileName = oldName;
            values.NewName = newName;
        }
        onEvent(callbackOwner, id, TChangedFields{cfName}, values);
    }
    return true;
}

void MoveFolderRecords(const std::shared_ptr<IDBContext>& context, const QString& oldFolder,
                       const QString& newFolder, const TRecordProgressCallbacks& progress,
                       const TRecordEventCallback& onEvent, QObject* callbackOwner) {
    // After a move only the new folder exists; a caller that moves nothing on disc may still have
    // the old one. Either is enough.
    if (!DirectoryExistsSafe(newFolder) && !DirectoryExistsSafe(oldFolder))
        return;
    const QString oldPath = WithoutTrailingSlash(oldFolder);
    const QString newPath = WithoutTrailingSlash(newFolder);
    // The root holds everything: moving it is no folder move.
    if (oldPath.isEmpty() || newPath.isEmpty() || oldPath == newPath)
        return;
    // Stands outside the try, so that it closes on every way out, after the error box as well.
    // Start is called only when there are rows, so an empty folder shows no progress.
    TFolderProgress folderProgress(progress);
    try {
        const QList<TFolderRow> rows = RowsBelow(context, oldPath);
        if (!rows.isEmpty())
            MoveRows(context, oldPath, newPath, rows, folderProgress, onEvent, callbackOwner);
    } catch (const std::exception& e) {
        EventLogException(e);
        ShowError(ExceptionMessage(e));
    }
}

void GetFolderFileList(const std::shared_ptr<IDBContext>& context, const QString& fileOrFolder,
                       const QString& extMask, int& index, TMediaItemCollection& items, bool showPrivate) {
    index = 0;
    items.Clear();
    const bool isFolder = DirectoryExistsSafe(fileOrFolder);
    QString folder;
    if (FileExistsSafe(fileOrFolder))
        folder = FolderOfFile(fileOrFolder);
    else if (isFolder)
        folder = WithoutTrailingSlash(fileOrFolder);
    // Stripping the slash from the root leaves nothing, so it is put back; an empty folder would
    // skip the listing.
    if (isFolder && folder.isEmpty())
        folder = Separator;
    if (!folder.isEmpty())
        ListFolder(context, folder, fileOrFolder, extMask, showPrivate, index, items);
    // An empty folder gives an empty list, but a file shut out by the mask or no longer there is
    // still added alone. The index is 0 at this point, which is its position.
    if (items.Count() == 0 && !isFolder)
        items.AddFile(fileOrFolder);
}
