#include "uDBManager.h"

#include "uCollectionEvents.h"
#include "uDBConnection.h"
#include "uDBErrorPage.h"
#include "uDBFiles.h"
#include "uDBRegistry.h"
#include "uDBScheme.h"
#include "uDamagedCollection.h"
#include "uDatabaseDirectories.h"
#include "uDatabaseDirectoriesUpdater.h"
#include "uExceptions.h"
#include "uFileUtils.h"
#include "uFormatEx.h"
#include "uGroups.h"
#include "uGroupsRepository.h"
#include "uLogger.h"
#include "uMessageBoxService.h"
#include "uProgramInfo.h"
#include "uProgramStatistics.h"
#include "uRuntime.h"
#include "uSettings.h"
#include "uSettingsRepository.h"
#include "uSpecialFolders.h"
#include "uSysUtils.h"
#include "uThreadBridge.h"
#include "uTranslate.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <mutex>

namespace {

const QString DefaultCollectionValue = QStringLiteral("DBDefaultName");
const QString CollectionsKey = ProgramRegKey + QStringLiteral("dbs");
const QString FileNameValue = QStringLiteral("FileName");
const QString IconValue = QStringLiteral("Icon");
const QString DescriptionValue = QStringLiteral("Description");
const QString OrderValue = QStringLiteral("Order");

const QString CollectionExtension = QStringLiteral(".lumoria");
const QString ProgramIconIndex = QStringLiteral(",0");
const QString WalSuffix = QStringLiteral("-wal");
const QString ShmSuffix = QStringLiteral("-shm");

const QString CollectionSettingsScope = QStringLiteral("CollectionSettings");
const QString ExplorerScope = QStringLiteral("Explorer");
const QString ErrorsScope = QStringLiteral("Errors");
const QString SetupScope = QStringLiteral("Setup");

const QString MyCollectionText = QStringLiteral("My collection");
const QString UserCollectionTitle = QStringLiteral("Photos - {0}");
const QString FileNotFoundText = QStringLiteral("Can't find collection file: {0}!");
const QString OldVersionText = QStringLiteral("Can't select old version of collection file!");
const QString UnreadableText =
    QStringLiteral("The collection file \"{0}\" cannot be read just now: {1}\r\n\r\nThe current collection "
                   "stays open; try again in a few seconds.");
const QString UpgradeQuestion =
    QStringLiteral("Collection \"{0}\" should be updated to work with this program version. After updating "
                   "this collection may not work with previous program versions. Update now?");
const QString ReplaceQuestion =
    QStringLiteral("Collection \"{0}\" already exists! Delete this collection file?");
const QString WarningCaption = QStringLiteral("Warning");
const QString ErrorCaption = QStringLiteral("Error");
const QString FriendsGroup = QStringLiteral("Friends");
const QString FamilyGroup = QStringLiteral("Family");

// The example pictures in their order; an empty group name stands for the user's login name.
struct TExampleGroup {
    QString Resource;
    QString Name;
};

QString CollectionKey(const QString& title) {
    return CollectionsKey + u'\\' + EscapeKeyName(title);
}

// The reverse of EscapeKeyName, so a title holding "\" or "%" reads back as it was written.
QString UnescapeKeyName(const QString& name) {
    QString title;
    title.reserve(name.size());
    for (qsizetype i = 0; i < name.size(); ++i) {
        const QStringView code = QStringView(name).mid(i, 3);
        if (code.compare(QLatin1String("%25"), Qt::CaseInsensitive) == 0) {
            title += u'%';
            i += 2;
        } else if (code.compare(QLatin1String("%5C"), Qt::CaseInsensitive) == 0) {
            title += u'\\';
            i += 2;
        } else {
            title += name[i];
        }
    }
    return title;
}

// Collections are remembered by absolute path with links resolved, so a relative or linked name
// given once still finds the file at the next start.
QString CollectionPath(const QString& fileName) {
    const QFileInfo info(fileName);
    const QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : canonical;
}

// The file begins as every SQLite database does.
bool IsDatabaseFile(const QString& fileName) {
    QFile file(fileName);
    return file.open(QIODevice::ReadOnly) && file.read(16) == QByteArray("SQLite format 3\0", 16);
}

QString UserCollectionName() {
    return FormatEx(TranslateText(UserCollectionTitle, CollectionSettingsScope), {GetWindowsUserName()});
}

QString DocumentsFile(const QString& name) {
    return GetMyDocumentsFolder() + u'/' + name + CollectionExtension;
}

void RaiseCollectionListChanged(const QString& newName) {
    TEventValues values;
    values.NewName = newName;
    CollectionEvents().DoIDEvent(nullptr, 0, TChangedFields{cfCollectionList}, values);
}

} // namespace

