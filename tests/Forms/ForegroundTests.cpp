/*
 * Checks that bringing a window to the foreground restores it from its minimised state, along with
 * a minimised owner, and that a null window is handled.
 */
#include "FormsTestSupport.h"
#include "uForeground.h"

#include <QWidget>

#include <gtest/gtest.h>

namespace {

TEST(Foreground, AMinimisedWindowWithAMinimisedOwnerIsRestoredWithIt) {
    QWidget owner;
    // Qt::Window makes this a separate window in spite of its parent, which still owns and deletes
    // it.
    auto* window = new QWidget(&owner, Qt::Window);
    owner.showMinimized();
    window->showMinimized();
    ASSERT_TRUE(owner.isMinimized());
    ASSERT_TRUE(window->isMinimized());

    ForceForegroundWindow(window);
    EXPECT_FALSE(window->isMinimized());
    EXPECT_FALSE(owner.isMinimized());
    EXPECT_TRUE(window->isVisible());
}

TEST(Foreground, AnOwnerThatIsNotMinimisedIsLeftAsItIs) {
    QWidget owner;
    auto* window = new QWidget(&owner, Qt::Window);
    // Restoring this owner as well would turn it from maximised to normal size.
    owner.showMaximized();
    window->showMinimized();
    ForceForegroundWindow(window);
    EXPECT_FALSE(window->isMinimized());
    EXPECT_TRUE(owner.isMaximized());
}

TEST(Foreground, ApplicationForegroundShowsTheWindowRestored) {
    QWidget window;
    window.showMinimized();
    ForceApplicationForeground(&window);
    EXPECT_FALSE(window.isMinimized());
    EXPECT_TRUE(window.isVisible());
}

TEST(Foreground, NoWindowIsNoSuccess) {
    EXPECT_FALSE(ForceForegroundWindow(nullptr));
    // There is no result to check, so the call passes by returning.
    ForceApplicationForeground(nullptr);
}

TEST(Foreground, ProgramDirEndsWithASlash) {
    EXPECT_TRUE(ProgramDir().endsWith(u'/'));
    EXPECT_EQ(ProgramDir(), QCoreApplication::applicationDirPath() + u'/');
}

} // namespace
