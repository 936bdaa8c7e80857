/*
 * Checks where links lead, both symbolic links and desktop entry files of type Link.
 * ResolveShortcut follows a path to its final target, and TShortCut reads the target out of an
 * entry file. Both answer with an empty string where there is no usable local target. The fixture
 * builds a small folder with one photo for each test.
 */
#include "FileTestSupport.h"
#include "uShortCut.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// The given body starts inside the [Desktop Entry] group; cases about groups or about text before
// the header write their whole content themselves.
QByteArray DesktopEntry(const QByteArray& body) {
    return "[Desktop Entry]\nVersion=1.0\nName=Holiday\n" + body;
}

class ShortCut : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(FDir.isValid());
        // The folder's own path may lead through links (/tmp on some systems); links resolve past them.
        FRoot = QFileInfo(FDir.path()).canonicalFilePath();
        ASSERT_TRUE(QDir(FRoot).mkdir("photos"));
        ASSERT_TRUE(WriteFile(FRoot + "/photos/a.jpg", "\xFF\xD8\xFF"));
    }
    QString Path(const QString& name) const { return FRoot + "/" + name; }

    QTemporaryDir FDir;
    QString FRoot;
};

TEST_F(ShortCut, SymbolicLinksLeadToWhereTheyFinallyPoint) {
    ASSERT_TRUE(QFile::link(Path("photos/a.jpg"), Path("absolute")));
    // The link holds just the text "photos", which counts from the folder of the link and not from
    // the current folder.
    ASSERT_TRUE(QFile::link("photos", Path("relative")));
    // Two steps: chain leads to absolute, which leads to photos/a.jpg. The answer must be the end
    // of the chain, not the next link.
    ASSERT_TRUE(QFile::link("absolute", Path("chain")));
    ASSERT_TRUE(QFile::link(Path("relative"), Path("through folder link")));
    // In the last case "relative" leads to photos, ".." goes back up to the root folder, and
    // "absolute" leads on to photos/a.jpg.
    const struct {
        const char* Name;
        QString Link;
        QString Target;
    } cases[] = {
        {"absolute link to a file", Path("absolute"), Path("photos/a.jpg")},
        {"relative link to a folder", Path("relative"), Path("photos")},
        {"link to a link", Path("chain"), Path("photos/a.jpg")},
        {"link to a folder link", Path("through folder link"), Path("photos")},
        {"path through a folder link", Path("relative/../absolute"), Path("photos/a.jpg")},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.Name);
        EXPECT_EQ(ResolveShortcut(test.Link), test.Target);
    }
}

TEST_F(ShortCut, DesktopLinksGiveTheLocalPathOfTheirUrl) {
    // An empty target means that the entry is refused. Escapes are undone on two levels: "\s" by
    // the desktop entry format and "%20" by the URL. Group, key and type must match exactly, a
    // localised URL does not stand in for the plain one, and the first of two URLs wins. The
    // oversized entry starts with a valid link, so its length alone makes it fail.
    const struct {
        const char* Name;
        QByteArray Content;
        QString Target;
    } cases[] = {
        {"escaped blank", DesktopEntry("Type=Link\nURL=file://" + FRoot.toUtf8() + "/my%20photos/b.jpg\n"),
         Path("my photos/b.jpg")},
        {"blanks around the equals sign", DesktopEntry("Type = Link\nURL = file:///srv/x.jpg\n"),
         "/srv/x.jpg"},
        {"escaped UTF-8 name", DesktopEntry("Type=Link\nURL=file:///srv/caf%C3%A9\n"), "/srv/café"},
        {"blank written as an escape", DesktopEntry("Type=Link\nURL=file:///srv/my\\sphotos/x.jpg\n"),
         "/srv/my photos/x.jpg"},
        {"local host named", DesktopEntry("Type=Link\nURL=file://localhost/srv/x.jpg\n"), "/srv/x.jpg"},
        {"comments and line ends of another system",
         "# made by hand\r\n\r\n[Desktop Entry]\r\nType=Link\r\nURL=file:///srv/x.jpg\r\n", "/srv/x.jpg"},
        {"localised URL beside the plain one",
         DesktopEntry("Type=Link\nURL[de]=file:///srv/de.jpg\nURL=file:///srv/x.jpg\n"), "/srv/x.jpg"},
        {"first of two URLs", DesktopEntry("Type=Link\nURL=file:///srv/x.jpg\nURL=file:///srv/y.jpg\n"),
         "/srv/x.jpg"},
        {"an application", DesktopEntry("Type=Application\nExec=gimp\nURL=file:///srv/x.jpg\n"), ""},
        {"type in lower case", DesktopEntry("Type=link\nURL=file:///srv/x.jpg\n"), ""},
        {"web address", DesktopEntry("Type=Link\nURL=https://example.org/x.jpg\n"), ""},
        {"file on another host", DesktopEntry("Type=Link\nURL=file://server/srv/x.jpg\n"), ""},
        {"escaped NUL", DesktopEntry("Type=Link\nURL=file:///srv/x%00.jpg\n"), ""},
        {"no URL", DesktopEntry("Type=Link\n"), ""},
        {"only a localised URL", DesktopEntry("Type=Link\nURL[de]=file:///srv/x.jpg\n"), ""},
        {"keys in another group",
         "[Desktop Entry]\nName=x\n[Desktop Action open]\nType=Link\nURL=file:///srv/x.jpg\n", ""},
        {"keys before any group", "Type=Link\nURL=file:///srv/x.jpg\n[Desktop Entry]\nName=x\n", ""},
        {"empty file", "", ""},
        {"too big for a desktop entry",
         DesktopEntry("Type=Link\nURL=file:///srv/x.jpg\n") + QByteArray(70000, '#') + "\n", ""},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.Name);
        // Each case writes to the same file name, so only the content can make the difference.
        const QString file = Path("entry.desktop");
        ASSERT_TRUE(WriteFile(file, test.Content));
        EXPECT_EQ(TShortCut(file).GetPath(), test.Target);
    }
}

TEST_F(ShortCut, AnythingElseLeadsNowhere) {
    ASSERT_TRUE(QFile::link(Path("gone.jpg"), Path("dangling")));
    // A link can be made before its target exists, which allows one that points to itself;
    // resolving it must end with an empty answer instead of going round forever.
    ASSERT_TRUE(QFile::link("loop", Path("loop")));
    // Plain files and folders exist but are no links, so they too give an empty string and not
    // their own path.
    const struct {
        const char* Name;
        QString Path;
    } cases[] = {
        {"dangling link", Path("dangling")},       {"link to itself", Path("loop")},
        {"plain file", Path("photos/a.jpg")},      {"folder", Path("photos")},
        {"missing file", Path("missing.desktop")}, {"empty path", ""},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.Name);
        EXPECT_EQ(ResolveShortcut(test.Path), "");
    }
    // A shortcut made without a file has no target.
    EXPECT_EQ(TShortCut().GetPath(), "");
}

TEST(ShortCutError, IsOneOfOurExceptions) {
    try {
        // Caught below through the base class, so code that handles Exception also gets this error
        // with its text unchanged. Were the type unrelated, the throw would leave the test and
        // fail it.
        throw EKQRNShortCutError("Unable to get interface IShellLink!");
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "Unable to get interface IShellLink!");
    }
}

} // namespace
