/*
 * Lets the user move groups between the collection's list and the list of chosen ones, and returns
 * the choice and its keywords through the caller's references. RecreateGroupsList reads the
 * collection's groups and their pictures, and FilterGroups narrows them to the available rows. The
 * add and remove commands work on FSelectedGroups and FWorkingKeyWords, copies that Execute makes
 * on entry and hands back only after Ok. Each list widget shares its row numbers with a group
 * list, so the two have to change together. A collection event about the group list rebuilds the
 * available side and leaves the choice alone.
 */
#include "UnitEditGroupsForm.h"

#include "SelectGroupForm.h"
#include "UnitFormChangeGroup.h"
#include "Zarvik.Controls.StyleServices.h"
#include "Zarvik.Controls.WatermarkedEdit.h"
#include "uBitmapResample.h"
#include "uBitmapUtils.h"
#include "uDBIcons.h"
#include "uDBManager.h"
#include "uExplorerGroupsProvider.h"
#include "uExplorerManager.h"
#include "uGroupDialogRules.h"
#include "uGroupsRepository.h"
#include "uLogger.h"
#include "uPictureConversion.h"
#include "uProgramStatistics.h"
#include "uPropertiesGroupsPage.h"
#include "uSettings.h"
#include "uThemesUtils.h"

#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTimer>

namespace N = EditGroupsNames;

namespace {

constexpr int ClientWidth = 471;
constexpr int ClientHeight = 464;

// The default picture: the groups icon on a list-coloured rectangle.
QImage DrawDefaultGroupImage() {
    QImage image(TEditGroupsForm::ImageWidth, TEditGroupsForm::ImageHeight, QImage::Format_ARGB32);
    const QColor list = Zarvik::ToQColor(Theme().GetListColor());
    image.fill(list);
    QPainter painter(&image);
    painter.setPen(list);
    // With a one-pixel pen drawRect covers one pixel more than the given width and height, hence
    // the minus one.
    painter.drawRect(0, 0, image.width() - 1, image.height() - 1);
    // Centres the 16-pixel icon: on the 32 by 34 picture it starts at (8, 9).
    painter.drawImage(QRect((image.width() - 16) / 2, (image.height() - 16) / 2, 16, 16),
                      Icons().GetIconByIndex(DB_IC_GROUPS));
    return image;
}

// Gives the list picture of a group. The fallback is returned when the group has no picture, when
// the decoded picture is null and when decoding or scaling throws, so one bad picture can't stop
// the list from being filled.
QImage GroupListImage(const TGroup& group, const QImage& fallback) {
    if (!group.GroupImage || group.GroupImage->Empty())
        return fallback;
    try {
        QImage picture;
        AssignGraphic(picture, *group.GroupImage);
        if (picture.isNull())
            return fallback;
        picture = picture.convertToFormat(QImage::Format_BGR888);
        // The picture is centred on a square of its longer side before scaling, which keeps its
        // proportions nearly unchanged. A picture of 100 by 60 gets a square of 100 and is drawn
        // at (0, 20).
        const int side = std::max(picture.width(), picture.height());
        QImage square(side, side, QImage::Format_BGR888);
        const QColor list = Zarvik::ToQColor(Theme().GetListColor());
        square.fill(list);
        {
            // The inner block ends the painter before DoResize reads the square.
            QPainter painter(&square);
            painter.setPen(list);
            painter.drawRect(0, 0, side - 1, side - 1);
            painter.drawImage((side - picture.width()) / 2, (side - picture.height()) / 2, picture);
        }
        QImage result;
        DoResize(TEditGroupsForm::ImageWidth, TEditGroupsForm::ImageHeight, square, result);
        return result;
    } catch (const std::exception& e) {
        EventLogException(e);
        return fallback;
    }
}

} // namespace

