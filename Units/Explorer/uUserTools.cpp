/*
 * Loads, saves, detects, edits and launches the external programs offered for selected files.
 * ReadUserTools supplies the working list, AddUserTools turns it into menu entries, and the index
 * an entry hands to its callback is a position in that same list, so the list must keep its order
 * while the menu is in use. UserToolArguments turns Params and the chosen files into an argument
 * list for RunUserTool. EditUserTools passes the list through the generic link-list form, with
 * TLinkListEditorForExecutables supplying rows, edit controls and new items, and writes it back
 * when the form is accepted.
 */
#include "uUserTools.h"

#include "UnitDBFileDialogs.h"
#include "Zarvik.Controls.WatermarkedEdit.h"
#include "Zarvik.Controls.WebLink.h"
#include "uDBIcons.h"
#include "uDBRegistry.h"
#include "uDesktopApplications.h"
#include "uLogger.h"
#include "uProgramStatistics.h"
#include "uSettings.h"
#include "uShellIntegration.h"
#include "uTranslate.h"
#include "uVersionResource.h"
#include "uWindowInterfaces.h"

#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QProcess>
#include <QSet>

#include <algorithm>

using Zarvik::TWatermarkedEdit;
using Zarvik::TWebLink;

namespace {

const QString TitleValue = QStringLiteral("Title");
const QString FileNameValue = QStringLiteral("FileName");
const QString ParamsValue = QStringLiteral("Params");
const QString IconValue = QStringLiteral("Icon");
const QString UseSubMenuValue = QStringLiteral("UseSubMenu");
const QString SortOrderValue = QStringLiteral("SortOrder");
const QString FileParameter = QStringLiteral("%1");
const QString NewApplicationFilter = QStringLiteral("Applications (*)|*|All Files (*.*)|*");
const QString ChangeApplicationFilter = QStringLiteral("Programs (*)|*|All Files (*.*)|*");
constexpr int EditorListWidth = 450;
constexpr int SmallIconSize = 16;

QString L(const QString& text) {
    return TranslateText(text, UserToolsScope);
}

// The two parts are joined without a separator, so GetSettingsRegKey has to end in a backslash for
// the name to become a sub-key.
QString MenuKey() {
    return GetSettingsRegKey() + UserToolsKeyName;
}

// An empty argument must be written as "" or it would vanish between the blanks on splitting. A
// backslash also forces quotes, because JoinToolParams doubles it and that doubling is only undone
// inside quotes.
bool NeedsQuotes(const QString& argument) {
    return argument.isEmpty() || std::any_of(argument.begin(), argument.end(), [](QChar c) {
               return c == u' ' || c == u'\t' || c == u'"' || c == u'\\';
           });
}

// The arguments of a desktop application as our Params: file codes become "%1".
QString ParamsOfEntry(const QStringList& arguments, const TDesktopEntry& entry) {
    QStringList params;
    for (const QString& argument : arguments) {
        // "%i" is the one code that becomes two arguments, so it is handled only when it is the
        // whole argument. Inside a longer argument it reaches the loop below and is dropped like
        // the other codes without a branch.
        if (argument == QStringLiteral("%i")) {
            if (!entry.Icon.isEmpty())
                params << QStringLiteral("--icon") << entry.Icon;
            continue;
        }
        QString result;
        for (qsizetype i = 0; i < argument.size(); ++i) {
            // A "%" at the very end has no code after it and is kept as an ordinary character.
            if (argument.at(i) != u'%' || i + 1 >= argument.size()) {
                result += argument.at(i);
                continue;
            }
            // The increment consumes the code letter as well, so an unlisted code disappears
            // completely. For example "--open=%U" becomes "--open=%1", while a lone "%d" becomes
            // empty and is left out below.
            const QChar code = argument.at(++i);
            if (code == u'%')
                result += u'%';
            else if (QStringLiteral("fFuU").contains(code))
                result += FileParameter;
            else if (code == u'c')
                result += entry.Name;
            else if (code == u'k')
                result += entry.FilePath;
        }
        // A code that expanded to nothing leaves no argument behind.
        if (!result.isEmpty() || argument.isEmpty())
            params << result;
    }
    return JoinToolParams(params);
}

// The Id has to begin with the name, but Exec may hold it anywhere, for instance in a folder of
// the program path. Both tests ignore case.
bool IsOurEntry(const TDesktopEntry& entry) {
    return entry.Id.startsWith(QStringLiteral("lumoria"), Qt::CaseInsensitive) ||
           entry.Exec.toLower().contains(QStringLiteral("lumoria"));
}

// One image type is enough. An entry that declares no MIME types is rejected, as any_of is false
// for an empty range.
bool HandlesPictures(const TDesktopEntry& entry) {
    return std::any_of(entry.MimeTypes.begin(), entry.MimeTypes.end(),
                       [](const QString& type) { return type.startsWith(QStringLiteral("image/")); });
}

// Without a product name in the version data the title is the file name with its extension, so it
// is empty only if the path has no file name.
QString TitleOfProgram(const QString& program) {
    const TVersionResource version = ReadVersionResource(program);
    const QString product = version.Fields.value(QStringLiteral("ProductName"));
    return product.isEmpty() ? QFileInfo(program).fileName() : product;
}

} // namespace

