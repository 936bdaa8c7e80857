/*
 * Asks for a password in one modal window that adapts to the kind of request. The For... methods
 * each build a TPasswordRequest and pass it to Run, which resets the fields, lays the controls out
 * and blocks in ShowModal. Accept tests the typed text through IsPasswordAcceptedFor and stores it
 * in FPassword only when it passes; after a cancel FPassword is empty, and that is what the caller
 * gets. RegisterPasswordForm makes the window available through the form registry and to the image
 * loading.
 */
#include "uPassWordForm.h"

#include "Zarvik.Controls.WatermarkedEdit.h"
#include "uCRC32.h"
#include "uCollectionManager.h"
#include "uControlHelpers.h"
#include "uCryptFileFormat.h"
#include "uDBIcons.h"
#include "uImageLoading.h"
#include "uMessageBoxDB.h"
#include "uPathUtils.h"
#include "uSessionPasswords.h"
#include "uSettings.h"
#include "uStringUtils.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QStyledItemDelegate>

namespace {

const QString CaptionText = QStringLiteral("Password is required");
const QString FileTitleText = QStringLiteral("Enter password to file \"%s\" here:");
const QString GroupTitleText =
    QStringLiteral("Enter password for group of files (press \"Show files\" to see list) here:");
const QString WatermarkText = QStringLiteral("Enter your password here");
const QString InvalidText = QStringLiteral("Password is invalid!");
const QString ErrorText = QStringLiteral("Error");
constexpr int ShortFileNameLength = 30;

constexpr int Margin = 8;
constexpr int TitleWidth = 305;
constexpr int TitleHeight = 30;
constexpr int GroupTitleHeight = 50;
constexpr int Gap = 3;
constexpr int EditGap = 5;
constexpr int EndGap = 5;
constexpr int ListHeight = 120;
constexpr int PasswordFontSize = 19;
constexpr int IconSize = 16;
constexpr int TextIndent = 20;
constexpr int EntryLines = 3;

using namespace PasswordFormNames;

// Each file with the PASSWORD icon at the left and its word-wrapped name beside it.
class TPasswordFileDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        const bool selected = option.state.testFlag(QStyle::State_Selected);
        const QPalette& palette = option.palette;
        // The base class paints nothing here, so background and selection have to be drawn before
        // icon and text.
        painter->fillRect(option.rect, selected ? palette.highlight() : palette.base());
        const QImage icon = Icons().GetIconByIndex(DB_IC_PASSWORD);
        if (!icon.isNull())
            painter->drawImage(QRect(option.rect.left(), option.rect.top(), IconSize, IconSize), icon);
        painter->setPen(selected ? palette.highlightedText().color() : palette.text().color());
        // The name starts 16 + 20 = 36 pixels from the left, with or without an icon, so that the
        // names stay aligned.
        const QRect text = option.rect.adjusted(IconSize + TextIndent, 0, 0, 0);
        painter->drawText(text, Qt::AlignLeft | Qt::AlignTop | Qt::TextWrapAnywhere,
                          index.data(Qt::DisplayRole).toString());
    }
    // The row height does not depend on the length of the name: at a line height of 15 it is 15 *
    // 3 + 5 = 50 pixels.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        return {QStyledItemDelegate::sizeHint(option, index).width(),
                option.fontMetrics.height() * EntryLines + EndGap};
    }
};

// The central loading's question, answered by a new password window each time.
class TImagePasswordRequest : public IRequestImagePassword {
public:
    // Only a reference is kept, so the registry must outlive this object.
    explicit TImagePasswordRequest(TFormInterfaces& registry) : FRegistry(registry) {}
    QString ForImage(const QString& fileName) override {
        return RequestPasswordForm(FRegistry)->ForImage(fileName);
    }

private:
    TFormInterfaces& FRegistry;
};

} // namespace

