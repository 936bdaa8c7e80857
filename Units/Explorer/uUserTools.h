#pragma once
// The user's own applications that open the selected files from the item menu: the list kept in the
// settings ("Menu" under the user's key, one sub-key "0", "1" … per application), its first filling
// from the desktop's image applications, the menu entries, the start of an application with the files
// as an argument list (never a shell line), and the list's editor. GUI thread only.

#include "uDBClasses.h"
#include "uDesktopAssociations.h"
#include "uLinkEditorTypes.h"

#include <QIcon>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class QMenu;
class QWidget;

class TExecutableInfo : public TDataObject {
public:
    TExecutableInfo() = default;
    TExecutableInfo(const QString& title, const QString& fileName, const QString& icon, const QString& params,
                    int sortOrder, bool useSubMenu);
    std::unique_ptr<TDataObject> Clone() const override;
    // The six fields of another TExecutableInfo; any other object is ignored.
    void Assign(const TDataObject* source) override;

    QString Title;
    QString FileName; // the program
    QString Icon;     // "file,index", or a theme icon name + ",index"
    QString Params;   // arguments; "%1" stands for the selected files
    int SortOrder = 0;
    bool UseSubMenu = false; // under "Open with"
};
using TExecutableInfoList = std::vector<std::unique_ptr<TExecutableInfo>>;

inline const QString UserToolsKeyName = QStringLiteral("Menu");
inline const QString UserToolsScope = QStringLiteral("DBMenu");

// Replaces the list by the stored applications (those with a title and a program) sorted by
// SortOrder; when none is usable, by the detected ones, which are stored.
void ReadUserTools(TExecutableInfoList& list);
// Replaces every stored application by the list, sub-keys named by position.
void SaveUserTools(const TExecutableInfoList& list);
// Appends the desktop's applications for pictures: ours left out, each command once, all under
// "Open with".
void DetectApplications(TExecutableInfoList& list,
                        const TDesktopFolders& folders = TDesktopFolders::FromEnvironment());

// Params as arguments: blanks separate, double quotes group (a backslash in them keeps the next " or
// \). JoinToolParams quotes what needs it, so splitting gives the same list back.
QStringList SplitToolParams(const QString& params);
QString JoinToolParams(const QStringList& arguments);
// The arguments for the files: an argument holding "%1" (any case) comes once per file with the file
// in its place; a "rundll32" program gets the first file only.
QStringList UserToolArguments(const TExecutableInfo& tool, const QStringList& files);
// Starts the program with the files; false, logged only, when it did not start.
bool RunUserTool(const TExecutableInfo& tool, const QStringList& files);

// The icon of a location "file,index": a picture file, a theme icon by name, or an icon file.
QIcon LoadToolIcon(const QString& location);

// Object names of the entries AddUserTools makes, for the tests.
inline const QString OpenWithMenuName = QStringLiteral("OpenWith");
inline const QString EditUserToolsName = QStringLiteral("EditUserTools");
// The application entries (tag: the list index) in list order, then "Open with" with the rest, a
// separator and "Edit". run gets the list index of the chosen application.
void AddUserTools(QMenu& target, const TExecutableInfoList& list, const std::function<void(int)>& run,
                  const std::function<void()>& edit);

// Blocking: the list editor on a fresh copy of the stored list; on OK the list is stored. True then.
bool EditUserTools();

// The tags of the editor panel's controls.
enum TExecutableEditorTag {
    ExecutableEditorIconTag = 1,
    ExecutableEditorTitleTag = 2,
    ExecutableEditorChangeTag = 3,
    ExecutableEditorPathTag = 4,
    ExecutableEditorParamsTag = 5,
    ExecutableEditorParamsLabelTag = 6,
};

class TLinkListEditorForExecutables : public ILinkEditor {
public:
    static inline const QString CreateAction = QStringLiteral("Create");

    void SetForm(IFormLinkItemEditorData* editorData) override { FForm = editorData; }
    std::unique_ptr<TDataObject> CreateNewItem(ILinkItemSelectForm* sender, TDataObject* data,
                                               const QString& actionName,
                                               const TListElements& elements) override;
    void CreateEditorForItem(ILinkItemSelectForm* sender, TDataObject* data,
                             IFormLinkItemEditorData* editorData) override;
    void UpdateItemFromEditor(ILinkItemSelectForm* sender, TDataObject* data,
                              IFormLinkItemEditorData* editorData) override;
    void FillActions(const TAddActionProcedure& addActions) override;
    bool OnDelete(ILinkItemSelectForm* sender, TDataObject* data, QWidget* editor) override;
    // Counts one use of the applications list ("OW").
    bool OnApply(ILinkItemSelectForm* sender) override;

private:
    TExecutableInfo* EditingInfo() const;
    void ChangeIcon();
    void ChangeApplication();

    IFormLinkItemEditorData* FForm = nullptr;
};
