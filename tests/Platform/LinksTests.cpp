/*
 * Builds a small tree of files and symbolic links and checks that a link resolves to its final
 * absolute target through every step on the way. The table pairs each path with an errno value and
 * a target, and a failure must come with an empty target.
 */
#include "uLinks.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cerrno>
#include <gtest/gtest.h>

namespace {

TEST(Links, SymbolicLinkTargetResolvesEveryStep) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The temporary folder may itself lie behind a link. Resolved targets hold no links, so the
    // expected paths must start from the real path.
    const QString root = QFileInfo(dir.path()).canonicalFilePath();
    ASSERT_TRUE(QDir(root).mkpath("photos/2012"));
    for (const char* name : {"/photos/2012/a.jpg", "/photos/b.jpg"}) {
        QFile file(root + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    ASSERT_TRUE(QFile::link(root + "/photos/2012/a.jpg", root + "/absolute"));
    // A relative target counts from the folder of the link, not from the current folder.
    ASSERT_TRUE(QFile::link("photos/2012", root + "/relative"));
    // Takes two steps: "../absolute" from photos leads to the link in the root, and that one leads
    // to a.jpg.
    ASSERT_TRUE(QFile::link("../absolute", root + "/photos/up"));
    // "relative" leads to photos/2012, ".." from there is photos, so the result is photos/b.jpg.
    // Shortening the text first would give b.jpg in the root, which does not exist.
    ASSERT_TRUE(QFile::link("relative/../b.jpg", root + "/dotdot"));
    ASSERT_TRUE(QFile::link(root + "/missing.jpg", root + "/dangling"));
    ASSERT_TRUE(QFile::link("loop", root + "/loop"));

    // EINVAL marks an existing path that is no link, and ENOENT a path or target that is not
    // there. Cut at its NUL, the last path would name a working link, so it has to be refused
    // whole.
    const struct {
        const char* Name;
        QString Path;
        int Error;
        QString Target;
    } cases[] = {
        {"absolute target", root + "/absolute", 0, root + "/photos/2012/a.jpg"},
        {"relative target, a folder", root + "/relative", 0, root + "/photos/2012"},
        {"target going up through another link", root + "/photos/up", 0, root + "/photos/2012/a.jpg"},
        // ".." after a linked folder leaves the folder the link leads to, not the link's own folder.
        {"'..' inside the target", root + "/dotdot", 0, root + "/photos/b.jpg"},
        {"dangling", root + "/dangling", ENOENT, ""},
        {"circle", root + "/loop", ELOOP, ""},
        {"plain file", root + "/photos/2012/a.jpg", EINVAL, ""},
        {"folder", root + "/photos", EINVAL, ""},
        {"missing", root + "/nothing", ENOENT, ""},
        {"empty path", "", ENOENT, ""},
        {"NUL in the path", root + "/absolute" + QChar(u'\0'), ENOENT, ""},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.Name);
        QString target;
        EXPECT_EQ(PlatformSymbolicLinkTarget(test.Path, target), test.Error);
        EXPECT_EQ(target, test.Target);
    }
}

} // namespace
