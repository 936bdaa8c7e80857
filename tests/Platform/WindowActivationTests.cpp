/*
 * Tests how window activation data is read from startup IDs and environment variables. The
 * timestamp cases run as a parameterized suite, and the other tests set and clear the process
 * environment themselves.
 */
#include "uWindowActivation.h"

#include <gtest/gtest.h>

namespace {

struct TTimestampCase {
    const char* Name;
    const char* StartupId;
    quint32 Time;
};

// The fixture has the same name as the function under test, so the test body needs the leading ::
// to reach the function.
class StartupIdTimestamp : public testing::TestWithParam<TTimestampCase> {};

// The digits must follow _TIME and run to the end of the ID. Anything else gives 0, as does a
// number beyond 32 bits; 4294967295 is the largest accepted.
TEST_P(StartupIdTimestamp, IsTheNumberAfterTime) {
    EXPECT_EQ(::StartupIdTimestamp(QString::fromUtf8(GetParam().StartupId)), GetParam().Time);
}

INSTANTIATE_TEST_SUITE_P(
    Ids, StartupIdTimestamp,
    testing::Values(TTimestampCase{"Launcher", "plasma-desktop;1234-5-host_TIME98765", 98765},
                    TTimestampCase{"NoTime", "lumoria-token", 0}, TTimestampCase{"Empty", "", 0},
                    TTimestampCase{"TimeNotAtTheEnd", "x_TIME12y", 0},
                    TTimestampCase{"TooLarge", "x_TIME99999999999", 0},
                    TTimestampCase{"LargestTime", "x_TIME4294967295", 4294967295u}),
    [](const testing::TestParamInfo<TTimestampCase>& info) { return std::string(info.param.Name); });

TEST(UseActivationToken, IgnoresAMissingWindowAndAnEmptyToken) {
    qunsetenv("XDG_ACTIVATION_TOKEN");
    UseActivationToken(nullptr, QStringLiteral("token"));
    EXPECT_TRUE(qEnvironmentVariable("XDG_ACTIVATION_TOKEN").isEmpty());
}

TEST(ActivationTokenFromEnvironment, PrefersTheWaylandTokenToTheStartupId) {
    qputenv("DESKTOP_STARTUP_ID", "x11-id");
    qunsetenv("XDG_ACTIVATION_TOKEN");
    EXPECT_EQ(ActivationTokenFromEnvironment(), QStringLiteral("x11-id"));
    qputenv("XDG_ACTIVATION_TOKEN", "wayland-token");
    EXPECT_EQ(ActivationTokenFromEnvironment(), QStringLiteral("wayland-token"));
    // The environment belongs to the whole process, so both variables are cleared for the tests
    // that follow.
    qunsetenv("XDG_ACTIVATION_TOKEN");
    qunsetenv("DESKTOP_STARTUP_ID");
}

} // namespace
