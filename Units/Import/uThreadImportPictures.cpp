#include "uThreadImportPictures.h"

#include "Zarvik.PathProviders.FileSystem.h"
#include "uDBManager.h"
#include "uDatabaseDirectories.h"
#include "uDateTime.h"
#include "uDevicePaths.h"
#include "uDirectoryTrees.h"
#include "uExplorerManager.h"
#include "uExplorerPortableDeviceProvider.h"
#include "uFormManager.h"
#include "uFormatEx.h"
#include "uGPhoto.h"
#include "uImportPicturesUtils.h"
#include "uLogger.h"
#include "uMediaAssociations.h"
#include "uMessageBoxService.h"
#include "uMoveFilesProgress.h"
#include "uNewFile.h"
#include "uPathUtils.h"
#include "uPlatformFileOperations.h"
#include "uSettings.h"
#include "uSpeedEstimate.h"
#include "uTextFormats.h"
#include "uThreadBridge.h"
#include "uUpdaterStorage.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMetaObject>
#include <QSet>

#include <algorithm>
#include <atomic>
#include <deque>
#include <future>
#include <mutex>
#include <thread>

using Zarvik::TPathItem;

namespace {

const QString SettingsSection = QStringLiteral("ImportPictures");
const QString RowMode = QStringLiteral("Mode");
const QString RowName = QStringLiteral("Name");
const QString RowFrom = QStringLiteral("From");
const QString RowTo = QStringLiteral("To");
const QString RowItems = QStringLiteral("Items remaining");
const QString RowTime = QStringLiteral("Time remaining");
const QString RowSpeed = QStringLiteral("Speed");

constexpr int CopyAttempts = 5;
constexpr int RetryPauseMs = 100;
constexpr quint32 CopySpeedWindowMs = 2000;
constexpr quint32 DeleteSpeedWindowMs = 10000;

std::atomic<TUpdaterStorage*> TestStorage{nullptr};

// What one attempt at a copy came to.
enum class TCopyOutcome { Copied, Stopped, Failed };

// A copy that is done and on the disk, with what is needed to delete its source later.
struct TCopiedFile {
    std::unique_ptr<TPathItem> Source;
    QString Destination;
    qint64 Size = 0;
};

// The row values of one progress report.
struct TProgressValues {
    QString Name;
    QString Time;
    QString Items;
    QString Speed;
    qint64 Position = 0;
};

// The window as shared between the worker and reports posted to the GUI thread: a posted report
// finds it gone once released.
struct TProgressLink {
    std::mutex Lock;
    std::shared_ptr<IMoveFilesProgress> Window;
    TProgressValues Latest;
    bool Posted = false;
    // Set by a posted report when the user pressed Cancel.
    std::atomic<bool> CancelSeen{false};
};

void ApplyValues(IMoveFilesProgress& window, const TProgressValues& values, bool withName) {
    if (withName)
        window.SetRowValue(RowName, values.Name);
    window.SetRowValue(RowTime, values.Time);
    window.SetRowValue(RowItems, values.Items);
    window.SetRowValue(RowSpeed, values.Speed);
    window.SetPosition(values.Position);
    window.Refresh();
}

bool IsDirectoryLink(const QString& path) {
    return PlatformEntryInfo(path).Kind == TPlatformEntryKind::SymLink;
}

// The last part of a path of either kind.
QString LastPathPart(const QString& path) {
    const qsizetype cut = qMax(path.lastIndexOf(u'/'), path.lastIndexOf(u'\\'));
    return path.mid(cut + 1);
}

QString CanonicalFolder(const QString& path) {
    return QFileInfo(path).canonicalFilePath();
}

// A whole copy on its way to the disk: flushed on a helper thread while the next files are read, named
// here in the order of the work, its folder's entry then put on the disk on a helper thread. The step
// on the side is waited for before the file goes (the future is destroyed first).
struct TCopyOnItsWay {
    const TFileOperationTask* Operation = nullptr;
    std::unique_ptr<TPlatformNewFile> File;
    std::future<TPlatformFileResult> Step;
    QString Path;
    qint64 Size = 0;
};

// Several flushes at once keep the disk's queue full and let it write them together.
constexpr size_t MaxFlushesInFlight = 8;
constexpr size_t MaxSettlesInFlight = 16;

// An unnamed file being made ahead in the folder of the copy in progress, for the next copy there.
struct TSpareFile {
    std::unique_ptr<TPlatformNewFile> File;
    std::future<TPlatformFileResult> Opened;
    QString Folder;
};

// The next file copied by a helper thread while the worker copies one itself: copying is bound by the
// processor, and two copies at once take half the time. Stop ends the helper's copy.
struct TCopyAhead {
    const TFileOperationTask* Operation = nullptr;
    QString Folder;
    QString Name;
    std::unique_ptr<TPlatformNewFile> File = std::make_unique<TPlatformNewFile>();
    std::atomic<bool> Stop{false};
    std::future<TPlatformFileResult> Copied;
};

bool IsReady(const std::future<TPlatformFileResult>& step) {
    return step.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}

class EImportCopyError : public std::runtime_error {
public:
    explicit EImportCopyError(const QString& text) : std::runtime_error(text.toStdString()) {}
};

} // namespace

