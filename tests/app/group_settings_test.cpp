// Room groups through the whole core: typed at the start of a line or after other commands,
// saved in the settings file at close and read back at the next start.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "isolated_core_test.h"
#include "support/error_record.h"

namespace vantrel {
namespace {

namespace fs = std::filesystem;
using Texts = std::vector<std::string>;

class GroupSettingsTest : public IsolatedCoreTest {};

// One-letter names that are also list-number prefixes (G, T, M) or begin keywords of the
// settings file's own lines (H of HD=, a of every A... address) come back as they were.
TEST_F(GroupSettingsTest, ShortGroupNamesSurviveARestart) {
  ASSERT_EQ(Run("G: A1; H: A2; a: A7"), 0) << PendingError().text;
  ASSERT_EQ(Run("T: B1"), 0) << PendingError().text;
  ASSERT_EQ(Run("M: B2"), 0) << PendingError().text;
  const Texts defined = {"a: A7", "G: A1", "H: A2", "M: B2", "T: B1"};
  ASSERT_EQ(Core().Groups().Groups(), defined);
  ASSERT_EQ(Core().Settings().WriteControlFile(), 1) << PendingError().text;
  const std::string written = Core().Settings().ComposeControlFile();
  EXPECT_NE(written.find("[CM17A]\nHD=A\nDB=50\n\n[GROUPS]\n   1. a: A7\n   2. G: A1\n"
                         "   3. H: A2\n   4. M: B2\n   5. T: B1\n\n"),
            std::string::npos)
      << written;

  core.reset();
  const StartUpOutcome outcome = Core().RunStartUp("", [] {});
  EXPECT_FALSE(outcome.failed) << PendingError().text;
  EXPECT_FALSE(PendingError().Pending()) << PendingError().text;
  EXPECT_EQ(Core().Groups().Groups(), defined);
  EXPECT_EQ(Core().Controller().defaultHouseCode, HouseCodeOfLetter('A'));
  EXPECT_EQ(Core().Settings().ComposeControlFile(), written);

  // The groups switch their own units and leave the addresses alone.
  Core().Port().SelectPort(kSimulatedPortNumber);
  EXPECT_EQ(Run("A5 ON; a off; g on; HD=B"), 0) << PendingError().text;
  EXPECT_EQ(Frames(), (Texts{"A5 ON", "A7 OFF", "A1 ON"}));
  EXPECT_EQ(Core().Controller().defaultHouseCode, HouseCodeOfLetter('B'));
}

// A line copied from the group listing defines its group at the start of a line and after
// other commands alike.
TEST_F(GroupSettingsTest, ListedDefinitionsDefineWhereverTheyStand) {
  Core().Port().SelectPort(kSimulatedPortNumber);
  EXPECT_EQ(Run("12. Den1: A5"), 0) << PendingError().text;
  EXPECT_EQ(Run("A1 ON; 13. Den2: A6"), 0) << PendingError().text;
  EXPECT_EQ(Run("A2 OFF 14. Den3: A7"), 0) << PendingError().text;
  EXPECT_EQ(Core().Groups().Groups(), (Texts{"Den1: A5", "Den2: A6", "Den3: A7"}));
  EXPECT_EQ(Frames(), (Texts{"A1 ON", "A2 OFF"}));
  EXPECT_FALSE(PendingError().Pending()) << PendingError().text;
}

}  // namespace
}  // namespace vantrel
