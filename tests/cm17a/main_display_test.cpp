/*
 * Checks the main window's text. FormatDisplayText puts the program information first. After a
 * blank line it adds either a numbered [Groups] list or "No Groups". When timers are given, it
 * adds another blank line and a [Timers] section holding each timer line as passed.
 * GroupsHeadingLine returns the zero-based index of the first line containing "[Groups]", or -1
 * when there is none.
 */
#include "cm17a/main_display.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vantrel {
namespace {

const char* const kAbout = "*** Program Information ***\n\nProgram Name: Vantrel";

TEST(MainDisplayTest, TextAndTheLineToScrollTo) {
  struct Case {
    const char* about;
    std::vector<std::string> groups;
    std::string text;
    int32_t headingLine;
  } cases[] = {
      {kAbout, {}, std::string(kAbout) + "\n\nNo Groups", -1},
      {kAbout,
       {"Front Porch: A9", "Front Spot: A10"},
       std::string(kAbout) + "\n\n[Groups]\n  1. Front Porch: A9\n  2. Front Spot: A10",
       4},
      {"", {"Den: B1"}, "\n\n[Groups]\n  1. Den: B1", 2},
  };
  for (const Case& c : cases) {
    const std::string text = FormatDisplayText(c.about, c.groups);
    EXPECT_EQ(text, c.text);
    EXPECT_EQ(GroupsHeadingLine(text), c.headingLine) << text;
  }
}

TEST(MainDisplayTest, TimersFollowTheGroupsWithTheirNextRuns) {
  const std::vector<std::string> timers = {
      "T1. TM=SUNSET+15 Mo-Su Front Porch ON  // next: We 2026-12-16 16:42",
      "T2. TM=23:30 Mo-Fr Front Porch OFF  // next: We 2026-12-16 23:30"};
  std::string text = FormatDisplayText(kAbout, {"Front Porch: A9"}, timers);
  EXPECT_EQ(text, std::string(kAbout) + "\n\n[Groups]\n  1. Front Porch: A9\n\n[Timers]\n" +
                      timers[0] + "\n" + timers[1]);
  EXPECT_EQ(GroupsHeadingLine(text), 4);
  text = FormatDisplayText(kAbout, {}, timers);
  EXPECT_EQ(text,
            std::string(kAbout) + "\n\nNo Groups\n\n[Timers]\n" + timers[0] + "\n" + timers[1]);
}

TEST(MainDisplayTest, NumbersKeepTheirColumnUpToThreeDigits) {
  std::vector<std::string> groups;
  // Numbers are right-aligned to three characters, so "  9." and " 10." line up and "100." fills
  // the width exactly.
  for (int i = 1; i <= 100; ++i)
    groups.push_back("G" + std::to_string(i) + ": A1");
  const std::string text = FormatDisplayText("", groups);
  EXPECT_NE(text.find("\n  9. G9: A1\n 10. G10: A1\n"), std::string::npos);
  EXPECT_EQ(text.substr(text.rfind('\n') + 1), "100. G100: A1");
}

TEST(MainDisplayTest, HeadingIsTheFirstLineThatHoldsIt) {
  EXPECT_EQ(GroupsHeadingLine("a\nb [Groups] c\n[Groups]"), 1);
  EXPECT_EQ(GroupsHeadingLine("[Groups]"), 0);
  EXPECT_EQ(GroupsHeadingLine("a\n\n[Group]\n"), -1);
  EXPECT_EQ(GroupsHeadingLine(""), -1);
}

}  // namespace
}  // namespace vantrel
