// Room groups through the whole core: typed at the start of a line or after other commands,
// saved in the settings file at close and read back at the next start.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/program_core_parts.h"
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
  ASSERT_EQ(PartsOf(Core()).Groups().Groups(), defined);
  ASSERT_EQ(PartsOf(Core()).Settings().WriteControlFile(), 1) << PendingError().text;
  const std::string written = PartsOf(Core()).Settings().ComposeControlFile();
  EXPECT_NE(written.find("[CM17A]\nHD=A\nDB=50\n\n[GROUPS]\n   1. a: A7\n   2. G: A1\n"
                         "   3. H: A2\n   4. M: B2\n   5. T: B1\n\n"),
            std::string::npos)
      << written;

  core.reset();
  const StartUpOutcome outcome = Core().RunStartUp("", [] {});
  EXPECT_FALSE(outcome.failed) << PendingError().text;
  EXPECT_FALSE(PendingError().Pending()) << PendingError().text;
  EXPECT_EQ(PartsOf(Core()).Groups().Groups(), defined);
  EXPECT_EQ(PartsOf(Core()).Controller().defaultHouseCode, HouseCodeOfLetter('A'));
  EXPECT_EQ(PartsOf(Core()).Settings().ComposeControlFile(), written);

  // The groups switch their own units and leave the addresses alone.
  PartsOf(Core()).Port().SelectPort(kSimulatedPortNumber);
  EXPECT_EQ(Run("A5 ON; a off; g on; HD=B"), 0) << PendingError().text;
  EXPECT_EQ(Frames(), (Texts{"A5 ON", "A7 OFF", "A1 ON"}));
  EXPECT_EQ(PartsOf(Core()).Controller().defaultHouseCode, HouseCodeOfLetter('B'));
}

// A line copied from the group listing defines its group at the start of a line and after
// other commands alike.
TEST_F(GroupSettingsTest, ListedDefinitionsDefineWhereverTheyStand) {
  PartsOf(Core()).Port().SelectPort(kSimulatedPortNumber);
  EXPECT_EQ(Run("12. Den1: A5"), 0) << PendingError().text;
  EXPECT_EQ(Run("A1 ON; 13. Den2: A6"), 0) << PendingError().text;
  EXPECT_EQ(Run("A2 OFF 14. Den3: A7"), 0) << PendingError().text;
  EXPECT_EQ(PartsOf(Core()).Groups().Groups(), (Texts{"Den1: A5", "Den2: A6", "Den3: A7"}));
  EXPECT_EQ(Frames(), (Texts{"A1 ON", "A2 OFF"}));
  EXPECT_FALSE(PendingError().Pending()) << PendingError().text;
}

// Definitions the settings file holds that are refused at the start: the group is not
// stored at all (no empty or partial group of that name, whatever the reader stored for it
// while the names it uses were not known yet), the error is reported, and what the program
// writes back reads back with no error and the same groups.
TEST_F(GroupSettingsTest, RefusedDefinitionsInTheFileStoreNothingAndTheFileReadsBack) {
  struct Case {
    const char* name;
    const char* groups;  // the [GROUPS] section's lines
    const char* error;   // the report at the start
    Texts stored;
  };
  const Case cases[] = {
      {"names defined further down, two houses",
       "Upstairs: Hall Bedroom\nHall: C1\nBedroom: N10\n",
       "Group House Code Change Not Allowed: C->N: \"Upstairs: Hall Bedroom\"",
       {"Bedroom: N10", "Hall: C1"}},
      {"a name first defined without units, then with them",
       "[GROUPS]\nHall:\nBedroom: N10\nUpstairs: Hall Bedroom\nHall: C1\n",
       "Group House Code Change Not Allowed: C->N: \"Upstairs: Hall Bedroom\"",
       {"Bedroom: N10", "Hall: C1"}},
      {"a valid definition above a refused one of the same name stays",
       "Den: A1\nDen: A2 B3\n",
       "Group House Code Change Not Allowed: A->B: \"Den: A2 B3\"",
       {"Den: A1"}},
  };
  for (const Case& each : cases) {
    SCOPED_TRACE(each.name);
    core.reset();
    std::filesystem::remove(directory / "Vantrel.ini");
    ClearError();
    {
      std::ofstream file(directory / "Vantrel.ini");
      file << "[INTERNET]\nITO\n[GROUPS]\n" << each.groups;
    }
    StartUpOutcome outcome = Core().RunStartUp("", [] {});
    EXPECT_TRUE(outcome.failed);
    EXPECT_NE(PendingError().text.find(each.error), std::string::npos) << PendingError().text;
    EXPECT_EQ(PartsOf(Core()).Groups().Groups(), each.stored);
    ClearError();
    ASSERT_EQ(PartsOf(Core()).Settings().WriteControlFile(), 1) << PendingError().text;
    const std::string written = PartsOf(Core()).Settings().ComposeControlFile();

    core.reset();
    outcome = Core().RunStartUp("", [] {});
    EXPECT_FALSE(outcome.failed) << PendingError().text << "\n" << written;
    EXPECT_FALSE(PendingError().Pending()) << PendingError().text;
    EXPECT_EQ(PartsOf(Core()).Groups().Groups(), each.stored);
    EXPECT_EQ(PartsOf(Core()).Settings().ComposeControlFile(), written);
  }
}

}  // namespace
}  // namespace vantrel
