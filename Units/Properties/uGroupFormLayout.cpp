/*
 * Builds the fixed-size window that the group creation and change dialogs share, and turns its
 * controls into a TGroup. FormCreate has to run before the other methods, because they use its
 * controls without checking for null. Pictures from a file, the gallery or the current image all
 * end in SetPicture, which keeps FPicture and the visible label equal. Related groups are held as
 * text in FRelatedGroups, and an edit of that text posts a rebuild of the link list. A derived
 * dialog supplies the OK command and can call RefusedAtOk and GroupFromControls for it.
 */
#include "uGroupFormLayout.h"

#include "CmpUnit.h"
#include "GraphicSelectEx.h"
#include "UnitQuickGroupInfo.h"
#include "Zarvik.Controls.WatermarkedEdit.h"
#include "Zarvik.Controls.WatermarkedMemo.h"
#include "Zarvik.Controls.WebLinkList.h"
#include "uBitmapUtils.h"
#include "uCurrentImagePicture.h"
#include "uDBIcons.h"
#include "uDBManager.h"
#include "uExplorerGroupsProvider.h"
#include "uGroupDialogRules.h"
#include "uGroupsRepository.h"
#include "uImageEditorManager.h"
#include "uLogger.h"
#include "uMessageBoxDB.h"
#include "uPictureConversion.h"
#include "uPictureSelect.h"
#include "uRelatedGroupsList.h"
#include "uSpecialFolders.h"
#include "uThemesUtils.h"
#include "uWindowInterfaces.h"

#include <QCheckBox>
#include <QContextMenuEvent>
#include <QDir>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>

namespace N = GroupFormNames;

namespace {

// The window can't be resized, so the tops and widths in FormCreate are fixed numbers that fit
// this size: the lowest control, the buttons, ends at 316 + 25 = 341 of 347.
constexpr int ClientWidth = 294;
constexpr int ClientHeight = 347;
constexpr int PictureWidth = 50;
constexpr int PictureHeight = 49;
constexpr int GalleryThumbSide = 48;
constexpr int GalleryGrid = 5;

} // namespace

// The folders are tried in order and the first one with an accepted file wins; the two are not
// merged. A missing folder lists nothing and is passed over.
QStringList GroupGalleryFiles() {
    const QStringList folders{GetProgramDirectory() + QStringLiteral("PlugInsEx"),
                              GetProgramDirectory() + QStringLiteral("../share/lumoria/PlugInsEx")};
    QStringList files;
    for (const QString& folder : folders) {
        const QDir dir(folder);
        for (const QString& name : dir.entryList({QStringLiteral("*.jpgc")}, QDir::Files, QDir::Name)) {
            const QString file = dir.filePath(name);
            if (IsGalleryFile(file))
                files << file;
        }
        // A folder whose files all fail IsGalleryFile counts as empty, so the search goes on to
        // the next one.
        if (!files.isEmpty())
            break;
    }
    return files;
}

// A resource that can't be loaded is replaced by a white picture, so callers get a non-null image,
// in the same 24-bit format on both paths.
QImage DefaultGroupPicture() {
    QImage picture(QStringLiteral(":/Images/DefaultGroup.jpg"));
    if (picture.isNull()) {
        picture = QImage(PictureWidth, PictureHeight, QImage::Format_BGR888);
        picture.fill(Qt::white);
    }
    return picture.convertToFormat(QImage::Format_BGR888);
}

// Sets window properties only. The controls come later, in the virtual FormCreate, so nothing that
// touches them may be called from here.
TGroupFormBase::TGroupFormBase() {
    setWindowFlag(Qt::Dialog);
    SetPosition(TPosition::poScreenCenter);
}

TGroupFormBase::~TGroupFormBase() = default;

