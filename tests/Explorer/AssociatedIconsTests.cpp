#include "WaitSupport.h"
#include "uAssociatedIcons.h"
#include "uThreadBridge.h"

#include <gtest/gtest.h>

#include <QColor>

#include <atomic>
#include <thread>

namespace {

// Stands in for the desktop: counts its lookups, notes whether each ran on the GUI thread and
// draws every icon in a colour of its own, so copies can be told from fresh lookups.
struct TCountingShell {
    std::atomic<int> Lookups{0};
    std::atomic<bool> OffGuiThread{false};
    QSize DrawnSize; // empty: the size asked for

    TAIcons::TShellIconSource Source() {
        return [this](const QString&, bool, int size) {
            if (!IsMainThread())
                OffGuiThread = true;
            const int lookup = ++Lookups;
            QImage icon(DrawnSize.isEmpty() ? QSize(size, size) : DrawnSize, QImage::Format_ARGB32);
            icon.fill(QColor::fromRgb(lookup * 40 % 256, 0, 0));
            return icon;
        };
    }
};

// The seed icons come from our resources and answer generic requests without any lookup.
TEST(AssociatedIconsTests, SharedKindsCostOneLookupPerExtensionAndSize) {
    TCountingShell shell;
    TAIcons icons(shell.Source());

    const QImage first = icons.GetIconByExt("/photos/a.txt", false, false, 32);
    const QImage second = icons.GetIconByExt("/other/B.TXT", false, false, 32);
    EXPECT_EQ(shell.Lookups, 1);
    EXPECT_EQ(first, second);
    EXPECT_TRUE(icons.IsExtCached(".txt", 32));
    EXPECT_FALSE(icons.IsExtCached(".txt", 16));
    EXPECT_FALSE(icons.IsSelfIconFile("/photos/c.txt", 32));
    EXPECT_EQ(shell.Lookups, 1);

    icons.GetIconByExt("/photos/a.txt", false, false, 16);
    EXPECT_EQ(shell.Lookups, 2);

    // Generic only never asks the desktop: nothing for an unseen kind, the seed for placeholders.
    EXPECT_TRUE(icons.GetIconByExt("/photos/a.pdf", false, true, 32).isNull());
    const QImage placeholder = icons.GetIconByExt("file.___", false, true, 48);
    EXPECT_EQ(placeholder.size(), QSize(48, 48));
    EXPECT_FALSE(placeholder.isNull());
    EXPECT_EQ(shell.Lookups, 2);

    // A kind met first by IsSelfIconFile is cached on the way.
    EXPECT_FALSE(icons.IsSelfIconFile("/photos/a.pdf", 32));
    EXPECT_EQ(shell.Lookups, 3);
    icons.GetIconByExt("/photos/b.pdf", false, false, 32);
    EXPECT_EQ(shell.Lookups, 3);

    icons.Clear();
    EXPECT_FALSE(icons.IsExtCached(".txt", 32));
    EXPECT_TRUE(icons.IsExtCached(".exe", 16));
    const QImage afterClear = icons.GetIconByExt("/photos/a.txt", false, false, 32);
    EXPECT_EQ(shell.Lookups, 4);
    EXPECT_NE(afterClear, first);
}

TEST(AssociatedIconsTests, PerFileKindsAndFoldersAskForEveryPath) {
    TCountingShell shell;
    TAIcons icons(shell.Source());

    for (const char* path : {"/bin/tool.exe", "/bin/other.EXE", "/home/README", "/home/saver.scr"}) {
        SCOPED_TRACE(path);
        const int before = shell.Lookups;
        EXPECT_TRUE(icons.IsSelfIconFile(path, 32));
        EXPECT_FALSE(icons.GetIconByExt(path, false, false, 32).isNull());
        EXPECT_FALSE(icons.GetIconByExt(path, false, false, 32).isNull());
        EXPECT_EQ(shell.Lookups, before + 2);
    }
    // Per-file kinds are recorded once per size, never per file.
    EXPECT_TRUE(icons.IsExtCached(".scr", 32));

    // A local folder is asked for; a network folder always gets our folder icon.
    const QImage genericFolder = icons.GetIconByExt("/home", true, true, 48);
    const int before = shell.Lookups;
    EXPECT_NE(icons.GetIconByExt("/home", true, false, 48), genericFolder);
    EXPECT_EQ(shell.Lookups, before + 1);
    EXPECT_EQ(icons.GetIconByExt("\\\\server\\share", true, false, 48), genericFolder);
    EXPECT_EQ(shell.Lookups, before + 1);
}

TEST(AssociatedIconsTests, IconsAreExactlyTheSizeAsked) {
    TCountingShell shell;
    shell.DrawnSize = QSize(10, 20); // a desktop icon of another size and shape
    TAIcons icons(shell.Source());
    TAIcons desktop; // the real icon theme (or our own icons where the desktop has none)

    for (int size : {16, 24, 48}) {
        SCOPED_TRACE(size);
        for (const QImage& icon :
             {icons.GetIconByExt("clip.mp4", false, false, size),
              desktop.GetIconByExt("notes.txt", false, false, size), desktop.GetTypeIcon("song.ogg", size),
              desktop.GetIconByExt("/", true, false, size)}) {
            EXPECT_EQ(icon.size(), QSize(size, size));
            EXPECT_EQ(icon.format(), QImage::Format_ARGB32);
        }
    }
    // Sizes no icon can have are refused before anything is drawn.
    const int before = shell.Lookups;
    for (int size : {0, -48, MaxIconSize + 1, 1 << 30}) {
        EXPECT_TRUE(icons.GetIconByExt("a.doc", false, false, size).isNull()) << size;
        EXPECT_FALSE(icons.IsSelfIconFile("a.doc", size)) << size;
        EXPECT_TRUE(icons.IsSelfIconFile("a.exe", size)) << size;
    }
    EXPECT_EQ(shell.Lookups, before);
}

TEST(AssociatedIconsTests, WorkersGetIconsDrawnOnTheGuiThread) {
    TCountingShell shell;
    TAIcons* cache = nullptr;
    bool clearWhileDrawing = true;
    const auto source = shell.Source();
    // The GUI thread uses the cache while a worker waits for its icon: a lock held across the wait
    // would deadlock here. Clearing then keeps the icon drawn before it out of the cache.
    TAIcons icons([&](const QString& path, bool isFolder, int size) {
        if (std::exchange(clearWhileDrawing, false))
            cache->Clear();
        return source(path, isFolder, size);
    });
    cache = &icons;

    QImage fromWorker;
    QImage fromDesktop;
    std::atomic<bool> done{false};
    std::thread worker([&] {
        fromWorker = icons.GetIconByExt("/photos/a.txt", false, false, 32);
        fromDesktop = AssociatedIcons()->GetIconByExt("/photos/a.txt", false, false, 32);
        done = true;
    });
    const bool finished = ProcessEventsUntil([&] { return done.load(); });
    worker.join();
    ASSERT_TRUE(finished);
    EXPECT_EQ(shell.Lookups, 1);
    EXPECT_FALSE(shell.OffGuiThread);
    EXPECT_EQ(fromWorker.size(), QSize(32, 32));
    EXPECT_FALSE(fromDesktop.isNull());
    EXPECT_FALSE(icons.IsExtCached(".txt", 32));

    // While the GUI thread waits for workers their lookups are refused, and nothing is cached.
    {
        TMainThreadWaitScope waiting;
        std::thread refused([&] { fromWorker = icons.GetIconByExt("/photos/a.txt", false, false, 32); });
        refused.join();
    }
    EXPECT_TRUE(fromWorker.isNull());
    EXPECT_FALSE(icons.IsExtCached(".txt", 32));
    EXPECT_EQ(shell.Lookups, 1);
}

TEST(AssociatedIconsTests, TypeIconProviderIsTheInstalledCache) {
    EXPECT_EQ(TypeIconProvider(), nullptr);
    SetTypeIconProvider(AssociatedIcons());
    EXPECT_EQ(TypeIconProvider(), AssociatedIcons());
    EXPECT_EQ(TypeIconProvider()->GetTypeIcon("letter.odt", 48).size(), QSize(48, 48));
    SetTypeIconProvider(nullptr);
    EXPECT_EQ(TypeIconProvider(), nullptr);
}

TEST(AssociatedIconsTests, VideoFilesByWholeExtension) {
    const struct {
        const char* Name;
        bool Video;
    } cases[] = {
        {"clip.MP4", true}, {"movie.mpeg", true}, {"/home/a b/old.Wmv", true}, {"photo.jpg", false},
        {"clip", false},    {"clip.", false},     {"clip.mp", false},          {"/films.mkv/notes", false},
        {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsVideoFile(c.Name), c.Video) << c.Name;
}

TEST(AssociatedIconsTests, SelfIconExtensions) {
    const struct {
        const char* Ext;
        bool SelfIcon;
    } cases[] = {
        {"", true},      {".exe", true},  {".scr", true}, {".EXE", true},      {".desktop", true},
        {".ico", false}, {".txt", false}, {"exe", false}, {".exe.txt", false}, {".desktop.txt", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsSelfIconExtension(c.Ext), c.SelfIcon) << c.Ext;
}

} // namespace
