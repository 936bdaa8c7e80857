/*
 * Shows the program's frameless "about" window: logo, licence text, running version and a link
 * that reports the result of an update check. FormCreate builds the controls and starts the check;
 * UpdateCheckAnswer later stores the answer in FInfo and rewrites the link, and LinkClick reads
 * FInfo to pick the address. The free functions turn an update answer or version into text or an
 * address without touching the window. FLogo is shared by the logo label, the close button and the
 * backgrounds of the link and loading sign. In folder view the licence comes from the program
 * file, a note is filled in and no check runs.
 */
#include "uAbout.h"

#include "Zarvik.Controls.ImButton.h"
#include "Zarvik.Controls.LoadingSign.h"
#include "Zarvik.Controls.WebLink.h"
#include "uPortableCopy.h"
#include "uPortableStore.h"
#include "uProgramInfo.h"
#include "uResources.h"
#include "uRuntime.h"
#include "uSiteLinks.h"
#include "uTranslate.h"
#include "uVersionUtils.h"

#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QTextEdit>
#include <QUrl>
#include <QWindow>

namespace {

constexpr int ClientWidth = 640;
constexpr int ClientHeight = 431;
constexpr int LinkGap = 5;
const QString LicenseEntry = QStringLiteral("License.txt");
const QString TextStyle =
    QStringLiteral("QTextEdit { background: transparent; color: white; border: none; }");

// Decodes the file as UTF-8. A file that can't be opened gives an empty string, just as an empty
// file does.
QString ReadText(const QString& fileName) {
    QFile file(fileName);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

} // namespace

QString LoadLicenseText(const QString& languageCode) {
    // The portable copy stores the same file: the language's own, else the English one.
    const QString file = PortableLicenseFile(languageCode);
    return file.isEmpty() ? QString() : ReadText(file);
}

// IsValid is tested first, so a failed check is never reported as "latest version". The version
// goes in after translation, so a translated text must keep its "%s" or the number is lost.
QString AboutLinkText(const TUpdateInfo& info, const std::function<QString(const QString&)>& translate) {
    if (!info.IsValid)
        return translate(QStringLiteral("Can not check for updates!"));
    if (info.HasNewVersion)
        return translate(QStringLiteral("New version (%s) is available!"))
            .replace(QStringLiteral("%s"), VersionNumberToString(info.Release));
    return translate(QStringLiteral("You're using the latest version of Lumoria (%s)!"))
        .replace(QStringLiteral("%s"), GetProgramVersionString());
}

QString AboutLinkAddress(const TUpdateInfo& info) {
    if (info.IsValid && info.HasNewVersion) {
        // Only a web page is opened: an answer naming anything else gets the home page.
        const QUrl url(info.DownloadUrl, QUrl::StrictMode);
        const QString scheme = url.scheme().toLower();
        if (url.isValid() && !url.host().isEmpty() && (scheme == u"http" || scheme == u"https"))
            return info.DownloadUrl;
    }
    return GetHomePageAddress();
}

// Keeps the first two parts of the version and fills a missing one with 0: "5.1.3" gives "Lumoria
// 5.1", "5" gives "Lumoria 5.0".
QString AboutProductName() {
    const QStringList numbers = GetProgramVersionString().split(u'.');
    return QStringLiteral("Lumoria %1.%2")
        .arg(numbers.value(0, QStringLiteral("0")), numbers.value(1, QStringLiteral("0")));
}

TAboutForm::TAboutForm(QString programFile)
    : FProgramFile(programFile.isEmpty() ? GetProgramFilePath() : std::move(programFile)) {
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    // Closing also deletes the window, so a pointer to it must not be used afterwards; the update
    // callback below guards against this.
    setAttribute(Qt::WA_DeleteOnClose);
    setFixedSize(ClientWidth, ClientHeight);
    SetPosition(TPosition::poScreenCenter);
}

void TAboutForm::FormCreate() {
    setWindowTitle(L(QStringLiteral("About project")));
    QFont font(QStringLiteral("Tahoma"));
    font.setPointSize(8);
    setFont(font);
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);
    setAutoFillBackground(true);

    // Kept as a member because LogoBackground cuts pieces from it for as long as the window lives.
    FLogo = GetLogoImage().convertToFormat(QImage::Format_BGR888);
    // Created before its siblings, so they are stacked above the picture.
    FImageLogo = new QLabel(this);
    FImageLogo->setObjectName(AboutNames::Logo);
    FImageLogo->setGeometry(0, 0, 641, 433);
    FImageLogo->setPixmap(QPixmap::fromImage(FLogo));
    FImageLogo->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Presses on the picture reach the form, whose mousePressEvent drags the window.
    FImageLogo->setAttribute(Qt::WA_TransparentForMouseEvents);

    FImbClose = new Zarvik::TImButton(this);
    FImbClose->setObjectName(AboutNames::Close);
    FImbClose->setGeometry(611, 8, 21, 21);
    FImbClose->SetMaskBitmap(FLogo);
    FImbClose->SetView(Zarvik::TZvImageButtonView::ZvIm_Close);
    connect(FImbClose, &Zarvik::TImButton::OnClick, this, [this] { close(); });

    FMemoInfo = new QTextEdit(this);
    FMemoInfo->setObjectName(AboutNames::Info);
    FMemoInfo->setGeometry(32, 32, 246, 258);
    FMemoInfo->setReadOnly(true);
    FMemoInfo->setAcceptRichText(false);
    FMemoInfo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    FMemoInfo->setStyleSheet(TextStyle);

