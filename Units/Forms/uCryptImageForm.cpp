/*
 * Runs the password dialog for encrypting items and the cipher menu that sits behind a link in it.
 * FormCreate builds the controls first and then binds a chooser to the link and menu, which stores
 * a pick in the settings and makes it the default cipher. QueryPassword shows the dialog modally;
 * Accept checks the input and fills FPassword, and Finish ends the dialog. An empty FPassword is
 * the sign of a cancel, so EncryptObjects starts no worker on it. DecryptObjects skips the dialog
 * and looks for a known password or asks for one before it starts the worker.
 */
#include "uCryptImageForm.h"

#include "DECCipherBlowfish.h"
#include "Zarvik.Controls.WatermarkedEdit.h"
#include "Zarvik.Controls.WebLink.h"
#include "uControlHelpers.h"
#include "uCryptFileFormat.h"
#include "uDBManager.h"
#include "uFileUtils.h"
#include "uMediaItem.h"
#include "uMessageBoxDB.h"
#include "uSessionPasswords.h"
#include "uSettings.h"

#include <QCheckBox>
#include <QCursor>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPushButton>

namespace {

const QString CipherPrefix = QStringLiteral("TCipher_");
const QString TagProperty = QStringLiteral("Tag");
const char* const IdentityProperty = "CipherIdentity";

const QString CaptionText = QStringLiteral("Encrypt objects");
const QString MismatchText = QStringLiteral("Passwords do not match!");
const QString NoPasswordText = QStringLiteral("Please enter a password: nothing is encrypted without one.");
const QString ErrorText = QStringLiteral("Error");
const QString PasswordIcon = QStringLiteral("PASSWORD");

constexpr int Margin = 8;
constexpr int ClientWidth = 280;
constexpr int Gap = 3;
constexpr int SectionGap = 6;
constexpr int PasswordFontSize = 19;
constexpr int IconSize = 16;

using namespace CryptImageFormNames;

} // namespace

// Works on a copy, since remove() changes the string in place: "TCipher_Blowfish" with a figure of
// 64 gives "Blowfish - 64". A name without the prefix stays whole.
QString CipherMenuCaption(const QString& className, int figure) {
    return QString(className).remove(CipherPrefix) + QStringLiteral(" - ") + QString::number(figure);
}

TCryptImageThreadOptions CryptOptionsFor(const TMediaItemCollection& items, const QString& password,
                                         int options, int action) {
    TCryptImageThreadOptions result;
    // Unselected items are copied too, so one index fits Files, IDs and Selected alike. The worker
    // skips the unselected ones by their flag; leaving them out of one list alone would pair files
    // with the wrong records.
    for (int i = 0; i < items.Count(); ++i) {
        const TMediaItem& item = items.Items(i);
        result.Files.append(item.FileName);
        result.IDs.push_back(item.ID);
        result.Selected.push_back(item.Selected);
    }
    result.Password = password;
    result.Options = options;
    result.Action = action;
    return result;
}

// The link is the QObject parent, so the chooser is freed with it. The menu is only borrowed and
// has to live as long as the link can be clicked.
TPasswordMethodChanger::TPasswordMethodChanger(Zarvik::TWebLink* link, QMenu* menu, bool storeAtOnce)
    : QObject(link), FLink(link), FMenu(menu), FStoreAtOnce(storeAtOnce) {
    connect(FLink, &Zarvik::TWebLink::OnClick, this, [this] {
        const QPoint cursor = QCursor::pos();
        PopupMenuEx(FMenu, cursor.x(), cursor.y());
    });
    const std::vector<TDECCipherClass> offered = OfferedCryptCiphers();
    // Read before the loop, because the first Choose below may already write this setting when the
    // chooser stores at once. The setting is a signed integer while identities are unsigned:
    // 0xFFFFFFFF is kept as -1, and the cast back to quint32 restores it for the comparison.
    const auto stored = quint32(AppSettings().ReadInteger(CryptOptionsSection, DefaultCryptClassKey,
                                                          qint32(TCipher_Blowfish::Class()->Identity())));
    for (const TDECCipherClass cipherClass : offered) {
        QAction* entry =
            FMenu->addAction(CipherMenuCaption(cipherClass->Name(), CryptCipherFigure(cipherClass)));
        entry->setProperty(IdentityProperty, cipherClass->Identity());
        connect(entry, &QAction::triggered, this, [this, entry] { Choose(entry); });
        // The first entry is chosen as a fallback and a later match replaces it. With ciphers A,
        // B, C and B stored, A is chosen, then B, and C is left alone; with an unknown identity
        // stored, A remains.
        if (!FChosen || cipherClass->Identity() == stored)
            Choose(entry);
    }
}

