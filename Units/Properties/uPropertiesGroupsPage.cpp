/*
 * Runs the groups page of a properties window: it shows the groups that can be added beside those
 * already chosen and moves groups between the two lists. The chosen groups live as text in the
 * host; each change parses that text, edits the copy and writes it back, while the rows of the
 * right list are matched to it by position. LoadGroups fills FAllGroups and FGroupImages, and
 * FilterGroups derives the left list from them. Rows are painted by a delegate that asks LineStyle
 * each time, so a repaint is enough to refresh their marks after a change.
 */
#include "uPropertiesGroupsPage.h"

#include "CmpUnit.h"
#include "SelectGroupForm.h"
#include "UnitFormChangeGroup.h"
#include "UnitQuickGroupInfo.h"
#include "Zarvik.Controls.StyleServices.h"
#include "Zarvik.Controls.WatermarkedEdit.h"
#include "uBitmapUtils.h"
#include "uDBForm.h"
#include "uDBIcons.h"
#include "uExplorerGroupsProvider.h"
#include "uExplorerManager.h"
#include "uGroupsRepository.h"
#include "uLogger.h"
#include "uMessageBoxDB.h"
#include "uPathUtils.h"
#include "uPictureConversion.h"
#include "uPropertiesPagesHost.h"
#include "uSettings.h"
#include "uThemesUtils.h"
#include "uWindowInterfaces.h"

#include <QCheckBox>
#include <QEvent>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTimer>

namespace N = PropertiesGroupsNames;

namespace {

constexpr int Gap = 3;
constexpr int InfoPictureSide = 65;
// The info picture ends at 3 + 65 = 68, the captions start at 72 and are 16 high, so they end at
// 88, exactly where the filter line begins. Change these values together.
constexpr int CaptionsTop = 72;
constexpr int FilterTop = 88;
constexpr int LinesHeight = 22;

// Returns the first position with that exact code, or -1. The result indexes FAllGroups, and the
// matching picture is one place further on in the image list.
int PositionOfCode(const TGroups& all, const QString& code) {
    for (int i = 0; i < all.Count(); ++i)
        if (all.Items(i).GroupCode == code)
            return i;
    return -1;
}

// The same search by exact, case-sensitive name; the left list finds its groups this way, the
// right list by code.
int PositionOfName(const TGroups& all, const QString& name) {
    for (int i = 0; i < all.Count(); ++i)
        if (all.Items(i).GroupName == name)
            return i;
    return -1;
}

// Both lists draw their lines through the page's line style.
class TGroupLineDelegate : public QStyledItemDelegate {
public:
    // Holds a reference and a pointer without owning them. The list pointer tells LineStyle which
    // of the two lists is being drawn.
    TGroupLineDelegate(const TPropertiesGroupsPage& page, const QListWidget* list, QObject* parent)
        : QStyledItemDelegate(parent), FPage(page), FList(list) {}

    // The width follows the text but the height is fixed, which suits the uniform item sizes set
    // on both lists.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        return {QStyledItemDelegate::sizeHint(option, index).width(), TPropertiesGroupsPage::ItemHeight};
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        // The style is worked out at each paint from the host's present text, so nothing about
        // bold, dimmed or missing is stored in the items.
        PaintGroupLine(*painter, option, index.data().toString(), FPage.LineStyle(FList, index.row()),
                       FPage.GroupImages(), {2, 2, 21});
    }

private:
    const TPropertiesGroupsPage& FPage;
    const QListWidget* FList;
};

} // namespace

// Draws in layers: background, group picture, missing mark, text. Exceptions are logged here so
// that they don't escape into Qt's paint handling.
void PaintGroupLine(QPainter& painter, const QStyleOptionViewItem& option, const QString& text,
                    const TGroupLineStyle& style, const TSIImageList& images,
                    const TGroupLineGeometry& geometry) {
    try {
        const bool selected = option.state & QStyle::State_Selected;
        const TColor background = selected ? Theme().GetListSelectedColor() : Theme().GetListColor();
        painter.fillRect(option.rect, Zarvik::ToQColor(background));
        const QRect& r = option.rect;
        // An index outside the image list just leaves the picture out; the text keeps its place.
        if (style.ImageIndex >= 0 && style.ImageIndex < images.Count())
            painter.drawImage(r.left() + geometry.ImageLeft, r.top() + geometry.ImageTop,
                              images.Image(style.ImageIndex));
        // Drawn after the picture so that it lies on top. Its offsets are fixed and don't follow
        // the geometry argument.
        if (style.Missing)
            painter.drawImage(QRect(r.left() + 10, r.top() + 8, 8, 8),
                              Icons().GetIconByIndex(DB_IC_DELETE_INFO));
        TColor color = selected ? Theme().GetListSelectedFontColor() : Theme().GetListFontColor();
        // Mixes with the background picked above, so a dimmed line fades correctly on both the
        // selected and the normal colour.
        if (style.Dimmed)
            color = MixColors(color, background);
        QFont font = option.font;
        font.setBold(style.Bold);
        painter.setFont(font);
        painter.setPen(Zarvik::ToQColor(color));
        painter.drawText(
            QRect(r.left() + geometry.TextLeft, r.top() + 3, r.width() - geometry.TextLeft, r.height() - 3),
            Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, text);
    } catch (const std::exception& e) {
        EventLogException(e);
    }
}