// Both lists draw their rows through the Groups page's line styles.
class TEditGroupsDelegate : public QStyledItemDelegate {
public:
    // The flag tells which list this delegate serves: true for the chosen groups, false for the
    // available ones. The form is held by reference and has to outlive the delegate, which holds
    // because the delegate's parent is a list owned by the form.
    TEditGroupsDelegate(const TEditGroupsForm& form, bool chosen, QObject* parent)
        : QStyledItemDelegate(parent), FForm(form), FChosen(chosen) {}

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        // The height is fixed for every row, as both lists are set to uniform item sizes.
        return {QStyledItemDelegate::sizeHint(option, index).width(), TEditGroupsForm::RowHeight};
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        // The style is worked out at paint time from the form's current lists, with the row number
        // as index into FSelectedGroups or FShownGroups. An available row's style also depends on
        // the chosen groups, so a change on one side calls for a repaint of both, which
        // RepaintLists does.
        const TGroupLineStyle style =
            FChosen
                ? CurrentLineStyle(FForm.FAllGroups, FForm.FSelectedGroups, index.row(), FForm.FInitialGroups)
                : AvailableLineStyle(FForm.FAllGroups, FForm.FShownGroups, index.row(), FForm.FSelectedGroups,
                                     FForm.FInitialGroups);
        PaintGroupLine(*painter, option, index.data().toString(), style, FForm.FGroupsImageList, {1, 1, 37});
    }

private:
    const TEditGroupsForm& FForm;
    bool FChosen;
};

TEditGroupsForm::TEditGroupsForm() {
    setObjectName(GetFormID());
    setWindowFlags(Qt::Tool);
    // Outside Execute a close also frees the window. Execute switches this off while it still
    // needs the members.
    setAttribute(Qt::WA_DeleteOnClose);
    SetPosition(TPosition::poScreenCenter);
}

TEditGroupsForm::~TEditGroupsForm() {
    // The handler is built anew from the same object and method as in FormCreate. The subscription
    // has to end here, or a later event would reach a destroyed form.
    CollectionEvents().Unsubscribe(this, TDBEventHandler(this, &TEditGroupsForm::ChangedDBDataByID));
}

