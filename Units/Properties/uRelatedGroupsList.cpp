/*
 * Builds the link list of related groups together with its images, opens the dialog that edits the
 * group string, and feeds wheel and double-click events to the list. The images and the links are
 * made from the same parsed string in the same order, which is what ties link i to image i + 1.
 * The links refer to the caller's image list, so that list has to outlive them.
 */
#include "uRelatedGroupsList.h"

#include "UnitQuickGroupInfo.h"
#include "Zarvik.Controls.WebLink.h"
#include "Zarvik.Controls.WebLinkList.h"
#include "uBitmapUtils.h"
#include "uDBForm.h"
#include "uDBIcons.h"
#include "uGroupsRepository.h"
#include "uImageListUtils.h"
#include "uThemesUtils.h"
#include "uWindowInterfaces.h"

#include <QAbstractScrollArea>
#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QWheelEvent>

namespace {

constexpr int ImageSide = 16;

QImage PanelSquare() {
    QImage square(ImageSide, ImageSide, QImage::Format_BGR888);
    FillBitmapColor(square, Theme().GetPanelColor());
    return square;
}

} // namespace

void FillRelatedGroupsImageList(TSIImageList& images, const QString& relatedGroups,
                                IGroupsRepository* groups) {
    images.Clear();
    // The picture is drawn inside its own scope so that the painter has finished before the image
    // is added.
    QImage edit = PanelSquare();
    {
        QPainter painter(&edit);
        painter.drawImage(QRect(0, 0, ImageSide, ImageSide), Icons().GetIconByIndex(DB_IC_GROUPS));
    }
    images.Add(edit);
    const TGroups related = TGroups::CreateFromString(relatedGroups);
    for (int i = 0; i < related.Count(); ++i) {
        QImage image;
        // Without a repository the groups get blank squares.
        if (groups)
            if (const std::unique_ptr<TGroup> group = groups->GetByName(related.Items(i).GroupName, true))
                image = CenteredGroupPicture(*group, ImageSide);
        // A group without a picture still adds an image. Skipping it would shift the later ones:
        // with three groups and the second missing, the third link would look for image 3 and find
        // none.
        images.Add(image.isNull() ? PanelSquare() : image);
    }
}

void ReloadRelatedGroups(Zarvik::TWebLinkList& list, TSIImageList& images, const QString& relatedGroups,
                         IGroupsRepository* groups, const TDBForm& form,
                         const TRelatedGroupsActions& actions) {
    // The images are rebuilt first because the links made below point into this list by index.
    FillRelatedGroupsImageList(images, relatedGroups, groups);
    list.Clear();
    const TGroups related = TGroups::CreateFromString(relatedGroups);
    if (related.Count() == 0) {
        auto* info = new QLabel(form.L(QStringLiteral("There are no related groups")));
        info->adjustSize();
        list.AddControl(info, false);
    }
    Zarvik::TWebLink* edit = list.AddLink(true);
    edit->SetText(form.L(QStringLiteral("Edit related groups")));
    edit->SetImageList(&images);
    edit->SetImageIndex(0);
    edit->SetFontColor(Theme().GetWindowTextColor());
    // The actions are copied into the handler, so the caller's structure need not outlive this
    // call.
    QObject::connect(edit, &Zarvik::TWebLink::OnClick, edit, [actions](QObject*) {
        if (actions.EditRelatedGroups)
            actions.EditRelatedGroups();
    });
    for (int i = 0; i < related.Count(); ++i) {
        Zarvik::TWebLink* link = list.AddLink(false);
        const QString name = related.Items(i).GroupName;
        link->SetText(name);
        link->SetImageList(&images);
        link->SetImageIndex(i + 1);
        link->setProperty("Tag", i);
        link->SetFontColor(Theme().GetWindowTextColor());
        QObject::connect(link, &Zarvik::TWebLink::OnClick, link, [actions, name](QObject*) {
            if (actions.GroupClick)
                actions.GroupClick(name);
        });
    }
    list.ReallignList();
}

bool EditRelatedGroupsString(QString& relatedGroups, bool canNew, const QString& ownCode) {
    if (!FormInterfaces().IsRegistered<IGroupsSelectForm>())
        return false;
    const std::shared_ptr<IGroupsSelectForm> dialog = GroupsSelectForm();
    if (!dialog)
        return false;
    // The dialog needs a keyword string to work on; whatever it puts there is dropped on return.
    QString keyWords;
    dialog->ChooseWithoutKeywords(ownCode);
    dialog->Execute(relatedGroups, keyWords, canNew);
    return true;
}

TRelatedGroupsListFilter::TRelatedGroupsListFilter(Zarvik::TWebLinkList& list,
                                                   std::function<void()> doubleClick)
    : QObject(&list), FList(list), FDoubleClick(std::move(doubleClick)) {
    list.installEventFilter(this);
    // A scroll area receives mouse events on its viewport, so watching the list alone would miss
    // them.
    if (auto* area = qobject_cast<QAbstractScrollArea*>(&list))
        area->viewport()->installEventFilter(this);
}

bool TRelatedGroupsListFilter::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Wheel) {
        bool handled = false;
        FList.PerformMouseWheel(static_cast<QWheelEvent*>(event)->angleDelta().y(), handled);
        // A wheel event that the list did not handle goes on to the normal processing.
        if (handled)
            return true;
    } else if (event->type() == QEvent::MouseButtonDblClick && FDoubleClick) {
        FDoubleClick();
        return true;
    }
    return QObject::eventFilter(watched, event);
}