// Does nothing when there is no explorer manager or it gives no window. The path is set before the
// window is shown.
void OpenGroupExplorer(const QString& groupName) {
    if (const std::shared_ptr<IExplorerManager> manager = ExplorerManager())
        if (const std::shared_ptr<IExplorerForm> explorer = manager->NewExplorer(false)) {
            explorer->SetPath(GroupsPathPrefix + groupName);
            explorer->Show();
        }
}

// Text without an asterisk is searched for anywhere: "Cat" becomes "*cat*" and an empty filter
// "**". Text with an asterisk is only lower-cased, so "cat*" stays tied to the start.
QString GroupFilterMask(const QString& filterText) {
    QString mask = filterText.toLower();
    if (!mask.contains(u'*'))
        mask = u'*' + mask + u'*';
    return mask;
}

// Groups not meant for the quick list are dropped first unless showAll is set. The mask must be in
// lower case, as GroupFilterMask makes it, because the searched text is lowered here. That text
// begins with the name, so a mask like "cat*" asks for names that start with "cat".
bool GroupMatchesFilter(const TGroup& group, const QString& mask, bool showAll, bool addDot) {
    if (!group.IncludeInQuickList && !showAll)
        return false;
    const QString text = (group.GroupName + u' ' + group.GroupComment + u' ' + group.GroupKW).toLower();
    return MatchMask(text, mask, addDot);
}

TGroupLineStyle AvailableLineStyle(const TGroups& all, const TGroups& listed, int line,
                                   const TGroups& current, const TGroups& loaded) {
    TGroupLineStyle style;
    // A row beyond the listed groups gets the default style and not an out-of-range read.
    if (line < 0 || line >= listed.Count())
        return style;
    const TGroup& group = listed.Items(line);
    const int position = PositionOfName(all, group.GroupName);
    // Image 0 is the standard picture and the group at position n has image n + 1, so position 2
    // gives image 3. This is the order in which LoadGroups adds them.
    style.ImageIndex = position + 1;
    style.Missing = position < 0;
    if (position < 0)
        style.ImageIndex = 0;
    // Removed since the load.
    TGroups removed = loaded.Clone();
    // What was loaded minus what is chosen now: with A and B loaded and only B left, A remains
    // here and is drawn bold in the left list.
    removed.RemoveGroups(current);
    style.Bold = position >= 0 && removed.HasGroup(all.Items(position));
    // Groups already chosen stay in the left list but are dimmed.
    style.Dimmed = current.HasGroup(group);
    return style;
}

// The counterpart for the chosen groups. It looks them up by code, so a group the record names but
// the collection lacks is marked as missing and gets the standard picture, image 0.
TGroupLineStyle CurrentLineStyle(const TGroups& all, const TGroups& current, int line,
                                 const TGroups& loaded) {
    TGroupLineStyle style;
    if (line < 0 || line >= current.Count())
        return style;
    const TGroup& group = current.Items(line);
    const int position = PositionOfCode(all, group.GroupCode);
    style.ImageIndex = position < 0 ? 0 : position + 1;
    style.Missing = position < 0;
    // Added since the load.
    TGroups added = current.Clone();
    // What is chosen now minus what was loaded: with A loaded and A and C chosen, C is bold as
    // newly added.
    added.RemoveGroups(loaded);
    style.Bold = added.HasGroup(group);
    return style;
}

// Splits the width between two lists with the buttons in between. For a page of 400, a button of
// 40 and a search picture ending at 19: a is 348, each list is 174 wide, the filter runs from 22
// for 155, the buttons start at 180 and the right list at 223, ending at 397.
TGroupsPageLayout LayoutGroupsPage(int pageWidth, int addButtonWidth, int searchPictureRight) {
    TGroupsPageLayout layout;
    // The 12 is four gaps of 3: at both page edges and on both sides of the buttons. If the rest
    // is odd, the right list gets the extra pixel.
    const int a = pageWidth - addButtonWidth - 12;
    layout.LeftListLeft = Gap;
    layout.LeftListWidth = a / 2;
    layout.FilterLeft = searchPictureRight + Gap;
    layout.FilterWidth = layout.LeftListLeft + layout.LeftListWidth - layout.FilterLeft;
    layout.ButtonsLeft = layout.LeftListLeft + layout.LeftListWidth + Gap;
    layout.RightListLeft = layout.ButtonsLeft + addButtonWidth + Gap;
    layout.RightListWidth = a - layout.LeftListWidth;
    return layout;
}