TFileOperationTask::TFileOperationTask(const TPathItem& source, const TPathItem& destination)
    : FSource(source.Copy()), FDestination(destination.Copy()), FIsDirectory(source.GetCanHaveChildren()) {}

TFileOperationTask::~TFileOperationTask() = default;

std::unique_ptr<TFileOperationTask> TFileOperationTask::Copy() const {
    return std::make_unique<TFileOperationTask>(*FSource, *FDestination);
}

void TImportPicturesTask::AddOperation(std::unique_ptr<TFileOperationTask> operation) {
    FOperations.push_back(std::move(operation));
}

TImportPicturesOptions::TImportPicturesOptions() : Context(DBManagerInstance().DBContext()) {}
TImportPicturesOptions::~TImportPicturesOptions() = default;

void TImportPicturesOptions::AddTask(std::unique_ptr<TImportPicturesTask> task) {
    FTasks.push_back(std::move(task));
}

void TImportPicturesOptions::SetSource(const TPathItem* item) {
    FSource = item ? item->Copy() : nullptr;
}

void TImportPicturesOptions::SetDestination(const TPathItem* item) {
    FDestination = item ? item->Copy() : nullptr;
}

void SetImportUpdaterStorage(TUpdaterStorage* storage) {
    TestStorage.store(storage);
}

struct TThreadImportPictures::TState {
    std::unique_ptr<TImportPicturesOptions> Options;
    std::shared_ptr<TProgressLink> Progress = std::make_shared<TProgressLink>();
    std::vector<std::unique_ptr<TFileOperationTask>> Work;
    std::vector<TCopiedFile> Copied;
    int ImportedBefore = 0; // files found at their place from an earlier import, not copied again
    int Found = 0;          // files the import was given, those included
    bool Stopped = false;   // the user pressed Cancel
    int Deleted = 0;        // sources deleted after their copy was made
    std::unique_ptr<TSpeedEstimateCounter> Speed;
    int ItemsCount = 0;
    qint64 TotalBytes = 0;
    qint64 DoneBytes = 0;
    int DoneCount = 0;
    qint64 FileReported = 0;
    QString CurrentItem;
    QSet<QString> CleanedFolders;
    QString RootCanonical;
    std::deque<TCopyOnItsWay> Flushing;
    std::deque<TCopyOnItsWay> Settling;
    std::unique_ptr<TSpareFile> Spare;
    std::unique_ptr<TCopyAhead> Ahead;
    // The work after the operation in progress.
    size_t NextIndex = 0;
    bool Aborted = false;
};

TThreadImportPictures* TThreadImportPictures::Start(std::unique_ptr<TImportPicturesOptions> options) {
    return StartFreeOnTerminate(CreateSuspendedThread<TThreadImportPictures>(std::move(options)));
}

TThreadImportPictures::TThreadImportPictures(std::unique_ptr<TImportPicturesOptions> options)
    : TDBThread(nullptr), F(std::make_unique<TState>()) {
    F->Options = std::move(options);
}

TThreadImportPictures::~TThreadImportPictures() {
    std::shared_ptr<IMoveFilesProgress> window;
    {
        std::lock_guard guard(F->Progress->Lock);
        window = std::move(F->Progress->Window);
    }
    if (window)
        RunInMainThread([&window] { window->Release(); });
}

void TThreadImportPictures::Execute() {
    try {
        Run();
    } catch (const std::exception& e) {
        EventLogException(e);
        const QString text = ExceptionChainText(e);
        SynchronizeEx([&text] {
            if (TFormManager* manager = FormManager())
                manager->AeMainException(std::runtime_error(text.toStdString()));
        });
    }
    ReleaseProgress();
}

enum class TThreadImportPictures::TCopyResult { Copied, Stopped, Failed };

void TThreadImportPictures::WithWindow(const std::function<void(IMoveFilesProgress&)>& call) {
    std::shared_ptr<IMoveFilesProgress> window;
    {
        std::lock_guard guard(F->Progress->Lock);
        window = F->Progress->Window;
    }
    if (window)
        SynchronizeEx([&] { call(*window); });
}

void TThreadImportPictures::ReleaseProgress() {
    std::shared_ptr<IMoveFilesProgress> window;
    {
        std::lock_guard guard(F->Progress->Lock);
        window = std::move(F->Progress->Window);
    }
    if (window)
        SynchronizeEx([&window] { window->Release(); });
}

bool TThreadImportPictures::PassesFilter(const QString& path) {
    return !F->Options->OnlyImages || IsGraphicFile(path);
}

void TThreadImportPictures::AddWork(std::unique_ptr<TFileOperationTask> operation, qint64 size) {
    ++F->ItemsCount;
    F->TotalBytes += size;
    F->Work.push_back(std::move(operation));
}