// Moves the file out of the way for a new one: idle pooled connections would otherwise keep
// answering from the deleted file.
void DeleteCollectionFile(const QString& fileName) {
    if (!BlockConnectionsForFile(fileName))
        throw Exception(QStringLiteral("The collection file is in use: \"%1\"").arg(fileName));
    struct TUnblock {
        const QString& FileName;
        ~TUnblock() { UnblockConnectionsForFile(FileName); }
    } unblock{fileName};
    if (!QFile::remove(fileName))
        throw Exception(QStringLiteral("Cannot delete \"%1\"").arg(fileName));
    for (const QString& suffix : {WalSuffix, ShmSuffix})
        QFile::remove(fileName + suffix);
}

namespace {

void NameCollection(const QString& fileName, const QString& name, const QString& description) {
    const auto context = std::make_shared<TDBContext>(fileName);
    const auto repository = context->SettingsRepository();
    std::unique_ptr<TSettings> settings = repository->Get();
    settings->Name = name;
    settings->Description = description;
    repository->Update(*settings);
}

} // namespace

namespace {

std::mutex PublishedContextLock;
std::shared_ptr<IDBContext> PublishedContext;

} // namespace

std::shared_ptr<IDBContext> CurrentCollectionContext() {
    const std::lock_guard<std::mutex> lock(PublishedContextLock);
    return PublishedContext;
}

void TDBManager::SetContext(std::shared_ptr<IDBContext> context) {
    FDBContext = std::move(context);
    const std::lock_guard<std::mutex> lock(PublishedContextLock);
    PublishedContext = FDBContext;
}

bool TDBManager::LoadDefaultCollection() {
    SetContext(nullptr);
    QString fileName;
    if (FolderView()) {
        fileName = PortableDefaultCollection(GetProgramFilePath());
    } else {
        fileName = AppSettings().GetDataBase();
        // A collection file gone while the program was closed is said, never replaced in silence.
        const bool missing = !fileName.isEmpty() && !FileExistsSafe(fileName);
        if (missing && RestoreMissingCollection(fileName)) {
            // The backup copy is in its place now and opens below.
        } else if (!FileExistsSafe(fileName) || !RecoverDamagedCollection(fileName)) {
            const QString example = ExampleCollectionFile();
            const bool made = !FileExistsSafe(example) || !IsCollectionFile(example);
            CreateExampleDB(FDBContext);
            if (missing)
                TellMissingCollection(fileName, FDBContext ? FDBContext->FileName() : QString(), made);
        }
    }
    if (FolderView() && FileExistsSafe(fileName) && !RecoverDamagedCollection(fileName))
        return false;
    if (!FDBContext) {
        // Nothing to open: a context for an empty name would only fail its check more slowly.
        if (fileName.isEmpty())
            return false;
        SetContext(std::make_shared<TDBContext>(fileName));
    }
    return FDBContext->VersionOk();
}

bool TDBManager::SelectDB(QObject* sender, const QString& fileName) {
    if (!FileExistsSafe(fileName))
        throw Exception(FormatEx(TranslateText(FileNotFoundText, ErrorsScope), {fileName}));
    // A damaged file is offered its repair, never replaced; when it is not repaired the current
    // collection stays.
    if (!OfferDamagedCollectionRepair(fileName))
        return false;
    // Only version 2 can be upgraded; an unknown file or one of a newer program is left alone.
    if (TDBScheme::NeedsUpdate(fileName) && AskToUpgradeCollection(fileName))
        TDBScheme::UpdateCollection(fileName, 2, true);
    // A file that cannot be read for a moment is not an old one: the user is told what is wrong.
    int version = 0;
    try {
        version = TDBScheme::ReadCollectionVersion(fileName);
    } catch (const std::exception& e) {
        EventLogException(e);
        throw Exception(
            FormatEx(TranslateText(UnreadableText, ErrorsScope), {fileName, ExceptionMessage(e)}));
    }
    if (version != CollectionVersion)
        throw Exception(TranslateText(OldVersionText, ErrorsScope));
    std::shared_ptr<IDBContext> context;
    SetDataBase(fileName, context);
    CollectionEvents().DoIDEvent(sender, 0, TChangedFields{cfCollection}, TEventValues());
    return true;
}