// The controls must exist before they are ticked and captioned. Groups are not loaded here; until
// LoadGroups runs, the left list is empty.
TPropertiesGroupsPage::TPropertiesGroupsPage(IPropertiesPagesHost& host, QWidget* page, bool showAllGroups,
                                             bool removeKeywords)
    : QObject(page), FHost(host), FPage(page) {
    CreateControls(page);
    // setChecked doesn't emit clicked, the signal the handlers are connected to, so restoring the
    // boxes neither reloads the groups nor writes the settings back.
    FCbShowAllGroups->setChecked(showAllGroups);
    FCbRemoveKeywordsForGroups->setChecked(removeKeywords);
    LoadLanguage();
}

TPropertiesGroupsPage::~TPropertiesGroupsPage() = default;

// The widgets are children of the page, and Qt deletes them with it. They get their final places
// in TsGroupsResize.
void TPropertiesGroupsPage::CreateControls(QWidget* page) {
    FImage3 = new QLabel(page);
    FImage3->setGeometry(Gap, Gap, InfoPictureSide, InfoPictureSide);
    FImage3->setAlignment(Qt::AlignCenter);
    FImage3->setPixmap(QPixmap::fromImage(Icons().GetIconByIndex(DB_IC_GROUPS).scaled(48, 48)));
    FLbGroupsEditInfo = new QLabel(page);
    FLbGroupsEditInfo->setWordWrap(true);
    FLbGroupsEditInfo->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    FLbAvaliableGroups = new QLabel(page);
    FLbAvaliableGroups->setObjectName(N::LbAvaliableGroups);
    FImSearch = new QLabel(page);
    FImSearch->setPixmap(QPixmap::fromImage(Icons().GetIconByIndex(DB_IC_SEARCH)));
    FImSearch->setGeometry(Gap, FilterTop + 3, 16, 16);
    FWedGroupsFilter = new Zarvik::TWatermarkedEdit(page);
    FWedGroupsFilter->setObjectName(N::WedGroupsFilter);
    auto newList = [this, page](const QString& name) {
        auto* list = new QListWidget(page);
        list->setObjectName(name);
        list->setSelectionMode(QAbstractItemView::ExtendedSelection);
        list->setUniformItemSizes(true);
        list->setItemDelegate(new TGroupLineDelegate(*this, list, list));
        return list;
    };
    FLstAvaliableGroups = newList(N::LstAvaliableGroups);
    FlstCurrentGroups = newList(N::lstCurrentGroups);
    // Only the list of chosen groups has a menu, so only it reports the request as a signal.
    FlstCurrentGroups->setContextMenuPolicy(Qt::CustomContextMenu);
    FBtnAddGroup = new QPushButton(QStringLiteral("-->"), page);
    FBtnAddGroup->setObjectName(N::BtnAddGroup);
    FBtnAddGroup->setFixedWidth(40);
    FBtnRemoveGroup = new QPushButton(QStringLiteral("<--"), page);
    FBtnRemoveGroup->setObjectName(N::BtnRemoveGroup);
    FBtnRemoveGroup->setFixedWidth(40);
    FLbCurrentGroups = new QLabel(page);
    FLbCurrentGroups->setObjectName(N::LbCurrentGroups);
    FCbShowAllGroups = new QCheckBox(page);
    FCbShowAllGroups->setObjectName(N::CbShowAllGroups);
    FCbRemoveKeywordsForGroups = new QCheckBox(page);
    FCbRemoveKeywordsForGroups->setObjectName(N::CbRemoveKeywordsForGroups);
    FBtnNewGroup = new QPushButton(page);
    FBtnNewGroup->setObjectName(N::BtnNewGroup);
    // Decided once, here: the creation dialog has to be registered before the page is built for
    // the button to show.
    FBtnNewGroup->setVisible(FormInterfaces().IsRegistered<IGroupCreateForm>());
    connect(FBtnNewGroup, &QPushButton::clicked, this, [this] { BtnNewGroupClick(); });
    FTmrFilter = new QTimer(this);
    FTmrFilter->setObjectName(N::TmrFilter);
    // Each change of the filter text restarts this timer, so the list is refilled once typing has
    // paused for FilterDelay and not at every key.
    FTmrFilter->setSingleShot(true);
    FTmrFilter->setInterval(FilterDelay);

    FPopupMenuGroups = new QMenu(page);
    FPopupMenuGroups->setObjectName(N::PopupMenuGroups);
    FDelete1 = FPopupMenuGroups->addAction(Icons().GetQIcon(DB_IC_DELETE_INFO), QString(), this,
                                           [this] { BtnRemoveGroupClick(); });
    FCreateGroup1 = FPopupMenuGroups->addAction(Icons().GetQIcon(DB_IC_GROUPS), QString(), this,
                                                [this] { CreateGroup1Click(); });
    FMoveToGroup1 = FPopupMenuGroups->addAction(Icons().GetQIcon(DB_IC_GROUPS), QString(), this,
                                                [this] { MoveToGroup1Click(); });
    FChangeGroup1 = FPopupMenuGroups->addAction(Icons().GetQIcon(DB_IC_EDIT_PROFILE), QString(), this,
                                                [this] { ChangeGroup1Click(); });
    FSearchForGroup1 = FPopupMenuGroups->addAction(Icons().GetQIcon(DB_IC_SEARCH), QString(), this,
                                                   [this] { SearchForGroup1Click(); });
    FQuickInfo1 = FPopupMenuGroups->addAction(Icons().GetQIcon(DB_IC_PROPERTIES), QString(), this,
                                              [this] { QuickInfo1Click(); });
    // Which entries are visible depends on the group under the menu, so it is settled just before
    // the menu opens.
    connect(FPopupMenuGroups, &QMenu::aboutToShow, this, [this] { PopupMenuGroupsPopup(); });
    FPmClear = new QMenu(page);
    FPmClear->setObjectName(N::PmClear);
    FClear1 =
        FPmClear->addAction(Icons().GetQIcon(DB_IC_DELETE_INFO), QString(), this, [this] { Clear1Click(); });
    connect(FPmClear, &QMenu::aboutToShow, this, [this] { PmClearPopup(); });

    connect(FWedGroupsFilter, &QLineEdit::textChanged, this, [this] { FTmrFilter->start(); });
    connect(FTmrFilter, &QTimer::timeout, this, [this] {
        FTmrFilter->stop();
        FilterGroups();
    });
    connect(FBtnAddGroup, &QPushButton::clicked, this, [this] { BtnAddGroupClick(); });
    connect(FBtnRemoveGroup, &QPushButton::clicked, this, [this] { BtnRemoveGroupClick(); });
    connect(FLstAvaliableGroups, &QListWidget::itemDoubleClicked, this,
            [this] { LstAvaliableGroupsDblClick(); });
    connect(FlstCurrentGroups, &QListWidget::itemDoubleClicked, this, [this] { lstCurrentGroupsDblClick(); });
    // The position is relative to the list's viewport, which serves itemAt as it is but has to be
    // mapped to the screen for the popup.
    connect(FlstCurrentGroups, &QWidget::customContextMenuRequested, this, [this](const QPoint& position) {
        if (QMenu* menu = lstCurrentGroupsContextPopup(position))
            menu->popup(FlstCurrentGroups->viewport()->mapToGlobal(position));
    });
    connect(FCbShowAllGroups, &QCheckBox::clicked, this, [this] { CbShowAllGroupsClick(); });
    connect(FCbRemoveKeywordsForGroups, &QCheckBox::clicked, this,
            [this] { CbRemoveKeywordsForGroupsClick(); });
    // The page is a plain widget with no resize signal; its size changes are picked up in this
    // object's eventFilter.
    page->installEventFilter(this);
}

