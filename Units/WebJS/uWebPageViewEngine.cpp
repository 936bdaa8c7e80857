/*
 * Supplies a web page view on Qt WebEngine behind the IWebPageView interface. InstallWebPageView
 * registers a factory, and each view it makes wraps a QWebEngineView whose page belongs to one
 * shared profile. That profile's interceptor puts each request it is handed to
 * WebPageRequestAllowed and blocks what is refused. Title changes travel the other way, from the
 * widget's signal to the callback stored by SetTitleChanged.
 */
#include "uWebPageViewEngine.h"

#include "uLogger.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QPointer>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineView>

namespace {

bool IsLoopbackHost(const QString& host) {
    if (host.compare(QStringLiteral("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

class TPageRequestInterceptor : public QWebEngineUrlRequestInterceptor {
public:
    using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;
    void interceptRequest(QWebEngineUrlRequestInfo& info) override {
        if (WebPageRequestAllowed(info.requestUrl()))
            return;
        info.block(true);
        // The logged address drops the user info, query and fragment, since those parts can carry
        // sign-in data.
        EventLog(QStringLiteral("Web page: refused a request to %1")
                     .arg(info.requestUrl().toDisplayString(QUrl::RemoveUserInfo | QUrl::RemoveQuery |
                                                            QUrl::RemoveFragment)));
    }
};

// One profile for every page view: off the record, made on first use, kept until the application goes.
QWebEngineProfile* PageProfile() {
    static QPointer<QWebEngineProfile> profile;
    if (!profile) {
        profile = new QWebEngineProfile(QCoreApplication::instance());
        profile->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
        // The profile does not take ownership of its interceptor, so the parent given here is what
        // frees it.
        profile->setUrlRequestInterceptor(new TPageRequestInterceptor(profile));
    }
    return profile;
}

class TSignInPage : public QWebEnginePage {
public:
    using QWebEnginePage::QWebEnginePage;

protected:
    // A sign-in page has no business opening further windows.
    QWebEnginePage* createWindow(WebWindowType) override { return nullptr; }
};

class TWebEnginePageView : public IWebPageView {
public:
    explicit TWebEnginePageView(QWidget* parent) : FView(new QWebEngineView(parent)) {
        // The view owns the page, but the profile is shared, so cookies set in one view are seen
        // by the others during the same run.
        FView->setPage(new TSignInPage(PageProfile(), FView));
        FView->setContextMenuPolicy(Qt::NoContextMenu);
        FConnection =
            QObject::connect(FView, &QWebEngineView::titleChanged, FView, [this](const QString& title) {
                if (FTitleChanged)
                    FTitleChanged(title);
            });
    }
    // The widget outlives this object (its parent frees it): its signal must not reach us any more.
    ~TWebEnginePageView() override { QObject::disconnect(FConnection); }
    QWidget* Widget() override { return FView; }
    void Navigate(const QUrl& url) override {
        if (FView)
            FView->setUrl(url);
    }
    QUrl Url() const override { return FView ? FView->url() : QUrl(); }
    QString Title() const override { return FView ? FView->title() : QString(); }
    void SetTitleChanged(std::function<void(const QString&)> callback) override {
        FTitleChanged = std::move(callback);
    }

private:
    // Turns null if the parent frees the widget first; Navigate then does nothing, and Url and
    // Title return empty values.
    QPointer<QWebEngineView> FView;
    std::function<void(const QString&)> FTitleChanged;
    QMetaObject::Connection FConnection;
};

} // namespace

bool WebPageRequestAllowed(const QUrl& url) {
    // An https address without a host is refused, and schemes such as data or file fall through to
    // the final false.
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("https"))
        return !url.host().isEmpty();
    if (scheme == QLatin1String("http"))
        return IsLoopbackHost(url.host());
    return false;
}

TWebPageViewFactory WebPageViewFactory() {
    return [](QWidget* parent) -> std::unique_ptr<IWebPageView> {
        return std::make_unique<TWebEnginePageView>(parent);
    };
}

void InstallWebPageView() {
    SetWebPageViewFactory(WebPageViewFactory());
}
