#pragma once
// The explorer's search: the quick search box of the navigation bar with its mode, and the extended
// search panel on the left "Search" tab (groups, persons, colours, dates, ratings, sort and options
// for a collection search). A search becomes a search place the window navigates to; on places of
// persons, groups, network nodes or the shelf a file search filters the list instead. The panel is
// built the first time the tab shows and keeps its state for the window's life. GUI thread only, but
// for the group-picture task, which hands each picture over through the window's guarded call.
//
// Drop rule: a group picture made for an older group string is dropped and ends its task.

#include "uExplorerSearchRules.h"
#include "uImageListUtils.h"
#include "uPersons.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>

class QLabel;
class QToolButton;
class TExplorerForm;
class TExplorerPanelTabs;
class TExplorerToolBars;
class TFormInterfaces;
class TDatabaseSearchParameters;

class TExplorerSearch : public QObject {
    Q_OBJECT
public:
    static constexpr int MaxLinkListHeight = 300;
    static constexpr int MinSearchBoxWidth = 100;
    static constexpr int MinAddressWidth = 300;
    static inline const QString KeySearchMode = QStringLiteral("SearchMode");
    static inline const QString KeyLeftPanelSearchVisible = QStringLiteral("LeftPanelSearchVisible");

    TExplorerSearch(TExplorerForm& form, TExplorerToolBars& bars, TExplorerPanelTabs& tabs,
                    TFormInterfaces& registry);
    ~TExplorerSearch() override;

    // Modes.
    int SearchMode() const { return FSearchMode; }
    void LoadSearchMode(int mode);
    // A mode chosen from the menu is saved, then applied.
    void ChooseSearchMode(int mode);
    void SbSearchModeClick(QToolButton* button);
    void PmSearchModePopup();
    void InitSearchButtons();

    // Running a search; `sender` tells whether it comes from the panel.
    void SbDoSearchClick(QObject* sender);
    // A listing of the window begins or ends: a search that found nothing says so in the list.
    void ListingStarted();
    void ListingEnded();
    // Whether the navigation bar may give the search box that width.
    bool SlSearchCanResize(int newWidth, int navigationWidth, int addressLabelWidth) const;

    // The Search tab.
    bool SearchButtonDown() const { return FSearchDown; }
    void TbSearchClick();
    void ShowSearchTab();

    // The extended panel.
    bool PanelBuilt() const { return FPanel != nullptr; }
    QWidget* Panel() const;
    void ExtendedSearchInit();
    void ExtendedSearchInitGroups();
    void ExtendedSearchInitPersons();
    void ExtendedSearchEnableControls();
    void ExtendedSearchLayout();
    TDatabaseSearchParameters* SearchParameters() const { return FParameters.get(); }
    QString ExtendedSearchGroups() const { return FGroups; }
    void SetExtendedSearchGroups(const QString& groups);
    const TPersonCollection& ExtendedSearchPersons() const { return FPersons; }
    // The panel as the search reads it.
    TExtendedSearchPanel PanelState() const;
    const TSIImageList& GroupImages() const { return FGroupImages; }

    // The link menus: `position` is the group's or person's place in the panel's list.
    void FindPictures(bool group, int position);
    void RemoveFromList(bool group, int position);
    void ShowProperties(bool group, int position);
    // Persons.
    void PmSelectPersonPopup();
    void PreviousPersonClick(qint32 personID);
    void MiOtherPersonsClick();
    void ExtendedSearchAddPerson(const TPerson& person);
    // Ratings, dates, sort and options.
    void WlSearchRatingClick(bool from);
    void RtPopupRatingRating(int rating);
    void WlExtendedSearchDateClick(bool from);
    void BtnSelectDatePopupClick(bool ok);
    void SortByClick(int sortBy);
    void WlExtendedSearchSortDescendingClick();
    void ToggleOption(bool hidden);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct TPanel;
    void GroupPictureLoaded(const QString& name, const QImage& picture);
    void BuildPanel();
    void AddGroupLinks();
    void AddPersonLinks();
    void StartGroupPictures();
    void UpdateDateLink(bool from);
    void UpdateRatingLink(bool from);
    void ShowConditionsTaken(const TSearchTextScope& scope);
    void StyleSwatch(int index);
    // Search results and folders open in this window.
    void Navigate(const QString& path, bool quiet);
    void FilterList(const QString& text);

    TExplorerForm& FForm;
    TExplorerToolBars& FBars;
    TExplorerPanelTabs& FTabs;
    TFormInterfaces& FRegistry;
    int FSearchMode = -1;
    bool FSearchDown = false;
    bool FSearchModeImagesLoaded = false;
    int FLastSearchWidth = 0;
    std::unique_ptr<TDatabaseSearchParameters> FParameters;
    QString FGroups;
    TPersonCollection FPersons;
    QPointer<QLabel> FNothingFound; // "Sorry, but phrase not found!" over the empty list
    std::unique_ptr<TPanel> FPanel;
    TSIImageList FGroupImages{16, 16};
    TSIImageList FPersonImages{16, 16};
    TSIImageList FSearchModeImages{16, 16};
};
