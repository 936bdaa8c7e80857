#pragma once
// The "Replace group" dialog: what to do with a group that a file being added brings along (add it,
// import into one of the collection's groups, use a new group made now, or skip it). It takes plain
// values and answers with the choice; what it preselects and enables comes from uGroupReplaceRules.
// The functions below it are the window side of IGroupReplaceQuestions. It closes only through "Ok".
// GUI thread only.

#include "uDBForm.h"
#include "uGroupReplace.h"
#include "uGroupReplaceRules.h"
#include "uWindowInterfaces.h"

#include <QImage>

#include <functional>
#include <memory>
#include <optional>

// What the dialog is given.
struct TGroupReplaceRequest {
    TGroupReplaceFacts Facts;
    bool ShowGroupPanel = false; // the group's picture and name above the choices
    QImage Picture;              // shown in the group panel; none when null
};

// Opens the new-group window for the group: the new group's name, or nothing when none was made.
using TCreateGroup = std::function<std::optional<QString>()>;

// The object names of the dialog's controls.
namespace GroupReplaceControls {
inline const QString Question = QStringLiteral("Question");
inline const QString GroupPanel = QStringLiteral("GroupPanel");
inline const QString GroupPicture = QStringLiteral("GroupPicture");
inline const QString GroupName = QStringLiteral("GroupName");
inline const QString AddGroup = QStringLiteral("AddGroup");
inline const QString MergeWith = QStringLiteral("MergeWith");
inline const QString GroupsList = QStringLiteral("GroupsList");
inline const QString AnotherName = QStringLiteral("AddWithAnotherName");
inline const QString NewGroupName = QStringLiteral("NewGroupName");
inline const QString SkipGroup = QStringLiteral("SkipGroup");
inline const QString OkButton = QStringLiteral("OkButton");
} // namespace GroupReplaceControls

class TFormGroupReplace : public TDBForm {
    Q_OBJECT
public:
    TFormGroupReplace(TGroupReplaceRequest request, TCreateGroup createGroup);
    ~TFormGroupReplace() override;
    QString GetFormID() const override;

    // Blocking: runs the dialog modally; the answer once it ended through "Ok", else nothing.
    std::optional<TGroupReplaceAnswer> Execute();

protected:
    void FormCreate() override;
    // Refused unless the program is closing: the user answers through "Ok".
    void closeEvent(QCloseEvent* event) override;

private:
    struct TWidgets;
    TGroupReplaceChoice Choice() const;
    void ChooseMergeWith();
    void ChooseAnotherName();
    void UpdateGroupsList();

    TGroupReplaceRequest FRequest;
    TCreateGroup FCreateGroup;
    std::unique_ptr<TWidgets> FWidgets;
};

// The new-group window of the registry for the group (its code and picture); a failure is logged
// and makes no group.
TCreateGroup NewGroupWindowCreator(TFormInterfaces& registry, const TGroup& group);

// GUI thread, blocking: the dialog for a group of the collection, without and with the group panel.
void ShowGroupReplace(const std::shared_ptr<IDBContext>& context, const TGroup& group, bool allowAdd,
                      TGroupAction& action, TFormInterfaces& registry = FormInterfaces());
void ShowGroupReplaceWithPicture(const std::shared_ptr<IDBContext>& context, const TGroup& group,
                                 bool allowAdd, TGroupAction& action,
                                 TFormInterfaces& registry = FormInterfaces());

// Start-up: FilterGroups asks through this dialog and shows its errors in the program's message box.
void InstallGroupReplaceQuestions(TFormInterfaces& registry = FormInterfaces());