void TThreadImportPictures::Run() {
    TImportPicturesOptions& options = *F->Options;
    if (options.TasksCount() == 0 || options.GetTaskByIndex(0)->OperationsCount() == 0)
        return;
    const QString destinationRoot = options.Destination() ? options.Destination()->GetPath() : QString();
    F->RootCanonical = CanonicalFolder(destinationRoot);
    QString from = options.Source() ? options.Source()->GetPath() : QString();
    if (IsDevicePath(from))
        from = from.mid(DevicesPathPrefix.size());
    const QString calculating = Translate(QStringLiteral("Calculating..."));
    SynchronizeEx([&] {
        auto window = CreateMoveFilesProgress();
        if (!window)
            return;
        window->SetTitle(calculating);
        window->AddRow(RowMode, Translate(QStringLiteral("Import mode")),
                       Translate(options.DeleteFiles ? QStringLiteral("Move") : QStringLiteral("Copy")),
                       false);
        window->AddRow(RowName, Translate(RowName), calculating, false);
        window->AddRow(RowFrom, Translate(RowFrom), from, true);
        window->AddRow(RowTo, Translate(RowTo), destinationRoot, true);
        window->AddRow(RowItems, Translate(RowItems), calculating, false);
        window->AddRow(RowTime, Translate(RowTime), calculating, false);
        window->AddRow(RowSpeed, Translate(RowSpeed), calculating, false);
        window->SetMarquee(true);
        window->Show();
        std::lock_guard guard(F->Progress->Lock);
        F->Progress->Window = std::move(window);
    });
    F->Speed = std::make_unique<TSpeedEstimateCounter>(CopySpeedWindowMs);

    // Preparing: files as they are, folders expanded level by level.
    std::vector<std::unique_ptr<TPathItem>> folders;
    for (int t = 0; t < options.TasksCount(); ++t) {
        const TImportPicturesTask* task = options.GetTaskByIndex(t);
        for (int o = 0; o < task->OperationsCount(); ++o) {
            const TFileOperationTask* operation = task->GetOperationByIndex(o);
            if (operation->IsDirectory())
                folders.push_back(operation->Source()->Copy());
            else if (PassesFilter(operation->Source()->GetPath()))
                AddWork(operation->Copy(), operation->Source()->GetFileSize());
        }
    }
    ExpandFolders(std::move(folders));
    F->Found = F->ItemsCount;
    SkipImportedBefore();

    F->Speed->Reset();
    const QString title = FormatEx(Translate(QStringLiteral("Importing {0} items ({1})")),
                                   {F->ItemsCount, SizeInText(F->TotalBytes)});
    WithWindow([&](IMoveFilesProgress& window) {
        window.SetTitle(title);
        window.SetTotal(F->TotalBytes);
        window.SetPosition(0);
        window.SetMarquee(false);
        window.Refresh();
    });

    if (!CopyAll())
        return;
    const int toCopy = F->ItemsCount;
    const int copied = int(F->Copied.size()) - F->ImportedBefore;
    const bool stoppedCopying = F->Stopped;
    if (options.DeleteFiles && !F->Stopped)
        DeleteSources();
    if (options.AddToCollection)
        QueueForCollection();
    if (F->Stopped)
        TellStopped(stoppedCopying, copied, toCopy);
    else
        TellImportedBefore();
    if (AppSettings().ReadBool(SettingsSection, QStringLiteral("OpenDestination"), true))
        OpenDestination();
}

QString TThreadImportPictures::ImportedBeforeText() const {
    if (F->ImportedBefore == 0)
        return QString();
    return F->ImportedBefore == F->Found
               ? FormatEx(Translate(QStringLiteral(
                              "All {0} pictures were imported before; none was copied again.")),
                          {F->Found})
               : FormatEx(Translate(QStringLiteral(
                              "{0} of the {1} pictures were imported before and were not copied again.")),
                          {F->ImportedBefore, F->Found});
}

void TThreadImportPictures::TellImportedBefore() {
    // Without a word the user would not know why nothing new came, or fewer than the card holds.
    if (F->ImportedBefore == 0 || Terminated())
        return;
    TMessageBoxRequest request;
    request.Content = ImportedBeforeText();
    request.Title = Translate(QStringLiteral("Information"));
    request.Icon = TD_ICON_INFORMATION;
    request.Buttons = TD_BUTTON_OK;
    AskMessageBox(request);
}

void TThreadImportPictures::TellStopped(bool whileCopying, int copied, int toCopy) {
    // The bar alone would leave the user guessing what a Cancel left behind.
    QString text;
    if (!whileCopying)
        text =
            FormatEx(Translate(QStringLiteral("The import was stopped: every picture was copied, and {0} of "
                                              "the {1} were deleted from where they were.")),
                     {F->Deleted, int(F->Copied.size())});
    else if (F->Options->DeleteFiles)
        text =
            FormatEx(Translate(QStringLiteral("The import was stopped: {0} of the {1} pictures were copied, "
                                              "and none was deleted from where it was.")),
                     {copied, toCopy});
    else
        text = FormatEx(
            Translate(QStringLiteral("The import was stopped: {0} of the {1} pictures were copied.")),
            {copied, toCopy});
    if (const QString before = ImportedBeforeText(); !before.isEmpty())
        text += u' ' + before;
    TMessageBoxRequest request;
    request.Content = text;
    request.Title = Translate(QStringLiteral("Information"));
    request.Icon = TD_ICON_INFORMATION;
    request.Buttons = TD_BUTTON_OK;
    AskMessageBox(request);
}