TExecutableInfo::TExecutableInfo(const QString& title, const QString& fileName, const QString& icon,
                                 const QString& params, int sortOrder, bool useSubMenu)
    : Title(title), FileName(fileName), Icon(icon), Params(params), SortOrder(sortOrder),
      UseSubMenu(useSubMenu) {}

// A new field has to be added to this constructor call, to Assign and to both registry functions,
// otherwise it is lost when an item is copied, edited or stored.
std::unique_ptr<TDataObject> TExecutableInfo::Clone() const {
    return std::make_unique<TExecutableInfo>(Title, FileName, Icon, Params, SortOrder, UseSubMenu);
}

// The cast also yields null for a null source, so in that case the fields keep their values.
void TExecutableInfo::Assign(const TDataObject* source) {
    const auto* other = dynamic_cast<const TExecutableInfo*>(source);
    if (!other)
        return;
    Title = other->Title;
    FileName = other->FileName;
    Icon = other->Icon;
    Params = other->Params;
    SortOrder = other->SortOrder;
    UseSubMenu = other->UseSubMenu;
}

namespace {

// Appends in the order in which the registry lists the sub-keys. That need not be the menu order,
// so ReadUserTools sorts afterwards.
void ReadStoredTools(TExecutableInfoList& list) {
    TBDRegistry registry(RootCurrentUser, false);
    if (!registry.OpenKey(MenuKey(), false))
        return;
    QStringList keys;
    registry.GetKeyNames(keys);
    for (const QString& key : keys) {
        TBDRegistry entry(RootCurrentUser, false);
        // A sub-key that cannot be opened costs only its own entry; the remaining ones are still
        // read.
        if (!entry.OpenKey(MenuKey() + u'\\' + key, false))
            continue;
        auto info = std::make_unique<TExecutableInfo>();
        info->Title = entry.ReadString(TitleValue);
        info->FileName = entry.ReadString(FileNameValue);
        info->Params = entry.ReadString(ParamsValue);
        info->Icon = entry.ReadString(IconValue);
        info->UseSubMenu = entry.ReadBool(UseSubMenuValue, false);
        info->SortOrder = entry.ReadInteger(SortOrderValue, 0);
        // An entry without a title could not be shown and one without a program could not be
        // started. It stays in the store until the next save, which deletes all sub-keys.
        if (!info->Title.isEmpty() && !info->FileName.isEmpty())
            list.push_back(std::move(info));
    }
}

// The old sub-keys are deleted first because the new ones are named by position. If five tools
// were stored and three are saved now, keys "3" and "4" would otherwise survive and come back on
// the next read.
void WriteStoredTools(const TExecutableInfoList& list) {
    TBDRegistry registry(RootCurrentUser, false);
    if (registry.OpenKey(MenuKey(), true)) {
        QStringList keys;
        registry.GetKeyNames(keys);
        for (const QString& key : keys)
            registry.DeleteKey(MenuKey() + u'\\' + key);
    }
    for (size_t i = 0; i < list.size(); ++i) {
        TBDRegistry entry(RootCurrentUser, false);
        if (!entry.OpenKey(MenuKey() + u'\\' + QString::number(i), true))
            continue;
        const TExecutableInfo& info = *list[i];
        entry.WriteString(TitleValue, info.Title);
        entry.WriteString(FileNameValue, info.FileName);
        entry.WriteString(ParamsValue, info.Params);
        entry.WriteString(IconValue, info.Icon);
        entry.WriteBool(UseSubMenuValue, info.UseSubMenu);
        entry.WriteInteger(SortOrderValue, info.SortOrder);
    }
}

} // namespace

