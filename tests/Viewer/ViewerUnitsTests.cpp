/*
 * Checks the button state records and the registration that makes the viewer available through its
 * interface. Button states are bit sets collected per button in request order; registration fills
 * two program-wide hooks, which are emptied first to show that it is what sets them.
 */
#include "UnitImHint.h"
#include "uIImageViewer.h"
#include "uImageViewer.h"
#include "uViewerUnits.h"

#include <gtest/gtest.h>

TEST(ButtonStates, FlagsZeroToSevenChainAndOthersAddNothing) {
    TButtonState state(ivbInfo);
    state.AddState(ivsVisible).AddState(ivsDown).AddState(7).AddState(8).AddState(-1);
    // Visible, down and 7 set bits 0, 2 and 7; 8 and -1 lie outside the range and leave the set
    // unchanged.
    EXPECT_EQ(state.States(), 0b10000101);
    EXPECT_TRUE(state.HasState(ivsVisible));
    EXPECT_FALSE(state.HasState(ivsEnabled));
    EXPECT_TRUE(state.HasState(ivsDown));
    EXPECT_FALSE(state.HasState(8));
}

TEST(ButtonStates, AButtonIsAppendedOnceOnFirstRequest) {
    TButtonStates states;
    EXPECT_EQ(states.Find(ivbNext), nullptr);
    TButtonState& next = states.GetButtonByType(ivbNext);
    states.GetButtonByType(ivbPrevious).AddState(ivsEnabled);
    // The reference taken before the second button was added must stay valid, so growing the list
    // may not move its entries.
    EXPECT_EQ(&states.GetButtonByType(ivbNext), &next);
    ASSERT_EQ(states.Count(), 2);
    EXPECT_EQ(states[0].Button(), ivbNext);
    EXPECT_EQ(states[0].States(), 0);
    EXPECT_EQ(states[1].Button(), ivbPrevious);
    EXPECT_TRUE(states[1].HasState(ivsEnabled));
}

TEST(ViewerUnits, StartUpInstallsTheViewerFactoryAndTheFrameStepper) {
    SetImageViewerFactory({});
    SetAnimateNextFrame({});
    EXPECT_EQ(CreateImageViewer(), nullptr);
    RegisterViewerUnits();
    const std::shared_ptr<IImageViewer> viewer = CreateImageViewer();
    ASSERT_NE(viewer, nullptr);
    EXPECT_NE(dynamic_cast<TImageViewer*>(viewer.get()), nullptr);
    EXPECT_TRUE(static_cast<bool>(AnimateNextFrameHook()));
    EXPECT_EQ(viewer->GetActiveRequestID(), GetEmptyGUID());
    EXPECT_TRUE(viewer->GetFileName().isEmpty());
}