TPasswordBoxes PasswordBoxesFor(const TPasswordRequest& request) {
    const auto kind = request.Kind;
    const bool byFile = kind == TPasswordRequestKind::prkFile || kind == TPasswordRequestKind::prkBlob;
    const bool notCheckValue = kind != TPasswordRequestKind::prkCheckValue;
    // The values go to the fields by position, so this order must follow the declaration of
    // TPasswordBoxes. A check value request turns the second and third off; a group request turns
    // the last on.
    return {byFile, notCheckValue, notCheckValue, request.OfferDoNotAskAgain,
            kind == TPasswordRequestKind::prkManyFiles};
}

// Two computations count as a match: StringCRC on the text itself and the CRC32 of its
// Windows-1252 bytes, which CalcAnsiStringCRC32 returns through its second argument.
bool PasswordMatchesCheckValue(const QString& password, quint32 checkValue) {
    quint32 ansi = 0;
    CalcAnsiStringCRC32(ToWindows1252(password), ansi);
    return StringCRC(password) == checkValue || ansi == checkValue;
}

bool IsPasswordAcceptedFor(const TPasswordRequest& request, const QString& password) {
    // For these two kinds the check value alone decides; no file is opened.
    if (request.Kind == TPasswordRequestKind::prkCheckValue ||
        request.Kind == TPasswordRequestKind::prkManyFiles)
        return PasswordMatchesCheckValue(password, request.CheckValue);
    bool accepted = true;
    if (!request.FileName.isEmpty())
        accepted = IsValidPasswordForFile(request.FileName, password);
    // When there is a blob its verdict replaces the file's. ForBlob sends no file name, so there
    // only the blob is tested.
    if (request.Blob)
        accepted = IsValidPasswordForBlob(*request.Blob, password);
    return accepted;
}

TPassWordForm::TPassWordForm() {
    setWindowFlag(Qt::Dialog);
    SetPosition(TPosition::poScreenCenter);
}

void TPassWordForm::FormCreate() {
    setWindowTitle(L(CaptionText));
    FLbTitle = new QLabel(this);
    FLbTitle->setObjectName(Title);
    FLbTitle->setWordWrap(true);
    FLbTitle->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    FEdPassword = new Zarvik::TWatermarkedEdit(this);
    FEdPassword->setObjectName(PasswordFormNames::Password);
    FEdPassword->setEchoMode(QLineEdit::Password);
    QFont font = FEdPassword->font();
    font.setPixelSize(PasswordFontSize);
    FEdPassword->setFont(font);
    FEdPassword->SetWatermarkText(L(WatermarkText));
    // The filter sees Enter before the edit field does; see eventFilter.
    FEdPassword->installEventFilter(this);
    FCbSavePassToSession = new QCheckBox(L(QStringLiteral("Save password for session")), this);
    FCbSavePassToSession->setObjectName(SaveToSession);
    // The settings give the first state of both save boxes; Layout may add a tick to this one
    // later.
    FCbSavePassToSession->setChecked(AutoSaveSessionPasswords());
    FCbSavePassPermanent = new QCheckBox(L(QStringLiteral("Save password in settings")), this);
    FCbSavePassPermanent->setObjectName(SavePermanent);
    FCbSavePassPermanent->setChecked(AutoSaveINIPasswords());
    FCbDoNotAskAgain = new QCheckBox(L(QStringLiteral("Don't ask again")), this);
    FCbDoNotAskAgain->setObjectName(DoNotAskAgain);
    FBtCancel = new QPushButton(L(QStringLiteral("Cancel")), this);
    FBtCancel->setObjectName(PasswordFormNames::Cancel);
    FBtOk = new QPushButton(L(QStringLiteral("OK")), this);
    FBtOk->setObjectName(Ok);
    FBtCancelForFiles = new QPushButton(L(QStringLiteral("Show files")), this);
    FBtCancelForFiles->setObjectName(ShowFiles);
    FLbInfo = new QLabel(L(QStringLiteral("These files have the same password (hashes are equals)")), this);
    FLbInfo->setObjectName(Info);
    FLbInfo->setWordWrap(true);
    FInfoListBox = new QListWidget(this);
    FInfoListBox->setObjectName(Files);
    // A view does not take ownership of its delegate, so the list is made its parent and deletes
    // it.
    FInfoListBox->setItemDelegate(new TPasswordFileDelegate(FInfoListBox));
    // With this policy the list builds its context menu from its own actions, so adding the action
    // below is enough.
    FInfoListBox->setContextMenuPolicy(Qt::ActionsContextMenu);
    auto* copyText = new QAction(L(QStringLiteral("Copy text")), FInfoListBox);
    copyText->setObjectName(CopyText);
    FInfoListBox->addAction(copyText);
    FBtHideDetails = new QPushButton(L(QStringLiteral("Hide list")), this);
    FBtHideDetails->setObjectName(HideList);
    FPmCloseAction = new QMenu(this);
    FPmCloseAction->setObjectName(CloseAction);
    QAction* close = FPmCloseAction->addAction(L(QStringLiteral("Close")));
    QAction* skip = FPmCloseAction->addAction(L(QStringLiteral("Skip these files")));

    connect(FBtOk, &QPushButton::clicked, this, [this] { Accept(); });
    connect(FBtCancel, &QPushButton::clicked, this, [this] { Cancel(); });
    connect(FBtCancelForFiles, &QPushButton::clicked, this,
            [this] { ShowFileList(!FInfoListBox->isVisible()); });
    connect(FBtHideDetails, &QPushButton::clicked, this, [this] { ShowFileList(false); });
    connect(close, &QAction::triggered, this, [this] {
        FPassword.clear();
        SetModalResult(mrCancel);
        this->close();
    });
    // Ends like Close, with an empty password, but FSkip lets ForManyFiles tell its caller to pass
    // over the group.
    connect(skip, &QAction::triggered, this, [this] {
        FPassword.clear();
        FSkip = true;
        SetModalResult(mrCancel);
        this->close();
    });
    connect(copyText, &QAction::triggered, this, [this] {
        QStringList lines;
        for (int i = 0; i < FInfoListBox->count(); ++i)
            lines.append(FInfoListBox->item(i)->text());
        QApplication::clipboard()->setText(lines.join(u'\n'));
    });
    FPassword.clear();
    // FRequest still has its default values here; Run lays the window out again for the real
    // request.
    Layout();
}