void ReadUserTools(TExecutableInfoList& list) {
    list.clear();
    // A damaged store must not take the menu with it.
    try {
        // The list is filled in place, so tools read before an exception are kept, and detection
        // below runs only if none was read at all.
        ReadStoredTools(list);
    } catch (const std::exception& e) {
        EventLogException(e);
    }
    // An empty store and a store without usable entries look the same here. A list that was
    // emptied in the editor is therefore filled again from the desktop on the next read.
    if (list.empty()) {
        DetectApplications(list);
        SaveUserTools(list);
    }
    // Stable, so tools with an equal SortOrder keep the order in which they were read or detected.
    std::stable_sort(list.begin(), list.end(),
                     [](const auto& a, const auto& b) { return a->SortOrder < b->SortOrder; });
}

// A failure ends in the log and the function returns nothing, so callers such as EditUserTools
// carry on as after a successful save.
void SaveUserTools(const TExecutableInfoList& list) {
    try {
        WriteStoredTools(list);
    } catch (const std::exception& e) {
        EventLogException(e);
    }
}

void DetectApplications(TExecutableInfoList& list, const TDesktopFolders& folders) {
    // Holds the commands added during this call only. Tools already in the list are not compared.
    QSet<QString> seen;
    for (const TDesktopEntry& entry : TDesktopApplications(folders).InstalledApplications()) {
        if (entry.NoDisplay || IsOurEntry(entry) || !HandlesPictures(entry))
            continue;
        // The check for an empty list must come before front() below, which requires at least one
        // element.
        const std::optional<QStringList> arguments = SplitDesktopExec(entry.Exec);
        if (!arguments || arguments->isEmpty())
            continue;
        // An entry whose program cannot be found is left out, so the menu does not offer something
        // that would not start.
        const QString program = FindProgram(arguments->front());
        if (program.isEmpty())
            continue;
        const QString params = ParamsOfEntry(arguments->mid(1), entry);
        // The program is quoted when needed, so a blank in its path cannot be confused with the
        // start of the parameters: "/opt/my viewer" %1. Entries with different names but the same
        // expanded command collapse into the first one.
        const QString command = JoinToolParams({program}) + u' ' + params;
        if (seen.contains(command))
            continue;
        seen.insert(command);
        // Numbering continues from the current length: an empty list gives 0, 1, 2, and a list of
        // three gives 3 to the first tool added.
        const int sortOrder = static_cast<int>(list.size());
        // The ",0" completes the "file,index" form, so that LoadToolIcon cuts off this suffix and
        // not part of an icon name that itself contains a comma.
        list.push_back(std::make_unique<TExecutableInfo>(
            entry.Name.isEmpty() ? QFileInfo(program).fileName() : entry.Name, program,
            entry.Icon + QStringLiteral(",0"), params, sortOrder, true));
    }
}

// A text such as a "b c fails the first split, gets a closing quote and then yields a and b c. If
// the second attempt fails too, the result is an empty list.
QStringList SplitToolParams(const QString& params) {
    static const QString escapable = QStringLiteral("\"\\");
    if (std::optional<QStringList> arguments = SplitQuotedArguments(params, escapable))
        return *arguments;
    // An unclosed quote runs to the end: the user's text is taken as far as it goes.
    return SplitQuotedArguments(params + u'"', escapable).value_or(QStringList());
}

QString JoinToolParams(const QStringList& arguments) {
    QStringList parts;
    for (const QString& argument : arguments) {
        if (!NeedsQuotes(argument)) {
            parts << argument;
            continue;
        }
        // Quotes and backslashes inside the argument get a backslash in front: a\b is written as
        // "a\\b", and my file simply as "my file".
        QString quoted = QStringLiteral("\"");
        for (const QChar c : argument) {
            if (c == u'"' || c == u'\\')
                quoted += u'\\';
            quoted += c;
        }
        parts << quoted + u'"';
    }
    return parts.join(u' ');
}