void TDBManager::SetDataBase(const QString& fileName, std::shared_ptr<IDBContext>& context) {
    if (!FileExistsSafe(fileName))
        return;
    const QString path = CollectionPath(fileName);
    try {
        AppSettings().GetRootRegistry(false)->WriteString(DefaultCollectionValue, path);
    } catch (const std::exception& e) {
        EventLog(QStringLiteral(":TDBManager::SetDataBase() throw exception: ") + ExceptionMessage(e));
    }
    SetContext(std::make_shared<TDBContext>(path));
    context = FDBContext;
}

bool TDBManager::CreateDBbyName(const QString& fileName) {
    try {
        QDir().mkpath(QFileInfo(fileName).absolutePath());
        if (QFileInfo::exists(fileName)) {
            TMessageBoxRequest request;
            request.Content = FormatEx(TranslateText(ReplaceQuestion, ExplorerScope), {fileName});
            request.Title = TranslateText(WarningCaption, ExplorerScope);
            request.Icon = TD_ICON_WARNING;
            request.Buttons = TD_BUTTON_YES | TD_BUTTON_NO;
            if (AskMessageBox(request) != ID_YES)
                return false;
            DeleteCollectionFile(fileName);
        }
        if (QFileInfo::exists(fileName))
            return false;
        // Without its upgrade the new file stays at version 0 and is no collection.
        if (!TDBScheme::CreateCollection(fileName))
            return false;
        // What was noted of the folders under this name belongs to the collection that had it before:
        // the new one looks at every folder.
        ForgetCollectionSyncState(fileName);
        TProgramStatInfo::CollectionCreatedUsed();
        return true;
    } catch (const std::exception& e) {
        HandleError(e);
        EventLog(QStringLiteral(":TDBKernel::CreateDBbyName() throw exception: ") + ExceptionMessage(e));
        return false;
    }
}

bool TDBManager::CreateExampleCollection(const QString& fileName) {
    if (!CreateDBbyName(fileName))
        return false;
    // The collection is usable without its example groups: a failure here is only logged.
    try {
        const auto context = std::make_shared<TDBContext>(fileName);
        const auto groups = context->GroupsRepository();
        if (!groups)
            throw Exception(QStringLiteral("The collection gives no groups repository"));
        const TExampleGroup examples[] = {
            {QStringLiteral(":/Images/Me.jpg"), GetWindowsUserName()},
            {QStringLiteral(":/Images/Friends.jpg"), TranslateText(FriendsGroup, SetupScope)},
            {QStringLiteral(":/Images/Family.jpg"), TranslateText(FamilyGroup, SetupScope)},
        };
        for (const TExampleGroup& example : examples) {
            QFile picture(example.Resource);
            // A user without a login name gets no nameless group.
            if (example.Name.isEmpty() || !picture.open(QIODevice::ReadOnly))
                continue;
            TGroup group;
            group.GroupName = example.Name;
            group.GroupCode = GenerateGroupCode();
            group.GroupImage = std::make_unique<TJPEGImage>(picture.readAll());
            group.GroupDate = Now();
            group.GroupAccess = 0;
            group.GroupKW = example.Name;
            group.GroupAddKW = true;
            group.IncludeInQuickList = true;
            groups->Add(group);
        }
    } catch (const std::exception& e) {
        EventLog(QStringLiteral(":TDBManager::CreateExampleCollection() throw exception: ") +
                 ExceptionMessage(e));
    }
    return true;
}

QString TDBManager::ExampleCollectionFile() {
    const QString fileName = DocumentsFile(TranslateText(MyCollectionText, CollectionSettingsScope));
    return FileExistsSafe(fileName) && IsCollectionFile(fileName) ? fileName
                                                                  : DocumentsFile(UserCollectionName());
}