// Texts are translated through the host's form. Needs the controls and menu actions from
// CreateControls.
void TPropertiesGroupsPage::LoadLanguage() {
    const TDBForm& form = FHost.PagesForm();
    FLbAvaliableGroups->setText(form.L(QStringLiteral("Available groups")) + u':');
    FLbCurrentGroups->setText(form.L(QStringLiteral("Selected groups")) + u':');
    FLbGroupsEditInfo->setText(
        form.L(QStringLiteral("Use button \"-->\" to add new groups or button \"<--\" to remove them")));
    FCbShowAllGroups->setText(form.L(QStringLiteral("Show all groups")));
    FCbRemoveKeywordsForGroups->setText(form.L(QStringLiteral("Remove unused keywords")));
    FBtnNewGroup->setText(form.L(QStringLiteral("Create group")));
    FWedGroupsFilter->SetWatermarkText(form.L(QStringLiteral("Filter groups")));
    FClear1->setText(form.L(QStringLiteral("Clear")));
    FDelete1->setText(form.L(QStringLiteral("Delete")));
    FCreateGroup1->setText(form.L(QStringLiteral("Create group")));
    FChangeGroup1->setText(form.L(QStringLiteral("Change group")));
    FQuickInfo1->setText(form.L(QStringLiteral("Info")));
    FSearchForGroup1->setText(form.L(QStringLiteral("Search group photos")));
    FMoveToGroup1->setText(form.L(QStringLiteral("Move to group")));
}

