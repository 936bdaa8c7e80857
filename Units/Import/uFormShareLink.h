#pragma once
// The web link of one picture: uploaded into the album service's default album, shown with its link,
// optionally shortened, copied or opened, and kept in the item's links ("[6]{Picasa}" address) so the
// next request shows it at once. Modal; network work runs in thread tasks bound to the window.

#include "uPhotoShareInterfaces.h"
#include "uThreadForm.h"
#include "uWindowInterfaces.h"

#include <functional>
#include <memory>

class QCheckBox;
class QLabel;
class QPushButton;
class QToolButton;
class IImageViewer;
class TMediaItemCollection;
namespace Zarvik {
class TLoadingSign;
class TWebLink;
} // namespace Zarvik

inline const QString ShareLinkScope = QStringLiteral("ShareLink");
inline const QString ShortLinkKey = QStringLiteral("ShortLink");

// POST of {"longUrl": …} to the shortener's endpoint: the short address, else the error text (for an
// error status the body the service sent). Blocking, any thread; no proxy.
struct TShortenResult {
    bool Ok = false;
    QString Text;
};
TShortenResult ShortenUrl(const QString& longUrl);
// The request body: the address as a JSON string (escaped only where JSON needs it).
QByteArray ShortenRequestBody(const QString& longUrl);

// Where a record's new links go: by default the current collection's media repository (which announces
// the change). Returns the one before.
using TShareLinkStore = std::function<void(qint32 id, const QString& links)>;
TShareLinkStore SetShareLinkStore(TShareLinkStore store);

class TFormShareLink : public TThreadForm, public IShareLinkForm {
    Q_OBJECT
public:
    TFormShareLink();
    ~TFormShareLink() override;
    QString GetFormID() const override { return ShareLinkScope; }
    void Show() override { TDBForm::Show(); }
    void RestoreFromMinimized() override { TDBForm::RestoreFromMinimized(); }

    void Execute(const TMediaItemCollection& items) override;

    // For tests and the window's own steps.
    void SetUp(const TMediaItemCollection& items);
    QCheckBox* ShortUrl() const { return FCbShortUrl; }
    Zarvik::TWebLink* PublicLink() const { return FLnkPublicLink; }
    QPushButton* UploadAgain() const { return FBtnUploadAgain; }
    QToolButton* CopyButton() const { return FSbCopyToClipboard; }
    const QString& LongLink() const { return FLongLink; }
    const QString& ShortLink() const { return FShortLink; }
    int BusyCount() const { return FBusy; }
    void Upload();
    void CopyToClipboard();
    // The link shown now (short when wanted and known).
    QString ShownLink() const;

protected:
    void FormCreate() override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void ShowLink(const QString& address);
    void CheckShortLink();
    void ShortLinkArrived(const QString& text, bool ok);
    void StoreLink(const QString& address);
    void ShortUrlToggled(bool checked);
    void ShowCurrent();
    void SetBusy(int delta);

    std::unique_ptr<TMediaItemCollection> FItems;
    TPhotoShareProviderPtr FProvider;
    std::shared_ptr<IImageViewer> FViewer;
    QString FLongLink;
    QString FShortLink;
    bool FRequestingShort = false;
    bool FShortFailed = false;
    int FBusy = 0;
    bool FSettingBox = false;

    QWidget* FPnPreview = nullptr;
    QToolButton* FSbCopyToClipboard = nullptr;
    Zarvik::TLoadingSign* FLsMain = nullptr;
    Zarvik::TWebLink* FLnkPublicLink = nullptr;
    QCheckBox* FCbShortUrl = nullptr;
    Zarvik::TWebLink* FWlSettings = nullptr;
    QPushButton* FBtnUploadAgain = nullptr;
    QPushButton* FBtnClose = nullptr;
};