QStringList UserToolArguments(const TExecutableInfo& tool, const QStringList& files) {
    // The name is searched in the whole path and without regard to case. mid(0, 1) of an empty
    // list is again empty, so no files need no special case.
    const bool firstOnly = tool.FileName.toLower().contains(QStringLiteral("rundll32"));
    const QStringList targets = firstOnly ? files.mid(0, 1) : files;
    QStringList arguments;
    // Params is split before the file names go in, so blanks or quotes in a file name cannot break
    // an argument apart. With Params -n --open=%1 and the files a.jpg and b c.jpg the result is
    // -n, --open=a.jpg, --open=b c.jpg. Without files only -n remains.
    for (const QString& argument : SplitToolParams(tool.Params)) {
        if (!argument.contains(FileParameter, Qt::CaseInsensitive)) {
            arguments << argument;
            continue;
        }
        // replace changes the string it is called on, so each file starts from a new copy that
        // still holds the placeholder.
        for (const QString& file : targets)
            arguments << QString(argument).replace(FileParameter, file, Qt::CaseInsensitive);
    }
    return arguments;
}

// True means only that the process was started. It runs detached, so its exit code and later
// errors are not seen here.
bool RunUserTool(const TExecutableInfo& tool, const QStringList& files) {
    const QString program = FindProgram(tool.FileName);
    if (program.isEmpty() || !QProcess::startDetached(program, UserToolArguments(tool, files))) {
        EventLog(QStringLiteral("Could not start the application ") + tool.FileName);
        return false;
    }
    return true;
}

QIcon LoadToolIcon(const QString& location) {
    // Only the last comma separates the index, and the index itself is not used: "gimp,0" looks up
    // gimp. A name that contains a comma must therefore carry an index, or its tail is cut off.
    const qsizetype comma = location.lastIndexOf(u',');
    const QString file = comma > 0 ? location.left(comma) : location;
    if (file.isEmpty())
        return {};
    if (QFileInfo(file).isAbsolute()) {
        // A missing file or a folder gives a null icon, which the callers in the editor test with
        // isNull.
        if (!QFileInfo(file).isFile())
            return {};
        const QIcon icon(file);
        return icon.isNull() ? QIcon() : icon;
    }
    // A relative path is neither a usable file location here nor a theme icon name.
    if (file.contains(u'/'))
        return {};
    return QIcon::fromTheme(file);
}

void AddUserTools(QMenu& target, const TExecutableInfoList& list, const std::function<void(int)>& run,
                  const std::function<void()>& edit) {
    // addTool refers to run by reference, which is fine as it is used only during this call. The
    // connected lambda outlives the call and therefore holds its own copy of run and the index.
    // With the action as context object, the connection ends when the action is deleted.
    const auto addTool = [&run](QMenu& menu, const TExecutableInfo& info, int index) {
        QAction* action = menu.addAction(L(info.Title));
        action->setIcon(LoadToolIcon(info.Icon));
        action->setData(index);
        QObject::connect(action, &QAction::triggered, action, [run, index] { run(index); });
    };
    // Both loops pass the position in the full list, not in the menu. If tools 0 and 2 use the
    // submenu and tool 1 does not, the top level reports 1 and "Open with" reports 0 and 2.
    for (size_t i = 0; i < list.size(); ++i)
        if (!list[i]->UseSubMenu)
            addTool(target, *list[i], static_cast<int>(i));
    // Added even when no tool uses the submenu, because it also holds the "Edit" entry.
    QMenu* openWith = target.addMenu(L(QStringLiteral("Open with")));
    openWith->setObjectName(OpenWithMenuName);
    // A menu and the action that represents it are separate objects, and a search through the
    // target's actions meets only the action.
    openWith->menuAction()->setObjectName(OpenWithMenuName);
    openWith->menuAction()->setIcon(Icons().GetQIcon(DB_IC_SHELL));
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i]->UseSubMenu)
            addTool(*openWith, *list[i], static_cast<int>(i));
    openWith->addSeparator();
    QAction* editAction = openWith->addAction(L(QStringLiteral("Edit")));
    editAction->setObjectName(EditUserToolsName);
    QObject::connect(editAction, &QAction::triggered, editAction, [edit] { edit(); });
}

// False stands both for a form that is not registered and for a cancelled dialog; in neither case
// is the edited list saved.
bool EditUserTools() {
    if (!FormInterfaces().IsRegistered<ILinkItemSelectForm>())
        return false;
    TExecutableInfoList tools;
    ReadUserTools(tools);
    TDataObjectList data;
    // Ownership moves to the form's list. The pointers left in tools are null and must not be used
    // after this loop.
    for (auto& tool : tools)
        data.push_back(std::move(tool));
    const auto editor = std::make_shared<TLinkListEditorForExecutables>();
    if (!LinkItemSelectForm()->Execute(EditorListWidth, L(QStringLiteral("List of applications")), editor,
                                       data))
        return false;
    TExecutableInfoList edited;
    // The cast comes before release, so an object of another type stays owned by data and is freed
    // with it.
    for (auto& object : data)
        if (auto* info = dynamic_cast<TExecutableInfo*>(object.get())) {
            object.release();
            edited.emplace_back(info);
        }
    SaveUserTools(edited);
    return true;
}

