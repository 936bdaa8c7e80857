#include "uShellIntegration.h"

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
        EXPECT_EQ((flags & Qt::WindowMinMaxButtonsHint) == Qt::WindowMinMaxButtonsHint, c.MinMax);
        EXPECT_EQ(flags & Qt::WindowType_Mask, c.Flags & Qt::WindowType_Mask);
        EXPECT_EQ(window.isVisible(), c.Shown);
    }
}

} // namespace
