#pragma once
// The encrypt dialog and the cipher chooser. TCryptImageForm asks for a new password (twice, or once
// shown in clear), can keep it for the session or in the saved list, shows the cipher new files get
// and lets the user pick another, and starts the crypt worker. The chooser (TPasswordMethodChanger)
// is a menu of the offered ciphers behind a link; every window deriving TPasswordSettingsDBForm has
// one. The choice is stored ("Options"\"DefaultCryptClass") and becomes the process-wide default
// cipher for the rest of the run: at once, or, in a window that keeps its edits only on Ok, on that Ok.
// GUI thread only.

#include "uCryptingImagesThread.h"
#include "uThreadForm.h"
#include "uWindowInterfaces.h"

#include <QObject>

class QAction;
class QCheckBox;
class QLabel;
class QMenu;
class QPushButton;
namespace Zarvik {
class TWatermarkedEdit;
class TWebLink;
} // namespace Zarvik

struct TEncryptImageOptions {
    QString Password; // "" when the user cancelled
    int Options = 0;
};

// A menu entry's caption: the class name without "TCipher_", " - ", the key size times block size.
QString CipherMenuCaption(const QString& className, int figure);
// The worker's list of the items in list order: file names, record IDs, selected flags.
TCryptImageThreadOptions CryptOptionsFor(const TMediaItemCollection& items, const QString& password,
                                         int options, int action);

class TPasswordMethodChanger : public QObject {
    Q_OBJECT
public:
    // Binds the link and the menu and fills the menu at once, choosing the stored cipher (or the first
    // offered one). Without `storeAtOnce` a choice is kept only by Store().
    TPasswordMethodChanger(Zarvik::TWebLink* link, QMenu* menu, bool storeAtOnce = true);
    // The identity of the chosen cipher.
    quint32 ChosenIdentity() const { return FIdentity; }
    // As the user's choice of the entry: marks it and shows it on the link; stored at once when the
    // chooser stores at once.
    void Choose(QAction* entry);
    // Stores the chosen cipher and makes it the default cipher.
    void Store();

private:
    Zarvik::TWebLink* FLink;
    QMenu* FMenu;
    bool FStoreAtOnce;
    bool FChosen = false;
    quint32 FIdentity = 0;
};

// Object names the chooser's windows share.
inline const QString CipherLinkName = QStringLiteral("WblMethod");
inline const QString CipherMenuName = QStringLiteral("PmCryptMethod");

class TPasswordSettingsDBForm : public TThreadForm {
    Q_OBJECT
public:
    // The menu of the cipher chooser and the link that shows the chosen cipher.
    virtual QMenu* GetPasswordSettingsPopupMenu() = 0;
    virtual Zarvik::TWebLink* GetPaswordLink() = 0;
    TPasswordMethodChanger* MethodChanger() const { return FMethodChanger; }

protected:
    explicit TPasswordSettingsDBForm(QWidget* parent = nullptr) : TThreadForm(parent) {}
    // False for a window whose Ok keeps the choice (through Store()) and whose Cancel drops it.
    virtual bool StoresCipherAtOnce() const { return true; }
    // The window's own creation step, run before the chooser is made on its controls.
    virtual void PasswordSettingsFormCreate() = 0;

private:
    void FormCreate() final;
    TPasswordMethodChanger* FMethodChanger = nullptr; // a child: freed with the window
};

namespace CryptImageFormNames {
inline const QString PasswordLabel = QStringLiteral("LbPassword");
inline const QString Password = QStringLiteral("EdPassword");
inline const QString ConfirmLabel = QStringLiteral("LbPasswordConfirm");
inline const QString Confirm = QStringLiteral("EdPasswordConfirm");
inline const QString ShowPassword = QStringLiteral("CbShowPassword");
inline const QString SaveForSession = QStringLiteral("CbSavePasswordForSession");
inline const QString SavePermanent = QStringLiteral("CbSavePasswordPermanent");
inline const QString Cancel = QStringLiteral("BtCancel");
inline const QString Ok = QStringLiteral("BtOk");
} // namespace CryptImageFormNames

class TCryptImageForm : public TPasswordSettingsDBForm, public IEncryptForm {
    Q_OBJECT
public:
    // The window asks for passwords and starts workers through the registry.
    explicit TCryptImageForm(TFormInterfaces& registry = FormInterfaces());
    QString GetFormID() const override { return QStringLiteral("Password"); }

    TEncryptImageOptions QueryPassword(const QString& caption) override;
    void EncryptObjects(QObject* owner, const QString& caption, const TMediaItemCollection& items) override;
    void DecryptObjects(QObject* owner, const TMediaItemCollection& items) override;

    QMenu* GetPasswordSettingsPopupMenu() override { return FPmCryptMethod; }
    Zarvik::TWebLink* GetPaswordLink() override { return FWblMethod; }
    // The collection the workers run on; the current one when the window was made.
    void SetContext(std::shared_ptr<IDBContext> context) { FContext = std::move(context); }
    void InterfaceDestroyed() override;

protected:
    void PasswordSettingsFormCreate() override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void Accept();
    void ShowPasswordChanged();
    void Finish(bool ok);

    TFormInterfaces& FRegistry;
    std::shared_ptr<IDBContext> FContext;
    QString FPassword;
    int FOptions = 0;
    QLabel* FLbPassword = nullptr;
    Zarvik::TWatermarkedEdit* FEdPassword = nullptr;
    QLabel* FLbPasswordConfirm = nullptr;
    Zarvik::TWatermarkedEdit* FEdPasswordConfirm = nullptr;
    QCheckBox* FCbShowPassword = nullptr;
    QCheckBox* FCbSavePasswordForSession = nullptr;
    QCheckBox* FCbSavePasswordPermanent = nullptr;
    QPushButton* FBtCancel = nullptr;
    QPushButton* FBtOk = nullptr;
    Zarvik::TWebLink* FWblMethod = nullptr;
    QMenu* FPmCryptMethod = nullptr;
};

// Start-up, with RegisterFormInterfaces: the window under IEncryptForm.
void RegisterCryptImageForm(TFormInterfaces& registry);
