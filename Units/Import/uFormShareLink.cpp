/*
 * Gets one web address for the first item of a collection, shows it and saves it with the item.
 * SetUp either finds an address in the item's links or starts an upload; both ways meet in
 * ShowLink, which may start a shortening request that ends in ShortLinkArrived. Uploading and
 * shortening run in worker tasks, whose results reach the fields and widgets through
 * ThreadSynchronizeProc. The counter behind SetBusy ties the steps together: what a start adds,
 * its end must take away. FormCreate must have built the widgets before SetUp runs.
 */
#include "uFormShareLink.h"

#include "Zarvik.Controls.LoadingSign.h"
#include "Zarvik.Controls.WebLink.h"
#include "uAlbumServiceProvider.h"
#include "uDBContext.h"
#include "uDBManager.h"
#include "uIImageViewer.h"
#include "uIconUtils.h"
#include "uImportModal.h"
#include "uInternetUtils.h"
#include "uLogger.h"
#include "uMediaItem.h"
#include "uMediaRepository.h"
#include "uMessageBoxService.h"
#include "uProgramStatistics.h"
#include "uSettings.h"
#include "uShareImagesThread.h"
#include "uShareRules.h"
#include "uShareSettings.h"
#include "uSiteLinks.h"
#include "uThreadTask.h"

#include <QCheckBox>
#include <QClipboard>
#include <QFileInfo>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QKeyEvent>
#include <QPushButton>
#include <QToolButton>
#include <QUrl>

#include <mutex>

namespace {

std::mutex StoreLock;
// Built on first use, so start-up order does not matter. Both callers hold StoreLock while they
// touch the returned reference.
TShareLinkStore& StoreHook() {
    static TShareLinkStore store;
    return store;
}

void StoreLinks(qint32 id, const QString& links) {
    TShareLinkStore store;
    {
        // The lock covers just the copy. The store is called after it is released, so it may
        // itself call SetShareLinkStore; std::mutex is not recursive, and a call under the lock
        // would hang.
        std::lock_guard lock(StoreLock);
        store = StoreHook();
    }
    if (store) {
        store(id, links);
        return;
    }
    if (const auto context = CurrentCollectionContext())
        if (const auto repository = context->MediaRepository())
            repository->UpdateLinks(id, links);
}

// Upload progress into the link text, through the task's guarded call; a gone window cancels.
class TLinkUploadProgress : public IUploadProgress {
public:
    // Keeps a reference to the task, so the object must not outlive the task's body; Upload makes
    // it on the stack around UploadPhoto.
    TLinkUploadProgress(TThreadTask& thread, std::function<void(qint64, qint64)> show)
        : FThread(thread), FShow(std::move(show)) {}
    // The provider reports total before done, while FShow takes done before total.
    void OnProgress(IPhotoShareProvider&, bool& cancel, qint64 total, qint64 done) override {
        if (!TThreadTask::ThreadSynchronizeProc(FThread, [&] { FShow(done, total); }))
            cancel = true;
    }

private:
    TThreadTask& FThread;
    std::function<void(qint64, qint64)> FShow;
};

QString ShortenerEndpoint() {
    QString base = ReadAlbumServiceConfig().ShortenerUrl;
    // Trailing slashes go first, since the path below brings its own: a base ending in "//" loses
    // both.
    while (base.endsWith(u'/'))
        base.chop(1);
    return base + QStringLiteral("/urlshortener/v1/url");
}

} // namespace

TShareLinkStore SetShareLinkStore(TShareLinkStore store) {
    std::lock_guard lock(StoreLock);
    // A moved-from std::function has unspecified content, so the new store is assigned under the
    // same lock. Passing an empty store brings back the repository path in StoreLinks.
    TShareLinkStore before = std::move(StoreHook());
    StoreHook() = std::move(store);
    return before;
}

// A throwaway object lets QJsonDocument do the quoting and escaping. For the text abc it gives
// {"v":"abc"}, 11 bytes; skipping 5 and keeping 11 - 6 = 5 leaves "abc" with its quotes. The 6 is
// the five leading bytes plus the closing brace, so the key must stay one letter long and the
// format compact.
QByteArray ShortenRequestBody(const QString& longUrl) {
    // An ordinary address needs no escaping: the bytes are then exactly {"longUrl": "…"}.
    QByteArray value =
        QJsonDocument(QJsonObject{{QStringLiteral("v"), longUrl}}).toJson(QJsonDocument::Compact);
    value = value.mid(5, value.size() - 6); // {"v":"…"} → "…"
    return "{\"longUrl\": " + value + "}";
}

