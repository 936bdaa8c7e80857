#pragma once
// Downloading a short text over HTTPS, for callers below the internet code. The internet code installs
// the downloader at start-up; until then every download answers "". Blocking: call it from a worker.

#include <QString>

#include <functional>

// (address) -> the reply as UTF-8 text; "" when the address could not be reached or opened.
using TTextDownloader = std::function<QString(const QString& address)>;

// Any thread. Returns the downloader installed before; an empty one brings back the "" answer.
TTextDownloader SetTextDownloader(TTextDownloader downloader);
// Any thread, blocking for the download's length.
QString DownloadText(const QString& address);
