// Finding font files through fontconfig.
#include <gtest/gtest.h>

#include "platform/font_match.h"

namespace corvane {
namespace {

TEST(FontMatch, FaceNamesAreNeverPatternSyntax) {
    if (match_system_fonts("DejaVu Sans").empty()) GTEST_SKIP() << "DejaVu Sans is not installed";
    // Parsed as a pattern this name would ask for the bold face; as a family name it is
    // just a family nobody has, answered with a substitute.
    const auto injected = match_system_fonts("DejaVu Sans:style=Bold:weight=200");
    ASSERT_EQ(injected.size(), 1u);
    EXPECT_EQ(injected[0].path.find("Bold"), std::string::npos) << injected[0].path;
    // Any name gets an answer while fonts are installed; several when asked for.
    EXPECT_EQ(match_system_fonts("no such family at all").size(), 1u);
    const auto several = match_system_fonts("DejaVu Sans", 3);
    ASSERT_GE(several.size(), 2u);
    EXPECT_NE(several[0].path, several[1].path);
    EXPECT_TRUE(match_system_fonts("DejaVu Sans", 0).empty());
}

TEST(FontMatch, FontsForACharacterHaveIt) {
    EXPECT_TRUE(system_fonts_with_char("DejaVu Sans", 0).empty());
    const auto fonts = system_fonts_with_char("DejaVu Sans", 0x3042, 2);
    if (fonts.empty()) GTEST_SKIP() << "no Japanese font is installed";
    EXPECT_EQ(fonts[0].path.find("DejaVu"), std::string::npos) << fonts[0].path;
    EXPECT_TRUE(system_fonts_with_char("DejaVu Sans", 0x10FFFD, 2).empty());  // private use: nobody
}

} // namespace
} // namespace corvane