// Builds the window with fixed coordinates, then restores the settings, loads the groups,
// subscribes to collection events and sets the texts. The order matters: the loading reads the
// check boxes and the filter, and LoadLanguage uses the widgets and menu actions without testing
// them for null.
void TEditGroupsForm::FormCreate() {
    FContext = DBManagerInstance().DBContext();
    if (FContext)
        FGroupsRepository = FContext->GroupsRepository();
    setFixedSize(ClientWidth, ClientHeight);
    constexpr int gap = 8;
    // Two lists, three gaps and a 50-pixel middle strip share the width: (471 - 24 - 50) / 2 gives
    // 198. The right list then starts at 471 - 8 - 198 = 265, and the arrow buttons stand at 214
    // between the two.
    const int listWidth = (ClientWidth - 3 * gap - 50) / 2;
    FImage = new QLabel(this);
    FImage->setGeometry(gap, gap, 32, 32);
    FImage->setPixmap(QPixmap::fromImage(Icons().GetIconByIndex(DB_IC_GROUPS).scaled(32, 32)));
    FLbInfo = new QLabel(this);
    FLbInfo->setWordWrap(true);
    FLbInfo->setGeometry(48, gap, ClientWidth - 48 - gap, 36);
    auto* search = new QLabel(this);
    search->setPixmap(QPixmap::fromImage(Icons().GetIconByIndex(DB_IC_SEARCH)));
    search->setGeometry(gap, 54, 16, 16);
    FWedGroupsFilter = new Zarvik::TWatermarkedEdit(this);
    FWedGroupsFilter->setObjectName(N::WedGroupsFilter);
    FWedGroupsFilter->setGeometry(gap + 20, 50, listWidth - 20, 24);
    FLabel2 = new QLabel(this);
    FLabel2->setGeometry(gap, 78, listWidth, 16);
    FLabel1 = new QLabel(this);
    FLabel1->setGeometry(ClientWidth - gap - listWidth, 78, listWidth, 16);
    // Makes either list. The flag goes to the delegate, which the list owns as its parent. The
    // width is the same sum as listWidth, which the lambda doesn't capture.
    auto newList = [this](const QString& name, bool chosen, int left) {
        auto* list = new QListWidget(this);
        list->setObjectName(name);
        list->setSelectionMode(QAbstractItemView::ExtendedSelection);
        list->setUniformItemSizes(true);
        list->setItemDelegate(new TEditGroupsDelegate(*this, chosen, list));
        QPalette palette = list->palette();
        palette.setColor(QPalette::Base, Zarvik::ToQColor(Theme().GetListColor()));
        list->setPalette(palette);
        list->setGeometry(left, 96, (ClientWidth - 3 * 8 - 50) / 2, 290);
        return list;
    };
    FLstAvaliableGroups = newList(N::LstAvaliableGroups, false, gap);
    FLstSelectedGroups = newList(N::LstSelectedGroups, true, ClientWidth - gap - listWidth);
    FLstSelectedGroups->setContextMenuPolicy(Qt::CustomContextMenu);
    // Routes the key presses of the chosen list through eventFilter, where Delete removes the
    // selected rows.
    FLstSelectedGroups->installEventFilter(this);
    FBtnAddGroup = new QPushButton(QStringLiteral("-->"), this);
    FBtnAddGroup->setObjectName(N::BtnAddGroup);
    FBtnAddGroup->setGeometry(gap + listWidth + 8, 200, 42, 25);
    FBtnRemoveGroup = new QPushButton(QStringLiteral("<--"), this);
    FBtnRemoveGroup->setObjectName(N::BtnRemoveGroup);
    FBtnRemoveGroup->setGeometry(gap + listWidth + 8, 232, 42, 25);
    FCbShowAllGroups = new QCheckBox(this);
    FCbShowAllGroups->setObjectName(N::CbShowAllGroups);
    FCbShowAllGroups->setGeometry(gap, 392, listWidth, 20);
    FCbRemoveKeywords = new QCheckBox(this);
    FCbRemoveKeywords->setObjectName(N::CbRemoveKeywords);
    FCbRemoveKeywords->setGeometry(ClientWidth - gap - listWidth, 392, listWidth, 20);
    FBtnCreateGroup = new QPushButton(this);
    FBtnCreateGroup->setObjectName(N::BtnCreateGroup);
    FBtnCreateGroup->setGeometry(gap, 430, 110, 25);
    FBtnOk = new QPushButton(this);
    FBtnOk->setObjectName(N::BtnOk);
    FBtnOk->setGeometry(ClientWidth - gap - 75, 430, 75, 25);
    FBtnCancel = new QPushButton(this);
    FBtnCancel->setObjectName(N::BtnCancel);
    FBtnCancel->setGeometry(FBtnOk->x() - 6 - 75, 430, 75, 25);
    FTmrFilter = new QTimer(this);
    // Single shot, so typing leads to one filter run. Each change of the text starts the wait
    // again, and the filter runs once the text has been still for FilterDelay milliseconds.
    FTmrFilter->setSingleShot(true);
    FTmrFilter->setInterval(FilterDelay);

    FPmGroup = new QMenu(this);
    FPmGroup->setObjectName(N::PmGroup);
    // This command works on the selected rows, while the handlers below it that need a group take
    // the one at FMenuRow.
    FDelete1 = FPmGroup->addAction(Icons().GetQIcon(DB_IC_DELETE_INFO), QString(), this,
                                   [this] { BtnRemoveGroupClick(); });
    FPmGroup->addSeparator();
    FCreateGroup1 =
        FPmGroup->addAction(Icons().GetQIcon(DB_IC_GROUPS), QString(), this, [this] { CreateGroup1Click(); });
    FMoveToGroup1 =
        FPmGroup->addAction(Icons().GetQIcon(DB_IC_GROUPS), QString(), this, [this] { MoveToGroup1Click(); });
    FChangeGroup1 = FPmGroup->addAction(Icons().GetQIcon(DB_IC_EDIT_PROFILE), QString(), this,
                                        [this] { ChangeGroup1Click(); });
    FGroupManeger1 = FPmGroup->addAction(Icons().GetQIcon(DB_IC_GROUPS), QString());
    FSearchForGroup1 = FPmGroup->addAction(Icons().GetQIcon(DB_IC_SEARCH), QString(), this,
                                           [this] { SearchForGroup1Click(); });
    FQuickInfo1 = FPmGroup->addAction(Icons().GetQIcon(DB_IC_PROPERTIES), QString(), this,
                                      [this] { QuickInfo1Click(); });
    FPmClear = new QMenu(this);
    FPmClear->setObjectName(N::PmClear);
    FClear1 =
        FPmClear->addAction(Icons().GetQIcon(DB_IC_DELETE_INFO), QString(), this, [this] { Clear1Click(); });

    connect(FBtnAddGroup, &QPushButton::clicked, this, [this] { BtnAddGroupClick(); });
    connect(FBtnRemoveGroup, &QPushButton::clicked, this, [this] { BtnRemoveGroupClick(); });
    connect(FBtnOk, &QPushButton::clicked, this, [this] { BtnOkClick(); });
    connect(FBtnCancel, &QPushButton::clicked, this, [this] { BtnCancelClick(); });
    connect(FBtnCreateGroup, &QPushButton::clicked, this, [this] { BtnCreateGroupClick(); });
    connect(FCbShowAllGroups, &QCheckBox::clicked, this, [this] { CbShowAllGroupsClick(); });
    connect(FCbRemoveKeywords, &QCheckBox::clicked, this, [this] { CbRemoveKeywordsClick(); });
    connect(FWedGroupsFilter, &QLineEdit::textChanged, this, [this] { FTmrFilter->start(); });
    connect(FTmrFilter, &QTimer::timeout, this, [this] { FilterGroups(); });
    connect(FLstAvaliableGroups, &QListWidget::itemDoubleClicked, this, [this] { BtnAddGroupClick(); });
    connect(FLstSelectedGroups, &QListWidget::itemDoubleClicked, this,
            [this] { LstSelectedGroupsDblClick(); });
    connect(FLstSelectedGroups, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { SelectedContextMenu(pos); });

    // Restored before the first RecreateGroupsList, since FilterGroups reads the show-all box. The
    // handlers are connected to clicked, which setChecked doesn't emit, so restoring doesn't write
    // the settings back.
    FCbRemoveKeywords->setChecked(AppSettings().ReadBool(GroupListsSection, DeleteKeyWordsKey, true));
    FCbShowAllGroups->setChecked(AppSettings().ReadBool(GroupListsSection, ShowAllGroupsKey, false));
    RecreateGroupsList();
    CollectionEvents().Subscribe(this, TDBEventHandler(this, &TEditGroupsForm::ChangedDBDataByID));
    LoadLanguage();
    FixFormPosition();
}

