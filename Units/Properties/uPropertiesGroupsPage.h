#pragma once
// The Groups page of the properties window: the collection's groups on the left, the item's on the
// right, moved between them with "-->" and "<--", keeping the keyword memo in step. It writes nothing
// to the collection: the window's Save stores the current groups. GUI thread only, except the pure
// rules, which touch no widget.

#include "uGroups.h"
#include "uImageListUtils.h"

#include <QObject>
#include <QRect>
#include <QString>

class IPropertiesPagesHost;
class QAction;
class QCheckBox;
class QLabel;
class QListWidget;
class QMenu;
class QPainter;
class QPushButton;
class QStyleOptionViewItem;
class QTimer;
class QWidget;
namespace Zarvik {
class TWatermarkedEdit;
}

// Object names of the page's controls, shared with the tests.
namespace PropertiesGroupsNames {
inline const QString WedGroupsFilter = QStringLiteral("WedGroupsFilter");
inline const QString LstAvaliableGroups = QStringLiteral("LstAvaliableGroups");
inline const QString lstCurrentGroups = QStringLiteral("lstCurrentGroups");
inline const QString BtnAddGroup = QStringLiteral("BtnAddGroup");
inline const QString BtnRemoveGroup = QStringLiteral("BtnRemoveGroup");
inline const QString CbShowAllGroups = QStringLiteral("CbShowAllGroups");
inline const QString CbRemoveKeywordsForGroups = QStringLiteral("CbRemoveKeywordsForGroups");
inline const QString BtnNewGroup = QStringLiteral("BtnNewGroup");
inline const QString TmrFilter = QStringLiteral("TmrFilter");
inline const QString PopupMenuGroups = QStringLiteral("PopupMenuGroups");
inline const QString PmClear = QStringLiteral("PmClear");
inline const QString LbCurrentGroups = QStringLiteral("LbCurrentGroups");
inline const QString LbAvaliableGroups = QStringLiteral("LbAvaliableGroups");
} // namespace PropertiesGroupsNames

// The settings the Groups page and the groups dialog share, in the section spelled so.
inline const QString GroupListsSection = QStringLiteral("Propetry");
inline const QString DeleteKeyWordsKey = QStringLiteral("DeleteKeyWords");
inline const QString ShowAllGroupsKey = QStringLiteral("ShowAllGroups");

// The filter text as a mask: lower case, and "*" + text + "*" unless it holds a "*".
QString GroupFilterMask(const QString& filterText);
// A group outside the quick list only with showAll; then name, comment and keywords, lower case,
// against the mask (addDot: MatchMask's dot option, which the groups dialog uses).
bool GroupMatchesFilter(const TGroup& group, const QString& mask, bool showAll, bool addDot = false);

// How a line of either list is drawn.
struct TGroupLineStyle {
    int ImageIndex = 0;   // into the page's image list: 0 the default image
    bool Missing = false; // the collection has no such group: the small delete mark
    bool Bold = false;    // changed since the load
    bool Dimmed = false;  // left list: already assigned
};
// Left list line: the listed group at `line`; right list line: the current group at `line`.
TGroupLineStyle AvailableLineStyle(const TGroups& all, const TGroups& listed, int line,
                                   const TGroups& current, const TGroups& loaded);
TGroupLineStyle CurrentLineStyle(const TGroups& all, const TGroups& current, int line, const TGroups& loaded);

// Where a line's image and text start, from the line's top left.
struct TGroupLineGeometry {
    int ImageLeft = 0, ImageTop = 0, TextLeft = 0;
};
// Paints one line of a groups list (this page's and the groups dialog's): the line filled in the list
// colours, the image, the missing mark, the text bold or dimmed as the style says.
void PaintGroupLine(QPainter& painter, const QStyleOptionViewItem& option, const QString& text,
                    const TGroupLineStyle& style, const TSIImageList& images,
                    const TGroupLineGeometry& geometry);

// A new explorer window on the group's photos.
void OpenGroupExplorer(const QString& groupName);

// The horizontal layout of the page: the left list and its filter box, the two buttons, the right
// list and its caption.
struct TGroupsPageLayout {
    int LeftListLeft = 0, LeftListWidth = 0;
    int FilterLeft = 0, FilterWidth = 0;
    int ButtonsLeft = 0;
    int RightListLeft = 0, RightListWidth = 0;
};
TGroupsPageLayout LayoutGroupsPage(int pageWidth, int addButtonWidth, int searchPictureRight);

