/*
 * Shows one group in a modal card whose fields cannot be edited, and leads on to the change
 * dialog, a photo search or the card of a related group. Execute reads the group from the
 * repository, FillCard writes it into the controls that FormCreate made and stacks them by their
 * measured heights, and ShowModal runs the card. The group is held until ShowModal returns, and
 * the edit and search commands depend on it. While the card is visible it also filters the whole
 * application's events, to steer the wheel to the related groups.
 */
#include "UnitQuickGroupInfo.h"

#include "UnitFormChangeGroup.h"

#include "Zarvik.Controls.WebLink.h"
#include "Zarvik.Controls.WebLinkList.h"
#include "uBitmapUtils.h"
#include "uDBIcons.h"
#include "uDBManager.h"
#include "uExplorerGroupsProvider.h"
#include "uExplorerManager.h"
#include "uFormatEx.h"
#include "uGroupsRepository.h"
#include "uLogger.h"
#include "uMessageBoxDB.h"
#include "uPictureConversion.h"
#include "uThemesUtils.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShortcut>
#include <QTextDocument>
#include <QWheelEvent>

namespace N = QuickGroupInfoNames;

namespace {

constexpr int ClientWidth = 300;
constexpr int Margin = 8;
constexpr int DefaultPictureSide = 48;
constexpr int MaxPictureSide = 100;
constexpr int KeyWordsMemoHeight = 40;
constexpr int GroupsListHeight = 48;
const QString DatePicture = QStringLiteral("d MMMM yyyy ");

} // namespace

// Three lines in a font 16 pixels high give 4 x 18 + 3 = 75. An empty comment still gets the room
// of one line, 18 + 3 = 21.
int GroupCommentMemoHeight(int lineCount, int fontHeight) {
    return (lineCount + 1) * (fontHeight + 2) + 3;
}

// Counts line breaks after turning CRLF into LF, so "a\r\nb\r\n" becomes "a\nb" and counts 2. One
// trailing break at most is dropped: "a\n\n" still counts 2, and a lone "\n" counts 1.
int MemoLineCount(const QString& text) {
    if (text.isEmpty())
        return 0;
    QString lines = text;
    lines.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    if (lines.endsWith(u'\n'))
        lines.chop(1);
    return int(lines.count(u'\n')) + 1;
}

// Every top is the top before it plus that control's height and a gap, so a taller control pushes
// down all that follow. The column starts under the lower of name and picture: with bottoms at 30
// and 56 the comment label lies at 59, and if it is 16 high the memo lies at 78. The gaps are 3
// pixels, except for 2 above the date field and 2 above the access label.
TGroupCardTops LayoutGroupCard(const TGroupCardHeights& h) {
    TGroupCardTops t;
    t.CommentLabel = std::max(h.NameBottom, h.ImageBottom) + 3;
    t.CommentMemo = t.CommentLabel + h.CommentLabel + 3;
    t.KeyWordsLabel = t.CommentMemo + h.CommentMemo + 3;
    t.KeyWordsMemo = t.KeyWordsLabel + h.KeyWordsLabel + 3;
    t.AddKeywords = t.KeyWordsMemo + h.KeyWordsMemo + 3;
    t.GroupsLabel = t.AddKeywords + h.AddKeywords + 3;
    t.Groups = t.GroupsLabel + h.GroupsLabel + 3;
    t.Include = t.Groups + h.Groups + 3;
    t.DateLabel = t.Include + h.Include + 3;
    t.DateEdit = t.DateLabel + h.DateLabel + 2;
    t.AccessLabel = t.DateEdit + h.DateEdit + 2;
    t.AccessEdit = t.AccessLabel + h.AccessLabel + 3;
    t.Buttons = t.AccessEdit + h.AccessEdit + 3;
    t.ClientHeight = t.Buttons + h.Buttons + 3;
    return t;
}

QImage CenteredGroupPicture(const TGroup& group, int size) {
    if (!group.GroupImage || group.GroupImage->Empty())
        return {};
    // A picture that cannot be decoded must not stop the list of related groups from filling, so
    // an exception ends here and the caller keeps its blank icon.
    try {
        QImage bitmap;
        AssignGraphic(bitmap, *group.GroupImage);
        if (bitmap.isNull())
            return {};
        CenterBitmap24To32(bitmap, size);
        return bitmap;
    } catch (const std::exception& e) {
        EventLogException(e);
        return {};
    }
}

TFormQuickGroupInfo::TFormQuickGroupInfo() {
    setObjectName(GetFormID());
    setWindowFlag(Qt::Dialog);
    SetPosition(TPosition::poScreenCenter);
}

