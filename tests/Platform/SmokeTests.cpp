/*
 * Checks that capturing a stack trace yields at least one frame.
 */
#include "uStackTrace.h"
#include <gtest/gtest.h>
TEST(Smoke, CaptureTakesFrames) { EXPECT_FALSE(TStackFrames::Capture().IsEmpty()); }
