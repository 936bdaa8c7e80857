/*
 * Runs a web sign-in in a modal window and hands back the code found in the page's title.
 * RequestCode moves the work to the GUI thread, Execute shows the window, and TitleChanged stores
 * the code and closes it, which lets Execute return.
 */
#include "uFormOAuthSignIn.h"

#include "uControlHelpers.h"
#include "uLogger.h"
#include "uThreadBridge.h"
#include "uWebPageView.h"

#include <QGuiApplication>
#include <QScreen>
#include <QShowEvent>
#include <QWidget>

namespace {

constexpr int ClientWidth = 631;
constexpr int ClientHeight = 434;

} // namespace

TFormOAuthSignIn::TFormOAuthSignIn(QString authorizationUrl)
    : FAuthorizationUrl(std::move(authorizationUrl)) {
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setFixedSize(ClientWidth, ClientHeight);
    SetPosition(TPosition::poDesigned);
}

// The handler captures this form, so it is removed before the form's members go away.
TFormOAuthSignIn::~TFormOAuthSignIn() {
    if (FView)
        FView->SetTitleChanged({});
}

void TFormOAuthSignIn::FormCreate() {
    setWindowTitle(L(SignInCaption));
    FView = CreateWebPageView(this);
    if (!FView) {
        EventLog(QStringLiteral(":TFormOAuthSignIn this build shows no web pages: no sign-in"));
        return;
    }
    QWidget* page = FView->Widget();
    page->setObjectName(SignInViewName);
    page->setGeometry(0, 0, ClientWidth, ClientHeight);
    // Installed before navigating, so that no title change is missed.
    FView->SetTitleChanged([this](const QString& title) { TitleChanged(title); });
    FView->Navigate(QUrl(FAuthorizationUrl));
}

void TFormOAuthSignIn::showEvent(QShowEvent* event) {
    // Centred on the window that was active when the sign-in was asked for.
    const QWidget* over = GetActiveFormHandle();
    QRect area = over && over != this ? over->frameGeometry() : QRect();
    if (area.isEmpty())
        if (const QScreen* screen = QGuiApplication::primaryScreen())
            area = screen->availableGeometry();
    if (!area.isEmpty())
        move(area.center() - rect().center());
    TDBForm::showEvent(event);
}

// Empty when there is no web view or the user closes the window before a code arrives.
QString TFormOAuthSignIn::Execute() {
    if (!FView)
        return QString();
    ShowModal();
    return FCode;
}

void TFormOAuthSignIn::TitleChanged(const QString& title) {
    const TSignInTitle read = ReadSignInTitle(title, FView->Url().toString(), FAuthorizationUrl);
    if (!read.Close)
        return;
    // Stored before closing, because Execute reads it as soon as ShowModal returns.
    FCode = read.Code;
    close();
}

QString TOAuthSignInWindow::RequestCode(const QString& authorizationUrl) {
    QString code;
    // The lambda writes to a local by reference, so this call must block until it has run. The
    // form is also destroyed inside it, on the GUI thread.
    RunInMainThread([&] {
        std::unique_ptr<TFormOAuthSignIn> form(CreateForm<TFormOAuthSignIn>(authorizationUrl));
        code = form->Execute();
    });
    return code;
}
