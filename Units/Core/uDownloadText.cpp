#include "uDownloadText.h"

#include <mutex>

namespace {

std::mutex& DownloaderLock() {
    static std::mutex lock;
    return lock;
}

TTextDownloader& Downloader() {
    static TTextDownloader downloader;
    return downloader;
}

} // namespace

TTextDownloader SetTextDownloader(TTextDownloader downloader) {
    const std::lock_guard<std::mutex> guard(DownloaderLock());
    std::swap(Downloader(), downloader);
    return downloader;
}

QString DownloadText(const QString& address) {
    TTextDownloader downloader;
    {
        const std::lock_guard<std::mutex> guard(DownloaderLock());
        downloader = Downloader();
    }
    // Called outside the lock: a download takes long and may itself install nothing.
    return downloader ? downloader(address) : QString();
}
