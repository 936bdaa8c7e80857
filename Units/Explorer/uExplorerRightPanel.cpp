/*
 * Keeps the right panel in step with the explorer's selection. Showing or hiding the panel changes
 * the dock mode, the preview tag, the tool bar button and the panel widget together. UpdatePreview
 * reads the selected rows and the selection's kind, then either puts a text on the preview tab or
 * hands the list's items to the viewer. The person commands start from a popup menu that carries
 * the clicked link in a property. InstallHandlers has to run once the preview tab has made that
 * menu, otherwise its entries stay unconnected.
 */
#include "uExplorerRightPanel.h"

#include "ExplorerUnit.h"
#include "Zarvik.Controls.WebLink.h"
#include "Zarvik.Controls.WebLinkList.h"
#include "Zarvik.PathProviders.h"
#include "uDBListView.h"
#include "uExplorerMouse.h"
#include "uExplorerPanelTabs.h"
#include "uExplorerPersonsProvider.h"
#include "uExplorerPreviewTab.h"
#include "uExplorerSelectionInfo.h"
#include "uExplorerToolBars.h"
#include "uExplorerTypes.h"
#include "uFormatEx.h"
#include "uLogger.h"
#include "uPathUtils.h"
#include "uPictureConversion.h"
#include "uScreenUpdate.h"
#include "uThemesUtils.h"

#include <QAction>
#include <QItemSelectionModel>
#include <QMenu>
#include <QTabBar>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>

// Only the kind of the selection is looked at, not each item. No item gives SelectText, one folder
// gives UnavailableText, three folders give SelectText again because no single name fits the text,
// and three images give Images.
TPreviewKind PreviewKindOf(int selectedCount, int selectionKind) {
    if (selectedCount == 0)
        return TPreviewKind::SelectText;
    if (selectionKind != EXPLORER_ITEM_IMAGE && selectionKind != EXPLORER_ITEM_DEVICE_IMAGE)
        return selectedCount == 1 ? TPreviewKind::UnavailableText : TPreviewKind::SelectText;
    return TPreviewKind::Images;
}

TExplorerRightPanel::TExplorerRightPanel(TExplorerForm& form) : QObject(&form), FForm(form) {}

void TExplorerRightPanel::InstallHandlers() {
    QMenu* menu = FForm.PreviewTab().PersonMenu();
    // Pairs the object name of a menu entry with its handler. A name that is not found in the menu
    // is skipped, and without a menu no entry is connected.
    const std::pair<const char*, void (TExplorerRightPanel::*)()> entries[] = {
        {"MiPreviewPersonFind", &TExplorerRightPanel::MiPreviewPersonFindClick},
        {"MiPreviewPersonUpdateAvatar", &TExplorerRightPanel::MiPreviewPersonUpdateAvatarClick},
        {"MiPreviewPersonProperties", &TExplorerRightPanel::MiPreviewPersonPropertiesClick}};
    for (const auto& [name, handler] : entries)
        if (QAction* action = menu ? menu->findChild<QAction*>(QString::fromUtf8(name)) : nullptr) {
            action->setEnabled(true);
            connect(action, &QAction::triggered, this, handler);
        }
    // The menu's separators, in the order the entries read.
    if (menu && menu->actions().size() == 3) {
        // The second index counts the separator just added. Find, avatar, properties becomes find,
        // separator, avatar, properties after the first call, so properties now stands at 3 and
        // the second separator goes in front of it. The size test above keeps a repeated call from
        // adding more, as the menu then holds five actions.
        menu->insertSeparator(menu->actions().at(1));
        menu->insertSeparator(menu->actions().at(3));
    }
    // The strip and its link are looked up at each click, not captured here, because the strip is
    // rebuilt for other files and a stored pointer would go stale. A null link is accepted: the
    // selection still starts and only the greying is left out.
    FForm.PreviewTab().SelectPerson = [this] {
        Zarvik::TWebLinkList* strip = FForm.PreviewTab().PersonsStrip();
        SelectPersonLinkClick(strip ? strip->findChild<Zarvik::TWebLink*>(QStringLiteral("WlSelectPerson"))
                                    : nullptr);
    };
}

