#pragma once
// A web page shown inside one of our windows (the album service's sign-in page). The windows know
// only this interface; the embedded browser's target installs the factory at start-up. Without one
// no page can be shown: CreateWebPageView answers nullptr and the caller reports it. GUI thread only.

#include <QString>
#include <QUrl>

#include <functional>
#include <memory>

class QWidget;

class IWebPageView {
public:
    virtual ~IWebPageView() = default;
    // The view's widget, a child of the parent it was made for (freed with that parent; the view
    // object itself is freed first).
    virtual QWidget* Widget() = 0;
    // Starts loading the address; returns at once.
    virtual void Navigate(const QUrl& url) = 0;
    // The address of the page shown now (after redirects), empty before the first.
    virtual QUrl Url() const = 0;
    // The title of the page shown now.
    virtual QString Title() const = 0;
    // Called on the GUI thread each time the shown page's title changes; an empty one stops the calls.
    virtual void SetTitleChanged(std::function<void(const QString& title)> callback) = 0;
};

using TWebPageViewFactory = std::function<std::unique_ptr<IWebPageView>(QWidget* parent)>;
// Returns the factory installed before; an empty one leaves the program without web pages.
TWebPageViewFactory SetWebPageViewFactory(TWebPageViewFactory factory);
// nullptr when no factory is installed.
std::unique_ptr<IWebPageView> CreateWebPageView(QWidget* parent);
