/*
 * Declares the dialog, the object names of its controls and the function that registers it. The
 * caller may first call ChooseWithoutKeywords and then runs one of the Execute overloads, which
 * blocks until the window closes. The state falls into the groups read from the collection, the
 * part of them shown, the working choice with its keywords, and the values kept for a cancel. The
 * delegate that draws the rows is a friend because it reads these lists directly.
 */
#pragma once
// The groups dialog: the groups of one or more photos (or the related groups of a group or a person)
// chosen from the collection's groups, the keywords kept in step. Registered under IGroupsSelectForm, a
// new window per request, freed once closed. GUI thread only.

#include "uCollectionEvents.h"
#include "uDBForm.h"
#include "uFormInterfaces.h"
#include "uGroups.h"
#include "uImageListUtils.h"
#include "uWindowInterfaces.h"

#include <memory>

class IDBContext;
class IGroupsRepository;
class QAction;
class QCheckBox;
class QLabel;
class QListWidget;
class QMenu;
class QPushButton;
class QTimer;
namespace Zarvik {
class TWatermarkedEdit;
}

// Object names of the dialog's controls, shared with the tests.
namespace EditGroupsNames {
inline const QString WedGroupsFilter = QStringLiteral("WedGroupsFilter");
inline const QString LstAvaliableGroups = QStringLiteral("LstAvaliableGroups");
inline const QString LstSelectedGroups = QStringLiteral("LstSelectedGroups");
inline const QString BtnAddGroup = QStringLiteral("BtnAddGroup");
inline const QString BtnRemoveGroup = QStringLiteral("BtnRemoveGroup");
inline const QString CbShowAllGroups = QStringLiteral("CbShowAllGroups");
inline const QString CbRemoveKeywords = QStringLiteral("CbRemoveKeywords");
inline const QString BtnCreateGroup = QStringLiteral("BtnCreateGroup");
inline const QString BtnOk = QStringLiteral("BtnOk");
inline const QString BtnCancel = QStringLiteral("BtnCancel");
inline const QString PmGroup = QStringLiteral("PmGroup");
inline const QString PmClear = QStringLiteral("PmClear");
} // namespace EditGroupsNames

class TEditGroupsForm : public TDBForm, public IGroupsSelectForm {
    Q_OBJECT
public:
    // Two pixels more than the height of a group picture.
    static constexpr int RowHeight = 36;
    static constexpr int ImageWidth = 32;
    static constexpr int ImageHeight = 34;
    // In milliseconds, counted from the last change of the filter text.
    static constexpr int FilterDelay = 200;

    TEditGroupsForm();
    ~TEditGroupsForm() override;
    QString GetFormID() const override { return QStringLiteral("EditGroupsList"); }

    // Both references are in and out: they receive the edited values after Ok and the original
    // ones otherwise. canNew enables the button for creating a group.
    void Execute(TGroups& groups, QString& keyWords, bool canNew) override;
    void Execute(QString& groups, QString& keyWords, bool canNew) override;
    // For choices that have no keywords of their own to keep in step. Call it before Execute;
    // ownCode is the code of a group that must not be offered.
    void ChooseWithoutKeywords(const QString& ownCode) override;

    const TGroups& AllGroups() const { return FAllGroups; }
    const TGroups& ShownGroups() const { return FShownGroups; }
    const TGroups& SelectedGroups() const { return FSelectedGroups; }
    const TGroups& InitialGroups() const { return FInitialGroups; }
    // Holds the edited keywords, which reach the caller only when Execute ends with Ok.
    const QString& WorkingKeyWords() const { return FWorkingKeyWords; }
    const TSIImageList& GroupsImageList() const { return FGroupsImageList; }
    // Commands, public for the tests. The menu commands act on the chosen list's row of the menu.
    void BtnAddGroupClick();
    void BtnRemoveGroupClick();
    void BtnOkClick();
    void BtnCancelClick();
    void BtnCreateGroupClick();
    // Rebuilds the available rows from the groups already loaded. RecreateGroupsList reads the
    // collection first and then calls this.
    void FilterGroups();
    void RecreateGroupsList();
    void CbShowAllGroupsClick();
    void CbRemoveKeywordsClick();
    // Prepares PmGroup for the row as a right click there does.
    void PrepareGroupMenu(int row);
    void CreateGroup1Click();
    void MoveToGroup1Click();
    void ChangeGroup1Click();
    void SearchForGroup1Click();
    void QuickInfo1Click();
    void Clear1Click();
    void LstSelectedGroupsDblClick();
    QMenu* GroupMenu() const { return FPmGroup; }
    QAction* CreateGroupAction() const { return FCreateGroup1; }
    QAction* MoveToGroupAction() const { return FMoveToGroup1; }
    QAction* ChangeGroupAction() const { return FChangeGroup1; }

