#pragma once
// The web page view of our windows (the album service's sign-in page) on Qt WebEngine: an
// off-the-record profile of its own (nothing stays on disk), requests only over HTTPS or to the
// loopback, everything else refused and logged; pages cannot open windows of their own. GUI thread only.

#include "uWebPageView.h"

#include <QUrl>

// Whether a sign-in page may load the address: https anywhere, http only on the loopback. Pure.
bool WebPageRequestAllowed(const QUrl& url);

// The factory of the view, for CreateWebPageView.
TWebPageViewFactory WebPageViewFactory();
// Installs it behind CreateWebPageView.
void InstallWebPageView();