void TThreadImportPictures::StopWhenCancelled(const IMoveFilesProgress& window) {
    if (!window.Cancelled())
        return;
    F->Stopped = true;
    Terminate();
}

void TThreadImportPictures::ExpandFolders(std::vector<std::unique_ptr<TPathItem>> folders) {
    const TImportPicturesOptions& options = *F->Options;
    const QString root = options.Destination() ? options.Destination()->GetPath() : QString();
    // A folder is entered once, and never through a link: a loop of links ends.
    QSet<QString> seen;
    auto firstVisit = [&seen](const TPathItem& folder) {
        const QString path = folder.GetPath();
        QString key = QStringLiteral("device:") + path;
        if (!IsDevicePath(path)) {
            if (IsDirectoryLink(path))
                return false;
            const TPlatformEntry entry = PlatformEntryInfo(path);
            key = QStringLiteral("%1:%2").arg(entry.Device).arg(entry.Inode);
        }
        if (seen.contains(key))
            return false;
        seen.insert(key);
        return true;
    };
    while (!folders.empty() && !Terminated()) {
        std::vector<std::unique_ptr<TPathItem>> next;
        for (auto& folder : folders) {
            if (Terminated())
                break;
            if (!firstVisit(*folder))
                continue;
            Zarvik::TPathProvider* provider = Zarvik::PathProviderManager().FindForItem(folder.get());
            if (!provider)
                continue;
            Zarvik::TPathItemCollection children;
            provider->FillChildListAll(nullptr, folder.get(), children, Zarvik::PATH_LOAD_NO_IMAGE, 0);
            for (auto& child : children.TakeAll()) {
                if (child->GetCanHaveChildren()) {
                    next.push_back(std::move(child));
                    continue;
                }
                if (!PassesFilter(child->GetPath()))
                    continue;
                const QString folderPath =
                    ImportDestinationFolder(root, options.Pattern, QString(), GetImportItemDate(child.get()));
                const QString target = folderPath + u'/' + LastPathPart(child->GetPath());
                const Zarvik::TFileItem destination(target, Zarvik::PATH_LOAD_NO_IMAGE, 0);
                const qint64 size = child->GetFileSize();
                AddWork(std::make_unique<TFileOperationTask>(*child, destination), size);
                const QString items =
                    FormatEx(QStringLiteral("{0} ({1})"), {F->ItemsCount, SizeInText(F->TotalBytes)});
                WithWindow([&](IMoveFilesProgress& window) {
                    window.SetRowValue(RowItems, items);
                    window.Refresh();
                    StopWhenCancelled(window);
                });
            }
        }
        folders = std::move(next);
    }
}

namespace {

// Whether the two files hold the same bytes; false when either cannot be read.
bool SameContents(const QString& first, const QString& second) {
    QFile a(first);
    QFile b(second);
    if (a.size() != b.size() || !a.open(QIODevice::ReadOnly) || !b.open(QIODevice::ReadOnly))
        return false;
    constexpr qint64 Chunk = 1 << 20;
    while (!a.atEnd()) {
        const QByteArray left = a.read(Chunk);
        if (left.isEmpty() || left != b.read(Chunk))
            return false;
    }
    return true;
}

} // namespace

QString TThreadImportPictures::ImportedBefore(const TFileOperationTask& operation) {
    const QString source = operation.Source()->GetPath();
    // A device's item would have to be read whole to be compared.
    if (IsDevicePath(source))
        return QString();
    QString folder;
    QString name;
    try {
        if (!TargetOf(operation, folder, name, false))
            return QString();
    } catch (const EImportCopyError&) {
        return QString();
    }
    // The name itself, then the forms an earlier import gave it when the name was taken.
    for (int n = 1;; ++n) {
        const QString candidate = folder + u'/' + NumberedFileName(name, n);
        if (!QFileInfo(candidate).isFile())
            break;
        if (SameContents(source, candidate))
            return candidate;
    }
    return QString();
}

void TThreadImportPictures::SkipImportedBefore() {
    std::vector<std::unique_ptr<TFileOperationTask>> work;
    for (auto& operation : F->Work) {
        const QString copy = Terminated() ? QString() : ImportedBefore(*operation);
        if (copy.isEmpty()) {
            work.push_back(std::move(operation));
            continue;
        }
        // Already at its place: counted as copied, so a move still takes it off the card.
        EventLog(
            QStringLiteral("Import: %1 was imported before as %2").arg(operation->Source()->GetPath(), copy));
        const qint64 size = QFileInfo(copy).size();
        F->Copied.push_back({operation->Source()->Copy(), copy, size});
        ++F->ImportedBefore;
        --F->ItemsCount;
        F->TotalBytes -= size;
    }
    F->Work = std::move(work);
}