    void InterfaceDestroyed() override;
    void AfterFramePainted() override;

protected:
    void FormCreate() override;
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void LoadLanguage();
    void ChangedDBDataByID(QObject* sender, int id, const TChangedFields& params, const TEventValues& value);
    void RepaintLists();
    void SelectedContextMenu(const QPoint& pos);
    const TGroup* MenuGroup() const;
    friend class TEditGroupsDelegate;

    // Set once in FormCreate. If there is no context, the repository stays null too, and the
    // methods that use it test for that.
    std::shared_ptr<IDBContext> FContext;
    std::shared_ptr<IGroupsRepository> FGroupsRepository;
    // In the order of the pictures: entry i has image i + 1 in FGroupsImageList.
    TGroups FAllGroups;
    // Entry i belongs to row i of the available list; only FilterGroups changes it.
    TGroups FShownGroups;
    // Entry i belongs to row i of the chosen list. Code that adds or removes an entry has to do
    // the same with the row.
    TGroups FSelectedGroups;
    // Stays as Execute received it; the line styles compare against it and a cancel hands it back.
    TGroups FInitialGroups;
    QString FWorkingKeyWords;
    QString FInitialKeyWords;
    // Reset by each Execute, so an earlier Ok can't carry over.
    bool FOkPressed = false;
    // False after ChooseWithoutKeywords; removing a group then skips the keywords whatever the
    // check box says.
    bool FKeywordsFollow = true;
    // Code of the group kept out of the available list; empty when there is none.
    QString FLeftOutCode;
    // Row the menu was prepared for, -1 before the first time. It isn't adjusted when rows are
    // removed, so read it through MenuGroup, which checks the range.
    int FMenuRow = -1;

    QLabel* FImage = nullptr;
    QLabel* FLbInfo = nullptr;
    Zarvik::TWatermarkedEdit* FWedGroupsFilter = nullptr;
    QLabel* FLabel2 = nullptr;
    QListWidget* FLstAvaliableGroups = nullptr;
    QPushButton* FBtnAddGroup = nullptr;
    QPushButton* FBtnRemoveGroup = nullptr;
    QLabel* FLabel1 = nullptr;
    QListWidget* FLstSelectedGroups = nullptr;
    QCheckBox* FCbShowAllGroups = nullptr;
    QCheckBox* FCbRemoveKeywords = nullptr;
    QPushButton* FBtnCreateGroup = nullptr;
    QPushButton* FBtnCancel = nullptr;
    QPushButton* FBtnOk = nullptr;
    // Image 0 is the default picture, and the groups' own pictures follow.
    TSIImageList FGroupsImageList{ImageWidth, ImageHeight};
    QTimer* FTmrFilter = nullptr;
    QMenu* FPmGroup = nullptr;
    QAction* FDelete1 = nullptr;
    QAction* FCreateGroup1 = nullptr;
    QAction* FMoveToGroup1 = nullptr;
    QAction* FChangeGroup1 = nullptr;
    QAction* FGroupManeger1 = nullptr;
    QAction* FSearchForGroup1 = nullptr;
    QAction* FQuickInfo1 = nullptr;
    QMenu* FPmClear = nullptr;
    QAction* FClear1 = nullptr;
};

// Does nothing if the interface already has a form in the registry.
void RegisterGroupsSelectForm(TFormInterfaces& registry = FormInterfaces());