void TPasswordMethodChanger::Choose(QAction* entry) {
    // The other entries are unmarked first and the chosen one is marked last, so a single entry
    // carries the mark however often the choice changes.
    for (QAction* other : FMenu->actions())
        if (other != entry)
            SetMenuItemExclusive(other, false);
    SetMenuItemExclusive(entry, true);
    FChosen = true;
    FIdentity = entry->property(IdentityProperty).toUInt();
    // A menu text may hold '&' as the mark of a shortcut letter; it is taken out of the copy shown
    // on the link, and the menu entry keeps its own text.
    FLink->SetText(QString(entry->text()).remove(u'&'));
    // The link takes the size of its new text.
    FLink->ForceRefresh();
    FLink->setProperty(qPrintable(TagProperty), qint32(FIdentity));
    if (FStoreAtOnce)
        Store();
}

void TPasswordMethodChanger::Store() {
    // Nothing is chosen when no cipher was offered. FIdentity is then still 0 and must not reach
    // the settings or the default cipher.
    if (!FChosen)
        return;
    // The setting serves later runs and ChangeDefaultCipher the present one, so both are updated
    // together.
    AppSettings().WriteInteger(CryptOptionsSection, DefaultCryptClassKey, qint32(FIdentity));
    ChangeDefaultCipher(CipherClassOfIdentity(FIdentity));
}

void TPasswordSettingsDBForm::FormCreate() {
    // Has to come first: the link and menu getters return null until this step has made the
    // controls, and the chooser connects to them in its constructor.
    PasswordSettingsFormCreate();
    FMethodChanger =
        new TPasswordMethodChanger(GetPaswordLink(), GetPasswordSettingsPopupMenu(), StoresCipherAtOnce());
}

TCryptImageForm::TCryptImageForm(TFormInterfaces& registry) : FRegistry(registry) {
    setWindowFlag(Qt::Dialog);
    SetPosition(TPosition::poScreenCenter);
}