bool TThreadImportPictures::CopyAll() {
    for (size_t index = 0; index < F->Work.size(); ++index) {
        if (Terminated() || F->Aborted)
            break;
        F->NextIndex = index + 1;
        if (!CopyWithRetries(*F->Work[index], 0))
            F->Aborted = true;
    }
    DropCopyAhead();
    if (!F->Aborted && !FinishPendingCommits())
        F->Aborted = true;
    F->Spare.reset();
    if (!F->Aborted)
        return true;
    // Abort, or a question nobody could answer: the import ends here, nothing deleted.
    DropPendingCopies();
    ReleaseProgress();
    return false;
}

bool TThreadImportPictures::CopyWithRetries(const TFileOperationTask& operation, int failures) {
    QString error;
    for (bool attempt = failures == 0;; attempt = true) {
        if (attempt) {
            F->CurrentItem = operation.Source()->GetPath();
            TCopyResult result;
            try {
                result = TryCopy(operation, error);
            } catch (const std::exception& e) {
                error = QString::fromUtf8(e.what());
                result = TCopyResult::Failed;
            }
            if (F->Aborted)
                return false;
            if (result != TCopyResult::Failed)
                return true;
            ++failures;
        }
        if (failures < CopyAttempts) {
            std::this_thread::sleep_for(std::chrono::milliseconds(RetryPauseMs));
            continue;
        }
        // The files before are done before the question, as the user sees them.
        if (!FinishPendingCommits())
            return false;
        TMessageBoxRequest request;
        request.Content = FormatEx(Translate(QStringLiteral("Error processing item {0}: {1}")),
                                   {operation.Source()->GetPath(), error});
        request.Title = Translate(QStringLiteral("Error"));
        request.Icon = TD_ICON_ERROR;
        request.Buttons = TD_BUTTON_ABORT | TD_BUTTON_RETRY | TD_BUTTON_IGNORE;
        const int answer = AskMessageBox(request);
        if (answer == ID_RETRY) {
            failures = CopyAttempts - 1;
            continue;
        }
        return answer == ID_IGNORE;
    }
}

bool TThreadImportPictures::NameFlushedCopies(bool wait) {
    while (!F->Flushing.empty() && !Terminated()) {
        if (!wait && F->Flushing.size() <= MaxFlushesInFlight && !IsReady(F->Flushing.front().Step))
            break;
        TCopyOnItsWay copy = std::move(F->Flushing.front());
        F->Flushing.pop_front();
        TPlatformFileResult result = copy.Step.get();
        if (result.Ok())
            result = copy.File->Name(copy.Path);
        if (!result.Ok()) {
            copy.File.reset();
            EventLog(QStringLiteral("Import: the copy of %1 could not be named: %2")
                         .arg(copy.Operation->Source()->GetPath(), result.Text));
            if (!CopyWithRetries(*copy.Operation, 1))
                return false;
            continue;
        }
        copy.Size = copy.File->Size();
        F->Copied.push_back({copy.Operation->Source()->Copy(), copy.Path, copy.Size});
        TPlatformNewFile* file = copy.File.get();
        copy.Step = std::async(std::launch::async, [file] { return file->SettleName(); });
        const qint64 size = copy.Size;
        F->Settling.push_back(std::move(copy));
        FileDone(size);
        if (!ReapSettledNames(false))
            return false;
    }
    return true;
}

bool TThreadImportPictures::ReapSettledNames(bool wait) {
    while (!F->Settling.empty()) {
        if (!wait && F->Settling.size() <= MaxSettlesInFlight && !IsReady(F->Settling.front().Step))
            break;
        TCopyOnItsWay copy = std::move(F->Settling.front());
        F->Settling.pop_front();
        const TPlatformFileResult result = copy.Step.get();
        copy.File.reset();
        if (result.Ok())
            continue;
        // Counted, but its name is not known to be on the disk and is gone: it is not a copy.
        EventLog(QStringLiteral("Import: the copy of %1 could not be named: %2")
                     .arg(copy.Operation->Source()->GetPath(), result.Text));
        const auto counted = std::find_if(F->Copied.rbegin(), F->Copied.rend(), [&](const TCopiedFile& done) {
            return done.Destination == copy.Path;
        });
        if (counted != F->Copied.rend())
            F->Copied.erase(std::next(counted).base());
        F->DoneBytes -= copy.Size;
        --F->DoneCount;
        if (!CopyWithRetries(*copy.Operation, 1))
            return false;
    }
    return true;
}

bool TThreadImportPictures::FinishPendingCommits() {
    while (!F->Flushing.empty() || !F->Settling.empty()) {
        // After a Cancel the copies not yet named are dropped.
        if (Terminated())
            F->Flushing.clear();
        else if (!NameFlushedCopies(true))
            return false;
        if (!ReapSettledNames(true))
            return false;
    }
    return true;
}

std::unique_ptr<TPlatformNewFile> TThreadImportPictures::TakeSpareFile(const QString& folder) {
    std::unique_ptr<TSpareFile> spare = std::move(F->Spare);
    if (!spare || !spare->Opened.get().Ok() || spare->Folder != folder)
        return nullptr;
    return std::move(spare->File);
}

