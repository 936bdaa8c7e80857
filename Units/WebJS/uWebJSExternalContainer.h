#pragma once
// The map page's browser with its web channel: the page finds the window's calls as "external" and the
// host's data and signals as "host". GUI thread only.

#include "uWebNullContainer.h"

class IWebJSExternal;
class QWebChannel;
class TWebJSExternal;

class TWebJSExternalContainer : public TWebNullContainer {
    Q_OBJECT
public:
    // `host` stays the caller's; it must live as long as the container.
    TWebJSExternalContainer(QWidget* parent, const QStringList& hostTemplates, IWebJSExternal& external,
                            QObject& host);
    TWebJSExternal* External() const { return FExternal; }

private:
    QWebChannel* FChannel;
    TWebJSExternal* FExternal;
};