// Each control is placed from the bottom of the one above it, so a line moved up would work with
// old geometry. It must run again whenever FRequest changes, since the kind decides heights,
// visibility and which boxes are enabled.
void TPassWordForm::Layout() {
    const bool group = FRequest.Kind == TPasswordRequestKind::prkManyFiles;
    const TPasswordBoxes boxes = PasswordBoxesFor(FRequest);
    FLbTitle->setGeometry(Margin, Margin, TitleWidth, group ? GroupTitleHeight : TitleHeight);
    FEdPassword->setGeometry(Margin, ControlAfterBottom(FLbTitle, EditGap), TitleWidth,
                             FEdPassword->sizeHint().height());
    FCbSavePassToSession->setGeometry(Margin, ControlAfterBottom(FEdPassword, EditGap), TitleWidth,
                                      FCbSavePassToSession->sizeHint().height());
    FCbSavePassPermanent->setGeometry(Margin, ControlAfterBottom(FCbSavePassToSession, Gap), TitleWidth,
                                      FCbSavePassPermanent->sizeHint().height());
    FCbDoNotAskAgain->setGeometry(Margin, ControlAfterBottom(FCbSavePassPermanent, Gap), TitleWidth,
                                  FCbDoNotAskAgain->sizeHint().height());
    FCbDoNotAskAgain->setVisible(boxes.DoNotAskAgainVisible);
    FCbSavePassToSession->setEnabled(boxes.SessionEnabled);
    FCbSavePassPermanent->setEnabled(boxes.SettingsEnabled);
    FCbDoNotAskAgain->setEnabled(boxes.DoNotAskAgainEnabled);
    // A tick is only added here, not removed, so for other requests the box keeps the state it
    // had.
    if (boxes.SessionTicked)
        FCbSavePassToSession->setChecked(true);

    // A hidden box leaves no hole: the buttons move up below the last visible one.
    QWidget* above = boxes.DoNotAskAgainVisible ? FCbDoNotAskAgain : FCbSavePassPermanent;
    const int buttonsTop = ControlAfterBottom(above, Gap);
    // The sizes come first because the positions below subtract the widths. A long translated
    // caption may widen a button beyond 75.
    for (QPushButton* button : {FBtOk, FBtCancel, FBtCancelForFiles, FBtHideDetails})
        button->resize(std::max(75, button->sizeHint().width()), button->sizeHint().height());
    // The right edge is 8 + 305 = 313. Buttons 75 wide put OK at 238 and Cancel at 238 - 3 - 75 =
    // 160.
    const int right = Margin + TitleWidth;
    FBtOk->move(right - FBtOk->width(), buttonsTop);
    FBtCancel->move(FBtOk->x() - Gap - FBtCancel->width(), buttonsTop);
    FBtCancelForFiles->move(Margin, buttonsTop);
    FBtCancelForFiles->setVisible(group);
    // The list and its neighbours get their places even while hidden, so ShowFileList only has to
    // switch visibility and fit the height.
    FLbInfo->setGeometry(Margin, ControlAfterBottom(FBtOk, Gap), TitleWidth,
                         FLbInfo->heightForWidth(TitleWidth));
    FInfoListBox->setGeometry(Margin, ControlAfterBottom(FLbInfo, Gap), TitleWidth, ListHeight);
    FBtHideDetails->move(right - FBtHideDetails->width(), ControlAfterBottom(FInfoListBox, Gap));
    ShowFileList(false);
}

