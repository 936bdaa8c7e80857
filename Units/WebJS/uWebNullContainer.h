#pragma once
// The map page's browser: a web view with no context menu, border or scroll bars, on the map's own
// profile (HTTP cache on disk under $XDG_CACHE_HOME/Lumoria/map, no persistent cookies, a user agent
// naming the program and its version). It loads only our resources, our picture scheme and the hosts
// it is given (over HTTPS unless on the loopback); every other request is refused and logged, and a
// link the user follows opens in the desktop's browser. GUI thread only.

#include <QStringList>
#include <QWebEnginePage>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineView>

#include <atomic>

class QWebEngineProfile;

// The map's profile, made on first use and kept until the application object goes.
QWebEngineProfile* MapProfile();

// Whether a request to the address may go out, given the allowed host templates ("{s}" stands for one
// label, as tile addresses use it). Pure.
bool MapRequestAllowed(const QUrl& url, const QStringList& hostTemplates);
// The host templates of the tile and geocoder addresses.
QStringList MapHostTemplates(const QStringList& addresses);

class TMapRequestInterceptor : public QWebEngineUrlRequestInterceptor {
    Q_OBJECT
public:
    TMapRequestInterceptor(QStringList hostTemplates, QObject* parent);
    void interceptRequest(QWebEngineUrlRequestInfo& info) override;
    int Blocked() const { return FBlocked; }

private:
    const QStringList FHostTemplates;
    std::atomic<int> FBlocked{0};
};

class TMapWebPage : public QWebEnginePage {
    Q_OBJECT
public:
    TMapWebPage(QWebEngineProfile* profile, QObject* parent);

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;
    QWebEnginePage* createWindow(WebWindowType type) override;
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString& message, int line,
                                  const QString& source) override;
};

class TWebNullContainer : public QWebEngineView {
    Q_OBJECT
public:
    // Requests outside the hosts go nowhere.
    TWebNullContainer(QWidget* parent, const QStringList& hostTemplates);
    ~TWebNullContainer() override;
    TMapWebPage* MapPage() const { return FPage; }
    TMapRequestInterceptor* Interceptor() const { return FInterceptor; }
    // Loads an empty page, so the map's scripts stop.
    void ClearWebBrowserDocument();

private:
    TMapRequestInterceptor* FInterceptor;
    TMapWebPage* FPage;
};