// Covers a card destroyed while it is still shown, when hideEvent has not yet taken the filter off
// the application.
TFormQuickGroupInfo::~TFormQuickGroupInfo() {
    if (FWheelFilter)
        qApp->removeEventFilter(this);
}

// Makes the controls and their connections; their places in the column are set later by FillCard,
// which knows the heights. Without a database context the repository stays null, and Execute then
// reports the group as not found.
void TFormQuickGroupInfo::FormCreate() {
    FContext = DBManagerInstance().DBContext();
    if (FContext)
        FGroupsRepository = FContext->GroupsRepository();
    // 300 - 2 x 8 leaves 284 pixels for the controls that span the card.
    const int fullWidth = ClientWidth - 2 * Margin;
    FGroupImage = new QLabel(this);
    FGroupImage->setObjectName(N::GroupImage);
    FGroupImage->setGeometry(Margin, Margin, DefaultPictureSide, DefaultPictureSide);
    // This icon stays for a group without a picture, because FillCard replaces it only after the
    // group's own picture has been decoded.
    FGroupImage->setPixmap(QPixmap::fromImage(
        Icons().GetIconByIndex(DB_IC_GROUPS).scaled(DefaultPictureSide, DefaultPictureSide)));
    FGroupImage->installEventFilter(this);
    FGroupNameEdit = new QLineEdit(this);
    FGroupNameEdit->setObjectName(N::GroupNameEdit);
    FGroupNameEdit->setReadOnly(true);
    auto newLabel = [this, fullWidth](QLabel*& label, const QString& name = QString()) {
        label = new QLabel(this);
        label->setObjectName(name);
        label->resize(fullWidth, label->sizeHint().height());
    };
    newLabel(FCommentLabel, N::CommentLabel);
    FCommentMemo = new QPlainTextEdit(this);
    FCommentMemo->setObjectName(N::CommentMemo);
    FCommentMemo->setReadOnly(true);
    // Sized to its lines: no scroll bar.
    FCommentMemo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    FCommentMemo->document()->setDocumentMargin(2);
    newLabel(FKeyWordsLabel);
    FKeyWordsMemo = new QPlainTextEdit(this);
    FKeyWordsMemo->setObjectName(N::KeyWordsMemo);
    FKeyWordsMemo->setReadOnly(true);
    FKeyWordsMemo->resize(fullWidth, KeyWordsMemoHeight);
    FCbAddKeywords = new QCheckBox(this);
    FCbAddKeywords->setObjectName(N::CbAddKeywords);
    FCbAddKeywords->setEnabled(false);
    newLabel(FLabel3);
    FWllGroups = new Zarvik::TWebLinkList(this);
    FWllGroups->setObjectName(N::WllGroups);
    FWllGroups->resize(fullWidth, GroupsListHeight);
    FWllGroups->SetHorizontalIncrement(5);
    FWllGroups->SetVerticalIncrement(3);
    FCbInclude = new QCheckBox(this);
    FCbInclude->setObjectName(N::CbInclude);
    FCbInclude->setEnabled(false);
    newLabel(FDateLabel);
    FDateEdit = new QLineEdit(this);
    FDateEdit->setObjectName(N::DateEdit);
    FDateEdit->setReadOnly(true);
    newLabel(FAccessLabel);
    FAccessEdit = new QLineEdit(this);
    FAccessEdit->setObjectName(N::AccessEdit);
    FAccessEdit->setReadOnly(true);
    for (QWidget* line : std::initializer_list<QWidget*>{FCbAddKeywords, FCbInclude, FDateEdit, FAccessEdit})
        line->resize(fullWidth, line->sizeHint().height());
    FBtnOk = new QPushButton(this);
    FBtnOk->setObjectName(N::BtnOk);
    FBtnEdit = new QPushButton(this);
    FBtnEdit->setObjectName(N::BtnEdit);
    connect(FBtnOk, &QPushButton::clicked, this, [this] { BtnOkClick(); });

    FPmGroupOptions = new QMenu(this);
    FPmGroupOptions->setObjectName(N::PmGroupOptions);
    FEditGroup1 = FPmGroupOptions->addAction(Icons().GetQIcon(DB_IC_EDIT_PROFILE), QString(), this,
                                             [this] { EditGroupClick(); });
    FSearchForGroup1 = FPmGroupOptions->addAction(Icons().GetQIcon(DB_IC_SEARCH), QString(), this,
                                                  [this] { SearchForGroupClick(); });
    connect(FBtnEdit, &QPushButton::clicked, this, [this] { EditGroupClick(); });

    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    // The shortcut belongs to the window, so Esc closes the card whichever of its controls has the
    // focus.
    escape->setContext(Qt::WindowShortcut);
    connect(escape, &QShortcut::activated, this, [this] { BtnOkClick(); });
    // Comes last, since it writes captions to the labels, boxes, buttons and menu actions made
    // above.
    LoadLanguage();
}

