#pragma once
// The password window: asks for the password of an encrypted file, thumbnail or group of files that
// the known passwords do not open, checks it before accepting it, and can keep it for the session or
// in the saved list. Made anew for each request through the registry (IRequestPasswordForm); closing
// hides it and it frees itself once its interface is released. GUI thread only; workers reach it
// through their synchronised calls.

#include "uDBForm.h"
#include "uWindowInterfaces.h"

#include <QByteArray>
#include <QStringList>

#include <optional>

class QCheckBox;
class QLabel;
class QListWidget;
class QMenu;
class QPushButton;
namespace Zarvik {
class TWatermarkedEdit;
}

// What a request checks the password against.
enum class TPasswordRequestKind { prkFile = 0, prkBlob = 1, prkCheckValue = 2, prkManyFiles = 3 };

struct TPasswordRequest {
    TPasswordRequestKind Kind = TPasswordRequestKind::prkFile;
    QString FileName;               // "" for none
    std::optional<QByteArray> Blob; // the thumbnail of a blob request
    quint32 CheckValue = 0;         // of check-value and group requests
    bool OfferDoNotAskAgain = false;
};

// Which boxes a request offers. Pure.
struct TPasswordBoxes {
    bool SessionEnabled;
    bool SettingsEnabled;
    bool DoNotAskAgainEnabled;
    bool DoNotAskAgainVisible;
    bool SessionTicked; // forced on; otherwise the setting decides
};
TPasswordBoxes PasswordBoxesFor(const TPasswordRequest& request);
// The stored check value is the CRC-32 of the password's UTF-16 text or of its Windows-1252 bytes
// (older files). Pure.
bool PasswordMatchesCheckValue(const QString& password, quint32 checkValue);
// Whether the request accepts the password: by the check value for kinds 2 and 3; otherwise against the
// file when one is given and then against the blob when one is given (which decides). Blocks on the file.
bool IsPasswordAcceptedFor(const TPasswordRequest& request, const QString& password);

// Object names of the window's controls.
namespace PasswordFormNames {
inline const QString Title = QStringLiteral("LbTitle");
inline const QString Password = QStringLiteral("EdPassword");
inline const QString SaveToSession = QStringLiteral("CbSavePassToSession");
inline const QString SavePermanent = QStringLiteral("CbSavePassPermanent");
inline const QString DoNotAskAgain = QStringLiteral("CbDoNotAskAgain");
inline const QString Cancel = QStringLiteral("BtCancel");
inline const QString Ok = QStringLiteral("BtOk");
inline const QString ShowFiles = QStringLiteral("BtCancelForFiles");
inline const QString Info = QStringLiteral("LbInfo");
inline const QString Files = QStringLiteral("InfoListBox");
inline const QString HideList = QStringLiteral("BtHideDetails");
inline const QString CloseAction = QStringLiteral("PmCloseAction");
inline const QString CopyText = QStringLiteral("CopyText");
} // namespace PasswordFormNames

class TPassWordForm : public TDBForm, public IRequestPasswordForm {
    Q_OBJECT
public:
    TPassWordForm();
    QString GetFormID() const override { return QStringLiteral("Password"); }

    QString ForImage(const QString& fileName) override;
    QString ForImageEx(const QString& fileName, bool& askAgain) override;
    QString ForBlob(const QByteArray& blob, const QString& fileName) override;
    QString ForFileWithHash(const QString& fileName, quint32 checkValue) override;
    QString ForManyFiles(const QStringList& fileNames, quint32 checkValue, bool& skip) override;

    // The accepted password of the last request ("" unless OK succeeded).
    const QString& Password() const { return FPassword; }
    void InterfaceDestroyed() override;

protected:
    void FormCreate() override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QString Run(const TPasswordRequest& request, const QString& title);
    void Layout();
    void Accept();
    void Cancel();
    void ShowFileList(bool show);
    // The window's height ends 3 pixels below the lowest visible button.
    void FitHeight();

    TPasswordRequest FRequest;
    QString FPassword;
    bool FSkip = false;
    QLabel* FLbTitle = nullptr;
    Zarvik::TWatermarkedEdit* FEdPassword = nullptr;
    QCheckBox* FCbSavePassToSession = nullptr;
    QCheckBox* FCbSavePassPermanent = nullptr;
    QCheckBox* FCbDoNotAskAgain = nullptr;
    QPushButton* FBtCancel = nullptr;
    QPushButton* FBtOk = nullptr;
    QPushButton* FBtCancelForFiles = nullptr;
    QLabel* FLbInfo = nullptr;
    QListWidget* FInfoListBox = nullptr;
    QPushButton* FBtHideDetails = nullptr;
    QMenu* FPmCloseAction = nullptr;
};

// Start-up, with RegisterFormInterfaces: the window under its interface, and the central loading's
// password question (same GUID) answered by it.
void RegisterPasswordForm(TFormInterfaces& registry);
