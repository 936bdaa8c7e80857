#pragma once
// The "Replace group" dialog: what to do with a group that a file being added brings along (add it,
// import into one of the collection's groups, use a new group made now, or skip it). It is the
// window side of IGroupReplaceQuestions. It closes only through "Ok". GUI thread only.

#include "uDBForm.h"
#include "uGroupReplace.h"
#include "uWindowInterfaces.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QRadioButton;

class TFormGroupReplace : public TDBForm {
    Q_OBJECT
public:
    // The new-group window is asked from this registry.
    explicit TFormGroupReplace(TFormInterfaces& registry = FormInterfaces());
    QString GetFormID() const override;

    // Reads the collection's groups and preselects the choice for the group. "Add with another
    // name" stays disabled while no new-group window is registered.
    void Prepare(const std::shared_ptr<IDBContext>& context, const TGroup& group, bool allowAdd,
                 bool withPicture);
    // Blocking: runs the dialog modally; Action stays 0 unless it ended through "Ok".
    void Execute(TGroupAction& action);

protected:
    void FormCreate() override;
    // Refused unless the program is closing: the user answers through "Ok".
    void closeEvent(QCloseEvent* event) override;

private:
    void ChooseMergeWith();
    void ChooseAnotherName();
    void UpdateGroupsList();
    void OkClick();

    TFormInterfaces& FRegistry;
    std::shared_ptr<IDBContext> FContext;
    std::unique_ptr<TGroup> FGroup;
    // Taken when the dialog opens, which is also how it learns that one is registered.
    std::shared_ptr<IGroupCreateForm> FGroupCreateForm;
    QLabel* FQuestion = nullptr;
    QWidget* FGroupPanel = nullptr;
    QLabel* FGroupPicture = nullptr;
    QLineEdit* FGroupName = nullptr;
    QRadioButton* FAddGroup = nullptr;
    QRadioButton* FMergeWith = nullptr;
    QComboBox* FGroupsList = nullptr;
    QRadioButton* FAnotherName = nullptr;
    QLineEdit* FNewGroupName = nullptr;
    QRadioButton* FSkipGroup = nullptr;
};

// GUI thread, blocking: the dialog without and with the group panel.
void ShowGroupReplace(const std::shared_ptr<IDBContext>& context, const TGroup& group, bool allowAdd,
                      TGroupAction& action, TFormInterfaces& registry = FormInterfaces());
void ShowGroupReplaceWithPicture(const std::shared_ptr<IDBContext>& context, const TGroup& group,
                                 bool allowAdd, TGroupAction& action,
                                 TFormInterfaces& registry = FormInterfaces());

// Start-up: FilterGroups asks through this dialog and shows its errors in the program's message box.
void InstallGroupReplaceQuestions(TFormInterfaces& registry = FormInterfaces());
