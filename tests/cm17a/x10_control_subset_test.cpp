/*
 * Checks FindOutsideControlSubset against a table of command texts with three stored groups. Each
 * case gives the first piece of text outside the allowed switching words and bounded waits, or no
 * value when the whole text is allowed. A refusal names the offending word, a control character by
 * its hex code, or waits above 60 s in all, and a long word is shown cut to 40 characters.
 */
#include "cm17a/x10_control_subset.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace vantrel {
namespace {

// The vocabulary's edges; the broker test runs the common commands end to end.
TEST(X10ControlSubsetTest, AllowsOnlySwitchingWordsAndBoundedWaits) {
  // "Front" and "Front Porch" both exist, so "Front Porchlight" shows that a group name matches
  // only as a whole word.
  GroupStore groups;
  groups.AddGroup("Front Porch: A9");
  groups.AddGroup("Front: A10");
  groups.AddGroup("Hall_2: B1");
  struct Case {
    std::string text;
    std::optional<std::string> refused;
  };
  // DELAY and DLY count milliseconds and WAIT microseconds: 30000 + 29000 ms + 1000000 µs is 60 s
  // and is allowed, while DELAY 60001 or WAIT 60000001 goes just over.
  const std::vector<Case> cases = {
      {"", std::nullopt},
      {"a1 on", std::nullopt},
      {"A9-14 OFF; B1,3,5 ON", std::nullopt},
      {"front porch on; FRONT off, hall_2 brt=20%", std::nullopt},
      {"A2 DIM = 40 %", std::nullopt},
      {"A2 DIM40%; BRIGHT 10; AL; ALO; AMO; 1 A3; 0 A3", std::nullopt},
      {"A1 ON\tDELAY = 30000 DLY 29000 WAIT 1000000 A1 OFF", std::nullopt},  // 60 s exactly
      {"A1 ON\nA2 ON", std::nullopt},
      {"DELAY 60001", "waits of more than 60 s in all"},
      {"WAIT=60000001", "waits of more than 60 s in all"},
      {"DELAY 99999999999999999999", "waits of more than 60 s in all"},
      {"DELAY 0x7fffffff", "0x7fffffff"},
      {"Front Porchlight ON", "Porchlight"},  // a name only as a whole word
      {"Q1 ON", "Q1"},
      {"A ON", "A"},
      {"A1-3x ON", "A1-3x"},
      {"DIMMER", "DIMMER"},
      {"DB=20", "DB=20"},
      {"BAUD 4800", "BAUD"},
      {"CM11A", "CM11A"},
      {"A1 ON \"A2 ON\"", "\"A2"},
      {"Den: A7", "Den:"},
      {"[label] A1 ON", "[label]"},
      {"A1 ON\x7f", "control character 0x7F"},
      {std::string("A1 ON\0", 6), "control character 0x00"},
      {"A1 ON \xC3\xA9t\xC3\xA9", "\xC3\xA9t\xC3\xA9"},
      {"IDC=" + std::string(100, 'x'), "IDC=" + std::string(36, 'x')},  // shown cut to 40
  };
  for (const Case& each : cases)
    EXPECT_EQ(FindOutsideControlSubset(each.text, groups), each.refused) << each.text;
}

}  // namespace
}  // namespace vantrel