void TEditGroupsForm::LoadLanguage() {
    BeginTranslate();
    setWindowTitle(L(QStringLiteral("Edit groups")));
    FBtnCreateGroup->setText(L(QStringLiteral("Create group")));
    FCreateGroup1->setText(L(QStringLiteral("Create group")));
    FBtnCancel->setText(L(QStringLiteral("Cancel")));
    FBtnOk->setText(L(QStringLiteral("Ok")));
    FLabel2->setText(L(QStringLiteral("Available groups")) + u':');
    FLabel1->setText(L(QStringLiteral("Selected groups")) + u':');
    FClear1->setText(L(QStringLiteral("Clear")));
    FGroupManeger1->setText(L(QStringLiteral("Groups manager")));
    FDelete1->setText(L(QStringLiteral("Delete")));
    FChangeGroup1->setText(L(QStringLiteral("Change group")));
    FQuickInfo1->setText(L(QStringLiteral("Group info")));
    FSearchForGroup1->setText(L(QStringLiteral("Search group photos")));
    FMoveToGroup1->setText(L(QStringLiteral("Move to group")));
    FCbShowAllGroups->setText(L(QStringLiteral("Show all groups")));
    FCbRemoveKeywords->setText(L(QStringLiteral("Remove KeyWords For Group")));
    FWedGroupsFilter->SetWatermarkText(L(QStringLiteral("Filter groups")));
    FLbInfo->setText(
        L(QStringLiteral("Use button \"-->\" to add new groups or button \"<--\" to remove them")));
    EndTranslate();
}

// Runs the dialog and blocks until it closes. The lists are cloned twice: FSelectedGroups is
// edited, while FInitialGroups stays unchanged for the line styles and for handing back after a
// cancel. The chosen list is filled in the order of FSelectedGroups, because row numbers serve as
// indexes from here on.
void TEditGroupsForm::Execute(TGroups& groups, QString& keyWords, bool canNew) {
    FInitialGroups = groups.Clone();
    FSelectedGroups = groups.Clone();
    FInitialKeyWords = keyWords;
    FWorkingKeyWords = keyWords;
    FLstSelectedGroups->clear();
    for (int i = 0; i < FSelectedGroups.Count(); ++i)
        FLstSelectedGroups->addItem(FSelectedGroups.Items(i).GroupName);
    // With canNew false the user can't open the form for a new group from the button.
    FBtnCreateGroup->setEnabled(canNew);
    FOkPressed = false;
    // Closing frees the window, but only once the choice is handed over.
    setAttribute(Qt::WA_DeleteOnClose, false);
    ShowModal();
    setAttribute(Qt::WA_DeleteOnClose, true);
    // FOkPressed is true only if BtnOkClick ran, so Cancel, Escape and the window's own close
    // button all give the caller the values it passed in.
    if (FOkPressed) {
        groups = FSelectedGroups.Clone();
        keyWords = FWorkingKeyWords;
    } else {
        groups = FInitialGroups.Clone();
        keyWords = FInitialKeyWords;
    }
    // The close happened while delete-on-close was off, so the window is released here.
    // deleteLater puts this off until control is back in the event loop, so the object still
    // exists when this function returns.
    if (isHidden())
        deleteLater();
}