void TExplorerRightPanel::SetPreviewButtonDown(bool down) {
    if (QToolButton* button = FForm.ToolBars().Button(QStringLiteral("TbPreview"))) {
        button->setCheckable(true);
        button->setChecked(down);
    }
}

void TExplorerRightPanel::ShowRightPanel(int tabIndex) {
    const TExplorerFrame& frame = FForm.Frame();
    // Back from the standard arrangement the hidden panel left.
    FForm.SetDockMode(TRightPanelDock::Fill);
    // A square in the tab row's right end.
    const int side = std::max(16, frame.PcRightPreview->tabBar()->sizeHint().height());
    // The side follows the height of the tab row but is at least 16, so the button stays usable
    // when the tab bar reports a smaller height.
    frame.SbCloseRightPanel->setFixedSize(side, side);
    FForm.PanelTabs().SelectRightTab(tabIndex);
    FForm.PanelTabs().ApplyRightTabs();
    FForm.SetPreviewTag(-1);
    SetPreviewButtonDown(true);
    frame.PnRight->show();
}

void TExplorerRightPanel::HideRightPanel() {
    const TExplorerFrame& frame = FForm.Frame();
    // The tag is 1 while the panel is hidden and -1 while it shows; ShowRightPanel sets the
    // opposite value.
    FForm.SetPreviewTag(1);
    SetPreviewButtonDown(false);
    FForm.SetDockMode(TRightPanelDock::Fixed);
    frame.PnRight->hide();
    // The focus may have been inside the panel just hidden, so it is given to the list and the
    // keyboard keeps working there.
    frame.ElvMain->setFocus();
}

void TExplorerRightPanel::SbCloseRightPanelClick() {
    FForm.HideRightPanel();
}

void TExplorerRightPanel::SetRatingShown(bool shown) {
    // The rating button is found through the widget of its action, its separator by the name of
    // the action itself. Visibility is set on the action, since a tool bar lays out its widgets by
    // their actions.
    QToolBar* bar = FForm.ToolBars().ToolBarPreview();
    for (QAction* action : bar->actions()) {
        QWidget* widget = bar->widgetForAction(action);
        if ((widget && widget->objectName() == u"TbPreviewRating") ||
            action->objectName() == u"TbPreviewRatingSeparator")
            action->setVisible(shown);
    }
}

void TExplorerRightPanel::UpdatePreview() {
    const TExplorerFrame& frame = FForm.Frame();
    TExplorerPreviewTab& preview = FForm.PreviewTab();
    // The viewer is made only when the user can see it, so a closed panel or another tab costs
    // nothing. If it was made earlier, the rest of the method still keeps it up to date.
    if (frame.PnRight->isVisible() && frame.PcRightPreview->currentIndex() == TExplorerPanelTabs::TabPreview)
        preview.CreatePreview();
    // Left as it is while our own items are dragged out.
    if (FForm.Mouse().DraggingFromSelf)
        return;
    const QList<int> rows = FForm.ItemList().SelectedRows();
    const TExplorerSelectionInfo& selection = FForm.SelectionInfo();
    const TPreviewKind kind = PreviewKindOf(int(rows.size()), selection.SelectionKind());
    if (kind != TPreviewKind::Images) {
        // Text, rating button and persons strip change together, so painting is held back until
        // EndScreenUpdate. No return may be put between the two calls.
        BeginScreenUpdate(frame.TsMediaPreview);
        // The item is named as the list shows it: a place's own path ("Date\2026") is no name for
        // the user. Without a caption a drive's path ("/") is named whole, another by its last part.
        const TExplorerItemModel& model = FForm.ItemList().Model();
        const QString caption = rows.size() == 1 && rows.front() >= 0 && rows.front() < model.Count()
                                    ? model.Item(rows.front()).Caption
                                    : QString();
        // Used when the row has no caption. For "/" the last part is empty, so the whole path is
        // the name; "/home/pictures" gives "pictures".
        const QString path = selection.SelectionName();
        const QString last = GetFileName(path);
        const QString name = !caption.isEmpty() ? caption : last.isEmpty() ? path : last;
        preview.SetText(kind == TPreviewKind::UnavailableText ? FormatEx(FForm.L(UnavailableText), {name})
                                                              : FForm.L(SelectText));
        SetRatingShown(false);
        // An empty file name and no persons clear the strip of the image shown before.
        preview.PersonsFound(QString(), {});
        EndScreenUpdate(frame.TsMediaPreview, false);
        return;
    }
    IImageViewer* viewer = preview.Preview();
    if (!viewer) {
        // The stand-in label has no picture to show.
        preview.SetText(QString());
        return;
    }
    // Without a current index the row is -1, which is never among the selected rows, so the first
    // selected row is taken. With rows 2, 5 and 7 selected and the focus on 5, the viewer starts
    // at 5; with the focus on 9 it starts at 2.
    const int focused = frame.ElvMain->selectionModel()->currentIndex().row();
    const int current = rows.contains(focused) ? focused : rows.front();
    viewer->LoadFiles(FForm.ItemList().GetItemsForViewer(current, false));
}

