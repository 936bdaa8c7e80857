/*
 * Checks that an Exception returns the text it was made with.
 */
#include "uExceptions.h"
#include <gtest/gtest.h>
TEST(Smoke, ExceptionKeepsMessage) { EXPECT_EQ(Exception("a").Message(), QString("a")); }