void TGroupFormBase::FormCreate() {
    // Without a context the repository pointer stays null, and ReloadGroups hands that null on.
    FContext = DBManagerInstance().DBContext();
    if (FContext)
        FGroupsRepository = FContext->GroupsRepository();
    setFixedSize(ClientWidth, ClientHeight);
    const int left = 8;
    const int fullWidth = ClientWidth - 2 * left;
    FImGroup = new QLabel(this);
    FImGroup->setObjectName(N::ImGroup);
    FImGroup->setGeometry(left, left, PictureWidth, PictureHeight);
    FImGroup->setAlignment(Qt::AlignCenter);
    // A QLabel has no click signal; left clicks and the menu request reach the form through
    // eventFilter.
    FImGroup->installEventFilter(this);
    FEdName = new Zarvik::TWatermarkedEdit(this);
    FEdName->setObjectName(N::EdName);
    // Right-aligned: 294 - 8 - 226 = 60, which leaves 2 pixels after the picture, whose right edge
    // is at 8 + 50 = 58.
    FEdName->setGeometry(ClientWidth - left - 226, left, 226, FEdName->sizeHint().height());
    // The height comes from the size hint of a label that has no text yet, so it is that of one
    // line and doesn't follow the caption set later by LoadCommonLanguage.
    auto label = [this, left, fullWidth](int top) {
        auto* result = new QLabel(this);
        result->setGeometry(left, top, fullWidth, result->sizeHint().height());
        return result;
    };
    FLbComment = label(62);
    FMemComments = new Zarvik::TWatermarkedMemo(this);
    FMemComments->setObjectName(N::MemComments);
    FMemComments->setGeometry(left, 80, fullWidth, 56);
    FLbKeywords = label(140);
    FMemKeywords = new Zarvik::TWatermarkedMemo(this);
    FMemKeywords->setObjectName(N::MemKeywords);
    FMemKeywords->setGeometry(left, 158, fullWidth, 44);
    FCbAddkeywords = new QCheckBox(this);
    FCbAddkeywords->setObjectName(N::CbAddkeywords);
    FCbAddkeywords->setGeometry(left, 205, fullWidth, 20);
    FLbRelated = label(228);
    FWllGroups = new Zarvik::TWebLinkList(this);
    FWllGroups->setObjectName(N::WllGroups);
    FWllGroups->setGeometry(left, 246, fullWidth, 44);
    FWllGroups->SetHorizontalIncrement(5);
    FWllGroups->SetVerticalIncrement(3);
    // This way into the groups dialog allows new groups to be created; the edit action that
    // ReloadGroups supplies passes false.
    new TRelatedGroupsListFilter(*FWllGroups, [this] { EditRelatedGroups(true); });
    FCbInclude = new QCheckBox(this);
    FCbInclude->setObjectName(N::CbInclude);
    FCbInclude->setGeometry(left, 293, fullWidth, 20);
    FCbPrivateGroup = new QCheckBox(this);
    FCbPrivateGroup->setObjectName(N::CbPrivateGroup);
    FCbPrivateGroup->setGeometry(left, 314, 130, 20);
    FBtnOk = new QPushButton(this);
    FBtnOk->setObjectName(N::BtnOk);
    FBtnOk->setGeometry(ClientWidth - left - 70, 316, 70, 25);
    FBtnCancel = new QPushButton(this);
    FBtnCancel->setObjectName(N::BtnCancel);
    // OK starts at 294 - 8 - 70 = 216 and Cancel at 216 - 5 - 70 = 141, just clear of the private
    // box, which ends at 8 + 130 = 138. A wider box would run under Cancel.
    FBtnCancel->setGeometry(FBtnOk->x() - 5 - 70, 316, 70, 25);
    FBtnOk->setDefault(true);
    connect(FBtnOk, &QPushButton::clicked, this, [this] { BtnOkClick(); });
    connect(FBtnCancel, &QPushButton::clicked, this, [this] { BtnCancelClick(); });

    FPmAvatar = new QMenu(this);
    FPmAvatar->setObjectName(N::PmAvatar);
    FLoadFromFile = FPmAvatar->addAction(Icons().GetQIcon(DB_IC_LOADFROMFILE), QString(), this,
                                         [this] { LoadFromFileClick(); });
    FUseCurrentImage =
        FPmAvatar->addAction(Icons().GetQIcon(DB_IC_DESKTOP), QStringLiteral("Use current image"), this,
                             [this] { UseCurrentImageClick(); });
    FUseCurrentImage->setObjectName(N::MiUseCurrentImage);
    FLoadFromMiniGallery =
        FPmAvatar->addAction(Icons().GetQIcon(DB_IC_IMEDITOR), QStringLiteral("Load image from mini gallery"),
                             this, [this] { LoadFromMiniGalleryClick(); });
    // The current image is taken through the image editor: hidden while none is installed.
    FUseCurrentImage->setVisible(ImageEditorManager() != nullptr);

    FGraphicSelect = new TGraphicSelectEx(this);
    FGraphicSelect->SetThWidth(GalleryThumbSide);
    FGraphicSelect->SetThHeight(GalleryThumbSide);
    FGraphicSelect->SetWidthCount(GalleryGrid);
    FGraphicSelect->SetHeightCount(GalleryGrid);
    FGraphicSelect->SetColor(0xFFFFFF);
    FGraphicSelect->SetGaleries(GroupGalleryFiles());
    FGraphicSelect->SetShowGaleries(true);
    // The chosen picture arrives through this callback and not as a result of RequestPicture,
    // which is why LoadFromMiniGalleryClick ends with the request.
    FGraphicSelect->OnImageSelect = [this](TGraphicSelectEx*, const QImage& bitmap) {
        GalleryImageSelected(bitmap);
    };
    // Has to follow SetGaleries, since it reads the list back: with no gallery files the menu
    // entry stays visible but disabled.
    FLoadFromMiniGallery->setEnabled(!FGraphicSelect->Galeries().isEmpty());
    // Gives FPicture a value from the start, so a group can be stored without the user choosing a
    // picture.
    SetPicture(DefaultGroupPicture());
}