void TExplorerRightPanel::SelectPersonLinkClick(Zarvik::TWebLink* link) {
    IImageViewer* viewer = FForm.PreviewTab().Preview();
    if (!viewer)
        return;
    viewer->StartPersonSelection();
    if (!link)
        return;
    link->setEnabled(false);
    // Greyed out until the strip is built again.
    link->SetFontColor(MixColors(Theme().GetPanelColor(), Theme().GetPanelFontColor()));
}

Zarvik::TWebLink* TExplorerRightPanel::MenuPerson() const {
    QMenu* menu = FForm.PreviewTab().PersonMenu();
    // The menu's tag holds the clicked link as a QObject pointer. The cast gives null for an unset
    // property or another class, and the callers then do nothing.
    return menu ? qobject_cast<Zarvik::TWebLink*>(
                      menu->property(TExplorerToolBars::TagProperty).value<QObject*>())
                : nullptr;
}

void TExplorerRightPanel::MiPreviewPersonFindClick() {
    if (Zarvik::TWebLink* person = MenuPerson())
        FForm.SetNewPathW(ExplorerPath(PersonsPathPrefix + person->Text(), EXPLORER_ITEM_PERSON), false);
}

void TExplorerRightPanel::MiPreviewPersonPropertiesClick() {
    Zarvik::TWebLink* person = MenuPerson();
    if (!person)
        return;
    std::unique_ptr<Zarvik::TPathItem> item =
        Zarvik::PathProviderManager().CreatePathItem(PersonsPathPrefix + person->Text());
    // The provider is looked up before the item is moved into the collection, because the local
    // pointer is empty after the move.
    Zarvik::TPathProvider* provider = item ? Zarvik::PathProviderManager().FindForItem(item.get()) : nullptr;
    if (!provider || !provider->SupportsFeature(Zarvik::PATH_FEATURE_PROPERTIES))
        return;
    Zarvik::TPathItemCollection items;
    items.Add(std::move(item));
    // A failing properties window is logged here, since an exception must not travel out of a slot
    // through Qt's event loop.
    try {
        provider->ExecuteFeature(&FForm, items, Zarvik::PATH_FEATURE_PROPERTIES, nullptr);
    } catch (const std::exception& error) {
        EventLogException(error);
    }
}

void TExplorerRightPanel::MiPreviewPersonUpdateAvatarClick() {
    IImageViewer* viewer = FForm.PreviewTab().Preview();
    Zarvik::TWebLink* person = MenuPerson();
    if (!viewer || !person)
        return;
    // On a person's link the tag is the person's ID, while the same property on the menu holds the
    // link itself.
    viewer->UpdateAvatar(person->property(TExplorerToolBars::TagProperty).toInt());
    // The selection is run again after the viewer has been asked to update the avatar.
    FForm.SelectionInfo().DoSelectItem();
}
