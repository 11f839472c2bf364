#include "cm17a/group_store.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "cm17a/x10_command_sections.h"
#include "support/list_number.h"
#include "support/text.h"
#include "x10_command_fixture.h"

namespace vantrel {
namespace {

using Frames = std::vector<std::string>;
using Texts = std::vector<std::string>;

// The worker defines and deletes groups while the window reads the list: every read is a
// whole, sorted copy (ThreadSanitizer checks the locking).
TEST(GroupStoreThreadTest, ReadersGetWholeCopiesWhileTheWorkerChangesTheList) {
  GroupStore store;
  std::atomic<bool> done{false};
  std::thread worker([&] {
    for (int round = 0; round < 200; ++round) {
      store.AddGroup("Room" + std::to_string(round % 17) + ": A" + std::to_string(round % 16 + 1));
      if (round % 3 == 0)
        store.RemoveGroup(store.FindGroupNamed("Room" + std::to_string(round % 17)));
    }
    done = true;
  });
  int reads = 0;
  while (!done || reads == 0) {
    const Texts groups = store.Groups();
    ASSERT_TRUE(std::is_sorted(groups.begin(), groups.end(), [](const auto& a, const auto& b) {
      return CompareIgnoringCase(a, b) < 0;
    }));
    for (const std::string& group : groups)
      ASSERT_NE(group.find(": A"), std::string::npos) << group;
    size_t end = 0;
    store.FindGroup("Room3 on", end);
    ++reads;
  }
  worker.join();
  EXPECT_GT(store.Count(), 0);
}

TEST(GroupStoreTest, KeepsTextsSortedIgnoringCase) {
  GroupStore store;
  for (const char* text :
       {"front Spot: A10  ", "Outside: Front", "Front Porch: A9", "back: B1", "FRONT PORCH: A9"}) {
    EXPECT_EQ(store.AddGroup(text), 1);
  }
  // Equal texts keep their order of insertion; trailing white space is dropped.
  EXPECT_EQ(store.Groups(), (Texts{"back: B1", "Front Porch: A9", "FRONT PORCH: A9",
                                   "front Spot: A10", "Outside: Front"}));
  store.RemoveGroup(1);
  store.RemoveGroup(99);
  store.RemoveGroup(-1);
  EXPECT_EQ(store.Count(), 4);
  EXPECT_EQ(store.Group(1), "FRONT PORCH: A9");
  store.ClearGroups();
  EXPECT_EQ(store.Count(), 0);
}

// A name is found only as a whole word: the text ends after it or goes on with white
// space, ';' or ','. The longest name that fits wins, so no name captures a longer one.
TEST(GroupStoreTest, FindGroupMatchesWholeNames) {
  GroupStore store;
  store.AddGroup("Lab: C2");
  store.AddGroup("Front Porch : A9");
  store.AddGroup("Hall");
  store.AddGroup("a: A7");
  store.AddGroup("Front : A1");
  store.AddGroup("Front Porch Light: A3");
  ASSERT_EQ(store.Groups(), (Texts{"a: A7", "Front : A1", "Front Porch : A9",
                                   "Front Porch Light: A3", "Hall", "Lab: C2"}));
  struct Case {
    const char* text;
    int32_t index;
    size_t end;
    const char* items;
  };
  const Case cases[] = {
      {"Lab on", 5, 4, "C2"},
      {"  lab", 5, 5, "C2"},
      {"LAB;A1 ON", 5, 3, "C2"},
      {"Lab,Hall on", 5, 3, "C2"},
      {"Lab	on", 5, 4, "C2"},
      {"  laboratory on", -1, 2, ""},
      {"Lab: C3", -1, 0, ""},
      {"Lab2 on", -1, 0, ""},
      {"A5 ON", -1, 0, ""},
      {"a on", 0, 2, "A7"},
      {"a", 0, 1, "A7"},
      {"hall  on", 4, 6, ""},
      // A name is compared without the white space before its colon.
      {"Front Porch", 2, 11, "A9"},
      {"front porch on", 2, 12, "A9"},
      {"Front on", 1, 6, "A1"},
      {"Front Porch Light off", 3, 18, "A3"},
      {"Front Porch Lights off", 2, 12, "A9"},
      {"Frontage on", -1, 0, ""},
  };
  for (const Case& each : cases) {
    SCOPED_TRACE(each.text);
    size_t end = 99;
    std::string items = "unchanged";
    EXPECT_EQ(store.FindGroup(each.text, end, &items), each.index);
    EXPECT_EQ(end, each.end);
    EXPECT_EQ(items, each.index >= 0 ? std::string(each.items) : "unchanged");
  }

  EXPECT_EQ(store.FindGroupNamed(" front porch "), 2);
  EXPECT_EQ(store.FindGroupNamed("Front"), 1);
  EXPECT_EQ(store.FindGroupNamed("hall"), 4);
  EXPECT_EQ(store.FindGroupNamed("Kitchen"), -1);
  EXPECT_EQ(store.FindGroupNamed(""), -1);
}

// The lookups go through an index beside the list: after any mix of adds and removes
// (names differing only in case, duplicates, one name a prefix of another) they give what a
// walk through the list gives: the longest whole name, then the first in list order.
TEST(GroupStoreTest, LookupsAgreeWithTheListAfterAddsAndRemoves) {
  const char* kTexts[] = {"Den: A1",  "DEN: A2",        "den: A1", "Den Lamp: B3", "Den : C4",
                          "Hall: D5", "Den Lamp 2: E6", "h: F7",   "Den: A1"};
  const char* kProbes[] = {"den on", "Den Lamp on", "den lamp 2 off", "DEN LAMP 3",
                           "Hall;",  "h,x",         "Dental",         "  den"};
  // What the list itself says, walked from the start.
  auto walk = [](const Texts& list, std::string_view text, std::string& items) {
    const std::string_view rest = text.substr(SkipSpace(text, 0));
    int32_t found = -1;
    size_t length = 0;
    for (size_t i = 0; i < list.size(); ++i) {
      const std::string_view name = Trim(GroupNameOf(list[i]));
      if (name.empty() || name.size() > rest.size() || name.size() <= length) continue;
      if (!EqualsIgnoringCase(rest.substr(0, name.size()), name)) continue;
      const char next = name.size() < rest.size() ? rest[name.size()] : ' ';
      if (next != ' ' && next != ';' && next != ',') continue;
      found = static_cast<int32_t>(i);
      length = name.size();
    }
    if (found >= 0) items = std::string(GroupItemsOf(list[static_cast<size_t>(found)]));
    return found;
  };
  GroupStore store;
  unsigned step = 7;
  for (int round = 0; round < 60; ++round) {
    step = step * 1103515245u + 12345u;
    const unsigned pick = (step >> 8) % 9;
    if (round % 3 == 2) {
      store.RemoveGroupNamed(GroupNameOf(kTexts[pick]));
    } else if (round % 7 == 6 && store.Count() > 0) {
      store.RemoveGroup(static_cast<int32_t>(pick % static_cast<unsigned>(store.Count())));
    } else {
      store.AddGroup(kTexts[pick]);
    }
    const Texts list = store.Groups();
    for (const char* probe : kProbes) {
      SCOPED_TRACE(std::to_string(round) + ": " + probe);
      std::string expected;
      std::string items;
      size_t end = 0;
      EXPECT_EQ(store.FindGroup(probe, end, &items), walk(list, probe, expected));
      EXPECT_EQ(items, expected);
    }
    for (const char* text : kTexts) {
      const std::string_view name = Trim(GroupNameOf(text));
      int32_t first = -1;
      for (size_t i = 0; i < list.size() && first < 0; ++i)
        if (EqualsIgnoringCase(Trim(GroupNameOf(list[i])), name)) first = static_cast<int32_t>(i);
      EXPECT_EQ(store.FindGroupNamed(name), first) << round << ": " << text;
    }
  }
}

TEST(GroupStoreTest, GroupNames) {
  EXPECT_TRUE(IsGroupName("Front Porch"));
  EXPECT_TRUE(IsGroupName("Room_2 "));
  EXPECT_FALSE(IsGroupName("EU1=http"));
  EXPECT_FALSE(IsGroupName("A1 ON; Kitchen"));
  EXPECT_FALSE(IsGroupName("  "));
  EXPECT_FALSE(IsGroupName("Caf\xc3\xa9"));
  EXPECT_EQ(GroupNameOf("Lab: C2: x"), "Lab");
  EXPECT_EQ(GroupItemsOf("Lab:   C2: x"), "C2: x");
  EXPECT_EQ(GroupItemsOf("Lab"), "");
}

using GroupCommandTest = X10CommandFixture;

TEST_F(GroupCommandTest, DefiningAGroupReplacesOnlyTheSameName) {
  EXPECT_EQ(Run("Front Porch: A9"), 0);
  EXPECT_EQ(Run("front porch: A9 A10"), 0);
  EXPECT_EQ(groups.Groups(), Texts{"front porch: A9 A10"});
  // A longer name is another group, not a replacement of "front porch".
  EXPECT_EQ(Run("Front Porch Light: A3"), 0);
  EXPECT_EQ(groups.Groups(), (Texts{"Front Porch Light: A3", "front porch: A9 A10"}));
  EXPECT_TRUE(device.Frames().empty());
  EXPECT_FALSE(PendingError().Pending()) << Error();
}

TEST_F(GroupCommandTest, GroupNamesRunAsAddresses) {
  ASSERT_EQ(Run("Lab: C2"), 0);
  EXPECT_EQ(Run("Lab on"), 3);
  EXPECT_EQ(FrameCommands(), Frames{"C2 ON"});
  // A longer word is not the group: it is left to the interpreter.
  EXPECT_EQ(Run("Laboratory on"), 0);
  EXPECT_EQ(stoppedAt, 0u);
  EXPECT_FALSE(PendingError().Pending()) << Error();
  EXPECT_EQ(FrameCommands(), Frames{"C2 ON"});
}

// Short group names never take the addresses and keywords that begin like them.
TEST_F(GroupCommandTest, GroupNamesAreWholeWords) {
  for (const char* line : {"a: A7", "H: A2", "O: B1", "D: C1", "W: D1"}) {
    ASSERT_EQ(Run(line), 0) << Error();
  }
  struct Case {
    const char* line;
    Frames frames;
  };
  const Case cases[] = {
      {"A5 ON", {"A5 ON"}},
      {"HD=B; DB 10", {}},
      {"ON; OFF", {"A5 ON", "A5 OFF"}},
      {"DIM 0", {"A DIM"}},
      {"WAIT 5", {}},
      {"a on; H off", {"A7 ON", "A2 OFF"}},
      {"o ON;d OFF", {"B1 ON", "C1 OFF"}},
  };
  for (const Case& each : cases) {
    SCOPED_TRACE(each.line);
    device.ClearRecords();
    EXPECT_EQ(Run(each.line), 3);
    EXPECT_EQ(stoppedAt, std::string_view(each.line).size());
    EXPECT_EQ(FrameCommands(), each.frames);
    EXPECT_FALSE(PendingError().Pending()) << Error();
  }
  EXPECT_EQ(controller.defaultHouseCode, HouseCodeOfLetter('B'));
  EXPECT_EQ(controller.dimBrightDefault, 0);
}

// ON and OFF need a unit: a group that names none is refused like "B0 ON", instead of
// switching the unit last used.
TEST_F(GroupCommandTest, GroupsWithoutUnitsTakeNoOnOrOff) {
  ASSERT_EQ(Run("A5 OFF"), 3);
  for (const char* line : {"Hall:", "House: B0"}) {
    ASSERT_EQ(Run(line), 0);
  }
  ASSERT_EQ(groups.Count(), 2);
  device.ClearRecords();
  for (const char* line : {"Hall on", "House off"}) {
    SCOPED_TRACE(line);
    ClearError();
    EXPECT_EQ(Run(line), -2);
    EXPECT_EQ(Error(), "Invalid Device Code [1-16]: 0: \"" + std::string(line) + "\"");
  }
  EXPECT_TRUE(device.Frames().empty());
  ClearError();
  EXPECT_EQ(Run("House AL"), 3);
  EXPECT_EQ(FrameCommands(), Frames{"B AL"});
}

TEST_F(GroupCommandTest, ADefinitionWithAFunctionIsExecutedNotStored) {
  EXPECT_EQ(Run("Porch: A9 on"), 0);
  EXPECT_EQ(FrameCommands(), Frames{"A9 ON"});
  EXPECT_EQ(groups.Count(), 0);
  EXPECT_EQ(language.Record().executeFlag, 'E');

  // Every item gets the function; the Immediate Commands dialog sends texts like these.
  device.ClearRecords();
  EXPECT_EQ(Run("A1-3 C5 DIM 40"), -2);  // not a definition: a house change in one item
  ClearError();
  EXPECT_EQ(Run("Front Porch: A9"), 0);
  EXPECT_EQ(Run("Both: Front Porch C1,3 off"), 0);
  EXPECT_EQ(FrameCommands(), (Frames{"A9 OFF", "C3 OFF", "C1 OFF"}));
  size_t end = 0;
  device.ClearRecords();
  EXPECT_EQ(language.ParseGroupDefinition(true, language.Record(), "A0 AL", end), 0);
  EXPECT_EQ(FrameCommands(), Frames{"A AL"});
  EXPECT_EQ(groups.Count(), 1);
}

TEST_F(GroupCommandTest, RefusedDefinitionsAreNotStored) {
  EXPECT_EQ(Run("Kitchen: A1 B2"), 0);
  EXPECT_EQ(Error(), "Group House Code Change Not Allowed: A->B: \"Kitchen: A1 B2\"");
  EXPECT_EQ(stoppedAt, 14u);
  ClearError();
  EXPECT_EQ(Run("Kitchen: A17"), 0);
  EXPECT_EQ(Error(), "Invalid Device Code [1-16]: 17: \"Kitchen: A17\"");
  ClearError();
  // A name of nothing but white space would match every command: never stored.
  size_t end = 0;
  EXPECT_EQ(language.ParseGroupDefinition(true, language.Record(), "   : A1 ", end), 0);
  EXPECT_FALSE(language.Record().hasName);
  EXPECT_EQ(groups.Count(), 0);
  EXPECT_FALSE(PendingError().Pending()) << Error();
  // Text that is not a group name before the colon goes on to the keywords.
  EXPECT_EQ(Run(": A1 ON"), 0);
  EXPECT_EQ(stoppedAt, 0u);
  EXPECT_EQ(groups.Count(), 0);
}

TEST_F(GroupCommandTest, DefinitionsKeepOnlyTheirItems) {
  EXPECT_EQ(Run("Hall: A1,3 junk"), 0);
  EXPECT_EQ(groups.Groups(), Texts{"Hall: A1,3"});
  EXPECT_EQ(stoppedAt, 11u);  // "junk" is left to the interpreter

  // Definitions and commands follow one another on a line.
  EXPECT_EQ(Run("Hall: A5; Hall on; Porch: B2 off"), 3);
  EXPECT_EQ(groups.Groups(), Texts{"Hall: A5"});
  EXPECT_EQ(FrameCommands(), (Frames{"A5 ON", "B2 OFF"}));
  EXPECT_FALSE(PendingError().Pending()) << Error();

  // A definition as long as a line buffer holds is not kept.
  std::string longest = "Big: ";
  while (longest.size() + 3 <= kMaxCommandTextLength)
    longest += "A1 ";
  longest.resize(kMaxCommandTextLength, ' ');
  EXPECT_EQ(Run(longest), 0);
  EXPECT_EQ(groups.Count(), 1);
}

TEST_F(GroupCommandTest, GroupsNestThreeLevels) {
  for (const char* line :
       {"Lv1: B1", "Lv2: Lv1 B2", "Lv3: Lv2 B3", "Lv4: Lv3 B4", "Mix: Lv1 B9-10"}) {
    ASSERT_EQ(Run(line), 0) << Error();
  }
  EXPECT_EQ(Run("Lv3 on"), 3);
  EXPECT_EQ(FrameCommands(), (Frames{"B3 ON", "B1 ON", "B2 ON"}));
  // From Lv4 three definitions are read (Lv4, Lv3, Lv2): Lv1 would be a fourth level, and
  // the rest of Lv2's items after it are not reached.
  device.ClearRecords();
  EXPECT_EQ(Run("Lv4 off"), 3);
  EXPECT_EQ(FrameCommands(), (Frames{"B3 OFF", "B4 OFF"}));
  device.ClearRecords();
  EXPECT_EQ(Run("Mix on"), 3);
  EXPECT_EQ(FrameCommands(), (Frames{"B1 ON", "B9 ON", "B10 ON"}));
  // After a group's name its item ends: what follows needs its own function.
  EXPECT_EQ(Run("Mix B5 on"), -2);
  EXPECT_EQ(Error(), "Missing X10 Function: \"Mix B5 on\"");
}

// A group is switched as one item, so all of its units share one house: a definition whose
// items (groups among them) span two houses is refused as a direct one is, and the group
// of that name is left as it was.
TEST_F(GroupCommandTest, DefinitionsSpanningTwoHousesAreRefused) {
  for (const char* line : {"Porch: A9-10", "Lab: C2", "Yard: Porch", "Empty:", "Deep: Yard"}) {
    ASSERT_EQ(Run(line), 0) << Error();
  }
  const Texts before = groups.Groups();
  struct Case {
    const char* line;
    const char* change;
  };
  const Case cases[] = {
      {"Yard3: Porch Lab", "A->C"}, {"Yard3: Lab A3", "C->A"}, {"Yard3: Empty Porch C5", "A->C"},
      {"Yard3: Deep Lab", "A->C"},  {"Yard: A1 Lab", "A->C"},
  };
  for (const Case& each : cases) {
    SCOPED_TRACE(each.line);
    ClearError();
    EXPECT_EQ(Run(each.line), 0);
    EXPECT_EQ(Error(), "Group House Code Change Not Allowed: " + std::string(each.change) + ": \"" +
                           each.line + "\"");
    EXPECT_TRUE(controller.errorFlag);
    EXPECT_EQ(groups.Groups(), before);
  }
  ClearError();
  EXPECT_EQ(Run("Yard3 on"), 0);  // never stored: not a group
  EXPECT_FALSE(PendingError().Pending()) << Error();

  // One house, through nesting and a group without units, is a definition; items of two
  // houses with a function are sent, each with its own house.
  for (const char* line : {"Yard3: Empty Yard A3", "Both: Porch Lab off"}) {
    ASSERT_EQ(Run(line), 0) << Error();
  }
  EXPECT_NE(groups.FindGroupNamed("Yard3"), -1);
  EXPECT_EQ(FrameCommands(), (Frames{"A9 OFF", "A10 OFF", "C2 OFF"}));
  device.ClearRecords();
  EXPECT_EQ(Run("Yard3 on"), 3);
  EXPECT_EQ(FrameCommands(), (Frames{"A3 ON", "A9 ON", "A10 ON"}));
}

TEST_F(GroupCommandTest, SelfReferenceEnds) {
  ASSERT_EQ(Run("Loop: A1"), 0);
  ASSERT_EQ(Run("Loop: Loop A2"), 0);
  EXPECT_EQ(groups.Groups(), Texts{"Loop: Loop A2"});
  EXPECT_EQ(Run("Loop on"), 3);
  EXPECT_EQ(FrameCommands(), Frames{"A2 ON"});
}

using GroupSectionTest = X10CommandFixture;

// Feeds lines to a section reader the way the settings reader does: each position again
// until it stops moving. Returns the OR of the results.
int32_t ReadLines(const CommandHandler& reader, const Texts& lines) {
  int32_t result = 0;
  for (const std::string& line : lines) {
    size_t position = 0;
    while (true) {
      size_t next = position;
      result |= reader(line, position, next);
      if (next == position || next >= line.size()) break;
      position = next;
    }
  }
  return result;
}

TEST_F(GroupSectionTest, WritesSettingsAndGroups) {
  for (const char* line : {"HD=C", "DB=35", "Front Porch: A9", "Front Spot: A10",
                           "Outside Front: Front Porch Front Spot", "Outside Back: A11-12"}) {
    ASSERT_GE(Run(line), 0) << Error();
  }
  X10CommandSections sections(language);
  std::ostringstream out;
  sections.WriteCM17ASections(out);
  EXPECT_EQ(out.str(),
            "[CM17A]\n"
            "HD=C\n"
            "DB=35\n"
            "\n"
            "[GROUPS]\n"
            "   1. Front Porch: A9\n"
            "   2. Front Spot: A10\n"
            "   3. Outside Back: A11-12\n"
            "   4. Outside Front: Front Porch Front Spot\n"
            "\n");

  // A reference to a deleted group ends the written items there.
  groups.RemoveGroup(groups.FindGroupNamed("Front Spot"));
  groups.RemoveGroup(groups.FindGroupNamed("Front Porch"));
  std::ostringstream after;
  sections.WriteCM17ASections(after);
  EXPECT_NE(after.str().find("   1. Outside Back: A11-12\n   2. Outside Front:\n\n"),
            std::string::npos)
      << after.str();
}

// Saving the settings re-parses each group; a stale reference that now reads as a function
// word ("Onkyo" is ON) must not switch anything.
TEST_F(GroupSectionTest, WritingNeverSends) {
  ASSERT_EQ(Run("Onkyo: A5"), 0);
  ASSERT_EQ(Run("Outside: A1 Onkyo"), 0);
  groups.RemoveGroup(groups.FindGroupNamed("Onkyo"));
  device.ClearRecords();
  X10CommandSections sections(language);
  std::ostringstream out;
  sections.WriteCM17ASections(out);
  EXPECT_NE(out.str().find("   1. Outside: A1\n"), std::string::npos) << out.str();
  EXPECT_TRUE(device.Events().empty());
  EXPECT_EQ(groups.Count(), 1);
}

TEST_F(GroupSectionTest, ReadsWhatItWrote) {
  for (const char* line :
       {"HD=K", "DB=0x10", "front porch: A9", "Outside: front porch A11", "Back: B1-3,5"}) {
    ASSERT_GE(Run(line), 0) << Error();
  }
  X10CommandSections writer(language);
  std::ostringstream out;
  writer.WriteCM17ASections(out);

  GroupStore readGroups;
  Cm17aController readController(port, clock);
  X10CommandLanguage readLanguage(readController, readGroups);
  X10CommandSections reader(readLanguage);
  Texts lines = {"// header comment", "[OPTIONS]", "SD", ""};
  std::istringstream in(out.str() + "[TIMERS]\nT1: 12:00 A1 ON\n[MACROS]\nM1: x\n[INTERNET]\n");
  for (std::string line; std::getline(in, line);)
    lines.push_back(line);
  // The groups reader first, as the settings reader offers them, twice for forward
  // references, then both readers.
  for (int pass = 0; pass < 2; ++pass) {
    size_t ignored = 0;
    reader.ParseGroupsSection("[]", 0, ignored);
    EXPECT_EQ(ReadLines(reader.GroupsSectionReader(), lines), 0) << Error();
  }
  auto both = [&](const std::string& line, size_t position, size_t& next) {
    size_t afterGroups = position;
    int32_t result = reader.ParseGroupsSection(line, position, afterGroups);
    return result | reader.ParseCM17ASection(line, afterGroups, next);
  };
  EXPECT_EQ(ReadLines(both, lines), 0) << Error();

  EXPECT_EQ(readController.defaultHouseCode, HouseCodeOfLetter('K'));
  EXPECT_EQ(readController.dimBrightDefault, 16);
  EXPECT_EQ(readGroups.Groups(), groups.Groups());
  std::ostringstream again;
  reader.WriteCM17ASections(again);
  EXPECT_EQ(again.str(), out.str());
  EXPECT_TRUE(device.Frames().empty());
}

// Names that look like list numbers or begin like the section's own keywords are written
// and read back unchanged, whether the reader is handed the lines as the file holds them or
// with their list numbers stepped over, as the settings reader prepares them.
TEST_F(GroupSectionTest, GroupsNamedLikeListNumbersAndKeywordsReadBack) {
  for (const char* line : {"G: A1", "H: A2", "a: A7", "C: A3", "T: B1", "M: B2", "12: B3", "G3: B4",
                           "HD=D", "DB=20"}) {
    ASSERT_GE(Run(line), 0) << line << ": " << Error();
  }
  ASSERT_FALSE(PendingError().Pending()) << Error();
  X10CommandSections writer(language);
  std::ostringstream out;
  writer.WriteCM17ASections(out);
  EXPECT_EQ(out.str(),
            "[CM17A]\nHD=D\nDB=20\n\n[GROUPS]\n"
            "   1. 12: B3\n   2. a: A7\n   3. C: A3\n   4. G3: B4\n"
            "   5. G: A1\n   6. H: A2\n   7. M: B2\n   8. T: B1\n\n");

  for (bool prepared : {false, true}) {
    SCOPED_TRACE(prepared ? "prepared lines" : "lines as written");
    Texts lines = {"[OPTIONS]"};
    std::istringstream in(out.str());
    for (std::string line; std::getline(in, line);) {
      if (prepared) {
        line.erase(0, SkipSpace(line, 0));
        line.erase(0, StripListNumber(line));
      }
      lines.push_back(line);
    }
    GroupStore readGroups;
    Cm17aController readController(port, clock);
    X10CommandLanguage readLanguage(readController, readGroups);
    X10CommandSections reader(readLanguage);
    auto both = [&](const std::string& line, size_t position, size_t& next) {
      size_t afterGroups = position;
      const int32_t result = reader.ParseGroupsSection(line, position, afterGroups);
      return result | reader.ParseCM17ASection(line, afterGroups, next);
    };
    EXPECT_EQ(ReadLines(both, lines), 0) << Error();
    EXPECT_FALSE(PendingError().Pending()) << Error();
    EXPECT_EQ(readGroups.Groups(), groups.Groups());
    EXPECT_EQ(readController.defaultHouseCode, HouseCodeOfLetter('D'));
    EXPECT_EQ(readController.dimBrightDefault, 20);
  }
  EXPECT_TRUE(device.Frames().empty());
}

TEST_F(GroupSectionTest, SectionReadersFollowTheirHeaders) {
  X10CommandSections sections(language);
  size_t next = 0;
  // Lines outside the sections are not taken.
  EXPECT_EQ(sections.ParseGroupsSection("Lab: C2", 0, next), 0);
  EXPECT_EQ(next, 0u);
  EXPECT_EQ(sections.ParseCM17ASection("DB=10", 0, next), 0);
  EXPECT_EQ(next, 0u);
  EXPECT_EQ(controller.dimBrightDefault, 50);

  EXPECT_EQ(sections.ParseGroupsSection("  [groups]  x", 0, next), 0);
  EXPECT_EQ(next, 12u);
  EXPECT_EQ(sections.ParseGroupsSection("   12. Lab: C2", 0, next), 0);
  EXPECT_EQ(next, 14u);
  EXPECT_EQ(groups.Groups(), Texts{"Lab: C2"});
  // Only "Name: items" defines a group: a line without a colon is left to be reported, not
  // stored as a group that names itself and could not be read back.
  EXPECT_EQ(sections.ParseGroupsSection("Lab", 0, next), 0);
  EXPECT_EQ(next, 0u);
  EXPECT_EQ(groups.Groups(), Texts{"Lab: C2"});
  EXPECT_EQ(sections.ParseGroupsSection("Bad: C2 D3", 0, next), -1);
  EXPECT_EQ(Error(), "Group House Code Change Not Allowed: C->D: \"Bad: C2 D3\"");
  ClearError();
  EXPECT_EQ(sections.ParseGroupsSection("", 0, next), 0);
  // Another header ends the section and is left for the other readers.
  EXPECT_EQ(sections.ParseGroupsSection("[CM17A]", 0, next), 0);
  EXPECT_EQ(next, 0u);
  EXPECT_EQ(sections.ParseGroupsSection("Hall: A1", 0, next), 0);
  EXPECT_EQ(groups.Count(), 1);

  EXPECT_EQ(sections.ParseCM17ASection("[CM17A]", 0, next), 0);
  EXPECT_EQ(next, 7u);
  EXPECT_EQ(sections.ParseCM17ASection("DB=10 HD=D", 0, next), 0);
  EXPECT_EQ(next, 10u);
  EXPECT_EQ(controller.dimBrightDefault, 10);
  EXPECT_EQ(sections.ParseCM17ASection("DB=200", 0, next), -1);
  EXPECT_EQ(Error(), "Invalid Dim/Bright[0-100]: 200");
  ClearError();
  EXPECT_EQ(sections.ParseCM17ASection("[TIMERS]", 0, next), 0);
  EXPECT_EQ(sections.ParseCM17ASection("T1. DB=90 A1 ON", 0, next), 0);
  EXPECT_EQ(next, 15u);
  EXPECT_EQ(controller.dimBrightDefault, 10);
  EXPECT_EQ(sections.ParseCM17ASection("[]", 0, next), 0);
  EXPECT_EQ(sections.ParseCM17ASection("DB=90", 0, next), 0);
  EXPECT_EQ(controller.dimBrightDefault, 10);
  EXPECT_TRUE(device.Events().empty());
}

}  // namespace
}  // namespace vantrel