// Serves two purposes, told apart by data. With an existing tool it fills that tool's row and
// returns null; with null data it asks for a program and returns a new tool. An object of another
// type, or a cancelled dialog, gives null as well.
std::unique_ptr<TDataObject> TLinkListEditorForExecutables::CreateNewItem(ILinkItemSelectForm* sender,
                                                                          TDataObject* data,
                                                                          const QString& /*actionName*/,
                                                                          const TListElements& elements) {
    if (const auto* info = dynamic_cast<TExecutableInfo*>(data)) {
        // The lambda holds the plain pointer, so the tool must exist whenever FillRowElements
        // calls it.
        FillRowElements(elements, info->Title, info->FileName, [info](TWebLink& link) {
            const QIcon icon = info->Icon.isEmpty()
                                   ? QIcon(QPixmap::fromImage(ExtractAssociatedIconSafe(info->FileName)))
                                   : LoadToolIcon(info->Icon);
            if (!icon.isNull())
                link.LoadIcon(icon.pixmap(SmallIconSize).toImage(), link.IconWidth(), link.IconHeight());
        });
        return nullptr;
    }
    if (data)
        return nullptr;
    DBOpenDialog dialog;
    dialog.SetFilter(NewApplicationFilter);
    dialog.SetFilterIndex(1);
    if (!dialog.Execute() || dialog.FileName().isEmpty())
        return nullptr;
    const QString program = dialog.FileName();
    // The row count serves as sort order: with tools numbered 0 to 2 the new one gets 3 and comes
    // last. Without a sender it is 0.
    const int rows = sender ? static_cast<int>(sender->GetDataList().size()) : 0;
    return std::make_unique<TExecutableInfo>(TitleOfProgram(program), program, program + QStringLiteral(",0"),
                                             FileParameter, rows, true);
}

// Null when no form is set, when nothing is being edited or when the object is of another type, so
// callers need just one check.
TExecutableInfo* TLinkListEditorForExecutables::EditingInfo() const {
    return FForm ? dynamic_cast<TExecutableInfo*>(FForm->GetEditingData()) : nullptr;
}

void TLinkListEditorForExecutables::CreateEditorForItem(ILinkItemSelectForm* /*sender*/, TDataObject* data,
                                                        IFormLinkItemEditorData* editorData) {
    auto* info = dynamic_cast<TExecutableInfo*>(data);
    QWidget* panel = editorData ? editorData->GetEditorPanel() : nullptr;
    if (!info || !panel)
        return;
    // FForm is read when the edit reports a change, not when the control is made, so a form reset
    // to null by SetForm turns this into a no-op.
    const auto apply = [this] {
        if (FForm)
            FForm->ApplyChanges();
    };
    // Made first because the icon link and the "Change application" link below take this edit as
    // their reference.
    TWatermarkedEdit* titleEdit = EnsureApplyingEdit(panel, ExecutableEditorTitleTag, 35, 8, 200, apply);
    TWebLink* iconLink =
        EnsureIconLink(panel, ExecutableEditorIconTag, SmallIconSize, *titleEdit, [this](TWebLink& link) {
            link.setEnabled(ChangeIconDialog() != nullptr);
            QObject::connect(&link, &TWebLink::OnClick, &link, [this] { ChangeIcon(); });
        });
    EnsureNavigateLink(panel, ExecutableEditorChangeTag, L(QStringLiteral("Change application")), 240,
                       *titleEdit, [this] { ChangeApplication(); });
    QLabel* pathLabel = EnsurePathLabel(panel, ExecutableEditorPathTag);
    pathLabel->setGeometry(35, 35, 350, pathLabel->height());
    TWatermarkedEdit* paramsEdit = EnsureApplyingEdit(panel, ExecutableEditorParamsTag, 35, 62, 200, apply);
    // Looked up by tag first, so that a later call for the same panel reuses the label instead of
    // stacking a second one on top.
    auto* paramsLabel = FindChildByTag<QLabel>(panel, ExecutableEditorParamsLabelTag);
    if (!paramsLabel) {
        paramsLabel = new QLabel(L(QStringLiteral("Parameters")), panel);
        paramsLabel->setProperty(TagProperty, ExecutableEditorParamsLabelTag);
        paramsLabel->adjustSize();
        // QRect::right() is the last column inside the edit, hence the extra 1 before the gap of
        // 5: an edit ending at column 234 puts the label at 240. adjustSize has to come before,
        // since the centring needs the final height.
        paramsLabel->move(paramsEdit->geometry().right() + 1 + 5, paramsLabel->y());
        CentreVertically(*paramsLabel, *paramsEdit);
        // A child added to a parent that is already visible stays hidden until it is shown
        // explicitly.
        paramsLabel->show();
    }

    const QIcon icon = LoadToolIcon(info->Icon);
    if (!icon.isNull())
        iconLink->LoadIcon(icon.pixmap(SmallIconSize).toImage(), iconLink->IconWidth(),
                           iconLink->IconHeight());
    // The values are set on every call, outside the creation branch, so a reused panel shows the
    // current tool.
    titleEdit->setText(info->Title);
    pathLabel->setText(info->FileName);
    paramsEdit->setText(info->Params);
}