void TThreadImportPictures::StartCopyAhead() {
    if (F->Ahead || F->NextIndex >= F->Work.size())
        return;
    const TFileOperationTask& next = *F->Work[F->NextIndex];
    if (IsDevicePath(next.Source()->GetPath()))
        return;
    auto ahead = std::make_unique<TCopyAhead>();
    try {
        // Only into a folder that is there: one made now would stay after an Abort.
        if (!TargetOf(next, ahead->Folder, ahead->Name, false))
            return;
    } catch (const EImportCopyError&) {
        return;
    }
    ahead->Operation = &next;
    ahead->Copied =
        std::async(std::launch::async, [this, copy = ahead.get(), source = next.Source()->GetPath()] {
            return PlatformCopyToUnnamedFile(
                source, copy->Folder, copy->Name,
                [this, copy](qint64) { return !copy->Stop.load() && !Terminated(); }, *copy->File);
        });
    F->Ahead = std::move(ahead);
}

std::unique_ptr<TPlatformNewFile> TThreadImportPictures::TakeCopyAhead(const TFileOperationTask& operation,
                                                                       const QString& folder,
                                                                       const QString& name) {
    if (!F->Ahead || F->Ahead->Operation != &operation)
        return nullptr;
    std::unique_ptr<TCopyAhead> ahead = std::move(F->Ahead);
    // One that failed is copied again here, with its errors and retries.
    if (!ahead->Copied.get().Ok() || ahead->Folder != folder || ahead->Name != name)
        return nullptr;
    return std::move(ahead->File);
}

void TThreadImportPictures::DropCopyAhead() {
    if (!F->Ahead)
        return;
    F->Ahead->Stop.store(true);
    F->Ahead.reset();
}

void TThreadImportPictures::DropPendingCopies() {
    DropCopyAhead();
    F->Spare.reset();
    F->Flushing.clear();
    // Named ones stay, as counted ones do.
    F->Settling.clear();
}

bool TThreadImportPictures::TargetOf(const TFileOperationTask& operation, QString& folder, QString& name,
                                     bool create) {
    const QString destination = operation.Destination()->GetPath();
    name = TPath::SanitizeFileName(LastPathPart(destination)).trimmed();
    if (name.isEmpty() || name == u"." || name == u"..")
        throw EImportCopyError(FormatEx(Translate(QStringLiteral("Invalid file name: {0}")), {destination}));
    folder = FolderOfFile(destination);
    const bool exists = QFileInfo(folder).isDir();
    if (!exists && !create)
        return false;
    if (!exists && !CreateDirectoryTree(folder))
        throw EImportCopyError(FormatEx(Translate(QStringLiteral("Can't create directory {0}")), {folder}));
    const QString canonical = CanonicalFolder(folder);
    if (F->RootCanonical.isEmpty() ||
        (canonical != F->RootCanonical && !IsInFolder(canonical, WithoutTrailingSlash(F->RootCanonical))))
        throw EImportCopyError(
            FormatEx(Translate(QStringLiteral("The folder {0} is outside the destination")), {folder}));
    if (!F->CleanedFolders.contains(canonical)) {
        F->CleanedFolders.insert(canonical);
        PlatformRemoveLeftoverParts(canonical);
    }
    folder = canonical;
    return true;
}

TThreadImportPictures::TCopyResult TThreadImportPictures::TryCopy(const TFileOperationTask& operation,
                                                                  QString& error) {
    try {
        QString folder;
        QString name;
        TargetOf(operation, folder, name);
        F->FileReported = 0;
        if (IsDevicePath(operation.Source()->GetPath())) {
            // Device copies are named at once: the one on the side is counted first.
            if (!FinishPendingCommits()) {
                F->Aborted = true;
                return TCopyResult::Stopped;
            }
            return CopyFromDevice(operation, folder, name);
        }
        return CopyFromFileSystem(operation, folder, name);
    } catch (const EImportCopyError& e) {
        error = QString::fromStdString(e.what());
        return TCopyResult::Failed;
    }
}

TThreadImportPictures::TCopyResult
TThreadImportPictures::CopyFromFileSystem(const TFileOperationTask& operation, const QString& folder,
                                          const QString& name) {
    std::unique_ptr<TPlatformNewFile> target = TakeCopyAhead(operation, folder, name);
    if (target) {
        // Copied on the side: its bytes count at once.
        if (!FileProgress(target->Size(), false))
            return TCopyResult::Stopped;
    } else {
        StartCopyAhead();
        // Making an unnamed file waits on the journal while flushes are under way: the next copy into
        // this folder finds one made meanwhile.
        std::unique_ptr<TPlatformNewFile> spare = TakeSpareFile(folder);
        F->Spare = std::make_unique<TSpareFile>();
        F->Spare->File = std::make_unique<TPlatformNewFile>();
        F->Spare->Folder = folder;
        F->Spare->Opened = std::async(
            std::launch::async, [file = F->Spare->File.get(), folder] { return file->OpenSpare(folder); });
        target = std::make_unique<TPlatformNewFile>();
        const TPlatformFileResult result = PlatformCopyToUnnamedFile(
            operation.Source()->GetPath(), folder, name,
            [this](qint64 position) { return FileProgress(position, false); }, *target, spare.get());
        if (result.Status == TPlatformFileStatus::Cancelled)
            return TCopyResult::Stopped;
        if (!result.Ok())
            throw EImportCopyError(result.Text);
    }
    // A Cancel seen meanwhile drops this one unnamed.
    if (Terminated())
        return TCopyResult::Stopped;
    TCopyOnItsWay copy;
    copy.Operation = &operation;
    copy.File = std::move(target);
    TPlatformNewFile* file = copy.File.get();
    copy.Step = std::async(std::launch::async, [file] { return file->Flush(); });
    F->Flushing.push_back(std::move(copy));
    // The ones before are named and counted first, in order.
    if (!NameFlushedCopies(false)) {
        F->Aborted = true;
        return TCopyResult::Stopped;
    }
    return TCopyResult::Copied;
}