// Call after FormCreate. The colons are added to the translated text, so the translation keys are
// the phrases without them.
void TGroupFormBase::LoadCommonLanguage() {
    FEdName->SetWatermarkText(L(QStringLiteral("Enter group name")));
    FBtnOk->setText(L(QStringLiteral("Ok")));
    FBtnCancel->setText(L(QStringLiteral("Cancel")));
    FCbPrivateGroup->setText(L(QStringLiteral("Group is private")));
    FMemComments->SetWatermarkText(L(QStringLiteral("Write here comment for this group")));
    FMemKeywords->SetWatermarkText(L(QStringLiteral("Write here keywords for this group")));
    FCbAddkeywords->setText(L(QStringLiteral("Auto add keywords to photo")));
    FLbComment->setText(L(QStringLiteral("Comment for group")) + u':');
    FLbKeywords->setText(L(QStringLiteral("Keywords for group")) + u':');
    FLbRelated->setText(L(QStringLiteral("Related groups")) + u':');
    FCbInclude->setText(L(QStringLiteral("Include in quick group list")));
}

// Brings the picture to 24-bit, then updates field and label together. Nothing is scaled here; a
// caller that needs a smaller picture reduces it first, as GalleryImageSelected does.
void TGroupFormBase::SetPicture(const QImage& picture) {
    FPicture = picture.convertToFormat(QImage::Format_BGR888);
    FImGroup->setPixmap(QPixmap::fromImage(FPicture));
}

void TGroupFormBase::GalleryImageSelected(const QImage& bitmap) {
    // ReduceGalleryPicture takes its source by non-const reference, so it is given this converted
    // image and the caller's bitmap stays untouched.
    QImage source = bitmap.convertToFormat(QImage::Format_BGR888);
    const QSize size = GalleryPictureSize(source.width(), source.height());
    // A picture that already has the target size is used as it is; any other goes through the
    // reduction of the derived dialog.
    if (size == source.size()) {
        SetPicture(source);
        return;
    }
    QImage reduced;
    ReduceGalleryPicture(source, size.width(), size.height(), reduced);
    SetPicture(reduced);
}

void TGroupFormBase::BtnCancelClick() {
    close();
}

void TGroupFormBase::LoadFromFileClick() {
    std::unique_ptr<TGraphic> holder = std::make_unique<TJPEGImage>();
    // The call is given the owning pointer itself, so null and an empty graphic are checked along
    // with its result. Each of these leaves the old picture in place.
    if (!SelectPictureForImage(holder, PictureQuality(), this) || !holder || holder->Empty())
        return;
    // A file that can't be converted is logged, and the picture shown before stays.
    try {
        QImage bitmap;
        AssignGraphic(bitmap, *holder);
        if (!bitmap.isNull())
            SetPicture(bitmap);
    } catch (const std::exception& e) {
        EventLogException(e);
    }
}

void TGroupFormBase::UseCurrentImageClick() {
    // A null image means there is nothing to take, and the present picture is kept.
    const QImage picture = CurrentImagePicture(GroupPictureSide, GroupPictureSide);
    if (!picture.isNull())
        SetPicture(picture);
}