void TLinkListEditorForExecutables::UpdateItemFromEditor(ILinkItemSelectForm* /*sender*/, TDataObject* data,
                                                         IFormLinkItemEditorData* editorData) {
    auto* info = dynamic_cast<TExecutableInfo*>(data);
    if (!info || !editorData)
        return;
    // Brings over the icon and program that ChangeIcon and ChangeApplication wrote into the
    // editing object. It must precede the two reads below, or it would overwrite the typed title
    // and parameters with older values.
    info->Assign(editorData->GetEditingData());
    QWidget* panel = editorData->GetEditorPanel();
    if (auto* edit = FindChildByTag<TWatermarkedEdit>(panel, ExecutableEditorTitleTag))
        info->Title = edit->text();
    if (auto* edit = FindChildByTag<TWatermarkedEdit>(panel, ExecutableEditorParamsTag))
        info->Params = edit->text();
}

void TLinkListEditorForExecutables::FillActions(const TAddActionProcedure& addActions) {
    // The callback acts only on its own action name and a non-null link, so other calls leave the
    // link as it is.
    addActions({CreateAction}, [](const QString& actionName, TWebLink* link) {
        if (!link || actionName != CreateAction)
            return;
        link->SetText(L(QStringLiteral("Add application")));
        link->LoadFromResource(QStringLiteral("NEW"));
    });
}

bool TLinkListEditorForExecutables::OnDelete(ILinkItemSelectForm* /*sender*/, TDataObject* /*data*/,
                                             QWidget* /*editor*/) {
    return true;
}

bool TLinkListEditorForExecutables::OnApply(ILinkItemSelectForm* /*sender*/) {
    TProgramStatInfo::OpenWithUsed();
    return true;
}

void TLinkListEditorForExecutables::ChangeIcon() {
    const std::shared_ptr<IChangeIconDialog> dialog = ChangeIconDialog();
    TExecutableInfo* info = EditingInfo();
    if (!dialog || !info || !FForm)
        return;
    // The dialog works on a local copy, so cancelling leaves the edited tool unchanged.
    QString location = info->Icon;
    if (!dialog->Execute(FForm->GetEditorPanel()->window(), location))
        return;
    // Only the editing object changes here; UpdateItemFromEditor later carries the icon to the
    // list item.
    info->Icon = location;
    if (auto* link = FindChildByTag<TWebLink>(FForm->GetEditorPanel(), ExecutableEditorIconTag)) {
        const QIcon icon = LoadToolIcon(location);
        if (!icon.isNull())
            link->LoadIcon(icon.pixmap(SmallIconSize).toImage(), link->IconWidth(), link->IconHeight());
    }
}

void TLinkListEditorForExecutables::ChangeApplication() {
    TExecutableInfo* info = EditingInfo();
    if (!info || !FForm)
        return;
    DBOpenDialog dialog(FForm->GetEditorPanel()->window());
    dialog.SetFilter(ChangeApplicationFilter);
    dialog.SetFilterIndex(1);
    if (!dialog.Execute() || dialog.FileName().isEmpty())
        return;
    // Only the program is replaced. Title, icon and parameters stay, so texts the user has adapted
    // survive a change of path.
    info->FileName = dialog.FileName();
    if (auto* label = FindChildByTag<QLabel>(FForm->GetEditorPanel(), ExecutableEditorPathTag))
        label->setText(info->FileName);
}