void TFormQuickGroupInfo::LoadLanguage() {
    BeginTranslate();
    setWindowTitle(L(QStringLiteral("Group info")));
    FDateLabel->setText(L(QStringLiteral("Date created")));
    FAccessLabel->setText(L(QStringLiteral("Attributes")));
    FKeyWordsLabel->setText(L(QStringLiteral("Keywords for group")) + u':');
    FCommentLabel->setText(L(QStringLiteral("Comment for group")) + u':');
    FLabel3->setText(L(QStringLiteral("Related groups")) + u':');
    FCbAddKeywords->setText(L(QStringLiteral("Auto add keywords")));
    FCbInclude->setText(L(QStringLiteral("Include in quick access list")));
    FEditGroup1->setText(L(QStringLiteral("Edit group")));
    FSearchForGroup1->setText(L(QStringLiteral("Search for group photos")));
    FBtnOk->setText(L(QStringLiteral("Ok")));
    FBtnEdit->setText(L(QStringLiteral("Edit group")));
    // The edit button's width fits its caption.
    FBtnEdit->resize(std::max(FBtnEdit->sizeHint().width(), 75), FBtnEdit->sizeHint().height());
    FBtnOk->resize(75, FBtnOk->sizeHint().height());
    EndTranslate();
}

// Only the code of the passed group is used: the card reads its own copy by that code and owns it.
// With no repository or an unknown code it shows a message and closes without running modally.
// closeOwner is merely stored here and takes effect when the user searches for the group's photos.
void TFormQuickGroupInfo::Execute(QWidget* owner, const TGroup& group, bool closeOwner) {
    FCloseOwner = closeOwner;
    FOwner = owner;
    FGroup = FGroupsRepository ? FGroupsRepository->GetByCode(group.GroupCode, true) : nullptr;
    if (!FGroup) {
        ShowMessageBoxDB(this, L(QStringLiteral("Group not found!")), L(QStringLiteral("Warning")),
                         TD_ICON_WARNING, TD_BUTTON_OK);
        close();
        return;
    }
    FillCard();
    FixFormPosition();
    ShowModal();
    // From here on the edit and search commands do nothing, as both test FGroup first.
    FGroup.reset();
}

// Turns the name into a group and leaves the rest to Execute, which reads the group again by its
// code. That way a single path deals with a group that is missing.
void TFormQuickGroupInfo::ExecuteByName(QWidget* owner, const QString& groupName, bool closeOwner) {
    std::unique_ptr<TGroup> group =
        FGroupsRepository ? FGroupsRepository->GetByName(groupName, false) : nullptr;
    if (!group)
        group = std::make_unique<TGroup>(); // no code: the card tells the group is not found
    Execute(owner, *group, closeOwner);
}