class TPropertiesGroupsPage : public QObject {
    Q_OBJECT
public:
    static constexpr int ItemHeight = 20;
    static constexpr int FilterDelay = 200;

    TPropertiesGroupsPage(IPropertiesPagesHost& host, QWidget* page, bool showAllGroups, bool removeKeywords);
    ~TPropertiesGroupsPage() override;

    void LoadLanguage();
    // Reads every group with its picture, the image list anew, then filters.
    void LoadGroups();
    void FilterGroups();
    // The right list from the current groups.
    void ShowCurrentGroups();
    // Adds the group and its related groups to the current groups, their keywords to the memo.
    void AddGroupToItems(const TGroup& group);

    bool ShowAllGroups() const;
    bool RemoveKeywordsForGroups() const;
    bool GroupsLoaded() const { return FLoaded; }
    const TGroups& AllGroups() const { return FAllGroups; }
    const TGroups& ListedGroups() const { return FListedGroups; }
    const TSIImageList& GroupImages() const { return FGroupImages; }
    TGroupLineStyle LineStyle(const QListWidget* list, int line) const;
    // The position of the group with the code in all groups; -1 when there is none.
    int aGetGroupByCode(const QString& code) const;

    // Commands, public for the tests.
    void TsGroupsResize();
    void BtnAddGroupClick();
    void BtnRemoveGroupClick();
    void Clear1Click();
    void PmClearPopup();
    void PopupMenuGroupsPopup();
    void MoveToGroup1Click();
    void CreateGroup1Click();
    void ChangeGroup1Click();
    void BtnNewGroupClick();
    void SearchForGroup1Click();
    void QuickInfo1Click();
    void LstAvaliableGroupsDblClick();
    void lstCurrentGroupsDblClick();
    // A right click on the right list at the point (list viewport coordinates); returns the menu to
    // open, nullptr for none.
    QMenu* lstCurrentGroupsContextPopup(const QPoint& position);
    void CbShowAllGroupsClick();
    void CbRemoveKeywordsForGroupsClick();

    QMenu* GroupsMenu() const { return FPopupMenuGroups; }
    QMenu* ClearMenu() const { return FPmClear; }
    int MenuLine() const { return FMenuLine; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void CreateControls(QWidget* page);
    void RepaintLists();
    TGroups CurrentGroups() const;
    TGroups LoadedGroups() const;
    const TGroup* MenuGroup(TGroups& current) const;

    IPropertiesPagesHost& FHost;
    QWidget* FPage = nullptr;
    QLabel* FImage3 = nullptr;
    QLabel* FLbGroupsEditInfo = nullptr;
    QLabel* FLbAvaliableGroups = nullptr;
    QLabel* FImSearch = nullptr;
    Zarvik::TWatermarkedEdit* FWedGroupsFilter = nullptr;
    QListWidget* FLstAvaliableGroups = nullptr;
    QPushButton* FBtnAddGroup = nullptr;
    QPushButton* FBtnRemoveGroup = nullptr;
    QLabel* FLbCurrentGroups = nullptr;
    QListWidget* FlstCurrentGroups = nullptr;
    QCheckBox* FCbShowAllGroups = nullptr;
    QCheckBox* FCbRemoveKeywordsForGroups = nullptr;
    QPushButton* FBtnNewGroup = nullptr;
    QTimer* FTmrFilter = nullptr;
    QMenu* FPopupMenuGroups = nullptr;
    QAction* FDelete1 = nullptr;
    QAction* FCreateGroup1 = nullptr;
    QAction* FMoveToGroup1 = nullptr;
    QAction* FChangeGroup1 = nullptr;
    QAction* FSearchForGroup1 = nullptr;
    QAction* FQuickInfo1 = nullptr;
    QMenu* FPmClear = nullptr;
    QAction* FClear1 = nullptr;
    TGroups FAllGroups;
    TGroups FListedGroups;
    TSIImageList FGroupImages{16, 16};
    int FMenuLine = -1;
    bool FLoaded = false;
};