bool TPropertiesGroupsPage::ShowAllGroups() const {
    return FCbShowAllGroups->isChecked();
}

bool TPropertiesGroupsPage::RemoveKeywordsForGroups() const {
    return FCbRemoveKeywordsForGroups->isChecked();
}

// Parses the host's text anew at each call and returns a separate object. Editing the result
// changes nothing until it goes back through SetCurrentGroupsText.
TGroups TPropertiesGroupsPage::CurrentGroups() const {
    return TGroups::CreateFromString(FHost.CurrentGroupsText());
}

// The groups as they were loaded, the baseline against which the line styles show groups as added
// or removed.
TGroups TPropertiesGroupsPage::LoadedGroups() const {
    return TGroups::CreateFromString(FHost.LoadedGroupsText());
}

void TPropertiesGroupsPage::LoadGroups() {
    const std::shared_ptr<IDBContext> context = FHost.PagesContext();
    // Without a context the page works with an empty set, and every chosen group then appears as
    // missing.
    FAllGroups = context ? context->GroupsRepository()->GetAll(true, true, false) : TGroups();
    FGroupImages.Clear();
    QImage standard(16, 16, QImage::Format_BGR888);
    // The 24-bit image has no transparency, so the panel colour is filled in first to show behind
    // the icon.
    FillBitmapColor(standard, Theme().GetPanelColor());
    {
        QPainter painter(&standard);
        painter.drawImage(QRect(0, 0, 16, 16), Icons().GetIconByIndex(DB_IC_GROUPS));
    }
    // The standard picture must go in first: both line styles use index 0 for it and position + 1
    // for the groups.
    FGroupImages.Add(standard);
    for (int i = 0; i < FAllGroups.Count(); ++i) {
        const QImage picture = CenteredGroupPicture(FAllGroups.Items(i), 16);
        // A group without a usable picture still takes a slot, filled with the standard one;
        // skipping it would shift the pictures of the groups after it.
        FGroupImages.Add(picture.isNull() ? standard : picture);
    }
    FLoaded = true;
    FilterGroups();
}

// Refills the left list and FListedGroups together from FAllGroups, without asking the database.
// The rows are made anew, so the selection in the left list is lost.
void TPropertiesGroupsPage::FilterGroups() {
    FListedGroups = TGroups();
    FLstAvaliableGroups->clear();
    const QString mask = GroupFilterMask(FWedGroupsFilter->text());
    for (int i = 0; i < FAllGroups.Count(); ++i) {
        const TGroup& group = FAllGroups.Items(i);
        if (!GroupMatchesFilter(group, mask, ShowAllGroups()))
            continue;
        // Group and row are added in the same pass, because LineStyle and BtnAddGroupClick use the
        // row number as an index into FListedGroups.
        FListedGroups.AddGroup(group);
        FLstAvaliableGroups->addItem(group.GroupName);
    }
    // The right list keeps its rows, but their pictures and missing marks come from FAllGroups,
    // which LoadGroups may just have replaced.
    FlstCurrentGroups->viewport()->update();
}

// Rebuilds the rows in the order of the host's text. The other methods rely on row n being group n
// of CurrentGroups.
void TPropertiesGroupsPage::ShowCurrentGroups() {
    FlstCurrentGroups->clear();
    const TGroups current = CurrentGroups();
    for (int i = 0; i < current.Count(); ++i)
        FlstCurrentGroups->addItem(current.Items(i).GroupName);
}

int TPropertiesGroupsPage::aGetGroupByCode(const QString& code) const {
    return PositionOfCode(FAllGroups, code);
}

// Any list other than the right one is treated as the left one.
TGroupLineStyle TPropertiesGroupsPage::LineStyle(const QListWidget* list, int line) const {
    if (list == FlstCurrentGroups)
        return CurrentLineStyle(FAllGroups, CurrentGroups(), line, LoadedGroups());
    return AvailableLineStyle(FAllGroups, FListedGroups, line, CurrentGroups(), LoadedGroups());
}

void TPropertiesGroupsPage::RepaintLists() {
    FLstAvaliableGroups->viewport()->update();
    FlstCurrentGroups->viewport()->update();
}