void TDBManager::CreateExampleDB(std::shared_ptr<IDBContext>& context) {
    const QString title = UserCollectionName();
    QString fileName = ExampleCollectionFile();
    if (fileName == DocumentsFile(title)) {
        // A damaged collection of that name is the user's collection, not a file to delete for a new
        // one; a file of another kind is asked about below.
        if (FileExistsSafe(fileName) && IsDatabaseFile(fileName))
            RecoverDamagedCollection(fileName);
        if (!FileExistsSafe(fileName) || !IsCollectionFile(fileName))
            CreateExampleCollection(fileName);
    }
    // A file that is still no collection (not made, or kept when the user refused to replace it) is
    // neither registered nor selected.
    if (!FileExistsSafe(fileName) || !IsCollectionFile(fileName))
        return;
    fileName = CollectionPath(fileName);

    TDatabaseInfoList list;
    ReadUserCollections(list);
    // A file made again where a listed one was keeps that entry: a second one would name the same file.
    const bool listed = std::any_of(list.cbegin(), list.cend(), [&fileName](const auto& entry) {
        return !entry->Path.isEmpty() && CollectionPath(entry->Path) == fileName;
    });
    if (!listed) {
        const auto order = static_cast<qint32>(list.size());
        list.push_back(std::make_unique<TDatabaseInfo>(
            title, fileName, GetProgramFilePath() + ProgramIconIndex, QString(), order));
    }
    WriteCollectionList(list);

    SetDataBase(fileName, context);
    if (context && context->VersionOk()) {
        try {
            const auto repository = context->SettingsRepository();
            std::unique_ptr<TSettings> settings = repository->Get();
            if (settings->Name.isEmpty()) {
                settings->Name = title;
                settings->Description = TranslateText(MyCollectionText, CollectionSettingsScope);
                repository->Update(*settings);
            }
        } catch (const std::exception& e) {
            EventLog(QStringLiteral(":TDBManager::CreateExampleDB() throw exception: ") +
                     ExceptionMessage(e));
        }
    }
    CheckDefaultSyncDirectories(fileName);
}

void TDBManager::ReadUserCollections(TDatabaseInfoList& list) {
    list.clear();
    QStringList keys;
    try {
        TBDRegistry registry(RootCurrentUser, false);
        registry.OpenKey(CollectionsKey, true);
        registry.GetKeyNames(keys);
    } catch (const std::exception& e) {
        EventLog(QStringLiteral(":TDBManager::ReadUserCollections() throw exception: ") +
                 ExceptionMessage(e));
    }
    for (const QString& key : keys) {
        TBDRegistry entry(RootCurrentUser, true);
        if (!entry.OpenKey(CollectionsKey + u'\\' + key, false))
            continue;
        if (!entry.ValueExists(IconValue) || !entry.ValueExists(FileNameValue))
            continue;
        list.push_back(std::make_unique<TDatabaseInfo>(
            UnescapeKeyName(key), entry.ReadString(FileNameValue), entry.ReadString(IconValue),
            entry.ReadString(DescriptionValue), entry.ReadInteger(OrderValue, 0)));
    }
    std::stable_sort(list.begin(), list.end(),
                     [](const auto& a, const auto& b) { return a->Order < b->Order; });
}

QString TDBManager::FreeCollectionTitle(const QString& title, const QStringList& taken) {
    const auto isTaken = [&taken](const QString& candidate) {
        return taken.contains(candidate, Qt::CaseInsensitive);
    };
    if (!isTaken(title))
        return title;
    for (int i = 2;; ++i) {
        const QString candidate = QStringLiteral("%1 (%2)").arg(title).arg(i);
        if (!isTaken(candidate))
            return candidate;
    }
}