// Has to be called after FormCreate, as it uses the controls, and before Execute, which blocks.
// Removing a group then leaves the keywords alone, and the group with ownCode is kept out of the
// available list. An empty code leaves nothing out.
void TEditGroupsForm::ChooseWithoutKeywords(const QString& ownCode) {
    FKeywordsFollow = false;
    FCbRemoveKeywords->hide();
    FLeftOutCode = ownCode;
    FilterGroups();
}

void TEditGroupsForm::Execute(QString& groups, QString& keyWords, bool canNew) {
    // The text form goes through a local list, so both overloads share one path. After a cancel
    // the text is still rebuilt from the parsed list.
    TGroups list = TGroups::CreateFromString(groups);
    Execute(list, keyWords, canNew);
    groups = list.ToString();
}

void TEditGroupsForm::showEvent(QShowEvent* event) {
    TDBForm::showEvent(event);
    FBtnOk->setFocus();
}

// Reads the groups again and rebuilds the pictures. Image 0 is the default picture and
// FAllGroups.Items(i) has image i + 1, so the image list must be rebuilt whenever FAllGroups is.
// Without a repository the list is empty and only the default picture remains.
void TEditGroupsForm::RecreateGroupsList() {
    FAllGroups = FGroupsRepository ? FGroupsRepository->GetAll(true, true, false) : TGroups();
    FGroupsImageList.Clear();
    const QImage fallback = DrawDefaultGroupImage();
    FGroupsImageList.Add(fallback);
    for (int i = 0; i < FAllGroups.Count(); ++i)
        FGroupsImageList.Add(GroupListImage(FAllGroups.Items(i), fallback));
    FilterGroups();
}

void TEditGroupsForm::FilterGroups() {
    // Stops a pending delayed run, since this call already takes in the current text.
    FTmrFilter->stop();
    // The leading colons pick the free function; without them the name would find this method.
    FShownGroups = ::FilterGroups(FAllGroups, FWedGroupsFilter->text(), FCbShowAllGroups->isChecked());
    if (!FLeftOutCode.isEmpty())
        for (int i = FShownGroups.Count() - 1; i >= 0; --i)
            if (FShownGroups.Items(i).GroupCode == FLeftOutCode)
                FShownGroups.Delete(i);
    // The rows are rebuilt only after the deletions, so that row i shows FShownGroups.Items(i).
    FLstAvaliableGroups->clear();
    for (int i = 0; i < FShownGroups.Count(); ++i)
        FLstAvaliableGroups->addItem(FShownGroups.Items(i).GroupName);
}

void TEditGroupsForm::RepaintLists() {
    FLstAvaliableGroups->viewport()->update();
    FLstSelectedGroups->viewport()->update();
}

void TEditGroupsForm::BtnAddGroupClick() {
    // Finds the keywords of a group by its code in the collection. It answers false and leaves
    // words unchanged when there is no such group or no repository.
    const TGroupKeyWordsLookup lookup = [this](const QString& code, QString& words) {
        const std::unique_ptr<TGroup> group =
            FGroupsRepository ? FGroupsRepository->GetByCode(code, false) : nullptr;
        if (group)
            words = group->GroupKW;
        return group != nullptr;
    };
    for (int i = 0; i < FLstAvaliableGroups->count() && i < FShownGroups.Count(); ++i) {
        if (!FLstAvaliableGroups->item(i)->isSelected())
            continue;
        // One selected group can bring in several related ones. A row is appended for each group
        // returned, so that the chosen list keeps matching FSelectedGroups row for row.
        const TGroups added =
            AddGroupWithRelated(FShownGroups.Items(i), FSelectedGroups, FWorkingKeyWords, lookup);
        for (int j = 0; j < added.Count(); ++j)
            FLstSelectedGroups->addItem(added.Items(j).GroupName);
    }
    RepaintLists();
}