void TCryptImageForm::PasswordSettingsFormCreate() {
    // Taken once here, so a later change of the current collection does not reach this window
    // unless SetContext is called.
    FContext = DBManagerInstance().DBContext();
    setWindowTitle(L(CaptionText));
    auto passwordEdit = [this](const QString& name, const QString& watermark) {
        auto* edit = new Zarvik::TWatermarkedEdit(this);
        edit->setObjectName(name);
        edit->setEchoMode(QLineEdit::Password);
        QFont font = edit->font();
        font.setPixelSize(PasswordFontSize);
        edit->setFont(font);
        edit->SetWatermarkText(L(watermark));
        // Enter in either password box does the same as the Ok button, checks included.
        connect(edit, &QLineEdit::returnPressed, this, [this] { Accept(); });
        return edit;
    };
    // The colon is added after translation, so the translated texts are looked up without it.
    auto label = [this](const QString& name, const QString& text) {
        auto* result = new QLabel(L(text) + u':', this);
        result->setObjectName(name);
        return result;
    };
    auto checkBox = [this](const QString& name, const QString& text) {
        auto* box = new QCheckBox(L(text), this);
        box->setObjectName(name);
        return box;
    };
    FLbPassword = label(PasswordLabel, QStringLiteral("Enter password for selected objects"));
    FEdPassword = passwordEdit(CryptImageFormNames::Password, QStringLiteral("Password"));
    FLbPasswordConfirm = label(ConfirmLabel, QStringLiteral("Confirm password"));
    FEdPasswordConfirm = passwordEdit(Confirm, QStringLiteral("Confirm password"));
    FCbShowPassword = checkBox(ShowPassword, QStringLiteral("Show password"));
    FCbSavePasswordForSession = checkBox(SaveForSession, QStringLiteral("Save password for session"));
    FCbSavePasswordForSession->setChecked(AutoSaveSessionPasswords());
    FCbSavePasswordPermanent = checkBox(SavePermanent, QStringLiteral("Save password in settings"));
    FCbSavePasswordPermanent->setChecked(AutoSaveINIPasswords());
    FBtCancel = new QPushButton(L(QStringLiteral("Cancel")), this);
    FBtCancel->setObjectName(CryptImageFormNames::Cancel);
    FBtOk = new QPushButton(L(QStringLiteral("Ok")), this);
    FBtOk->setObjectName(Ok);
    FWblMethod = new Zarvik::TWebLink(this);
    FWblMethod->setObjectName(CipherLinkName);
    FWblMethod->SetIconWidth(IconSize);
    FWblMethod->SetIconHeight(IconSize);
    FWblMethod->LoadFromResource(PasswordIcon);
    FPmCryptMethod = new QMenu(this);
    FPmCryptMethod->setObjectName(CipherMenuName);

    // Leaves the margin on both sides: 280 - 2 * 8 = 264 pixels for each full-width control.
    const int width = ClientWidth - 2 * Margin;
    int y = Margin;
    // Stacks controls downwards: each one gets its preferred height at the current y, then y moves
    // past it and the gap. The order of the calls is therefore the order on screen.
    auto place = [&](QWidget* widget, int gapAfter) {
        widget->setGeometry(Margin, y, width, widget->sizeHint().height());
        y += widget->height() + gapAfter;
    };
    place(FLbPassword, Gap);
    place(FEdPassword, SectionGap);
    place(FLbPasswordConfirm, Gap);
    place(FEdPasswordConfirm, SectionGap);
    place(FCbShowPassword, Gap);
    place(FCbSavePasswordForSession, Gap);
    place(FCbSavePasswordPermanent, SectionGap);
    // Only moved, not sized, because the link takes its size from the cipher name that the chooser
    // sets later. The row is reserved by the icon height instead: 16 + 2 * 3 + 6 = 28 pixels.
    FWblMethod->move(Margin, y);
    y += IconSize + 2 * Gap + SectionGap;
    // The buttons are at least 75 pixels wide and grow with a longer translation. They need their
    // final width before the lines below align them from the right edge.
    for (QPushButton* button : {FBtOk, FBtCancel})
        button->resize(std::max(75, button->sizeHint().width()), button->sizeHint().height());
    FBtOk->move(ClientWidth - Margin - FBtOk->width(), y);
    FBtCancel->move(FBtOk->x() - Gap - FBtCancel->width(), y);
    // QRect::bottom() is top + height - 1, so the 1 is added back: a button at y 300 and 25 high
    // has bottom 324, and the window becomes 324 + 1 + 8 = 333 high.
    setFixedSize(ClientWidth, FBtOk->geometry().bottom() + 1 + Margin);

    connect(FBtOk, &QPushButton::clicked, this, [this] { Accept(); });
    connect(FBtCancel, &QPushButton::clicked, this, [this] { Finish(false); });
    connect(FCbShowPassword, &QCheckBox::toggled, this, [this] { ShowPasswordChanged(); });
    FPassword.clear();
    FOptions = 0;
}

// A password in clear needs no second entry, so the confirmation is hidden, and Accept skips the
// comparison on the same check box. The positions are fixed, so the row stays blank and the other
// controls don't move.
void TCryptImageForm::ShowPasswordChanged() {
    const bool shown = FCbShowPassword->isChecked();
    FEdPassword->setEchoMode(shown ? QLineEdit::Normal : QLineEdit::Password);
    FLbPasswordConfirm->setVisible(!shown);
    FEdPasswordConfirm->setVisible(!shown);
}