// Needs FGroup. The order matters: the picture sets where the name field begins and may be what
// the column starts under, so it comes first. The heights are gathered once the controls are
// filled, then the tops are worked out, and the window is fixed to the resulting height at the
// end.
void TFormQuickGroupInfo::FillCard() {
    const TGroup& group = *FGroup;
    FGroupNameEdit->setText(group.GroupName);
    FRelatedGroups = group.RelatedGroups;
    FCbInclude->setChecked(group.IncludeInQuickList);
    if (group.GroupImage && !group.GroupImage->Empty()) {
        try {
            QImage picture;
            AssignGraphic(picture, *group.GroupImage);
            KeepProportions(picture, MaxPictureSide, MaxPictureSide);
            FGroupImage->setPixmap(QPixmap::fromImage(picture));
            // The label takes the size of the reduced picture, because the name field and the
            // column below are placed by the label's geometry.
            FGroupImage->resize(picture.size());
        } catch (const std::exception& e) {
            EventLogException(e);
        }
    }
    // QRect::right() is left + width - 1, hence the + 1. With the 48 pixel icon at x = 8 it is 55,
    // so the name starts at 64 and is 300 - 8 - 64 = 228 wide.
    const int nameLeft = FGroupImage->geometry().right() + 1 + Margin;
    FGroupNameEdit->setGeometry(nameLeft, Margin, ClientWidth - Margin - nameLeft,
                                FGroupNameEdit->sizeHint().height());

    FCommentMemo->setPlainText(group.GroupComment);
    FKeyWordsMemo->setPlainText(group.GroupKW);
    FCbAddKeywords->setChecked(group.GroupAddKW);
    const QDate date = QDateTimeFromDateTime(group.GroupDate).date();
    FDateEdit->setText(
        FormatStrings(L(QStringLiteral("Created %s")), {QLocale::system().toString(date, DatePicture)}));
    if (group.GroupAccess == 0)
        FAccessEdit->setText(L(QStringLiteral("Public group")));
    else if (group.GroupAccess == 1)
        FAccessEdit->setText(L(QStringLiteral("Private group")));
    FillRelatedGroups();

    TGroupCardHeights heights;
    heights.NameBottom = FGroupNameEdit->geometry().bottom() + 1;
    heights.ImageBottom = FGroupImage->geometry().bottom() + 1;
    heights.CommentLabel = FCommentLabel->height();
    // This height is computed from the text and not read from the control, which gets its size
    // only when the tops are known.
    heights.CommentMemo =
        GroupCommentMemoHeight(MemoLineCount(group.GroupComment), FCommentMemo->fontMetrics().height());
    heights.KeyWordsLabel = FKeyWordsLabel->height();
    heights.KeyWordsMemo = FKeyWordsMemo->height();
    heights.AddKeywords = FCbAddKeywords->height();
    heights.GroupsLabel = FLabel3->height();
    heights.Groups = FWllGroups->height();
    heights.Include = FCbInclude->height();
    heights.DateLabel = FDateLabel->height();
    heights.DateEdit = FDateEdit->height();
    heights.AccessLabel = FAccessLabel->height();
    heights.AccessEdit = FAccessEdit->height();
    heights.Buttons = FBtnOk->height();
    const TGroupCardTops tops = LayoutGroupCard(heights);
    const int fullWidth = ClientWidth - 2 * Margin;
    FCommentLabel->move(Margin, tops.CommentLabel);
    FCommentMemo->setGeometry(Margin, tops.CommentMemo, fullWidth, heights.CommentMemo);
    FKeyWordsLabel->move(Margin, tops.KeyWordsLabel);
    FKeyWordsMemo->move(Margin, tops.KeyWordsMemo);
    FCbAddKeywords->move(Margin, tops.AddKeywords);
    FLabel3->move(Margin, tops.GroupsLabel);
    FWllGroups->move(Margin, tops.Groups);
    FCbInclude->move(Margin, tops.Include);
    FDateLabel->move(Margin, tops.DateLabel);
    FDateEdit->move(Margin, tops.DateEdit);
    FAccessLabel->move(Margin, tops.AccessLabel);
    FAccessEdit->move(Margin, tops.AccessEdit);
    // The buttons are placed from the right edge: Ok, 75 wide, starts at 300 - 8 - 75 = 217, and
    // the edit button ends 5 pixels before it, growing to the left with its caption.
    FBtnOk->move(ClientWidth - Margin - FBtnOk->width(), tops.Buttons);
    FBtnEdit->move(FBtnOk->x() - 5 - FBtnEdit->width(), tops.Buttons);
    setFixedSize(ClientWidth, tops.ClientHeight);
    FWllGroups->ReallignList();
}

void TFormQuickGroupInfo::FillRelatedGroups() {
    // The links go before the image list they point to is emptied.
    FWllGroups->Clear();
    FGroupsImageList.Clear();
    const TGroups related = TGroups::CreateFromString(FRelatedGroups);
    QImage blank(16, 16, QImage::Format_BGR888);
    FillBitmapColor(blank, Theme().GetWindowColor());
    // Adds exactly one image per related group, since link i below shows image i. A group that is
    // unknown or has no readable picture gets the blank square in the window colour; leaving it
    // out would shift the icons of all groups after it.
    for (int i = 0; i < related.Count(); ++i) {
        QImage image = blank;
        const std::unique_ptr<TGroup> group =
            FGroupsRepository ? FGroupsRepository->GetByName(related.Items(i).GroupName, true) : nullptr;
        if (group) {
            const QImage picture = CenteredGroupPicture(*group, 16);
            if (!picture.isNull())
                image = picture;
        }
        FGroupsImageList.Add(image);
    }
    for (int i = 0; i < related.Count(); ++i) {
        Zarvik::TWebLink* link = FWllGroups->AddLink(false);
        link->SetText(related.Items(i).GroupName);
        link->SetImageList(&FGroupsImageList);
        link->SetImageIndex(i);
        link->setProperty("Tag", i);
        link->SetFontColor(Theme().GetWindowTextColor());
        connect(link, &Zarvik::TWebLink::OnClick, this, [this, i](QObject*) { RelatedGroupClick(i); });
    }
    if (related.Count() == 0) {
        auto* info = new QLabel(L(QStringLiteral("There are no related groups")));
        info->adjustSize();
        FWllGroups->AddControl(info, false);
    }
    FWllGroups->ReallignList();
}

