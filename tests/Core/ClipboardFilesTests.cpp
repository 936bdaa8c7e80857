#include "FileTestSupport.h"
#include "uClipboardFiles.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QUrl>
#include <gtest/gtest.h>

namespace {

const QString GnomeFormat = QStringLiteral("x-special/gnome-copied-files");
const QString KdeFormat = QStringLiteral("application/x-kde-cutselection");

TEST(ClipboardFiles, PutsTheListWithTheDesktopsCutMarks) {
    const QStringList files = {QStringLiteral("/photos/a b.jpg"), QStringLiteral("/photos/Ünï/c.png")};
    const QByteArray uris = "file:///photos/a%20b.jpg\nfile:///photos/%C3%9Cn%C3%AF/c.png";
    const struct {
        const char* Name;
        bool Move;
        QByteArray Gnome;
        QByteArray Kde;
    } cases[] = {
        {"Copy", false, "copy\n" + uris, "0"},
        {"Move", true, "cut\n" + uris, "1"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.Name);
        QGuiApplication::clipboard()->clear();

        EXPECT_TRUE(CopyFilesToClipboard(test.Move, files));

        const QMimeData* data = QGuiApplication::clipboard()->mimeData();
        ASSERT_NE(data, nullptr);
        EXPECT_EQ(data->urls(), (QList<QUrl>{QUrl::fromLocalFile(files[0]), QUrl::fromLocalFile(files[1])}));
        EXPECT_EQ(data->data(QStringLiteral("text/uri-list")).trimmed(),
                  QByteArray(uris).replace("\n", "\r\n"));
        EXPECT_EQ(data->data(GnomeFormat), test.Gnome);
        EXPECT_EQ(data->data(KdeFormat), test.Kde);
    }
}

TEST(ClipboardFiles, NothingToPutLeavesTheClipboardAlone) {
    const QStringList lists[] = {{}, {QString()}, {QStringLiteral("relative/a.jpg")}};
    for (const QStringList& files : lists) {
        SCOPED_TRACE(files.join(", ").toStdString());
        QGuiApplication::clipboard()->setText(QStringLiteral("kept"));

        EXPECT_FALSE(CopyFilesToClipboard(true, files));

        EXPECT_EQ(QGuiApplication::clipboard()->text(), "kept");
        EXPECT_FALSE(QGuiApplication::clipboard()->mimeData()->hasFormat(GnomeFormat));
    }
}

} // namespace