void TPassWordForm::ShowFileList(bool show) {
    FLbInfo->setVisible(show);
    FInfoListBox->setVisible(show);
    FBtHideDetails->setVisible(show);
    FitHeight();
}

void TPassWordForm::FitHeight() {
    const bool group = FRequest.Kind == TPasswordRequestKind::prkManyFiles;
    // QRect::bottom() is the last row inside the button, hence the + 1.
    int height = FBtOk->geometry().bottom() + 1 + (group ? Gap : EndGap);
    // The hide button is the lowest control of the open list and stands for it here. isVisibleTo
    // also answers correctly before the window is shown, when isVisible would still be false.
    if (FBtHideDetails->isVisibleTo(this))
        height = FBtHideDetails->geometry().bottom() + 1 + Gap;
    setFixedSize(Margin * 2 + TitleWidth, height);
}

QString TPassWordForm::Run(const TPasswordRequest& request, const QString& title) {
    // Must be set before Layout, which reads the kind from it.
    FRequest = request;
    // Cleared up front, so a window closed by its frame button also returns an empty string and
    // not the previous password.
    FPassword.clear();
    FEdPassword->clear();
    FLbTitle->setText(title);
    Layout();
    FEdPassword->setFocus();
    ShowModal();
    return FPassword;
}

// The mark %s is replaced after the translation, so a translated title has to keep it. The path is
// shortened for the title only; the request carries the full name, which the check needs.
QString TPassWordForm::ForImage(const QString& fileName) {
    return Run({TPasswordRequestKind::prkFile, fileName, std::nullopt, 0, false},
               L(FileTitleText).replace(QStringLiteral("%s"), ShortenPath(fileName, ShortFileNameLength)));
}

QString TPassWordForm::ForImageEx(const QString& fileName, bool& askAgain) {
    const QString password =
        Run({TPasswordRequestKind::prkFile, fileName, std::nullopt, 0, true},
            L(FileTitleText).replace(QStringLiteral("%s"), ShortenPath(fileName, ShortFileNameLength)));
    // Read after the window has closed, whichever way it ended, so the user can refuse the
    // password and the next question together.
    askAgain = !FCbDoNotAskAgain->isChecked();
    return password;
}

QString TPassWordForm::ForBlob(const QByteArray& blob, const QString& fileName) {
    // The file name goes into the title alone. It stays empty in the request, so Accept neither
    // tests that file nor scans its folder.
    return Run({TPasswordRequestKind::prkBlob, QString(), blob, 0, false},
               L(FileTitleText).replace(QStringLiteral("%s"), ShortenPath(fileName, ShortFileNameLength)));
}