TThreadImportPictures::TCopyResult TThreadImportPictures::CopyFromDevice(const TFileOperationTask& operation,
                                                                         const QString& folder,
                                                                         const QString& name) {
    auto* source = dynamic_cast<TPortableFSItem*>(operation.Source());
    const auto item = source ? source->GetItem() : nullptr;
    if (!item)
        throw EImportCopyError(FormatEx(Translate(QStringLiteral("Source file {0} not found!")),
                                        {operation.Source()->GetPath()}));
    TPlatformNewFile target;
    TPlatformFileResult opened = target.Open(folder, name);
    if (!opened.Ok())
        throw EImportCopyError(opened.Text);
    QFile stream;
    if (!stream.open(target.Descriptor(), QIODevice::WriteOnly | QIODevice::Unbuffered,
                     QFileDevice::DontCloseHandle))
        throw EImportCopyError(stream.errorString());
    const bool copied = item->SaveToStreamEx(
        stream, [this](IPDItem&, qint64, qint64 done, bool& cancel) { cancel = !FileProgress(done, true); });
    stream.close();
    if (!copied) {
        if (Terminated())
            return TCopyResult::Stopped;
        const qint32 code = item->GetErrorCode();
        // The object may have changed on the device: the next attempt looks it up again.
        if (code < 0)
            source->ResetItem();
        throw EImportCopyError(DeviceErrorText(code < 0 ? code : GPhotoErrorIO));
    }
    const qint64 size = target.Size();
    if (item->GetFullSize() > 0 && size != item->GetFullSize())
        throw EImportCopyError(DeviceErrorText(GPhotoErrorIO));
    const QDateTime date = QDateTimeFromDateTime(item->GetItemDate());
    if (date.isValid() && item->GetItemDate() != PortableUnknownDate())
        target.SetModificationTime(date.toMSecsSinceEpoch());
    QString copy;
    const TPlatformFileResult committed = target.Commit(copy);
    if (!committed.Ok())
        throw EImportCopyError(committed.Text);
    F->Copied.push_back({operation.Source()->Copy(), copy, size});
    FileDone(source->GetFileSize());
    return TCopyResult::Copied;
}

namespace {

TProgressValues ProgressValues(TSpeedEstimateCounter& speed, qint64 remainingBytes, int remainingItems,
                               const QString& megabytes) {
    TProgressValues values;
    values.Time = TimeIntervalInString(speed.RemainingTime(remainingBytes));
    values.Items = FormatEx(QStringLiteral("{0} ({1})"), {remainingItems, SizeInText(remainingBytes)});
    values.Speed = FormatSizeNumber(double(speed.SpeedPerSecond()) / 1048576.0) + u' ' + megabytes;
    return values;
}

} // namespace

bool TThreadImportPictures::FileProgress(qint64 position, bool post) {
    F->Speed->AddSample(position - F->FileReported);
    F->FileReported = position;
    TProgressValues values =
        ProgressValues(*F->Speed, F->TotalBytes - F->DoneBytes - position, F->ItemsCount - F->DoneCount,
                       Translate(QStringLiteral("MB/second")));
    values.Name = LastPathPart(F->CurrentItem);
    values.Position = F->DoneBytes + position;
    const std::shared_ptr<TProgressLink> link = F->Progress;
    if (!post) {
        WithWindow([&](IMoveFilesProgress& window) { ApplyValues(window, values, true); });
        return !Terminated();
    }
    // The device is busy until the copy returns: post the report, the latest replacing one not yet shown.
    bool postNow = false;
    {
        std::lock_guard guard(link->Lock);
        if (link->Window) {
            link->Latest = values;
            postNow = !std::exchange(link->Posted, true);
        }
    }
    if (postNow && QCoreApplication::instance())
        QMetaObject::invokeMethod(QCoreApplication::instance(), [link] {
            std::shared_ptr<IMoveFilesProgress> window;
            TProgressValues latest;
            {
                std::lock_guard guard(link->Lock);
                link->Posted = false;
                window = link->Window;
                latest = link->Latest;
            }
            if (window)
                ApplyValues(*window, latest, true);
        });
    return !Terminated();
}

void TThreadImportPictures::FileDone(qint64 size) {
    F->DoneBytes += size;
    ++F->DoneCount;
    TProgressValues values =
        ProgressValues(*F->Speed, F->TotalBytes - F->DoneBytes, F->ItemsCount - F->DoneCount,
                       Translate(QStringLiteral("MB/second")));
    values.Position = F->DoneBytes;
    WithWindow([&](IMoveFilesProgress& window) {
        ApplyValues(window, values, false);
        // Cancel takes effect after this file; the ones read meanwhile are dropped unnamed.
        StopWhenCancelled(window);
    });
}

