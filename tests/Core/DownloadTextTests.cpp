/*
 * Checks that DownloadText passes the address to the installed downloader and answers empty when
 * there is none, using a stub that fetches nothing.
 */
#include "uDownloadText.h"

#include <QString>

#include <thread>

#include <gtest/gtest.h>

namespace {

TEST(DownloadText, AnswersEmptyUntilADownloaderIsInstalled) {
    const TTextDownloader saved = SetTextDownloader({});
    EXPECT_TRUE(DownloadText(QStringLiteral("https://example.org/a")).isEmpty());
    SetTextDownloader([](const QString& address) { return QStringLiteral("got ") + address; });
    QString onWorker;
    // The downloader is shared between threads, not kept per thread; join makes the result
    // complete before it is read.
    std::thread([&onWorker] { onWorker = DownloadText(QStringLiteral("https://example.org/b")); }).join();
    EXPECT_EQ(onWorker, QStringLiteral("got https://example.org/b"));
    // Installing hands back the one before.
    const TTextDownloader previous = SetTextDownloader(saved);
    ASSERT_TRUE(previous);
    EXPECT_EQ(previous(QStringLiteral("x")), QStringLiteral("got x"));
    EXPECT_TRUE(DownloadText(QStringLiteral("https://example.org/c")).isEmpty());
}

} // namespace
