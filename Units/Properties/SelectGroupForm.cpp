/*
 * Shows a modal drop-down list of the collection's groups and hands back a copy of the one picked.
 * SelectGroup makes the form, runs Execute and releases the form afterwards. FormCreate builds the
 * controls, reads the groups into FGroups and has FillGroupList make a row and a picture for each.
 * The row number in the combo box is also the index into FGroups, and Execute relies on this to
 * turn the selection back into a group.
 */
#include "SelectGroupForm.h"

#include "Zarvik.Controls.ComboBoxExDB.h"
#include "uBitmapResample.h"
#include "uBitmapUtils.h"
#include "uDBIcons.h"
#include "uDBManager.h"
#include "uGroupsRepository.h"
#include "uLogger.h"
#include "uPictureConversion.h"
#include "uThemesUtils.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace N = SelectGroupFormNames;

namespace {

QImage WindowColoured(int width, int height) {
    // A QImage made from a size alone has undefined pixels, so the tile is filled before anything
    // is drawn on it.
    QImage image(width, height, QImage::Format_BGR888);
    FillBitmapColor(image, Theme().GetWindowColor());
    return image;
}

} // namespace

TFormSelectGroup::TFormSelectGroup() {
    setObjectName(GetFormID());
    setWindowFlag(Qt::Dialog);
    SetPosition(TPosition::poScreenCenter);
}

TFormSelectGroup::~TFormSelectGroup() = default;

void TFormSelectGroup::FormCreate() {
    auto* layout = new QVBoxLayout(this);
    FLbInfo = new QLabel(this);
    FLbInfo->setObjectName(N::LbInfo);
    FCbeGroupList = new Zarvik::TComboBoxExDB(this);
    FCbeGroupList->setObjectName(N::CbeGroupList);
    FCbeGroupList->SetImages(&FGroupsImageList);
    layout->addWidget(FLbInfo);
    layout->addWidget(FCbeGroupList);
    auto* buttons = new QHBoxLayout();
    FBtCancel = new QPushButton(this);
    FBtCancel->setObjectName(N::BtCancel);
    FBtOk = new QPushButton(this);
    FBtOk->setObjectName(N::BtOk);
    buttons->addStretch(1);
    buttons->addWidget(FBtCancel);
    buttons->addWidget(FBtOk);
    layout->addLayout(buttons);
    resize(260, sizeHint().height());
    connect(FBtOk, &QPushButton::clicked, this, [this] { BtOkClick(); });
    connect(FBtCancel, &QPushButton::clicked, this, [this] { BtCancelClick(); });

    // Without a context FGroups stays empty, the combo box gets no rows and Execute returns false
    // even after Ok.
    FContext = DBManagerInstance().DBContext();
    if (FContext) {
        FGroupsRepository = FContext->GroupsRepository();
        FGroups = FGroupsRepository->GetAll(true, true, false);
    }
    FillGroupList();
    FConfirmed = false;
    LoadLanguage();
}

void TFormSelectGroup::LoadLanguage() {
    BeginTranslate();
    setWindowTitle(L(QStringLiteral("Select group")));
    FLbInfo->setText(L(QStringLiteral("Select, please, necessary group")) + u':');
    FBtCancel->setText(L(QStringLiteral("Cancel")));
    FBtOk->setText(L(QStringLiteral("Ok")));
    EndTranslate();
}

void TFormSelectGroup::FillGroupList() {
    FCbeGroupList->clear();
    FGroupsImageList.Clear();
    QImage first = WindowColoured(ImageWidth, ImageHeight);
    {
        QPainter painter(&first);
        painter.drawImage(QRect(0, 0, 16, 16), Icons().GetIconByIndex(DB_IC_GROUPS));
    }
    // Image 0 is the general groups icon, so the picture of FGroups.Items(i) is image i + 1: the
    // group at index 2 shows image 3.
    FGroupsImageList.Add(first);
    for (int i = 0; i < FGroups.Count(); ++i) {
        const TGroup& group = FGroups.Items(i);
        QImage image = WindowColoured(ImageWidth, ImageHeight);
        if (group.GroupImage && !group.GroupImage->Empty()) {
            try {
                QImage picture;
                AssignGraphic(picture, *group.GroupImage);
                picture = picture.convertToFormat(QImage::Format_BGR888);
                QImage resized(16, 16, QImage::Format_BGR888);
                DoResize(16, 16, picture, resized);
                QPainter painter(&image);
                painter.drawImage(0, 0, resized);
            } catch (const std::exception& e) {
                EventLogException(e);
            }
        }
        // A tile is added for each group, even when it has no picture or the conversion threw.
        // Skipping one would shift the pictures of the groups after it.
        FGroupsImageList.Add(image);
        FCbeGroupList->AddItem(group.GroupName, i + 1);
    }
    if (FCbeGroupList->count() > 0)
        FCbeGroupList->SetItemIndex(0);
}

void TFormSelectGroup::BtOkClick() {
    FConfirmed = true;
    SetModalResult(mrOk);
    close();
}

void TFormSelectGroup::BtCancelClick() {
    SetModalResult(mrCancel);
    close();
}

// Only BtOkClick sets FConfirmed, so closing the window in another way counts as a cancel. The
// index is checked as well, because an empty list has no selection. On false the caller's pointer
// is left as it was.
bool TFormSelectGroup::Execute(std::unique_ptr<TGroup>& group) {
    FConfirmed = false;
    ShowModal();
    const int index = FCbeGroupList->ItemIndex();
    if (!FConfirmed || index < 0 || index >= FGroups.Count())
        return false;
    group = FGroups.Items(index).Clone();
    return true;
}

bool SelectGroup(std::unique_ptr<TGroup>& group) {
    TFormSelectGroup* form = CreateForm<TFormSelectGroup>();
    // The guard releases the form on return and also when Execute throws. deleteLater leaves the
    // deletion to the event loop.
    struct TRelease {
        TFormSelectGroup* Form;
        ~TRelease() { Form->deleteLater(); }
    } release{form};
    return form->Execute(group);
}
