/*
 * Checks how command-line words split into leading options and command text, and how simple mode
 * is found in that text.
 */
#include "app/program_options.h"

#include <gtest/gtest.h>

namespace vantrel {
namespace {

TEST(ProgramOptionsTest, OptionsBeforeTheCommandTextOnly) {
  // Parsing stops at the first word that is no option; it and all later words are joined with
  // single spaces into commandLine.
  ProgramOptions options =
      ParseProgramOptions({"--simulate=fast", "--headless", "simple", "A5", "on", "--help"});
  EXPECT_EQ(options.simulation, ProgramOptions::Simulation::Fast);
  EXPECT_TRUE(options.headless);
  EXPECT_FALSE(options.help);  // after the command text began, it is command text
  EXPECT_EQ(options.commandLine, "simple A5 on --help");
  EXPECT_TRUE(options.error.empty());

  EXPECT_EQ(ParseProgramOptions({"\"<lamps.txt\"", "simple"}).commandLine, "\"<lamps.txt\" simple");
  EXPECT_EQ(ParseProgramOptions({"--bogus", "A1"}).error, "unknown option: --bogus");
}

// Matching ignores case and word edges.
TEST(ProgramOptionsTest, SimpleAnywhereInAnyCase) {
  EXPECT_TRUE(IsSimpleMode("A5 on simple"));
  EXPECT_TRUE(IsSimpleMode("SiMpLe"));
  EXPECT_TRUE(IsSimpleMode("A1 ON xsimplex"));
  EXPECT_FALSE(IsSimpleMode("A1 ON sample"));
}

}  // namespace
}  // namespace vantrel