// Adds a group along with its related groups, then takes over the keywords of those that are new.
// With A chosen, adding B that is related to A and C appends rows for B and C only.
void TPropertiesGroupsPage::AddGroupToItems(const TGroup& group) {
    const TGroups related = TGroups::CreateFromString(group.RelatedGroups);
    const TGroups before = CurrentGroups();
    TGroups after = before.Clone();
    after.AddGroup(group).AddGroups(related);
    FHost.SetCurrentGroupsText(after.ToString());
    TGroups added = after.Clone();
    // Leaves just the groups that weren't chosen before, so none gets a second row.
    added.RemoveGroups(before);
    const std::shared_ptr<IDBContext> context = FHost.PagesContext();
    QPlainTextEdit* memo = FHost.PagesKeyWordsMemo();
    for (int i = 0; i < added.Count(); ++i) {
        FlstCurrentGroups->addItem(added.Items(i).GroupName);
        // The keywords come from the stored group. A related group the collection doesn't have
        // still gets its row but adds no words.
        const std::unique_ptr<TGroup> stored =
            context ? context->GroupsRepository()->GetByCode(added.Items(i).GroupCode, false) : nullptr;
        if (!stored)
            continue;
        // Read again for each group, because the previous one may have extended the memo. It is
        // written back only if AddWords reports a change.
        QString keyWords = memo->toPlainText();
        if (AddWords(stored->GroupKW, keyWords))
            memo->setPlainText(keyWords);
    }
}

void TPropertiesGroupsPage::BtnAddGroupClick() {
    for (int i = 0; i < FLstAvaliableGroups->count(); ++i)
        if (FLstAvaliableGroups->item(i)->isSelected() && i < FListedGroups.Count())
            AddGroupToItems(FListedGroups.Items(i));
    // The newly chosen groups must turn dim in the left list, so both lists are repainted; the
    // host is told once, after the whole selection.
    RepaintLists();
    FHost.PagesTrackChanges();
}

void TPropertiesGroupsPage::BtnRemoveGroupClick() {
    QPlainTextEdit* memo = FHost.PagesKeyWordsMemo();
    // Goes from the bottom up: removing row 3 leaves row 1 where it was, in the list as well as in
    // the text, so the remaining row numbers stay valid.
    for (int line = FlstCurrentGroups->count() - 1; line >= 0; --line) {
        if (!FlstCurrentGroups->item(line)->isSelected())
            continue;
        // Parsed again on each pass, since the previous removal rewrote the host's text.
        TGroups current = CurrentGroups();
        if (line >= current.Count())
            continue;
        // A copy is needed because the group lives inside current, from which it is removed below.
        const std::unique_ptr<TGroup> removed = current.Items(line).Clone();
        const TGroup& group = *removed;
        // Only words that no remaining group uses are deleted. If the removed group has "sea" and
        // "boat" and another chosen group has "boat", only "sea" leaves the memo. When both are
        // selected, "boat" survives the first pass and goes with the second group.
        if (FCbRemoveKeywordsForGroups->isChecked()) {
            QString others;
            for (int j = 0; j < current.Count(); ++j) {
                if (j == line)
                    continue;
                // Keywords are taken from FAllGroups; a group missing there has none to protect or
                // to delete.
                const int position = aGetGroupByCode(current.Items(j).GroupCode);
                if (position >= 0)
                    AddWords(FAllGroups.Items(position).GroupKW, others);
            }
            QString own;
            const int position = aGetGroupByCode(group.GroupCode);
            if (position >= 0)
                AddWords(FAllGroups.Items(position).GroupKW, own);
            DeleteWords(own, others);
            QString keyWords = memo->toPlainText();
            DeleteWords(keyWords, own);
            if (keyWords != memo->toPlainText())
                memo->setPlainText(keyWords);
        }
        current.RemoveGroup(&group);
        FHost.SetCurrentGroupsText(current.ToString());
        // takeItem hands ownership of the row to the caller, so it has to be deleted here.
        delete FlstCurrentGroups->takeItem(line);
    }
    RepaintLists();
    FHost.PagesTrackChanges();
}

void TPropertiesGroupsPage::PmClearPopup() {
    FClear1->setVisible(FlstCurrentGroups->count() > 0 && !FHost.PagesBusy());
}

// Empties both the rows and the host's text. Keywords in the memo are left alone, whatever the
// state of the keyword box.
void TPropertiesGroupsPage::Clear1Click() {
    FlstCurrentGroups->clear();
    FHost.SetCurrentGroupsText(QString());
    FHost.PagesTrackChanges();
    RepaintLists();
}