void TGroupFormBase::LoadFromMiniGalleryClick() {
    if (!GalleryAllowed())
        return;
    // The gallery expects screen coordinates, so the centre of the picture label is mapped from
    // the label to the screen.
    const QPoint centre = FImGroup->mapToGlobal(FImGroup->rect().center());
    FGraphicSelect->RequestPicture(centre.x(), centre.y());
}

// The group's own code goes along with the text; it is empty during creation. The link list is
// rebuilt only when the dialog reports a change.
void TGroupFormBase::EditRelatedGroups(bool canNew) {
    if (EditRelatedGroupsString(FRelatedGroups, canNew, OwnGroupCode()))
        PostReloadGroups();
}

void TGroupFormBase::ReloadGroups() {
    TRelatedGroupsActions actions;
    actions.EditRelatedGroups = [this] { EditRelatedGroups(false); };
    actions.GroupClick = [this](const QString& name) {
        // The card is looked up at the moment of the click; if there is none, the click does
        // nothing.
        if (const std::shared_ptr<IGroupInfoForm> card = GroupInfoForm())
            card->ExecuteByName(CardOwner(), name, false);
    };
    ReloadRelatedGroups(*FWllGroups, FGroupsImageList, FRelatedGroups, FGroupsRepository.get(), *this,
                        actions);
}

// The rebuild is queued because an edit can start from an action of the very list that
// ReloadGroups refills; run directly, it would replace the links while their handler is still
// active. With this window as the receiver, a pending call is dropped if the window is destroyed
// first.
void TGroupFormBase::PostReloadGroups() {
    QMetaObject::invokeMethod(
        this, [this] { ReloadGroups(); }, Qt::QueuedConnection);
}

// The name is tested first, and the self-relation only if the name passes, so the user sees one
// message at a time. An empty ownCode skips the second test, as a group without a code can't be
// listed among the related ones.
bool TGroupFormBase::RefusedAtOk(const QString& ownCode) {
    QString refusal = GroupNameRefusal(FEdName->text());
    if (refusal.isEmpty() && !ownCode.isEmpty() && TGroups::CodeInGroupString(ownCode, FRelatedGroups))
        refusal = QStringLiteral("A group can not be related to itself!");
    if (refusal.isEmpty())
        return false;
    ShowMessageBoxDB(this, L(refusal), L(QStringLiteral("Warning")), TD_ICON_WARNING, TD_BUTTON_OK);
    return true;
}

std::unique_ptr<TGroup> TGroupFormBase::GroupFromControls(int quality) const {
    auto group = std::make_unique<TGroup>();
    group->GroupName = FEdName->text();
    auto jpeg = std::make_unique<TJPEGImage>();
    jpeg->SetCompressionQuality(quality);
    // A failed conversion is logged and the group is still returned: GroupImage is then not null
    // but may hold no picture.
    try {
        AssignToGraphic(*jpeg, FPicture);
    } catch (const std::exception& e) {
        EventLogException(e);
    }
    group->GroupImage = std::move(jpeg);
    group->GroupComment = FMemComments->toPlainText();
    // Keywords typed on several lines are joined for storage, while the comment above keeps its
    // line breaks.
    group->GroupKW = KeyWordsOnOneLine(FMemKeywords->toPlainText());
    group->GroupAddKW = FCbAddkeywords->isChecked();
    group->GroupAccess = FCbPrivateGroup->isChecked() ? 1 : 0;
    group->RelatedGroups = FRelatedGroups;
    group->IncludeInQuickList = FCbInclude->isChecked();
    return group;
}

// A left press on the picture is consumed after PictureClick. Other buttons pass through to the
// base, so the context menu event can still follow a right click; when the menu isn't allowed,
// that event goes to the base too.
bool TGroupFormBase::eventFilter(QObject* watched, QEvent* event) {
    if (watched == FImGroup && event->type() == QEvent::MouseButtonPress &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        PictureClick(static_cast<QMouseEvent*>(event)->globalPosition().toPoint());
        return true;
    }
    // The picture's own menu, in both dialogs (a click in the creation dialog opens the gallery).
    if (watched == FImGroup && event->type() == QEvent::ContextMenu && PictureMenuAllowed()) {
        FPmAvatar->popup(static_cast<QContextMenuEvent*>(event)->globalPos());
        return true;
    }
    return TDBForm::eventFilter(watched, event);
}