// Parses the same string as FillRelatedGroups, so the index names the group of the clicked link.
// This card stays open under the new one, which gets no owner and therefore cannot close this one
// when it starts a search.
void TFormQuickGroupInfo::RelatedGroupClick(int index) {
    const TGroups related = TGroups::CreateFromString(FRelatedGroups);
    if (index < 0 || index >= related.Count())
        return;
    if (const std::shared_ptr<IGroupInfoForm> card = GroupInfoForm())
        card->ExecuteByName(nullptr, related.Items(index).GroupName, false);
}

void TFormQuickGroupInfo::BtnOkClick() {
    close();
}

void TFormQuickGroupInfo::EditGroupClick() {
    if (!FGroup)
        return;
    // The dialog works on a clone, which does not depend on FGroup: Execute drops that one as soon
    // as ShowModal returns.
    const std::unique_ptr<TGroup> group = FGroup->Clone();
    hide();
    // Lets pending events run, so that the hidden card is off the screen before the change dialog
    // opens.
    QCoreApplication::processEvents();
    EditGroup(*group);
    BtnOkClick();
}

void TFormQuickGroupInfo::GroupImageClick() {
    FPmGroupOptions->popup(FGroupImage->mapToGlobal(FGroupImage->rect().center()));
}

// The explorer is opened before the card closes because its path needs the name in FGroup. The
// card closes even when no explorer can be had. FOwner is a QPointer, so an owner destroyed in the
// meantime tests as null.
void TFormQuickGroupInfo::SearchForGroupClick() {
    if (!FGroup)
        return;
    if (const std::shared_ptr<IExplorerManager> manager = ExplorerManager())
        if (const std::shared_ptr<IExplorerForm> explorer = manager->NewExplorer(false)) {
            explorer->SetPath(GroupsPathPrefix + FGroup->GroupName);
            explorer->Show();
        }
    BtnOkClick();
    if (FCloseOwner && FOwner)
        FOwner->close();
}

void TFormQuickGroupInfo::showEvent(QShowEvent* event) {
    TDBForm::showEvent(event);
    FBtnOk->setFocus();
    // Wheel events go to the widget under the mouse, so the filter sits on the application. The
    // flag pairs this with hideEvent, as a window can be shown and hidden repeatedly.
    if (!FWheelFilter) {
        qApp->installEventFilter(this);
        FWheelFilter = true;
    }
}

void TFormQuickGroupInfo::hideEvent(QHideEvent* event) {
    if (FWheelFilter) {
        qApp->removeEventFilter(this);
        FWheelFilter = false;
    }
    TDBForm::hideEvent(event);
}

bool TFormQuickGroupInfo::eventFilter(QObject* watched, QEvent* event) {
    // While the card is visible, events of other windows pass here too; the active-window test
    // leaves their wheel alone. A wheel turn the list does not use goes on to its normal receiver.
    if (event->type() == QEvent::Wheel && isActiveWindow() && FWllGroups) {
        // The related groups scroll wherever the wheel turns while the mouse is over them.
        bool handled = false;
        FWllGroups->PerformMouseWheel(static_cast<QWheelEvent*>(event)->angleDelta().y(), handled);
        if (handled)
            return true;
    }
    if (watched == FGroupImage && event->type() == QEvent::MouseButtonPress &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        GroupImageClick();
        // Ends the event here. The picture also has this card as its own filter, which would
        // otherwise get the same press and open the menu again.
        return true;
    }
    return TDBForm::eventFilter(watched, event);
}

void TFormQuickGroupInfo::InterfaceDestroyed() {
    // The interface may be released from within one of the card's own handlers, so the deletion
    // waits for the event loop.
    deleteLater();
}

// A form already registered for the interface stays, whatever its class.
void RegisterGroupInfoForm(TFormInterfaces& registry) {
    if (!registry.IsRegistered<IGroupInfoForm>())
        registry.RegisterFormInterface<IGroupInfoForm, TFormQuickGroupInfo>();
}
