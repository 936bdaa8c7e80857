#pragma once
// The layout and behaviour the group creation and change dialogs share: picture with its menu and mini
// gallery, name, comment, keywords with the auto-add box, related groups, the quick-list and private
// boxes, Cancel and OK. GUI thread only.

#include "uDBForm.h"
#include "uGroups.h"
#include "uImageListUtils.h"

#include <QImage>

#include <memory>

class IDBContext;
class IGroupsRepository;
class QAction;
class QCheckBox;
class QLabel;
class QMenu;
class QPushButton;
class TGraphicSelectEx;
namespace Zarvik {
class TWatermarkedEdit;
class TWatermarkedMemo;
class TWebLinkList;
} // namespace Zarvik

// Object names of the dialogs' controls, shared with the tests.
namespace GroupFormNames {
inline const QString ImGroup = QStringLiteral("ImGroup");
inline const QString EdName = QStringLiteral("EdName");
inline const QString MemComments = QStringLiteral("MemComments");
inline const QString MemKeywords = QStringLiteral("MemKeywords");
inline const QString CbAddkeywords = QStringLiteral("CbAddkeywords");
inline const QString WllGroups = QStringLiteral("WllGroups");
inline const QString CbInclude = QStringLiteral("CbInclude");
inline const QString CbPrivateGroup = QStringLiteral("CbPrivateGroup");
inline const QString BtnOk = QStringLiteral("BtnOk");
inline const QString BtnCancel = QStringLiteral("BtnCancel");
inline const QString PmAvatar = QStringLiteral("PmAvatar");
inline const QString MiUseCurrentImage = QStringLiteral("MiUseCurrentImage");
} // namespace GroupFormNames

// The gallery files (".jpgc") in the folder beside the program, or the installed one.
QStringList GroupGalleryFiles();
// The default group picture, a JPEG resource: 50 x 49, 24-bit.
QImage DefaultGroupPicture();

class TGroupFormBase : public TDBForm {
    Q_OBJECT
public:
    ~TGroupFormBase() override;

    // The picture as it stands (24-bit).
    const QImage& Picture() const { return FPicture; }
    void SetPicture(const QImage& picture);
    // A picture chosen in the mini gallery: fitted into 48 x 48 when its larger side is 48 or more.
    void GalleryImageSelected(const QImage& bitmap);
    const QString& RelatedGroups() const { return FRelatedGroups; }
    const TSIImageList& GroupsImageList() const { return FGroupsImageList; }
    Zarvik::TWebLinkList* RelatedGroupsList() const { return FWllGroups; }
    TGraphicSelectEx* MiniGallery() const { return FGraphicSelect; }
    // Commands, public for the tests.
    virtual void BtnOkClick() = 0;
    void BtnCancelClick();
    void LoadFromFileClick();
    void LoadFromMiniGalleryClick();
    // Blocking: the picture the current image gives through the image editor, fitted into 48 x 48.
    void UseCurrentImageClick();
    // "Edit related groups": the groups dialog without (canNew false) or with the right to create.
    void EditRelatedGroups(bool canNew);

protected:
    TGroupFormBase();
    void FormCreate() override;
    // The picture control was clicked at that point of the screen.
    virtual void PictureClick(const QPoint& globalPos) = 0;
    // The collection's JPEG quality for a new picture.
    virtual int PictureQuality() = 0;
    virtual void ReduceGalleryPicture(QImage& source, int width, int height, QImage& dest) = 0;
    // The owner of the group card a related-group link opens.
    virtual QWidget* CardOwner() { return nullptr; }
    // The code of the group edited here; empty while it is being created.
    virtual QString OwnGroupCode() const { return {}; }
    virtual bool GalleryAllowed() const { return true; }
    // Whether the picture's menu opens now.
    virtual bool PictureMenuAllowed() const { return true; }
    void LoadCommonLanguage();
    void ReloadGroups();
    // Posts the rebuild of the related-groups list to this window.
    void PostReloadGroups();
    // Shows why OK cannot store the group and answers true: a name that cannot be a group's, or related
    // groups that hold the group itself (by its code, when it has one yet).
    bool RefusedAtOk(const QString& ownCode);
    // The group the controls describe (no code and no date).
    std::unique_ptr<TGroup> GroupFromControls(int quality) const;
    bool eventFilter(QObject* watched, QEvent* event) override;

    std::shared_ptr<IDBContext> FContext;
    std::shared_ptr<IGroupsRepository> FGroupsRepository;
    QLabel* FImGroup = nullptr;
    Zarvik::TWatermarkedEdit* FEdName = nullptr;
    QLabel* FLbComment = nullptr;
    Zarvik::TWatermarkedMemo* FMemComments = nullptr;
    QLabel* FLbKeywords = nullptr;
    Zarvik::TWatermarkedMemo* FMemKeywords = nullptr;
    QCheckBox* FCbAddkeywords = nullptr;
    QLabel* FLbRelated = nullptr;
    Zarvik::TWebLinkList* FWllGroups = nullptr;
    QCheckBox* FCbInclude = nullptr;
    QCheckBox* FCbPrivateGroup = nullptr;
    QPushButton* FBtnCancel = nullptr;
    QPushButton* FBtnOk = nullptr;
    QMenu* FPmAvatar = nullptr;
    QAction* FLoadFromFile = nullptr;
    QAction* FUseCurrentImage = nullptr;
    QAction* FLoadFromMiniGallery = nullptr;
    TGraphicSelectEx* FGraphicSelect = nullptr;
    TSIImageList FGroupsImageList{16, 16};
    QImage FPicture;
    QString FRelatedGroups;
};