TShortenResult ShortenUrl(const QString& longUrl) {
    TShortenResult result;
    const QString endpoint = ShortenerEndpoint();
    // Checked before a client is made, so a refused endpoint costs no request and ends in a plain
    // error text.
    if (!IsAllowedServiceAddress(endpoint)) {
        result.Text = QStringLiteral("The URL shortener is not configured.");
        return result;
    }
    try {
        THTTPRequestContainer client;
        const QByteArray reply = client.Post(endpoint, QByteArrayLiteral("application/json; charset=utf-8"),
                                             ShortenRequestBody(longUrl));
        // A reply that is not JSON needs no branch of its own: it parses to a null document, whose
        // object is empty and whose "id" is undefined, so the string test below catches it.
        const QJsonValue id = QJsonDocument::fromJson(reply).object().value(QStringLiteral("id"));
        if (!id.isString() || id.toString().isEmpty()) {
            result.Text = QStringLiteral("The URL shortener gave no address.");
            return result;
        }
        result.Ok = true;
        result.Text = id.toString();
    } catch (const EHTTPError& e) {
        // The service's own words win when it answered with an error status and a body; a status
        // of 0 or an empty body falls back to the exception's message.
        result.Text =
            e.Status() != 0 && !e.ErrorBody().isEmpty() ? QString::fromUtf8(e.ErrorBody()) : e.Message();
    } catch (const Exception& e) {
        result.Text = e.Message();
    }
    return result;
}

TFormShareLink::TFormShareLink() {
    SetPosition(TPosition::poScreenCenter);
}

TFormShareLink::~TFormShareLink() = default;

void TFormShareLink::FormCreate() {
    FPnPreview = new QWidget(this);
    FPnPreview->setObjectName(QStringLiteral("PnPreview"));
    FPnPreview->setGeometry(7, 7, 377, 360);
    FSbCopyToClipboard = new QToolButton(this);
    FSbCopyToClipboard->setObjectName(QStringLiteral("SbCopyToClipboard"));
    FSbCopyToClipboard->setAutoRaise(true);
    FSbCopyToClipboard->setIcon(
        QIcon(QPixmap::fromImage(LoadIconFromResourceEx(QStringLiteral("EXPLORER_COPY"), 22))));
    FSbCopyToClipboard->setIconSize(QSize(22, 22));
    FSbCopyToClipboard->setGeometry(7, 374, 28, 28);
    // Shares its place with the copy button: 24 pixels inside 28, two in from each edge. SetBusy
    // shows one of them at a time.
    FLsMain = new Zarvik::TLoadingSign(this);
    FLsMain->setObjectName(QStringLiteral("LsMain"));
    FLsMain->setGeometry(9, 376, 24, 24);
    FLnkPublicLink = new Zarvik::TWebLink(this);
    FLnkPublicLink->setObjectName(QStringLiteral("LnkPublicLink"));
    QFont big = FLnkPublicLink->font();
    big.setPointSizeF(big.pointSizeF() * 1.4);
    FLnkPublicLink->setFont(big);
    // Stays disabled until ShowLink has an address, as the text is just a progress message before
    // that.
    FLnkPublicLink->setEnabled(false);
    FLnkPublicLink->move(40, 378);
    FCbShortUrl = new QCheckBox(this);
    FCbShortUrl->setObjectName(QStringLiteral("CbShortUrl"));
    FCbShortUrl->setGeometry(7, 410, 180, 20);
    FWlSettings = new Zarvik::TWebLink(this);
    FWlSettings->setObjectName(QStringLiteral("WlSettings"));
    FWlSettings->LoadFromResource(QStringLiteral("SERIES_SETTINGS"));
    FWlSettings->move(7, 433);
    FBtnUploadAgain = new QPushButton(this);
    FBtnUploadAgain->setObjectName(QStringLiteral("BtnUploadAgain"));
    FBtnUploadAgain->setGeometry(200, 425, 100, 25);
    FBtnUploadAgain->hide();
    FBtnClose = new QPushButton(this);
    FBtnClose->setObjectName(QStringLiteral("BtnClose"));
    FBtnClose->setGeometry(309, 425, 75, 25);

    setWindowTitle(L(QStringLiteral("Image link")));
    FCbShortUrl->setText(L(QStringLiteral("Make short url")));
    FWlSettings->SetText(L(QStringLiteral("Settings")));
    FBtnUploadAgain->setText(L(QStringLiteral("Upload again")));
    FBtnClose->setText(L(QStringLiteral("Close")));
    FWlSettings->RefreshBuffer(true);
    // The width is the preview plus margins, 7 + 377 + 7 = 391; the height is the lower buttons
    // plus a margin, 425 + 25 + 7 = 457.
    setFixedSize(391, 457);

    FProvider = PhotoShareManager().FirstProvider();
    FLnkPublicLink->SetText(
        LF(QStringLiteral("Authorizing: {0}"), {FProvider ? FProvider->GetProviderName() : QString()}));
    FLnkPublicLink->RefreshBuffer(true);
    FSettingBox = true;
    FCbShortUrl->setChecked(AppSettings().ReadBool(ShareSection, ShortLinkKey, true));
    FSettingBox = false;
    // A delta of 0 leaves the count alone and just brings the loading sign and the copy button
    // into their idle state.
    SetBusy(0);

    connect(FCbShortUrl, &QCheckBox::toggled, this, [this](bool checked) { ShortUrlToggled(checked); });
    connect(FLnkPublicLink, &Zarvik::TWebLink::OnClick, this, [this] {
        const QString link = ShownLink();
        if (IsOpenableServiceAddress(link))
            OpenSiteAddress(link);
    });
    connect(FSbCopyToClipboard, &QToolButton::clicked, this, [this] { CopyToClipboard(); });
    connect(FWlSettings, &Zarvik::TWebLink::OnClick, this, [] { ShowShareSettings(); });
    connect(FBtnUploadAgain, &QPushButton::clicked, this, [this] { Upload(); });
    connect(FBtnClose, &QPushButton::clicked, this, [this] { close(); });
}