// Chooses the menu without showing it; null means no menu, as while the host is busy. Empty space
// gives the clear menu, a row the group menu.
QMenu* TPropertiesGroupsPage::lstCurrentGroupsContextPopup(const QPoint& position) {
    if (FHost.PagesBusy())
        return nullptr;
    QListWidgetItem* item = FlstCurrentGroups->itemAt(position);
    if (!item) {
        FlstCurrentGroups->clearSelection();
        return FPmClear;
    }
    // A click on an unselected row makes it the only selected one. On a selected row the whole
    // selection is kept, so Delete acts on all of it.
    if (!item->isSelected()) {
        FlstCurrentGroups->clearSelection();
        item->setSelected(true);
    }
    // Remembered for the menu commands. Apart from Delete, those that work on a group use this row
    // only, even if several are selected.
    FMenuLine = FlstCurrentGroups->row(item);
    return FPopupMenuGroups;
}

// The result points into the caller's current, so it is valid only while that object lives
// unchanged. Null means that the remembered row no longer has a group.
const TGroup* TPropertiesGroupsPage::MenuGroup(TGroups& current) const {
    current = CurrentGroups();
    if (FMenuLine < 0 || FMenuLine >= current.Count())
        return nullptr;
    return &current.Items(FMenuLine);
}

void TPropertiesGroupsPage::PopupMenuGroupsPopup() {
    TGroups current;
    const TGroup* group = MenuGroup(current);
    const std::shared_ptr<IDBContext> context = FHost.PagesContext();
    // A group the collection knows by code can be changed; one it doesn't know can be created or
    // merged into another. Without a context it counts as unknown.
    const bool has = group && context && context->GroupsRepository()->HasGroupWithCode(group->GroupCode);
    FMoveToGroup1->setVisible(group && !has);
    FCreateGroup1->setVisible(group && !has && FormInterfaces().IsRegistered<IGroupCreateForm>());
    FChangeGroup1->setVisible(group && has);
    FQuickInfo1->setVisible(group && FormInterfaces().IsRegistered<IGroupInfoForm>());
    FSearchForGroup1->setVisible(group != nullptr);
    FDelete1->setVisible(group != nullptr);
}

void TPropertiesGroupsPage::MoveToGroup1Click() {
    TGroups current;
    const TGroup* group = MenuGroup(current);
    const std::shared_ptr<IDBContext> context = FHost.PagesContext();
    if (!group || !context)
        return;
    // Leaving the selection dialog without a choice ends the command before any record is touched.
    std::unique_ptr<TGroup> target;
    if (!SelectGroup(target))
        return;
    // Works on the stored records; the host's text is not changed here, hence the message that
    // follows.
    MoveGroupInRecords(context, *group, *target);
    ShowMessageBoxDB(&FHost.PagesForm(), FHost.PagesForm().L(QStringLiteral("Reload info")),
                     FHost.PagesForm().L(QStringLiteral("Warning")), TD_ICON_INFORMATION, TD_BUTTON_OK);
}

void TPropertiesGroupsPage::CreateGroup1Click() {
    TGroups current;
    const TGroup* group = MenuGroup(current);
    if (!group)
        return;
    if (const std::shared_ptr<IGroupCreateForm> form = GroupCreateForm())
        form->CreateFixedGroup(group->GroupName, group->GroupCode);
}

void TPropertiesGroupsPage::ChangeGroup1Click() {
    TGroups current;
    const TGroup* group = MenuGroup(current);
    const std::shared_ptr<IDBContext> context = FHost.PagesContext();
    if (!group || !context)
        return;
    // Edits the stored group and not the copy parsed from the record's text; if it has been
    // deleted meanwhile, nothing opens.
    if (const std::unique_ptr<TGroup> stored =
            context->GroupsRepository()->GetByCode(group->GroupCode, false))
        EditGroup(*stored);
}

void TPropertiesGroupsPage::BtnNewGroupClick() {
    if (const std::shared_ptr<IGroupCreateForm> form = GroupCreateForm())
        form->CreateGroup();
}

void TPropertiesGroupsPage::SearchForGroup1Click() {
    TGroups current;
    const TGroup* group = MenuGroup(current);
    if (group)
        OpenGroupExplorer(group->GroupName);
}

// Shows the group as parsed from the record, so the card also opens for a group the collection
// doesn't have.
void TPropertiesGroupsPage::QuickInfo1Click() {
    TGroups current;
    const TGroup* group = MenuGroup(current);
    if (!group || !FormInterfaces().IsRegistered<IGroupInfoForm>())
        return;
    if (const std::shared_ptr<IGroupInfoForm> card = GroupInfoForm())
        card->Execute(&FHost.PagesForm(), *group, false);
}