void TEditGroupsForm::BtnRemoveGroupClick() {
    // Goes from the last row up, so that removing a row doesn't shift those still to be visited.
    // If rows 1 and 3 are selected, 3 goes first and 1 keeps its number.
    for (int row = FLstSelectedGroups->count() - 1; row >= 0; --row) {
        if (!FLstSelectedGroups->item(row)->isSelected() || row >= FSelectedGroups.Count())
            continue;
        if (FKeywordsFollow && FCbRemoveKeywords->isChecked())
            RemoveKeyWordsForGroup(FSelectedGroups, row, FAllGroups, FWorkingKeyWords);
        FSelectedGroups.Delete(row);
        // takeItem gives up ownership of the item, so it has to be deleted here.
        delete FLstSelectedGroups->takeItem(row);
    }
    RepaintLists();
}

// Replaces the chosen groups with the result of GroupsDialogResult before closing, because Execute
// copies FSelectedGroups as soon as the modal loop ends. The lookup returns null when no
// repository is available.
void TEditGroupsForm::BtnOkClick() {
    FOkPressed = true;
    ProgramStatistics().GroupsUsed();
    FSelectedGroups = GroupsDialogResult(FSelectedGroups, FWorkingKeyWords, [this](const QString& name) {
        return FGroupsRepository ? FGroupsRepository->GetByName(name, false) : nullptr;
    });
    close();
}

void TEditGroupsForm::BtnCancelClick() {
    close();
}

void TEditGroupsForm::BtnCreateGroupClick() {
    if (const std::shared_ptr<IGroupCreateForm> form = GroupCreateForm())
        form->CreateGroup();
}

// Reads the groups from the repository again, not just the filter, and then stores the new state
// for the next dialog.
void TEditGroupsForm::CbShowAllGroupsClick() {
    RecreateGroupsList();
    AppSettings().WriteBool(GroupListsSection, ShowAllGroupsKey, FCbShowAllGroups->isChecked());
}

void TEditGroupsForm::CbRemoveKeywordsClick() {
    AppSettings().WriteBool(GroupListsSection, DeleteKeyWordsKey, FCbRemoveKeywords->isChecked());
}

void TEditGroupsForm::SelectedContextMenu(const QPoint& pos) {
    QListWidgetItem* item = FLstSelectedGroups->itemAt(pos);
    const QPoint global = FLstSelectedGroups->viewport()->mapToGlobal(pos);
    // A click below the last row hits no item and gets the menu with the clear command instead.
    if (!item) {
        FPmClear->popup(global);
        return;
    }
    // A click on an unselected row makes it the only selection, so that Delete and the commands
    // using FMenuRow mean the same row. A click inside an existing selection keeps it, and Delete
    // then removes all selected rows.
    if (!item->isSelected()) {
        FLstSelectedGroups->clearSelection();
        item->setSelected(true);
    }
    PrepareGroupMenu(FLstSelectedGroups->row(item));
    FPmGroup->popup(global);
}

// Stores the row for the menu commands and shows those that fit. A group whose code is in the
// collection can be changed; one that is missing there can be created or moved to another group.
// For a row out of range all three are hidden. Without a repository the group counts as missing.
void TEditGroupsForm::PrepareGroupMenu(int row) {
    FMenuRow = row;
    const TGroup* group = MenuGroup();
    const bool has = group && FGroupsRepository && FGroupsRepository->HasGroupWithCode(group->GroupCode);
    FCreateGroup1->setVisible(group && !has);
    FMoveToGroup1->setVisible(group && !has);
    FChangeGroup1->setVisible(group && has);
}

// Returns null for a row out of range, which can happen when rows were removed after the menu was
// prepared. The pointer leads into FSelectedGroups and is good only until that list changes.
const TGroup* TEditGroupsForm::MenuGroup() const {
    if (FMenuRow < 0 || FMenuRow >= FSelectedGroups.Count())
        return nullptr;
    return &FSelectedGroups.Items(FMenuRow);
}