void TFormShareLink::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    TThreadForm::keyPressEvent(event);
}

void TFormShareLink::Execute(const TMediaItemCollection& items) {
    if (items.Count() == 0)
        return;
    SetUp(items);
    RunImportModal(*this);
}

void TFormShareLink::SetUp(const TMediaItemCollection& items) {
    FItems = std::make_unique<TMediaItemCollection>();
    FItems->Assign(items);
    if (FItems->Count() == 0)
        return;
    FViewer = CreateImageViewer();
    if (FViewer) {
        FViewer->AttachTo(this, FPnPreview, 0, 0);
        FViewer->ResizeTo(FPnPreview->width(), FPnPreview->height());
        // The viewer takes ownership of what it loads, so it gets a second copy and FItems stays
        // with the window.
        auto copy = std::make_unique<TMediaItemCollection>();
        copy->Assign(*FItems);
        FViewer->LoadFiles(std::move(copy));
    }
    const QString stored = GetServiceLink(FItems->Items(0).Links);
    if (!stored.isEmpty()) {
        // A search for an empty host would match every address, so an unset ShortLinkHost must
        // count as not short.
        const bool isShort = stored.contains(ReadAlbumServiceConfig().ShortLinkHost, Qt::CaseInsensitive) &&
                             !ReadAlbumServiceConfig().ShortLinkHost.isEmpty();
        // setChecked can fire ShortUrlToggled; the flag makes it return before it shows a link or
        // requests one, as the fields are not filled yet.
        FSettingBox = true;
        FCbShortUrl->setChecked(isShort);
        FSettingBox = false;
        // The toggled signal comes only when the box changes, so the setting is also written here
        // for the case where it already had this state.
        AppSettings().WriteBool(ShareSection, ShortLinkKey, isShort);
        if (isShort)
            FShortLink = stored;
        // Balances the SetBusy(-1) in ShowLink, which otherwise belongs to an upload; without it
        // the count would drop to -1.
        SetBusy(1);
        ShowLink(stored);
        return;
    }
    Upload();
}

void TFormShareLink::SetBusy(int delta) {
    FBusy += delta;
    const bool busy = FBusy > 0;
    FLsMain->setVisible(busy);
    FLsMain->SetActive(busy);
    FSbCopyToClipboard->setVisible(!busy);
}

void TFormShareLink::Upload() {
    if (!FProvider || !FItems || FItems->Count() == 0)
        return;
    SetBusy(1);
    FBtnUploadAgain->hide();
    // The task works on its own copy of the item, so the worker thread does not touch FItems.
    std::shared_ptr<TMediaItem> item(FItems->Items(0).Copy());
    const TPhotoShareProviderPtr provider = FProvider;
    TThreadTask::CreateForWindow(this, [this, item, provider](TThreadTask& thread) {
        // Both results are filled by the upload callback inside PrepareShareImage. If it is not
        // reached, ok stays false and the window closes below.
        bool ok = false;
        TPhotoServiceItemPtr uploaded;
        PrepareShareImage(
            *item, false, [](TMediaItem&, const QImage&) {},
            [&](TMediaItem& prepared, QIODevice& stream, const QString& contentType) {
                TLinkUploadProgress progress(thread, [this](qint64 done, qint64 total) {
                    // Avoids a division by zero. With 512 of 1536 bytes done the text reads 33.3%;
                    // the double arithmetic keeps the fraction.
                    if (total == 0)
                        return;
                    FLnkPublicLink->SetText(
                        LF(QStringLiteral("Uploading: {0:0.#}%"), {100.0 * double(done) / double(total)}));
                    FLnkPublicLink->RefreshBuffer(true);
                });
                const QString name = QFileInfo(prepared.FileName).fileName();
                ok = provider->UploadPhoto(QString(), name, name, prepared.Comment, prepared.Date,
                                           contentType, stream, &progress, uploaded);
            },
            &thread);
        TThreadTask::ThreadSynchronizeProc(thread, [&] {
            if (!ok || !uploaded) {
                SetBusy(-1);
                close();
                return;
            }
            const QString address = uploaded->GetUrl();
            if (!IsOpenableServiceAddress(address)) {
                EventLog(QStringLiteral("TFormShareLink: the service gave no web address"));
                SetBusy(-1);
                return;
            }
            // The old short link belongs to the previous upload. Left in place, it would be shown
            // for the new address and stop CheckShortLink from asking for another.
            FShortLink.clear();
            FShortFailed = false;
            ShowLink(address);
            // With the box ticked, ShortLinkArrived takes over: it shows the button and, on
            // success, stores the short address instead.
            if (!FCbShortUrl->isChecked()) {
                FBtnUploadAgain->show();
                StoreLink(address);
            }
        });
    });
}

