/*
 * Each function takes the built window and ties its parts together, so that a click, a key or a
 * change of place seen by one part runs a method of another. Signals are joined with Qt
 * connections, which end when the sender or the context object is destroyed, while handlers and
 * function members hold one callback each. The callbacks keep references to the parts, so the
 * parts have to live as long as the callbacks can run. Three functions listen to the same key
 * signal, and each acts on its own commands and ignores the others.
 */
#include "uExplorerWiring.h"

#include "ExplorerUnit.h"
#include "uDBClasses.h"
#include "uExplorerChanges.h"
#include "uExplorerCollections.h"
#include "uExplorerFileTransfer.h"
#include "uExplorerHelpBar.h"
#include "uExplorerInfoEditor.h"
#include "uExplorerKeys.h"
#include "uExplorerMapTab.h"
#include "uExplorerMouse.h"
#include "uExplorerNavigation.h"
#include "uExplorerNavigationCommands.h"
#include "uExplorerPanelTabs.h"
#include "uExplorerRightPanel.h"
#include "uExplorerSearch.h"
#include "uExplorerSelectionInfo.h"
#include "uExplorerTaskCommands.h"
#include "uExplorerToolBars.h"

#include <QAbstractScrollArea>
#include <QMenu>
#include <QTabWidget>

namespace {

// Each name is used both to set the click handler and to enable the button, so the two calls
// cannot drift apart in spelling.
const QString TbBack = QStringLiteral("TbBack");
const QString TbForward = QStringLiteral("TbForward");
const QString TbUp = QStringLiteral("TbUp");

} // namespace

void WireNavigationToFrame(TExplorerForm& form) {
    TExplorerToolBars& bars = form.ToolBars();
    TExplorerNavigationCommands& navigation = form.Navigation();
    bars.SetHandler(TbBack, [&navigation] { navigation.GoBackClick(); });
    bars.SetHandler(TbForward, [&navigation] { navigation.GoForwardClick(); });
    bars.SetHandler(TbUp, [&navigation] { navigation.GoUpClick(); });
    bars.SetHandler(QStringLiteral("OpenInNewWindow1"),
                    [&navigation] { navigation.OpenInNewWindow1Click(); });
    bars.SetHandler(QStringLiteral("Refresh2"), [&navigation] { navigation.Refresh2Click(); });
    // Reads all three states anew, so it does not matter which of them changed. The captured
    // references name the parts themselves, not this function's locals, so the copy kept by the
    // connection stays usable after the return.
    const auto followNavigation = [&bars, &navigation] {
        bars.SetAllowed(TbBack, navigation.BackEnabled());
        bars.SetAllowed(TbForward, navigation.ForwardEnabled());
        bars.SetAllowed(TbUp, navigation.UpEnabled());
    };
    // Has to be connected before the history menus are set: the ButtonsChanged raised by that call
    // gives the buttons their first state.
    QObject::connect(&navigation, &TExplorerNavigationCommands::ButtonsChanged, &bars, followNavigation);
    // Resets both drop-downs and, through ButtonsChanged, the buttons.
    navigation.SetHistoryMenus(bars.Menu(QStringLiteral("PopupMenuBack")),
                               bars.Menu(QStringLiteral("PopupMenuForward")));

    TExplorerCollectionSwitcher& collections = form.CollectionSwitcher();
    collections.SetSwitchHandler([&navigation](int index) { navigation.SwitchCollectionClick(index); });
    // The change handling takes the new collection first and then asks for the fill, once per change.
    collections.LeaveRefillToWindow();
    // LeaveRefillToWindow above hands the refill to this connection; without it a change of
    // collections would not reach the menu from here.
    QObject::connect(&form.Changes(), &TExplorerChanges::CollectionsMenuRequested, &collections,
                     &TExplorerCollectionSwitcher::FillCollectionsMenu);
    QObject::connect(&form.Keys(), &TExplorerKeys::CommandRequested, &bars,
                     [&bars](TExplorerCommand command, int) {
                         if (command == TExplorerCommand::Help)
                             bars.MiHelpClick();
                     });
}

void WireSearchAndSelectionInfo(TExplorerForm& form) {
    TExplorerSearch& search = form.Search();
    TExplorerSelectionInfo& info = form.SelectionInfo();
    // The search part is the context object, so the connection ends with it, although the map
    // command runs on the selection summary.
    QObject::connect(&form.Keys(), &TExplorerKeys::CommandRequested, &search,
                     [&search, &info, &form](TExplorerCommand command, int) {
                         switch (command) {
                         case TExplorerCommand::ExtendedSearchInitGroups:
                             search.ExtendedSearchInitGroups();
                             break;
                         case TExplorerCommand::ExtendedSearchInitPersons:
                             search.ExtendedSearchInitPersons();
                             break;
                         case TExplorerCommand::ShowOnMap:
                             // The key follows the button: while the tool bars do not offer
                             // TbbGeo, the command does nothing.
                             if (form.ToolBars().IsOffered(QStringLiteral("TbbGeo")))
                                 info.MiDisplayOnMapClick();
                             break;
                         default:
                             break;
                         }
                     });
}