// Runs the same command as the button, so it adds every selected row, not just the one clicked.
void TPropertiesGroupsPage::LstAvaliableGroupsDblClick() {
    if (!FHost.PagesBusy())
        BtnAddGroupClick();
}

// Opens the card for the first selected row only; the return at the end of the loop body stops
// there. Unlike the menu command it needs the stored group, so a missing group opens nothing.
void TPropertiesGroupsPage::lstCurrentGroupsDblClick() {
    if (FHost.PagesBusy())
        return;
    const TGroups current = CurrentGroups();
    for (int line = 0; line < FlstCurrentGroups->count() && line < current.Count(); ++line) {
        if (!FlstCurrentGroups->item(line)->isSelected())
            continue;
        const std::shared_ptr<IDBContext> context = FHost.PagesContext();
        const std::unique_ptr<TGroup> group =
            context ? context->GroupsRepository()->GetByCode(current.Items(line).GroupCode, false) : nullptr;
        if (group && FormInterfaces().IsRegistered<IGroupInfoForm>())
            if (const std::shared_ptr<IGroupInfoForm> card = GroupInfoForm())
                card->Execute(&FHost.PagesForm(), *group, false);
        return;
    }
}

// Reads the groups from the database again; FilterGroups, called at the end of that, applies the
// new state of the box.
void TPropertiesGroupsPage::CbShowAllGroupsClick() {
    LoadGroups();
    AppSettings().WriteBool(GroupListsSection, ShowAllGroupsKey, FCbShowAllGroups->isChecked());
}

// Only saves the choice. BtnRemoveGroupClick reads the box itself when a group is removed.
void TPropertiesGroupsPage::CbRemoveKeywordsForGroupsClick() {
    AppSettings().WriteBool(GroupListsSection, DeleteKeyWordsKey, FCbRemoveKeywordsForGroups->isChecked());
}

// Places the controls for the present page size. At a height of 400 the lists end at 400 - 50 - 3
// = 347, the left one starts at 88 + 22 + 3 = 113, and the two boxes stand at 350 and 372.
void TPropertiesGroupsPage::TsGroupsResize() {
    const int width = FPage->width();
    const int height = FPage->height();
    const TGroupsPageLayout layout =
        LayoutGroupsPage(width, FBtnAddGroup->width(), FImSearch->geometry().right() + 1);
    FLbGroupsEditInfo->setGeometry(InfoPictureSide + 2 * Gap, Gap,
                                   std::max(0, width - InfoPictureSide - 3 * Gap), InfoPictureSide);
    const int bottomLines = 2 * LinesHeight + 2 * Gap;
    // The lower limit is 88 + 44 = 132, which leaves the left list 132 - 113 = 19 pixels on a very
    // low page; otherwise its height could become negative.
    const int listsBottom = std::max(FilterTop + 2 * LinesHeight, height - bottomLines - Gap);
    FLbAvaliableGroups->setGeometry(layout.LeftListLeft, CaptionsTop, layout.LeftListWidth, 16);
    FWedGroupsFilter->setGeometry(layout.FilterLeft, FilterTop, std::max(0, layout.FilterWidth), LinesHeight);
    const int leftTop = FilterTop + LinesHeight + Gap;
    FLstAvaliableGroups->setGeometry(layout.LeftListLeft, leftTop, layout.LeftListWidth,
                                     listsBottom - leftTop);
    FBtnAddGroup->move(layout.ButtonsLeft, leftTop + 20);
    // QRect::bottom is the last row inside the button, so 1 is added before the gap.
    FBtnRemoveGroup->move(layout.ButtonsLeft, FBtnAddGroup->geometry().bottom() + 1 + Gap);
    FLbCurrentGroups->setGeometry(layout.RightListLeft, CaptionsTop, layout.RightListWidth, 16);
    FlstCurrentGroups->setGeometry(layout.RightListLeft, FilterTop, layout.RightListWidth,
                                   listsBottom - FilterTop);
    FCbShowAllGroups->setGeometry(Gap, listsBottom + Gap, width / 2, LinesHeight);
    FCbRemoveKeywordsForGroups->setGeometry(Gap, listsBottom + Gap + LinesHeight, width / 2, LinesHeight);
    // The width depends on the translated caption, so it is measured before the button is aligned
    // to the right edge.
    FBtnNewGroup->adjustSize();
    FBtnNewGroup->move(width - Gap - FBtnNewGroup->width(), listsBottom + Gap);
}

// The resize is only observed: the event is passed on, and the page still handles it itself.
bool TPropertiesGroupsPage::eventFilter(QObject* watched, QEvent* event) {
    if (watched == FPage && event->type() == QEvent::Resize)
        TsGroupsResize();
    return QObject::eventFilter(watched, event);
}