    FMemoNote = new QTextEdit(this);
    FMemoNote->setObjectName(AboutNames::Note);
    FMemoNote->setGeometry(32, 296, 246, 88);
    FMemoNote->setReadOnly(true);
    FMemoNote->setEnabled(false);
    FMemoNote->setStyleSheet(TextStyle);

    // The running version, whatever the update check answers.
    FLbVersion = new QLabel(
        L(QStringLiteral("Version %s")).replace(QStringLiteral("%s"), GetProgramVersionString()), this);
    FLbVersion->setObjectName(AboutNames::Version);
    FLbVersion->setGeometry(32, 390, 246, 16);
    FLbVersion->setStyleSheet(QStringLiteral("QLabel { background: transparent; color: white; }"));

    // Coordinates are used unchanged as logo pixels, which works because the logo's top left
    // corner sits at the form's 0,0.
    const auto background = [this](QObject*, int x, int y, int width, int height, QImage& bitmap) {
        LogoBackground(x, y, width, height, bitmap);
    };
    FLsUpdates = new Zarvik::TLoadingSign(this);
    FLsUpdates->setObjectName(AboutNames::Updates);
    FLsUpdates->setGeometry(611, 401, 16, 16);
    FLsUpdates->SetSignColor(clRed);
    FLsUpdates->SetFillPercent(50);
    FLsUpdates->SetGetBackGround(background);
    FLsUpdates->SetActive(true);

    FLnkGoToWebSite = new Zarvik::TWebLink(this);
    FLnkGoToWebSite->setObjectName(AboutNames::Link);
    FLnkGoToWebSite->move(505, 403);
    FLnkGoToWebSite->setCursor(Qt::PointingHandCursor);
    FLnkGoToWebSite->SetGetBackGround(background);
    FLnkGoToWebSite->SetText(L(QStringLiteral("Checking updates...")));
    FLnkGoToWebSite->SetFontColor(0);
    FLnkGoToWebSite->ForceRefresh();
    // The width depends on the text, so this second move comes after the refresh. The right edge
    // ends 5 pixels left of the sign, at 606: a link 100 wide starts at 506. Of the first move
    // only y = 403 remains.
    FLnkGoToWebSite->move(FLsUpdates->x() - LinkGap - FLnkGoToWebSite->width(), FLnkGoToWebSite->y());
    connect(FLnkGoToWebSite, &Zarvik::TWebLink::OnClick, this, [this] { LinkClick(); });

    if (FolderView())
        FMemoInfo->setPlainText(ReadMobileFSEntryTextFromFile(FProgramFile, LicenseEntry));
    else
        FMemoInfo->setPlainText(LoadLicenseText(TTranslateManager::Instance().GetLanguage()));

    if (FolderView()) {
        FLnkGoToWebSite->hide();
        FLsUpdates->hide();
        FLsUpdates->SetActive(false);
        return;
    }
    FInfo = TUpdateInfo();
    // The answer may come after the window has been closed and deleted; the pointer is then null
    // and the answer is dropped.
    QPointer<TAboutForm> self(this);
    StartUpdateCheck(this, [self](const TUpdateInfo& info) {
        if (self)
            self->UpdateCheckAnswer(info);
    });
}

void TAboutForm::LogoBackground(int x, int y, int width, int height, QImage& bitmap) const {
    bitmap = FLogo.copy(x, y, width, height);
}

// Writes to FMemoNote, so FormCreate must have run before. Outside folder view the note stays
// empty.
void TAboutForm::FillNote() {
    FMemoNote->clear();
    if (FolderView())
        FMemoNote->setPlainText(
            L(QStringLiteral("Standalone collection created using \"%s\". In this program many "
                             "features are disabled and these features are available in the "
                             "full version."))
                .replace(QStringLiteral("%s"), AboutProductName()));
}

void TAboutForm::Execute() {
    FillNote();
    ShowModal();
}

void TAboutForm::UpdateCheckAnswer(const TUpdateInfo& info) {
    FInfo = info;
    FLsUpdates->hide();
    FLsUpdates->SetActive(false);
    FLnkGoToWebSite->SetText(AboutLinkText(info, [this](const QString& text) { return L(text); }));
    FLnkGoToWebSite->ForceRefresh();
    PlaceLink();
    FLnkGoToWebSite->ForceRedraw();
}

// Aligns the link with the right edge of the sign, now hidden but still holding its geometry: 611
// + 16 = 627, so a link 200 wide starts at 427. Call it after the text is refreshed, since it
// reads the new width.
void TAboutForm::PlaceLink() {
    const int right = FLsUpdates->x() + FLsUpdates->width();
    FLnkGoToWebSite->move(right - FLnkGoToWebSite->width(), FLnkGoToWebSite->y());
}

void TAboutForm::LinkClick() {
    OpenSiteAddress(AboutLinkAddress(FInfo));
    close();
}

void TAboutForm::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    TDBForm::keyPressEvent(event);
}

// With no title bar, a left press on the form itself starts the system's window move. The native
// handle is null until the window has been created, hence the test.
void TAboutForm::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && windowHandle()) {
        windowHandle()->startSystemMove();
        return;
    }
    TDBForm::mousePressEvent(event);
}