void TDBManager::WriteCollectionEntry(const TDatabaseInfo& given, int index) {
    // The list is kept by title: a rename to the title of another collection's entry would overwrite
    // that entry, and the other collection would drop out of the list.
    std::unique_ptr<TDatabaseInfo> renamed;
    if (index == -1 && !given.Title.isEmpty() &&
        given.Title.compare(given.OldTitle, Qt::CaseInsensitive) != 0) {
        TDatabaseInfoList list;
        ReadUserCollections(list);
        QStringList others;
        for (const auto& entry : list)
            if (entry->Title.compare(given.OldTitle, Qt::CaseInsensitive) != 0)
                others << entry->Title;
        if (const QString free = FreeCollectionTitle(given.Title, others); free != given.Title) {
            renamed.reset(static_cast<TDatabaseInfo*>(given.Clone().release()));
            renamed->OldTitle = given.OldTitle;
            renamed->Title = free;
        }
    }
    const TDatabaseInfo& info = renamed ? *renamed : given;
    // An empty title would name the "dbs" key itself: a rename from it would delete every entry.
    if (info.Title.isEmpty()) {
        EventLog(
            QStringLiteral(":TDBManager::WriteCollectionEntry() a collection without title is not written"));
        return;
    }
    try {
        TBDRegistry registry(RootCurrentUser, false);
        if (index == -1 && !info.OldTitle.isEmpty())
            registry.DeleteKey(CollectionKey(info.OldTitle));
        registry.OpenKey(CollectionKey(info.Title), true);
        registry.WriteString(FileNameValue, info.Path);
        registry.WriteString(IconValue, info.Icon);
        registry.WriteString(DescriptionValue, info.Description);
        registry.WriteInteger(OrderValue, index < 0 ? info.Order : index);
    } catch (const std::exception& e) {
        EventLog(QStringLiteral(":TDBManager::WriteCollectionEntry() throw exception: ") +
                 ExceptionMessage(e));
    }

    if (!FileExistsSafe(info.Path))
        return;
    // A damaged file among the registered ones must not stop the rest of the list being written.
    try {
        if (TDBScheme::NeedsUpdate(info.Path) && AskToUpgradeCollection(info.Path))
            TDBScheme::UpdateCollection(info.Path, 2, true);
        if (TDBScheme::IsValidCollection(info.Path))
            NameCollection(info.Path, info.Title, info.Description);
    } catch (const std::exception& e) {
        EventLog(QStringLiteral(":TDBManager::WriteCollectionEntry() throw exception: ") +
                 ExceptionMessage(e));
    }
    if (index == -1)
        RaiseCollectionListChanged(info.Title);
}

void TDBManager::WriteCollectionList(const TDatabaseInfoList& list) {
    try {
        TBDRegistry registry(RootCurrentUser, false);
        registry.OpenKey(CollectionsKey, true);
        QStringList keys;
        registry.GetKeyNames(keys);
        for (const QString& key : keys)
            registry.DeleteKey(CollectionsKey + u'\\' + key);
    } catch (const std::exception& e) {
        EventLog(QStringLiteral(":TDBManager::WriteCollectionList() throw exception: ") +
                 ExceptionMessage(e));
    }
    // Two collections of one title would share one entry, and one of them would drop out of the list:
    // the later one is written under a title of its own.
    QStringList written;
    for (std::size_t i = 0; i < list.size(); ++i) {
        const QString title = FreeCollectionTitle(list[i]->Title, written);
        written << title;
        if (title == list[i]->Title) {
            WriteCollectionEntry(*list[i], static_cast<int>(i));
            continue;
        }
        EventLog(QStringLiteral(":TDBManager::WriteCollectionList() \"%1\" (%2) is written as \"%3\"")
                     .arg(list[i]->Title, list[i]->Path, title));
        std::unique_ptr<TDatabaseInfo> unique(static_cast<TDatabaseInfo*>(list[i]->Clone().release()));
        unique->Title = title;
        WriteCollectionEntry(*unique, static_cast<int>(i));
    }
    RaiseCollectionListChanged(QString());
}

bool TDBManager::AskToUpgradeCollection(const QString& fileName) {
    TMessageBoxRequest request;
    request.Content = FormatEx(TranslateText(UpgradeQuestion, ExplorerScope), {fileName});
    request.Title = TranslateText(WarningCaption, ExplorerScope);
    request.Icon = TD_ICON_WARNING;
    request.Buttons = TD_BUTTON_YES | TD_BUTTON_NO;
    return AskMessageBox(request) == ID_YES;
}

bool TDBManager::IsCollectionFile(const QString& fileName) {
    return TDBScheme::GetCollectionVersion(fileName) > 0;
}

void TDBManager::HandleError(const std::exception& e) {
    RunInMainThread([&e] {
        TMessageBoxRequest request;
        request.Content = ExceptionMessage(e);
        request.Title = TranslateTextAnyScope(ErrorCaption);
        request.Icon = TD_ICON_ERROR;
        request.Buttons = TD_BUTTON_OK;
        AskMessageBox(request);
        OpenOleErrorReportPage(e);
    });
    EventLogException(e);
}

TDBManager& DBManagerInstance() {
    static TDBManager manager;
    return manager;
}

void OpenDefaultCollection() {
    TDBManager& manager = DBManagerInstance();
    if (!manager.LoadDefaultCollection()) {
        std::shared_ptr<IDBContext> context;
        manager.CreateExampleDB(context);
    }
}

QString PortableDefaultCollection(const QString& programFile) {
    const QString own = programFile + FolderViewFileSuffix;
    if (FileExistsSafe(own))
        return own;
    return QFileInfo(programFile).absolutePath() + u'/' + ReadOnlyPortableCollectionName;
}
