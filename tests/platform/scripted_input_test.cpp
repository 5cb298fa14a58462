// Scripted input files: what each line becomes, and lines that are refused.
#include <gtest/gtest.h>

#include <climits>

#include "platform/scripted_input.h"

namespace corvane {
namespace {

using K = ScriptedEvent::Kind;

TEST(ScriptedInput, FramesFarAwayAreClampedAndAClickStillGetsItsRelease) {
    CScriptedInput input;
    std::vector<std::string> errors;
    input.parse("3 click 5 6\n"
                "9223372036854775807 click 1 2\n"
                "9223372036854775806 key down 13\n"
                "99999999999999999999 close\n"
                "-1 close\n",
                errors);
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_EQ(errors[0].rfind("line 4: not a frame number", 0), 0u) << errors[0];
    EXPECT_EQ(errors[1].rfind("line 5: not a frame number", 0), 0u) << errors[1];

    ASSERT_EQ(input.events(3).size(), 2u);
    EXPECT_EQ(input.events(3)[1].kind, K::ButtonDown);
    EXPECT_EQ(input.events(4).at(0).kind, K::ButtonUp);
    // The last frame any line can name is LONG_MAX - 1, so that its click's release fits.
    const auto& last = input.events(LONG_MAX - 1);
    ASSERT_EQ(last.size(), 3u);
    EXPECT_EQ(last[0].kind, K::Move);
    EXPECT_EQ(last[1].kind, K::ButtonDown);
    EXPECT_EQ(last[2].kind, K::KeyDown);
    ASSERT_EQ(input.events(LONG_MAX).size(), 1u);
    EXPECT_EQ(input.events(LONG_MAX)[0].kind, K::ButtonUp);
}

} // namespace
} // namespace corvane
