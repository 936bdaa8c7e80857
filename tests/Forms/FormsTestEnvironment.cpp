// Every window test runs without a language (texts stay English) and without a loaded style.
#include "uTranslate.h"

#include <gtest/gtest.h>

namespace {

class TFormsTestEnvironment : public testing::Environment {
public:
    void SetUp() override {
        FreeTranslateManager();
        SetLanguageLoader(TLanguageLoader());
    }
    void TearDown() override { FreeTranslateManager(); }
};

[[maybe_unused]] testing::Environment* const Environment =
    testing::AddGlobalTestEnvironment(new TFormsTestEnvironment);

} // namespace