void TCryptImageForm::Accept() {
    const QString password = FEdPassword->text();
    if (password.isEmpty()) {
        // Ok must not look broken: the window stays for the password.
        MessageBoxDB(this, L(NoPasswordText), L(ErrorText), TD_ICON_ERROR, TD_BUTTON_OK);
        FEdPassword->setFocus();
        return;
    }
    if (!FCbShowPassword->isChecked() && password != FEdPasswordConfirm->text()) {
        MessageBoxDB(this, L(MismatchText), L(ErrorText), TD_ICON_ERROR, TD_BUTTON_OK);
        return;
    }
    // Reached only after both checks passed, so a refused password is neither returned nor
    // remembered. The two check boxes are independent: the password may go to the session, the
    // settings, both or neither.
    FPassword = password;
    if (FCbSavePasswordForSession->isChecked())
        SessionPasswords().AddForSession(password);
    if (FCbSavePasswordPermanent->isChecked())
        SessionPasswords().SaveInSettings(password);
    Finish(true);
}

// A cancel wipes FPassword because QueryPassword returns that field and does not look at the modal
// result.
void TCryptImageForm::Finish(bool ok) {
    if (!ok)
        FPassword.clear();
    SetModalResult(ok ? mrOk : mrCancel);
    close();
}

void TCryptImageForm::keyPressEvent(QKeyEvent* event) {
    // Escape is handled here and not passed on, so it takes the same path as the Cancel button.
    if (event->key() == Qt::Key_Escape) {
        Finish(false);
        return;
    }
    TPasswordSettingsDBForm::keyPressEvent(event);
}

TEncryptImageOptions TCryptImageForm::QueryPassword(const QString& caption) {
    setWindowTitle(caption.isEmpty() ? L(CaptionText) : caption);
    // Cleared before showing, so a window used again cannot return the earlier answer. It also
    // makes closing by the title bar count as a cancel, since only Accept fills the field.
    FPassword.clear();
    FOptions = 0;
    FEdPassword->setFocus();
    ShowModal();
    return {FPassword, FOptions};
}

// The owner given by the caller, not this dialog, becomes the worker's owner.
void TCryptImageForm::EncryptObjects(QObject* owner, const QString& caption,
                                     const TMediaItemCollection& items) {
    const TEncryptImageOptions answer = QueryPassword(caption);
    if (answer.Password.isEmpty())
        return;
    TCryptingImagesThread::Start(owner,
                                 CryptOptionsFor(items, answer.Password, answer.Options, ActionEncryptImages),
                                 FContext, FRegistry);
}

// The current item alone decides whether a password can be found, but the worker gets the whole
// list with its selection flags and looks up a password again for each file it decrypts.
void TCryptImageForm::DecryptObjects(QObject* owner, const TMediaItemCollection& items) {
    const int current = items.CurrentIndex();
    // A negative index means there is no current item; it must not be used to read from the list.
    if (current < 0)
        return;
    const QString fileName = items.Items(current).FileName;
    QString password = SessionPasswords().FindForFile(fileName);
    // The user is asked only when no known password fits and the file exists, since the request
    // window works from the file itself.
    if (password.isEmpty() && FileExistsSafe(fileName))
        password = RequestPasswordForm(FRegistry)->ForImage(fileName);
    if (password.isEmpty())
        return;
    TCryptingImagesThread::Start(owner, CryptOptionsFor(items, password, 0, ActionDecryptImages), FContext,
                                 FRegistry);
    close();
}

void TCryptImageForm::InterfaceDestroyed() {
    // Deletion waits for the event loop, so a method of this window that is still running can
    // finish first.
    deleteLater();
}

void RegisterCryptImageForm(TFormInterfaces& registry) {
    registry.RegisterFormInterface(IEncryptForm::IID, [&registry] {
        TCryptImageForm* form = CreateForm<TCryptImageForm>(registry);
        // std::any gives a value back only under its exact type. Without the cast it would hold a
        // TCryptImageForm*, and asking it for an IEncryptForm* would fail.
        return TFormInstance{form, std::any(static_cast<IEncryptForm*>(form))};
    });
}
