// Linked into the test executables that load pictures through the decoding helper: they use the
// helper of this build tree, and leave none running when they end.
#include "uDecodeHelper.h"

#include <gtest/gtest.h>

namespace {

class TDecodeHelperEnvironment : public testing::Environment {
public:
    void SetUp() override { TDecodePool::Instance().SetHelperPath(QStringLiteral(LUMORIA_DECODE_HELPER)); }
    void TearDown() override { TDecodePool::Instance().Shutdown(); }
};

[[maybe_unused]] testing::Environment* const Registered =
    testing::AddGlobalTestEnvironment(new TDecodeHelperEnvironment);

} // namespace