void WireTransferAndEditors(TExplorerForm& form) {
    TExplorerFileTransfer& transfer = form.FileTransfer();
    TExplorerInfoEditor& editor = form.InfoEditor();
    TExplorerRightPanel& panel = form.RightPanel();
    TExplorerHelpBar& help = form.HelpBar();
    QObject::connect(&form.Mouse(), &TExplorerMouse::ReselectDraggedItemsRequested, &transfer,
                     &TExplorerFileTransfer::ReselectDraggedItems);
    QObject::connect(&form.Mouse(), &TExplorerMouse::DragFinished, &transfer,
                     &TExplorerFileTransfer::DragFinished);
    // Clears what belongs to the place being left (help text, drag flags, the pending focus on the
    // next added item) and then attaches the drop target for the type passed in. This is one
    // function member, not a signal, so assigning it again elsewhere would replace all four steps.
    form.Navigator().PlaceChanging = [&form, &transfer, &help](int type) {
        help.HideHelpBar();
        transfer.ClearDragFlags();
        form.ItemList().SetFocusNextAdded(false);
        transfer.AttachDropTarget(type);
    };
    form.SelectionInfo().FillInfoTab = [&editor] { editor.FillInfoTab(true); };
    // Unlike its neighbours this callback hands a result back, the editor's, to the summary.
    form.SelectionInfo().SelectionChanging = [&editor] { return editor.SelectionChanging(); };
    form.SelectionInfo().UpdatePreview = [&panel] { panel.UpdatePreview(); };
    QObject::connect(&form.Keys(), &TExplorerKeys::CommandRequested, &editor,
                     [&editor](TExplorerCommand command, int) {
                         if (command == TExplorerCommand::InitEditGroups)
                             editor.InitEditGroups();
                     });
    form.TaskCommands().ShowHelpBar = [&help](const QString& text, const QString& key) {
        help.ShowHelpBar(text, key);
    };
}

void WireMapTab(TExplorerForm& form) {
    // The map part is dereferenced at once, so it must have been made before this function runs.
    TExplorerMapTab& map = *form.MapTabPart();
    form.HelpBar().AlsoCentreOnResizeOf(
        form.Frame().TsGeoLocation->findChild<QWidget*>(QStringLiteral("PnGeoTop")));
    TExplorerSelectionInfo& info = form.SelectionInfo();
    // These callbacks are set before the check for a map page, so the summary has them in a window
    // without a map too.
    info.MapTabVisible = [&map] { return map.MapInUse(); };
    info.ShowOnMap = [&map](const TGeoLocation* location, const QString& name, double dateTime) {
        // A null location means the item has no coordinates to pass on; the map part then gets
        // only the name and the date.
        if (location)
            map.SendLocationToMap(name, dateTime, location->Latitude, location->Longitude);
        else
            map.SendImageInfoToMap(name, dateTime);
    };
    info.ClearMapMarkers = [&map] { map.ClearMapMarkers(); };
    info.EnableDeleteLocation = [&map](bool enabled) { map.EnableDeleteLocation(enabled); };
    // Asked while wiring, so a factory installed later changes nothing set here. The early return
    // leaves DisplayOnMap, both map handlers and the tab's connection unset.
    if (!MapPaneAvailable()) {
        form.Frame().PcRightPreview->setTabEnabled(TExplorerPanelTabs::TabMap, false);
        return;
    }
    info.DisplayOnMap = [&map] { map.WlGeoLocationClick(); };
    TExplorerToolBars& bars = form.ToolBars();
    // The button and the menu entry go through the summary's click, as the key does, while
    // choosing the tab below calls the map part directly.
    bars.SetHandler(QStringLiteral("TbbGeo"), [&info] { info.MiDisplayOnMapClick(); });
    bars.SetHandler(QStringLiteral("MiDisplayOnMap"), [&info] { info.MiDisplayOnMapClick(); });
    // Choosing the tab shows the map; the start's choice of the saved tab does so only on a shown panel.
    QObject::connect(&form, &TExplorerForm::MapTabShown, &map, [&form, &map] {
        // isVisibleTo asks whether the panel would show if the window did. isVisible would be
        // false while the window itself is still hidden, and the start's choice of the saved tab
        // would then never show the map.
        if (form.Frame().PnRight->isVisibleTo(&form))
            map.WlGeoLocationClick();
    });
}