void TThreadImportPictures::DeleteSources() {
    F->DoneBytes = 0;
    F->DoneCount = 0;
    // What goes is what is at its place: the copies and the files imported before.
    F->ItemsCount = int(F->Copied.size());
    F->TotalBytes = 0;
    for (const TCopiedFile& copied : F->Copied)
        F->TotalBytes += copied.Size;
    F->Speed = std::make_unique<TSpeedEstimateCounter>(DeleteSpeedWindowMs);
    const QString calculating = Translate(QStringLiteral("Calculating..."));
    const QString title = FormatEx(Translate(QStringLiteral("Importing {0} items ({1})")),
                                   {F->ItemsCount, SizeInText(F->TotalBytes)});
    const QString items = FormatEx(QStringLiteral("{0} ({1})"), {F->ItemsCount, SizeInText(F->TotalBytes)});
    WithWindow([&](IMoveFilesProgress& window) {
        window.SetTitle(title);
        window.SetTotal(F->TotalBytes);
        window.SetPosition(0);
        window.SetRowVisible(RowName, false);
        window.SetRowVisible(RowSpeed, false);
        window.SetRowValue(RowItems, items);
        window.SetRowValue(RowTime, calculating);
        window.Rebuild();
    });
    // Only sources whose copy is whole on the disk go; Ignored and failed ones stay where they are.
    for (const TCopiedFile& copied : F->Copied) {
        if (Terminated())
            break;
        F->CurrentItem = copied.Source->GetPath();
        const TPlatformEntry target = PlatformEntryInfo(copied.Destination);
        if (target.Kind != TPlatformEntryKind::File || target.Size != copied.Size) {
            EventLog(
                QStringLiteral("Import: the copy %1 is not whole; its source stays").arg(copied.Destination));
            continue;
        }
        qint64 size = copied.Size;
        if (IsDevicePath(F->CurrentItem)) {
            size = copied.Source->GetFileSize();
            Zarvik::TPathProvider* provider = Zarvik::PathProviderManager().FindForItem(copied.Source.get());
            Zarvik::TPathItemCollection items;
            items.Add(copied.Source->Copy());
            Zarvik::TPathFeatureDeleteOptions silent;
            silent.Silent = true;
            if (provider && provider->ExecuteFeature(nullptr, items, QStringLiteral("delete"), &silent))
                ++F->Deleted;
            else
                EventLog(QStringLiteral("Import: %1 could not be deleted on the device").arg(F->CurrentItem));
        } else {
            const TPlatformFileResult deleted = PlatformDeleteEntry(F->CurrentItem);
            if (deleted.Ok())
                ++F->Deleted;
            else
                EventLog(
                    QStringLiteral("Import: %1 could not be deleted: %2").arg(F->CurrentItem, deleted.Text));
        }
        F->DoneBytes += size;
        ++F->DoneCount;
        F->Speed->AddSample(1);
        const qint64 remainingBytes = F->TotalBytes - F->DoneBytes;
        const QString time = TimeIntervalInString(F->Speed->RemainingTime(F->ItemsCount - F->DoneCount));
        const QString remaining =
            FormatEx(QStringLiteral("{0} ({1})"), {F->ItemsCount - F->DoneCount, SizeInText(remainingBytes)});
        WithWindow([&](IMoveFilesProgress& window) {
            window.SetRowValue(RowTime, time);
            window.SetRowValue(RowItems, remaining);
            window.SetPosition(F->DoneBytes);
            window.Refresh();
            StopWhenCancelled(window);
        });
    }
}

void TThreadImportPictures::QueueForCollection() {
    const std::shared_ptr<IDBContext>& context = F->Options->Context;
    if (!context || F->Copied.empty())
        return;
    TUpdaterStorage* storage = TestStorage.load();
    if (!storage)
        storage = &GetUpdaterStorage();
    // Files inside the synchronised folders are the folder watcher's.
    for (const TCopiedFile& copied : F->Copied)
        if (!PathInCollectionFolders(context->FileName(), copied.Destination, false))
            storage->AddFileByName(copied.Destination, UpdaterPriorityLast);
}

void TThreadImportPictures::OpenDestination() {
    // What an earlier import copied comes first and was shown then: only this import's copies are shown,
    // and an import that copied nothing opens no window.
    QStringList paths;
    for (size_t i = size_t(std::max(F->ImportedBefore, 0)); i < F->Copied.size(); ++i)
        paths.append(F->Copied[i].Destination);
    if (paths.isEmpty())
        return;
    QString folder = GetCommonDirectory(paths);
    if (folder.size() > 1)
        folder = WithoutTrailingSlash(folder);
    if (folder.isEmpty())
        return;
    SynchronizeEx([&folder] {
        const auto manager = ExplorerManager();
        if (!manager)
            return;
        if (const auto explorer = manager->NewExplorer(false)) {
            explorer->SetPath(folder);
            explorer->Show();
        }
    });
}
