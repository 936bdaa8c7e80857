/*
 * Builds the web channel and attaches it to the page in the constructor, before anything is
 * loaded, so both objects are there when the page's script connects.
 */
#include "uWebJSExternalContainer.h"

#include "uWebJSExternal.h"

#include <QWebChannel>

TWebJSExternalContainer::TWebJSExternalContainer(QWidget* parent, const QStringList& hostTemplates,
                                                 IWebJSExternal& external, QObject& host)
    : TWebNullContainer(parent, hostTemplates), FChannel(new QWebChannel(this)),
      FExternal(new TWebJSExternal(external, this)) {
    FChannel->registerObject(QStringLiteral("external"), FExternal);
    FChannel->registerObject(QStringLiteral("host"), &host);
    MapPage()->setWebChannel(FChannel);
}