QString TPassWordForm::ForFileWithHash(const QString& fileName, quint32 checkValue) {
    // The name takes no part in the check; the check value decides.
    return Run({TPasswordRequestKind::prkCheckValue, fileName, std::nullopt, checkValue, false},
               L(FileTitleText).replace(QStringLiteral("%s"), ShortenPath(fileName, ShortFileNameLength)));
}

QString TPassWordForm::ForManyFiles(const QStringList& fileNames, quint32 checkValue, bool& skip) {
    // The caller's value goes in and comes back unchanged unless the user picks "Skip these
    // files".
    FSkip = skip;
    FInfoListBox->clear();
    FInfoListBox->addItems(fileNames);
    // The list is filled before Run because Run blocks until the window is closed.
    const QString password = Run(
        {TPasswordRequestKind::prkManyFiles, QString(), std::nullopt, checkValue, false}, L(GroupTitleText));
    skip = FSkip;
    return password;
}

void TPassWordForm::Accept() {
    const QString typed = FEdPassword->text();
    // A refused password leaves the window open with the text still in the field, so it can be
    // corrected.
    if (!IsPasswordAcceptedFor(FRequest, typed)) {
        MessageBoxDB(this, L(InvalidText), L(ErrorText), TD_ICON_ERROR, TD_BUTTON_OK);
        return;
    }
    FPassword = typed;
    const bool session = FCbSavePassToSession->isChecked();
    const bool saved = FCbSavePassPermanent->isChecked();
    // Both stores are filled before the folder scan below, so the scan can already use the new
    // password.
    if (session)
        SessionPasswords().AddForSession(typed);
    if (saved)
        SessionPasswords().SaveInSettings(typed);
    // The folder's files that can now be read are indexed.
    if ((session || saved) && !FRequest.FileName.isEmpty())
        if (const auto manager = CollectionManager())
            manager->ScanCollectionFolder(QFileInfo(FRequest.FileName).absolutePath());
    SetModalResult(mrOk);
    close();
}

void TPassWordForm::Cancel() {
    // For a group this does not close the window: the menu below the button offers Close and Skip,
    // and their handlers do the closing. Dismissing the menu returns to the window.
    if (FRequest.Kind == TPasswordRequestKind::prkManyFiles) {
        const QPoint below = GetControlBottomLeftOnScreen(FBtCancel);
        PopupMenuEx(FPmCloseAction, below.x(), below.y());
        return;
    }
    FPassword.clear();
    SetModalResult(mrCancel);
    close();
}

bool TPassWordForm::eventFilter(QObject* watched, QEvent* event) {
    if (watched == FEdPassword && event->type() == QEvent::KeyPress) {
        // The cast is valid because a KeyPress event is a QKeyEvent; the type test above must stay
        // in front of it.
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            // Shift+Enter adds the text to the session passwords without testing it and keeps the
            // window open, so several can be entered in a row.
            if (key->modifiers().testFlag(Qt::ShiftModifier))
                SessionPasswords().AddForSession(FEdPassword->text());
            else
                Accept();
            // Swallows the key, so neither the edit field nor the window handles the same Enter
            // again.
            return true;
        }
    }
    return TDBForm::eventFilter(watched, event);
}

void TPassWordForm::keyPressEvent(QKeyEvent* event) {
    // Escape closes at once, also for a group, where the Cancel button would open its menu; FSkip
    // keeps its value.
    if (event->key() == Qt::Key_Escape) {
        FPassword.clear();
        SetModalResult(mrCancel);
        close();
        return;
    }
    TDBForm::keyPressEvent(event);
}

void TPassWordForm::InterfaceDestroyed() {
    // The call may come while one of the form's own methods is still running, so the deletion
    // waits for the event loop.
    deleteLater();
}

void RegisterPasswordForm(TFormInterfaces& registry) {
    registry.RegisterFormInterface<IRequestPasswordForm, TPassWordForm>();
    // The image loading gets its own small request object, which opens the form through the same
    // registry.
    SetImagePasswordRequest(std::make_shared<TImagePasswordRequest>(registry));
}
