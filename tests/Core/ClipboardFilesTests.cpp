/*
 * Writes file lists to the system clipboard and reads them back, checking the formats that file
 * managers exchange. CopyFilesToClipboard is judged by the raw bytes it leaves,
 * GetClipboardFileList by a round trip and by data the tests put there themselves. All of them
 * share the one clipboard of the running application, so each test sets or clears its content
 * first. The choice between cut and copy travels as a mark beside the paths and comes back as a
 * drop effect.
 */
#include "FileTestSupport.h"
#include "uClipboardFiles.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QUrl>
#include <gtest/gtest.h>

#include <memory>

namespace {

const QString GnomeFormat = QStringLiteral("x-special/gnome-copied-files");
const QString KdeFormat = QStringLiteral("application/x-kde-cutselection");

TEST(ClipboardFiles, PutsTheListWithTheDesktopsCutMarks) {
    const QStringList files = {QStringLiteral("/photos/a b.jpg"), QStringLiteral("/photos/Ünï/c.png")};
    // Paths are percent-encoded as UTF-8: the blank becomes %20 and Ü the two bytes %C3%9C. A bare
    // line feed joins the lines, with none after the last.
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
        // Emptied first, so the second row cannot pass on what the first one left.
        QGuiApplication::clipboard()->clear();

        EXPECT_TRUE(CopyFilesToClipboard(test.Move, files));

        const QMimeData* data = QGuiApplication::clipboard()->mimeData();
        ASSERT_NE(data, nullptr);
        EXPECT_EQ(data->urls(), (QList<QUrl>{QUrl::fromLocalFile(files[0]), QUrl::fromLocalFile(files[1])}));
        // The standard list ends its lines with CR LF, unlike the GNOME one. Trimming allows a
        // final line break to be there or not, and the copy is needed because replace() changes
        // the array it is called on.
        EXPECT_EQ(data->data(QStringLiteral("text/uri-list")).trimmed(),
                  QByteArray(uris).replace("\n", "\r\n"));
        EXPECT_EQ(data->data(GnomeFormat), test.Gnome);
        EXPECT_EQ(data->data(KdeFormat), test.Kde);
    }
}

TEST(ClipboardFiles, NothingToPutLeavesTheClipboardAlone) {
    // No entry at all, one null path and one relative path.
    const QStringList lists[] = {{}, {QString()}, {QStringLiteral("relative/a.jpg")}};
    for (const QStringList& files : lists) {
        SCOPED_TRACE(files.join(", ").toStdString());
        QGuiApplication::clipboard()->setText(QStringLiteral("kept"));

        EXPECT_FALSE(CopyFilesToClipboard(true, files));

        EXPECT_EQ(QGuiApplication::clipboard()->text(), "kept");
        EXPECT_FALSE(QGuiApplication::clipboard()->mimeData()->hasFormat(GnomeFormat));
    }
}

// Three copied files come back last to first, with the effect of the copy or the cut.
TEST(ClipboardFiles, GivesTheFilesLastToFirstWithTheirDropEffect) {
    const QStringList files = {QStringLiteral("/photos/a.jpg"), QStringLiteral("/photos/b c.jpg"),
                               QStringLiteral("/other/Ünï.png")};
    const QStringList reversed = {files[2], files[1], files[0]};
    for (const bool move : {false, true}) {
        SCOPED_TRACE(move ? "cut" : "copy");
        ASSERT_TRUE(CopyFilesToClipboard(move, files));
        // Starting values that no right answer holds, so a result left unwritten shows up.
        int effect = -1;
        QStringList found = {QStringLiteral("stale")};
        GetClipboardFileList(effect, found);
        EXPECT_EQ(found, reversed);
        EXPECT_EQ(effect, move ? ClipboardDropEffectMove : ClipboardDropEffectCopy);
    }
}

// What other programs put there: a plain URI list, one desktop's mark alone, remote URLs.
TEST(ClipboardFiles, ReadsEitherDesktopsMarkAndOnlyLocalFiles) {
    const struct {
        const char* Name;
        QByteArray UriList; // empty: none
        QByteArray Gnome;   // empty: none
        QByteArray Kde;     // empty: none
        QStringList Files;
        int Effect;
    } cases[] = {
        {"plain list",
         "file:///a/1.jpg\r\nfile:///a/2.jpg\r\n",
         "",
         "",
         {"/a/2.jpg", "/a/1.jpg"},
         ClipboardDropEffectCopy},
        {"KDE cut", "file:///a/1.jpg\r\n", "", "1", {"/a/1.jpg"}, ClipboardDropEffectMove},
        {"GNOME list alone",
         "",
         "cut\nfile:///a/1.jpg\nfile:///a/%C3%9C.jpg",
         "",
         {"/a/Ü.jpg", "/a/1.jpg"},
         ClipboardDropEffectMove},
        {"web and other hosts left out",
         "http://example.com/x.jpg\r\nfile:///a/1.jpg\r\nfile://server/share/2.jpg\r\nsmb://s/3.jpg\r\n",
         "",
         "",
         {"/a/1.jpg"},
         ClipboardDropEffectCopy},
        {"only a web address", "http://example.com/x.jpg\r\n", "", "1", {}, ClipboardDropEffectNone},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.Name);
        auto data = std::make_unique<QMimeData>();
        // Empty bytes must not be set, or the row would test an empty format instead of an absent
        // one.
        if (!test.UriList.isEmpty())
            data->setData(QStringLiteral("text/uri-list"), test.UriList);
        if (!test.Gnome.isEmpty())
            data->setData(GnomeFormat, test.Gnome);
        if (!test.Kde.isEmpty())
            data->setData(KdeFormat, test.Kde);
        // The clipboard takes ownership of the mime data, hence release().
        QGuiApplication::clipboard()->setMimeData(data.release());

        int effect = -1;
        QStringList found;
        GetClipboardFileList(effect, found);
        EXPECT_EQ(found, test.Files);
        // In the last row the KDE mark says cut, yet with no local file left the effect is None
        // and not Move.
        EXPECT_EQ(effect, test.Effect);
    }
}

TEST(ClipboardFiles, TextOnTheClipboardGivesNoFiles) {
    // Text that looks like a path is still no file list.
    QGuiApplication::clipboard()->setText(QStringLiteral("/photos/a.jpg"));
    int effect = -1;
    QStringList found = {QStringLiteral("stale")};
    GetClipboardFileList(effect, found);
    EXPECT_TRUE(found.isEmpty());
    EXPECT_EQ(effect, ClipboardDropEffectNone);
}

} // namespace
