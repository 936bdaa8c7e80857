/*
 * Presents a newer release and acts on the user's choice. ShowUpdateDialog makes the form with its
 * own copy of the update data, FormCreate fills the widgets from that copy, and the click handlers
 * use both. The handlers rely on FormCreate having run, because the widget pointers are null until
 * then. The reminder choice leaves the form only as a time in the settings, which the background
 * update check reads.
 */
#include "UnitFormInternetUpdating.h"

#include "UnitInternetUpdate.h"
#include "Zarvik.Controls.WebLink.h"
#include "uColor.h"
#include "uLogger.h"
#include "uSettings.h"
#include "uSiteLinks.h"
#include "uVersionUtils.h"

#include <QCheckBox>
#include <QPushButton>
#include <QTextEdit>
#include <QUrl>

namespace {

constexpr int ClientWidth = 367;
constexpr int ClientHeight = 277;
const QString NewVersionCaption = QStringLiteral("New version is available - %s");

} // namespace

// Plain pointers suffice: each widget is created with the form as parent, and Qt deletes it along
// with the form.
struct TFormInternetUpdating::TControls {
    QTextEdit* RedInfo = nullptr;
    Zarvik::TWebLink* WlDownload = nullptr;
    Zarvik::TWebLink* WlHomePage = nullptr;
    QCheckBox* CbRemindMeLater = nullptr;
    QPushButton* BtnOk = nullptr;
};

QString UpdateDialogCaption(const TUpdateInfo& info,
                            const std::function<QString(const QString&)>& translate) {
    if (!info.ReleaseNotes.isEmpty())
        return info.ReleaseNotes;
    // The translation is looked up with %s still in the text, so one entry serves every release
    // number.
    return translate(NewVersionCaption).replace(QStringLiteral("%s"), VersionNumberToString(info.Release));
}

bool IsBrowserAddress(const QString& address) {
    // Strict parsing rejects a malformed address instead of repairing it. The host test also
    // refuses an http address that names no server.
    const QUrl url(address, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty() && (scheme == u"http" || scheme == u"https");
}

TFormInternetUpdating::TFormInternetUpdating(TUpdateInfo info)
    : F(std::make_unique<TControls>()), FInfo(std::move(info)) {
    setWindowFlags(Qt::Tool | Qt::WindowStaysOnTopHint);
    setAttribute(Qt::WA_DeleteOnClose);
    setFixedSize(ClientWidth, ClientHeight);
    SetPosition(TPosition::poScreenCenter);
}

// Defined here because unique_ptr needs the complete TControls to delete it, and the header only
// declares that type.
TFormInternetUpdating::~TFormInternetUpdating() = default;

void TFormInternetUpdating::FormCreate() {
    setWindowTitle(UpdateDialogCaption(FInfo, [this](const QString& text) { return L(text); }));

    F->RedInfo = new QTextEdit(this);
    F->RedInfo->setObjectName(InternetUpdatingNames::Info);
    F->RedInfo->setGeometry(8, 8, 352, 201);
    F->RedInfo->setReadOnly(true);
    F->RedInfo->setAcceptRichText(false);
    F->RedInfo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Set as plain text, so markup in the release text appears as characters and is not rendered.
    F->RedInfo->setPlainText(FInfo.ReleaseText.trimmed());

    F->WlDownload = new Zarvik::TWebLink(this);
    F->WlDownload->setObjectName(InternetUpdatingNames::Download);
    F->WlDownload->move(8, 217);
    F->WlDownload->setCursor(Qt::PointingHandCursor);
    QFont bold = F->WlDownload->font();
    bold.setBold(true);
    F->WlDownload->setFont(bold);
    F->WlDownload->SetFontColor(clRed);
    F->WlDownload->SetText(L(QStringLiteral("Download now!")));
    F->WlDownload->ForceRefresh();
    // With the form as context object the connection ends when the form is destroyed, so the
    // lambda cannot run on a dead form.
    connect(F->WlDownload, &Zarvik::TWebLink::OnClick, this, [this] { DownloadClick(); });

    F->WlHomePage = new Zarvik::TWebLink(this);
    F->WlHomePage->setObjectName(InternetUpdatingNames::HomePage);
    F->WlHomePage->move(8, 243);
    F->WlHomePage->setCursor(Qt::PointingHandCursor);
    F->WlHomePage->SetText(L(QStringLiteral("Home page")));
    F->WlHomePage->ForceRefresh();
    connect(F->WlHomePage, &Zarvik::TWebLink::OnClick, this, [this] { HomePageClick(); });

    F->CbRemindMeLater = new QCheckBox(L(QStringLiteral("Remind me later")), this);
    F->CbRemindMeLater->setObjectName(InternetUpdatingNames::RemindMeLater);
    F->CbRemindMeLater->setGeometry(130, 246, 140, 20);

    F->BtnOk = new QPushButton(L(QStringLiteral("Ok")), this);
    F->BtnOk->setObjectName(InternetUpdatingNames::Ok);
    F->BtnOk->setGeometry(285, 243, 75, 25);
    // Enter presses this button, which also applies the reminder box.
    F->BtnOk->setDefault(true);
    connect(F->BtnOk, &QPushButton::clicked, this, [this] { OkClick(); });
}

void TFormInternetUpdating::DownloadClick() {
    // The reply names the address: only a web page goes to the browser; nothing runs here.
    if (IsBrowserAddress(FInfo.DownloadUrl))
        OpenSiteAddress(FInfo.DownloadUrl);
    else
        EventLog(QStringLiteral(":TFormInternetUpdating the offered download is not a web address: %1")
                     .arg(FInfo.DownloadUrl));
    // The window closes in both cases; a refused address shows up only in the log.
    close();
}

// Unlike the download link, this leaves the window open, so the user can still choose.
void TFormInternetUpdating::HomePageClick() {
    OpenHomePage();
}

void TFormInternetUpdating::OkClick() {
    // Stores this moment as the last check, which puts the next background check more than seven
    // days off. This matters after a check started by hand, as that one stores no time itself.
    if (F->CbRemindMeLater->isChecked())
        AppSettings().WriteDateTime(UpdaterSection, LastTimeKey, Now());
    close();
}

// The caller gets a pointer it does not own; it becomes invalid once the user closes the window.
TFormInternetUpdating* ShowUpdateDialog(const TUpdateInfo& info) {
    auto* form = CreateForm<TFormInternetUpdating>(info);
    form->Show();
    return form;
}