// Expects one pending SetBusy(1) from the caller. The long link is set first because ShowCurrent
// and CheckShortLink read it; if shortening starts, the count goes 1, 0, 1.
void TFormShareLink::ShowLink(const QString& address) {
    FLongLink = address;
    FLnkPublicLink->setEnabled(true);
    SetBusy(-1);
    TProgramStatInfo::ShareLinkUsed();
    ShowCurrent();
    CheckShortLink();
}

QString TFormShareLink::ShownLink() const {
    if (FCbShortUrl->isChecked() && !FShortLink.isEmpty())
        return FShortLink;
    return FLongLink;
}

void TFormShareLink::ShowCurrent() {
    // Leaves the shortener's error text standing instead of covering it with the long address.
    if (FCbShortUrl->isChecked() && FShortFailed && FShortLink.isEmpty())
        return;
    FLnkPublicLink->SetText(ShownLink());
    FLnkPublicLink->RefreshBuffer(true);
}

void TFormShareLink::CheckShortLink() {
    // Needs a long link, no short one yet, no request under way and a ticked box. FRequestingShort
    // keeps quick toggling from sending a second request.
    if (FLongLink.isEmpty() || !FShortLink.isEmpty() || FRequestingShort || !FCbShortUrl->isChecked())
        return;
    FRequestingShort = true;
    SetBusy(1);
    const QString longLink = FLongLink;
    TThreadTask::CreateForWindow(this, [this, longLink](TThreadTask& thread) {
        const TShortenResult result = ShortenUrl(longLink);
        TThreadTask::ThreadSynchronizeProc(thread, [&] { ShortLinkArrived(result.Text, result.Ok); });
    });
}

void TFormShareLink::ShortLinkArrived(const QString& text, bool ok) {
    SetBusy(-1);
    FRequestingShort = false;
    FBtnUploadAgain->show();
    if (!ok || !IsOpenableServiceAddress(text)) {
        // The error stands where the link is; copying and opening keep the long address.
        FShortFailed = true;
        // The user may have cleared the box while the request ran; then the long address stays on
        // show.
        if (FCbShortUrl->isChecked()) {
            FLnkPublicLink->SetText(text);
            FLnkPublicLink->RefreshBuffer(true);
        }
        return;
    }
    FShortLink = text;
    if (FCbShortUrl->isChecked())
        ShowCurrent();
    StoreLink(text);
}

void TFormShareLink::StoreLink(const QString& address) {
    if (!FItems || FItems->Count() == 0)
        return;
    TMediaItem& item = FItems->Items(0);
    // Without a positive ID there is no record to write to. The item's own Links are updated along
    // with the record, so a later call builds on the current value.
    if (item.ID <= 0 || !IsStorableServiceAddress(address))
        return;
    item.Links = SetServiceLink(item.Links, address);
    StoreLinks(item.ID, item.Links);
}

void TFormShareLink::ShortUrlToggled(bool checked) {
    AppSettings().WriteBool(ShareSection, ShortLinkKey, checked);
    if (FSettingBox)
        return;
    if (checked) {
        if (!FShortLink.isEmpty())
            ShowCurrent();
        else
            CheckShortLink();
    } else if (!FLongLink.isEmpty()) {
        ShowCurrent();
    }
}

void TFormShareLink::CopyToClipboard() {
    const QString link = ShownLink();
    if (QClipboard* clipboard = QGuiApplication::clipboard())
        clipboard->setText(link);
    TMessageBoxRequest request;
    request.Owner = this;
    request.Content = LF(QStringLiteral("Link: \"{0}\" was copied to clipboard!"), {link});
    request.Title = L(QStringLiteral("Information"));
    request.Icon = TD_ICON_INFORMATION;
    AskMessageBox(request);
}