void TEditGroupsForm::CreateGroup1Click() {
    const TGroup* group = MenuGroup();
    if (!group)
        return;
    // The texts are copied so that the form doesn't work with references into FSelectedGroups.
    const QString name = group->GroupName, code = group->GroupCode;
    if (const std::shared_ptr<IGroupCreateForm> form = GroupCreateForm())
        form->CreateFixedGroup(name, code);
}

// Moves a group missing from the collection to one picked by the user, across the stored records.
// The chosen list of this dialog is not changed here.
void TEditGroupsForm::MoveToGroup1Click() {
    const TGroup* row = MenuGroup();
    if (!row || !FContext)
        return;
    // Cloned first, because SelectGroup runs a modal loop during which FSelectedGroups could
    // change and leave the row pointer dangling.
    const std::unique_ptr<TGroup> group = row->Clone();
    std::unique_ptr<TGroup> target;
    if (!SelectGroup(target) || !target)
        return;
    MoveGroupInRecords(FContext, *group, *target);
    // The set includes cfGroupList, the field on which ChangedDBDataByID reads the groups again.
    CollectionEvents().DoIDEvent(this, 0, {cfRepaint, cfReload, cfGroupList, cfGroupsView}, TEventValues());
}

void TEditGroupsForm::ChangeGroup1Click() {
    const TGroup* row = MenuGroup();
    if (!row || !FGroupsRepository)
        return;
    // The group to edit is read from the collection by name, not taken from the row, which holds
    // only the copy passed to or chosen in this dialog. If the name isn't found, nothing opens.
    if (const std::unique_ptr<TGroup> group = FGroupsRepository->GetByName(row->GroupName, false))
        EditGroup(*group);
}

void TEditGroupsForm::SearchForGroup1Click() {
    if (const TGroup* group = MenuGroup())
        OpenGroupExplorer(group->GroupName);
}

void TEditGroupsForm::QuickInfo1Click() {
    const TGroup* row = MenuGroup();
    if (!row)
        return;
    const std::unique_ptr<TGroup> group = row->Clone();
    if (const std::shared_ptr<IGroupInfoForm> card = GroupInfoForm())
        card->Execute(this, *group, false);
}

// Empties the widget and its list together, so no row is left without a group. The repaint updates
// the available rows, whose style depends on the choice.
void TEditGroupsForm::Clear1Click() {
    FLstSelectedGroups->clear();
    FSelectedGroups = TGroups();
    RepaintLists();
}

// Opens the card for the first selected row and stops there, even if several rows are selected.
void TEditGroupsForm::LstSelectedGroupsDblClick() {
    for (int row = 0; row < FLstSelectedGroups->count() && row < FSelectedGroups.Count(); ++row)
        if (FLstSelectedGroups->item(row)->isSelected()) {
            const std::unique_ptr<TGroup> group = FSelectedGroups.Items(row).Clone();
            if (const std::shared_ptr<IGroupInfoForm> card = GroupInfoForm())
                card->Execute(this, *group, false);
            return;
        }
}

// Reacts only to changes of the group list and ignores the sender, the id and the values. The
// chosen groups and the keywords stay as the user left them.
void TEditGroupsForm::ChangedDBDataByID(QObject*, int, const TChangedFields& params, const TEventValues&) {
    if (params.Contains(cfGroupList))
        RecreateGroupsList();
}

void TEditGroupsForm::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        BtnCancelClick();
        return;
    }
    TDBForm::keyPressEvent(event);
}

bool TEditGroupsForm::eventFilter(QObject* watched, QEvent* event) {
    // Returning true keeps the Delete key from going on to the list. Other keys and other objects
    // take the base class's path.
    if (watched == FLstSelectedGroups && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Delete) {
        BtnRemoveGroupClick();
        return true;
    }
    return TDBForm::eventFilter(watched, event);
}

void TEditGroupsForm::AfterFramePainted() {
    FWedGroupsFilter->update();
}

// A visible window stays open. A hidden one is closed, which also frees it while delete-on-close
// is set.
void TEditGroupsForm::InterfaceDestroyed() {
    if (isVisible())
        return;
    close();
}

void RegisterGroupsSelectForm(TFormInterfaces& registry) {
    // The test makes repeated calls harmless: a form already registered for the interface is kept.
    if (!registry.IsRegistered<IGroupsSelectForm>())
        registry.RegisterFormInterface<IGroupsSelectForm, TEditGroupsForm>();
}
