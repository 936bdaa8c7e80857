#pragma once
// The group card: one group of the current collection shown read-only (picture, name, comment,
// keywords, related groups as links, quick-list flag, creation date, access), from which an explorer
// on the group's photos or the card of a related group opens. Registered under IGroupInfoForm; every
// request makes a new card, freed once its interface is released. GUI thread only.

#include "uDBForm.h"
#include "uFormInterfaces.h"
#include "uGroups.h"
#include "uImageListUtils.h"
#include "uWindowInterfaces.h"

#include <QPointer>

#include <memory>

class IDBContext;
class IGroupsRepository;
class QAction;
class QCheckBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QPushButton;
namespace Zarvik {
class TWebLinkList;
}

// Object names of the card's controls, shared with the tests.
namespace QuickGroupInfoNames {
inline const QString GroupImage = QStringLiteral("GroupImage");
inline const QString GroupNameEdit = QStringLiteral("GroupNameEdit");
inline const QString CommentLabel = QStringLiteral("CommentLabel");
inline const QString CommentMemo = QStringLiteral("CommentMemo");
inline const QString KeyWordsMemo = QStringLiteral("KeyWordsMemo");
inline const QString CbAddKeywords = QStringLiteral("CbAddKeywords");
inline const QString WllGroups = QStringLiteral("WllGroups");
inline const QString CbInclude = QStringLiteral("CbInclude");
inline const QString DateEdit = QStringLiteral("DateEdit");
inline const QString AccessEdit = QStringLiteral("AccessEdit");
inline const QString BtnOk = QStringLiteral("BtnOk");
inline const QString BtnEdit = QStringLiteral("BtnEdit");
inline const QString PmGroupOptions = QStringLiteral("PmGroupOptions");
} // namespace QuickGroupInfoNames

// The comment memo's height: (lines + 1) x (font height + 2) + 3.
int GroupCommentMemoHeight(int lineCount, int fontHeight);
// The lines a memo shows for the text; "" has none, a trailing line break opens no line.
int MemoLineCount(const QString& text);

// The card's column, top to bottom, each control a fixed gap below the one before.
struct TGroupCardHeights {
    int NameBottom = 0;  // of the name field (top + height)
    int ImageBottom = 0; // of the picture
    int CommentLabel = 0, CommentMemo = 0, KeyWordsLabel = 0, KeyWordsMemo = 0, AddKeywords = 0;
    int GroupsLabel = 0, Groups = 0, Include = 0, DateLabel = 0, DateEdit = 0, AccessLabel = 0;
    int AccessEdit = 0, Buttons = 0;
};
struct TGroupCardTops {
    int CommentLabel = 0, CommentMemo = 0, KeyWordsLabel = 0, KeyWordsMemo = 0, AddKeywords = 0;
    int GroupsLabel = 0, Groups = 0, Include = 0, DateLabel = 0, DateEdit = 0, AccessLabel = 0;
    int AccessEdit = 0, Buttons = 0;
    int ClientHeight = 0;
};
TGroupCardTops LayoutGroupCard(const TGroupCardHeights& heights);

// The group's picture fitted and centred into a 32-bit size x size image; null when it has none or
// it cannot be read (logged).
QImage CenteredGroupPicture(const TGroup& group, int size);

class TFormQuickGroupInfo : public TDBForm, public IGroupInfoForm {
    Q_OBJECT
public:
    TFormQuickGroupInfo();
    ~TFormQuickGroupInfo() override;
    QString GetFormID() const override { return QStringLiteral("GroupInfo"); }

    void Execute(QWidget* owner, const TGroup& group, bool closeOwner) override;
    void ExecuteByName(QWidget* owner, const QString& groupName, bool closeOwner) override;

    // The shown group while the card runs; nullptr otherwise.
    const TGroup* Group() const { return FGroup.get(); }
    const TSIImageList& RelatedImages() const { return FGroupsImageList; }
    // Commands, public for the tests.
    void BtnOkClick();
    void SearchForGroupClick();
    void GroupImageClick();
    // Hides the card, opens the change dialog on the shown group, then closes the card.
    void EditGroupClick();
    // Opens the card of the related group of that index.
    void RelatedGroupClick(int index);

    void InterfaceDestroyed() override;

protected:
    void FormCreate() override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void LoadLanguage();
    void FillCard();
    void FillRelatedGroups();

    QLabel* FGroupImage = nullptr;
    QLineEdit* FGroupNameEdit = nullptr;
    QLabel* FCommentLabel = nullptr;
    QPlainTextEdit* FCommentMemo = nullptr;
    QLabel* FKeyWordsLabel = nullptr;
    QPlainTextEdit* FKeyWordsMemo = nullptr;
    QCheckBox* FCbAddKeywords = nullptr;
    QLabel* FLabel3 = nullptr;
    Zarvik::TWebLinkList* FWllGroups = nullptr;
    QCheckBox* FCbInclude = nullptr;
    QLabel* FDateLabel = nullptr;
    QLineEdit* FDateEdit = nullptr;
    QLabel* FAccessLabel = nullptr;
    QLineEdit* FAccessEdit = nullptr;
    QPushButton* FBtnOk = nullptr;
    QPushButton* FBtnEdit = nullptr;
    QMenu* FPmGroupOptions = nullptr;
    QAction* FEditGroup1 = nullptr;
    QAction* FSearchForGroup1 = nullptr;
    TSIImageList FGroupsImageList{16, 16};
    std::shared_ptr<IDBContext> FContext;
    std::shared_ptr<IGroupsRepository> FGroupsRepository;
    std::unique_ptr<TGroup> FGroup;
    QString FRelatedGroups;
    QPointer<QWidget> FOwner;
    bool FCloseOwner = false;
    bool FWheelFilter = false;
};

// Registers the card under IGroupInfoForm, once.
void RegisterGroupInfoForm(TFormInterfaces& registry = FormInterfaces());
