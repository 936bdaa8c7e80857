#include "FormsTestSupport.h"
#include "UnitDBFileDialogs.h"
#include "uClipboardFiles.h"
#include "uLinkEditorTypes.h"
#include "uShellIntegration.h"
#include "uTypeIcons.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

TEST(DisableWindowCloseButton, OnlyTheCloseButtonGoes) {
    struct TCase {
        const char* Name;
        Qt::WindowFlags Flags;
        bool Shown;
        bool MinMax;
    };
    const TCase cases[] = {
        {"a default window", Qt::Window, false, true},
        {"a dialog", Qt::Dialog, false, false},
        {"a shown window", Qt::Window, true, true},
        {"chosen buttons",
         Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint, false,
         false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        QWidget window(nullptr, c.Flags);
        window.setVisible(c.Shown);
        DisableWindowCloseButton(window);
        const Qt::WindowFlags flags = window.windowFlags();
        EXPECT_FALSE(flags & Qt::WindowCloseButtonHint);
        EXPECT_TRUE(flags & Qt::WindowTitleHint);
        // Compared with the whole mask, because it covers two buttons and a plain test would pass
        // with just one of them.
        EXPECT_EQ((flags & Qt::WindowMinMaxButtonsHint) == Qt::WindowMinMaxButtonsHint, c.MinMax);
        EXPECT_EQ(flags & Qt::WindowType_Mask, c.Flags & Qt::WindowType_Mask);
        // Qt hides a widget when its window flags are changed, so a window that was visible has to
        // be shown again by the helper.
        EXPECT_EQ(window.isVisible(), c.Shown);
    }
}

TEST(ChangeIconDialog, KeepsTheIndexAndChangesTheFile) {
    struct TCase {
        const char* Name;
        QString Location;
        QString Chosen; // "" cancels
        QString ProposedFolder;
        QString ProposedName;
        bool Confirmed;
        QString Result;
    };
    // The number after the comma survives a change of file: "/x/a.dll,3" with b.png chosen gives
    // "/y/b.png,3". A bare "7" is an index without a file, so nothing is proposed, and "zz" counts
    // as 0.
    const TCase cases[] = {
        {"confirmed unchanged", "/x/a.dll,3", "/x/a.dll", "/x", "a.dll", true, "/x/a.dll,3"},
        {"another file", "/x/a.dll,3", "/y/b.png", "/x", "a.dll", true, "/y/b.png,3"},
        {"cancelled", "/x/a.dll,3", "", "/x", "a.dll", false, "/x/a.dll,3"},
        {"an index alone", "7", "/y/b.png", "", "", true, "/y/b.png,7"},
        {"an index that is no number", "/x/c.ico,zz", "/x/c.ico", "/x", "c.ico", true, "/x/c.ico,0"},
    };
    const auto dialogs = std::make_shared<TQueuedDialogs>();
    const auto saved = SetFileDialogService(dialogs);
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // One service serves all cases, so old requests are dropped first; an empty file list
        // plays the user's cancel.
        dialogs->Requests.clear();
        dialogs->Files = c.Chosen.isEmpty() ? QStringList() : QStringList{c.Chosen};
        QString location = c.Location;
        EXPECT_EQ(ChangeIconDialog(nullptr, location), c.Confirmed);
        EXPECT_EQ(location, c.Result);
        ASSERT_EQ(dialogs->Requests.size(), 1u);
        EXPECT_EQ(dialogs->Requests[0].Directory, c.ProposedFolder);
        EXPECT_EQ(dialogs->Requests[0].FileName, c.ProposedName);
    }
    // The editors' icon question is this dialog.
    dialogs->Files = {QStringLiteral("/z/i.svg")};
    QString location = QStringLiteral("/x/a.png,1");
    EXPECT_TRUE(CreateChangeIconDialog()->Execute(nullptr, location));
    EXPECT_EQ(location, QStringLiteral("/z/i.svg,1"));
    SetFileDialogService(saved);
}

TEST(ShellClipboard, TextAndFiles) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    CopyTextToClipboard(QStringLiteral("some text"));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("some text"));
    EXPECT_FALSE(ClipboardHasFiles());
    // The file is never created: the clipboard takes the name without needing the file on disk.
    ASSERT_TRUE(CopyFilesToClipboard(false, {folder.filePath(QStringLiteral("a.jpg"))}));
    EXPECT_TRUE(ClipboardHasFiles());
}

TEST(ShellWindows, ToolWindowsStayOnTop) {
    QWidget window;
    SetToolWindowStyle(window);
    EXPECT_TRUE(window.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_EQ(window.windowFlags() & Qt::WindowType_Mask, Qt::Tool);
}

TEST(ShellIcons, TheTypeIconOfTheFile) {
    class TIcons : public ITypeIconProvider {
    public:
        QImage GetTypeIcon(const QString& fileName, int size) override {
            Asked << fileName;
            QImage icon(size, size, QImage::Format_ARGB32);
            icon.fill(Qt::red);
            return icon;
        }
        QStringList Asked;
    };
    // The provider is shared by the program, so the current one is kept and put back at the end.
    const auto saved = TypeIconProvider();
    SetTypeIconProvider(nullptr);
    EXPECT_TRUE(ExtractAssociatedIconSafe(QStringLiteral("/p/a.jpg")).isNull());
    const auto icons = std::make_shared<TIcons>();
    SetTypeIconProvider(icons);
    EXPECT_EQ(ExtractAssociatedIconSafe(QStringLiteral("/p/a.jpg")).size(), QSize(32, 32));
    EXPECT_EQ(icons->Asked, QStringList{"/p/a.jpg"});
    SetTypeIconProvider(saved);
}

} // namespace
