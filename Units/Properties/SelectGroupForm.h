#pragma once
// The group picker: one group of the current collection chosen from a drop-down list with the groups'
// pictures. Modal; made and released per question. GUI thread only.

#include "uDBForm.h"
#include "uGroups.h"
#include "uImageListUtils.h"

#include <memory>

class IDBContext;
class IGroupsRepository;
class QLabel;
class QPushButton;
namespace Zarvik {
class TComboBoxExDB;
}

// Object names of the picker's controls, shared with the tests.
namespace SelectGroupFormNames {
inline const QString LbInfo = QStringLiteral("LbInfo");
inline const QString CbeGroupList = QStringLiteral("CbeGroupList");
inline const QString BtOk = QStringLiteral("BtOk");
inline const QString BtCancel = QStringLiteral("BtCancel");
} // namespace SelectGroupFormNames

class TFormSelectGroup : public TDBForm {
    Q_OBJECT
public:
    static constexpr int ImageWidth = 16;
    static constexpr int ImageHeight = 18;

    TFormSelectGroup();
    ~TFormSelectGroup() override;
    QString GetFormID() const override { return QStringLiteral("SelectGroup"); }

    // Blocking: true with a copy of the chosen group; false when cancelled or there was none.
    bool Execute(std::unique_ptr<TGroup>& group);
    const TGroups& Groups() const { return FGroups; }
    const TSIImageList& GroupsImageList() const { return FGroupsImageList; }
    void BtOkClick();
    void BtCancelClick();

protected:
    void FormCreate() override;

private:
    void LoadLanguage();
    void FillGroupList();

    QLabel* FLbInfo = nullptr;
    Zarvik::TComboBoxExDB* FCbeGroupList = nullptr;
    QPushButton* FBtOk = nullptr;
    QPushButton* FBtCancel = nullptr;
    TSIImageList FGroupsImageList{ImageWidth, ImageHeight};
    std::shared_ptr<IDBContext> FContext;
    std::shared_ptr<IGroupsRepository> FGroupsRepository;
    TGroups FGroups;
    bool FConfirmed = false;
};

// Blocking: true with a new copy of the chosen group, false when the user cancelled or the collection
// has no group.
bool SelectGroup(std::unique_ptr<TGroup>& group);
