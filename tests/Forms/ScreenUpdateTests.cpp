/*
 * Checks that BeginScreenUpdate stops the painting of a window and its children and
 * EndScreenUpdate allows it again, with a null window standing for the registered main form.
 */
#include "uScreenUpdate.h"

#include "FormsTestSupport.h"
#include "uFormCollection.h"

#include <QScopeGuard>

#include <gtest/gtest.h>

TEST(ScreenUpdate, BracketsDrawingOfTheWindowOrTheMainWindow) {
    TTestForm main;
    TTestForm other;
    QWidget* child = new QWidget(&other);
    other.show();

    BeginScreenUpdate(&other);
    EXPECT_FALSE(other.updatesEnabled());
    EXPECT_FALSE(child->updatesEnabled());
    EXPECT_TRUE(main.updatesEnabled());
    EndScreenUpdate(&other, true);
    EXPECT_TRUE(other.updatesEnabled());
    EXPECT_TRUE(child->updatesEnabled());

    // Without a window the main window is meant; without that, nothing happens.
    BeginScreenUpdate(nullptr);
    EXPECT_TRUE(main.updatesEnabled());
    TFormCollection::Instance().SetMainForm(&main);
    // Declared after the forms, so it runs before they are destroyed and the collection never
    // keeps a pointer to a dead main form.
    const auto clearMain = qScopeGuard([] { TFormCollection::Instance().SetMainForm(nullptr); });
    BeginScreenUpdate(nullptr);
    EXPECT_FALSE(main.updatesEnabled());
    EndScreenUpdate(nullptr, false);
    EXPECT_TRUE(main.updatesEnabled());
}
