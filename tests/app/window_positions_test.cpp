/*
 * Checks WindowPositions, a table of window rectangles indexed by slot, together with the free
 * function ClampToScreen. Rectangles enter the table from Pos commands, from windows recorded on
 * screen with the per-instance offset taken off, and from the settings section read by ReadEarly.
 * They leave it through MainWindowPlacement, PlaceChildWindow and WriteDisplayPositionsSection.
 * The writer clamps stored slots to the screen both in the text and in the table. A slot whose
 * right or bottom is 0 is treated as not stored. The fixture fixes a 1920 × 1080 screen, and the
 * last test shares one table between two threads.
 */
#include "app/window_positions.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "support/error_record.h"

namespace vantrel {

// Found by argument-dependent lookup, so outside the unnamed namespace.
static std::ostream& operator<<(std::ostream& out, const WindowRect& rect) {
  // Prints a rectangle as {left, top, right, bottom}, so failed comparisons and traces show its
  // coordinates.
  return out << '{' << rect.left << ", " << rect.top << ", " << rect.right << ", " << rect.bottom
             << '}';
}

namespace {

namespace fs = std::filesystem;

// With this screen, a left of 0 to 1819 and a top of 0 to 979 are kept, and any other value
// becomes 0. A right or bottom outside 0 to 1920 or 0 to 1080 becomes 1920 or 1080.
constexpr ScreenSize kFullHd{1920, 1080};

class WindowPositionsTest : public ::testing::Test {
 protected:
  WindowPositionsTest() {
    ClearError();
    positions.SetScreenSize(kFullHd);
  }
  ~WindowPositionsTest() override { ClearError(); }

  std::string Written() {
    std::ostringstream out;
    positions.WriteDisplayPositionsSection(out);
    return out.str();
  }

  WindowPositions positions;
};

// Each side is checked against its own limit. A left of 1819 is kept but 1820 goes to 0. A right
// of 90000, -1 or INT32_MIN becomes 1920. A right or bottom of exactly 0 stays 0.
TEST(ClampToScreenTest, EachSideHasItsOwnLimit) {
  struct Case {
    WindowRect in;
    WindowRect out;
  } cases[] = {
      {{10, 20, 710, 570}, {10, 20, 710, 570}},
      {{1819, 979, 1919, 1079}, {1819, 979, 1919, 1079}},  // the last values kept
      {{1820, 980, 1920, 1080}, {0, 0, 1920, 1080}},       // one further
      {{-1, -1, -1, -1}, {0, 0, 1920, 1080}},
      {{0, 0, 90000, 90000}, {0, 0, 1920, 1080}},
      {{775, 160, 0, 0}, {775, 160, 0, 0}},  // right and bottom 0 are on the screen
      {{-30, 10, 670, 560}, {0, 10, 670, 560}},
      {{INT32_MIN, INT32_MAX, INT32_MIN, INT32_MAX}, {0, 0, 1920, 1080}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ClampToScreen(c.in, kFullHd), c.out) << c.in;
}

// ParsePositionCommand returns 3 for a handled Pos command, -2 with a pending error for a bad slot
// number, and 0 for text that is not a Pos command. The slot number may be hex (0x0D is 13) or
// octal (010 is 8). Only a full set of four values is clamped. A missing slot number or one
// outside 0 to 15 leaves the table untouched.
TEST_F(WindowPositionsTest, PosCommandStoresClearsAndRefuses) {
  struct Case {
    const char* text;
    int32_t result;
    int32_t slot;       // the slot to look at
    WindowRect stored;  // what it holds afterwards
    const char* message;
    const char* rest;  // the text left at newPosition
  } cases[] = {
      {"Pos0=10, 20, 710, 570", 3, 0, {10, 20, 710, 570}, "", ""},
      {"pos15=0, 0, 90000, 90000", 3, 15, {0, 0, 1920, 1080}, "", ""},
      {"POS 1 = -30,10,670,560", 3, 1, {0, 10, 670, 560}, "", ""},
      {"Pos2 = 5000 3000 6000 4000", 3, 2, {0, 0, 1920, 1080}, "", ""},
      {"Pos 0x0D=1, 2", 3, 13, {1, 2, 0, 0}, "", ""},            // not all four read: not clamped
      {"Pos010=-5, 90000, 3", 3, 8, {-5, 90000, 3, 0}, "", ""},  // octal slot number
      {"Pos3", 3, 3, {}, "", ""},                                // clears the slot
      {"Pos3=1, 2, 3, 4 A1 ON", 3, 3, {1, 2, 3, 4}, "", "A1 ON"},
      {"Pos4=1, 2, x", 3, 4, {1, 2, 0, 0}, "", ", x"},
      {"Pos16=1, 2, 3, 4", -2, 15, {7, 7, 7, 7}, "Invalid Display Position Array # (0-15): 16", ""},
      {"Pos-1", -2, 0, {7, 7, 7, 7}, "Invalid Display Position Array # (0-15): -1", ""},
      {"Pos=", -2, 0, {7, 7, 7, 7}, "Missing Display Position Array # Value", ""},
      {"Position", -2, 0, {7, 7, 7, 7}, "Missing Display Position Array # Value", ""},
      {"A1 ON", 0, 0, {7, 7, 7, 7}, "", "A1 ON"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    ClearError();
    // Filling every slot with 7s makes a cleared slot, a partly written slot and an untouched slot
    // all tell apart.
    for (int32_t slot = 0; slot < WindowPositions::kSlotCount; ++slot)
      positions.SetSlot(slot, {7, 7, 7, 7});
    const std::string line = c.text;
    size_t next = 0;
    EXPECT_EQ(positions.ParsePositionCommand(line, 0, next), c.result);
    EXPECT_EQ(positions.Slot(c.slot), c.stored);
    EXPECT_EQ(PendingError().text, c.message);
    // On a refused command the end position is not checked, only the result, the slot and the
    // message.
    if (c.result >= 0) {
      EXPECT_EQ(line.substr(next), c.rest);
    }
  }
}

TEST_F(WindowPositionsTest, SeveralPosCommandsSeparatorsAndCommentsInOneCall) {
  // Spaces and semicolons separate commands, and an empty ";;" is skipped. The "//" starts a
  // comment, so Pos3 is never applied while next still ends at the end of the line.
  const std::string line = " Pos1=1,2,3,4; pos2 5 6 7 8 ;; // Pos3=1,1,1,1";
  size_t next = 0;
  EXPECT_EQ(positions.ParsePositionCommand(line, 0, next), 3);
  EXPECT_EQ(next, line.size());
  EXPECT_EQ(positions.Slot(1), (WindowRect{1, 2, 3, 4}));
  EXPECT_EQ(positions.Slot(2), (WindowRect{5, 6, 7, 8}));
  EXPECT_EQ(positions.Slot(3), WindowRect{});
}

TEST_F(WindowPositionsTest, WriterClampsTheTableAndSkipsSlotsNotStored) {
  // Slots 3 and 4 hold values but are skipped by the writer. Slots 9 and 15 are written clamped,
  // and the table itself keeps the clamped values.
  positions.SetSlot(0, {10, 20, 710, 570});
  positions.SetSlot(3, {5, 5, 0, 600});     // right 0: not written
  positions.SetSlot(4, {5, 5, 600, 0});     // bottom 0: not written
  positions.SetSlot(9, {-4, 2, 300, 37});   // left clamped
  positions.SetSlot(15, {0, 0, 9999, 10});  // right clamped
  // A window recorded at left -30 keeps its width: the right edge moves with it.
  positions.RecordWindowRect(1, {-30, 40, 570, 440}, 1);
  EXPECT_EQ(Written(),
            "[DISPLAY_POSITIONS]\n"
            "//Order is Left, Top, Right, Bottom\n"
            "Pos0=10, 20, 710, 570\n"
            "Pos1=0, 40, 600, 440\n"
            "Pos9=0, 2, 300, 37\n"
            "Pos15=0, 0, 1920, 10\n"
            "\n");
  EXPECT_EQ(positions.Slot(9), (WindowRect{0, 2, 300, 37}));
  EXPECT_EQ(positions.Slot(15), (WindowRect{0, 0, 1920, 10}));

  // After Reset no slot is stored, so only the header and the closing blank line remain.
  positions.Reset();
  EXPECT_EQ(Written(), "[DISPLAY_POSITIONS]\n//Order is Left, Top, Right, Bottom\n\n");
}

// With the default screen, the positive values 2500 to 5000 are kept as given. Only Pos1's left of
// -10 becomes 0.
TEST(WindowPositionsDefaultScreenTest, WithoutAWindowOnlyNegativeSidesAreClamped) {
  WindowPositions positions;
  EXPECT_EQ(positions.Screen(), WindowPositions::kDefaultScreen);
  const std::string line = "Pos0=2500, 1500, 5000, 2900 Pos1=-10, 20, 110, 120";
  size_t next = 0;
  ASSERT_EQ(positions.ParsePositionCommand(line, 0, next), 3);
  EXPECT_EQ(positions.Slot(0), (WindowRect{2500, 1500, 5000, 2900}));
  EXPECT_EQ(positions.Slot(1), (WindowRect{0, 20, 110, 120}));
}

// With slot 0 empty, the window is 700 × 550 and cascades from 50 + 25 × instance: 75, 100 and 125
// for instances 1 to 3. A stored slot is shifted by 25 × (instance − 1), so instance 2 moves {10,
// 20} to {35, 45}. Instances 0 and 1 use the slot as it is. Recording the placed rectangle with
// the same instance gives back the slot.
TEST_F(WindowPositionsTest, MainWindowPlacementAndRecordingUndoEachOther) {
  struct Case {
    int32_t instance;
    WindowRect slot0;
    WindowRect placed;
  } cases[] = {
      {1, {}, {75, 75, 775, 625}},
      {2, {}, {100, 100, 800, 650}},
      {3, {0, 0, 600, 0}, {125, 125, 825, 675}},  // bottom 0: not stored
      {1, {10, 20, 710, 570}, {10, 20, 710, 570}},
      {2, {10, 20, 710, 570}, {35, 45, 735, 595}},
      {0, {10, 20, 710, 570}, {10, 20, 710, 570}},  // no instance number: no offset
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "instance " << c.instance << " slot " << c.slot0);
    positions.SetSlot(kSlotMainWindow, c.slot0);
    EXPECT_EQ(positions.MainWindowPlacement(c.instance), c.placed);
    // The round trip is checked only for stored slots, since the placement of an unstored slot
    // does not come from the slot.
    if (IsStored(c.slot0)) {
      positions.RecordWindowRect(kSlotMainWindow, c.placed, c.instance);
      EXPECT_EQ(positions.Slot(kSlotMainWindow), c.slot0);
    }
  }
}

// Recording first subtracts 25 × (instance − 1), then moves a negative left or top to 0 and keeps
// the width and height. For example, instance 2 turns {10, 5, 510, 405} into {-15, -20, 485, 380},
// which becomes {0, 0, 500, 400}.
TEST_F(WindowPositionsTest, RecordingShiftsNegativeSidesAndKeepsTheSize) {
  struct Case {
    int32_t instance;
    WindowRect onScreen;
    WindowRect stored;
  } cases[] = {
      {1, {-30, 10, 670, 560}, {0, 10, 700, 560}},
      {1, {10, -5, 710, 545}, {10, 0, 710, 550}},
      {2, {10, 5, 510, 405}, {0, 0, 500, 400}},  // offset 25 first, then the shift
      {3, {60, 70, 560, 470}, {10, 20, 510, 420}},
  };
  for (const Case& c : cases) {
    positions.RecordWindowRect(kSlotImmediateCommands, c.onScreen, c.instance);
    EXPECT_EQ(positions.Slot(kSlotImmediateCommands), c.stored) << c.onScreen;
  }
  // Slot numbers 16 and -1 are outside the table. The loop below shows that they wrote nothing.
  positions.RecordWindowRect(16, {1, 2, 3, 4}, 1);
  positions.RecordWindowRect(-1, {1, 2, 3, 4}, 1);
  for (int32_t slot = 0; slot < WindowPositions::kSlotCount; ++slot) {
    if (slot != kSlotImmediateCommands) {
      EXPECT_EQ(positions.Slot(slot), WindowRect{}) << slot;
    }
  }
}

// The window is 300 × 200. A plain x or y is an offset from the owner's left or top; the kPlace
// values choose a centred, right, bottom or top position. Centred x is 100 + (700 − 300) / 2 =
// 300, and centred y is 100 + (550 − 200) / 2 = 275. A resulting left above 1819 or top above 979
// goes back to 0, as does a negative one. An owner smaller than the window gives a centre of -50,
// which becomes 0.
TEST_F(WindowPositionsTest, ChildWindowRelativeToItsOwner) {
  const WindowRect owner{100, 100, 800, 650};  // 700 x 550
  const WindowRect size{0, 0, 300, 200};
  struct Case {
    WindowRect owner;
    int32_t x;
    int32_t y;
    WindowRect placed;
  } cases[] = {
      {owner, kPlaceCentred, 85, {300, 185, 600, 385}},        // the CM17A dialogs
      {owner, kPlaceRightOfOwner, 85, {800, 185, 1100, 385}},  // the help windows
      {owner, 10, kPlaceAlignBottoms, {110, 450, 410, 650}},
      {owner, 10, kPlaceAtOwnerTop, {110, 100, 410, 300}},
      {owner, 10, kPlaceBelowOwner, {110, 650, 410, 850}},
      {owner, 10, kPlaceCentred, {110, 275, 410, 475}},
      {owner, -30, 0, {70, 100, 370, 300}},
      // Off the screen on the right or bottom, or off its left or top: back to 0.
      {{1200, 100, 1900, 650}, kPlaceRightOfOwner, 0, {0, 100, 300, 300}},
      {{1120, 100, 1819, 650}, kPlaceRightOfOwner, 0, {1819, 100, 2119, 300}},
      {{100, 900, 800, 1000}, 0, kPlaceBelowOwner, {100, 0, 400, 200}},
      {{0, 0, 200, 100}, kPlaceCentred, kPlaceCentred, {0, 0, 300, 200}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.owner << " x " << c.x << " y " << c.y);
    EXPECT_EQ(positions.PlaceChildWindow(c.owner, size, kSlotGroupSetup, c.x, c.y, true, 2),
              c.placed);
  }
}

TEST_F(WindowPositionsTest, ChildWindowAtItsStoredSlot) {
  const WindowRect owner{100, 100, 800, 650};
  const WindowRect size{0, 0, 300, 200};
  // This test uses instance 2, so the stored {775, 160} is placed 25 further, at {800, 185}.
  positions.SetSlot(kSlotHelpWindow, {775, 160, 1375, 625});
  EXPECT_EQ(positions.PlaceChildWindow(owner, size, kSlotHelpWindow, -2, 85, true, 2),
            (WindowRect{800, 185, 1400, 650}));
  // Without a sizing border only the place is taken; the window keeps its size.
  EXPECT_EQ(positions.PlaceChildWindow(owner, size, kSlotHelpWindow, -2, 85, false, 2),
            (WindowRect{800, 185, 1100, 385}));

  // A stored slot off the screen is clamped, in the table as well.
  positions.SetSlot(kSlotDeleteGroups, {1900, -7, 2500, 300});
  // The stored slot has a left of 1900, above 1819, which goes to 0. Its top of -7 goes to 0 and
  // its right of 2500 becomes 1920, while its bottom of 300 is kept. Instance 1 adds no offset.
  EXPECT_EQ(positions.PlaceChildWindow(owner, size, kSlotDeleteGroups, -1, 85, true, 1),
            (WindowRect{0, 0, 1920, 300}));
  EXPECT_EQ(positions.Slot(kSlotDeleteGroups), (WindowRect{0, 0, 1920, 300}));

  // The defaults keep the Internet Test Setup dialog beside its owner, the help window at
  // its place.
  positions.ResetToDefaults();
  // The default slot for this dialog has a right of 0, so it is not stored and the window is
  // placed from the owner. The left of 300 is the same centred value as in the test above.
  EXPECT_EQ(positions.PlaceChildWindow(owner, size, kSlotInternetTestSetup, -1, 85, true, 1),
            (WindowRect{300, 185, 600, 385}));
  EXPECT_EQ(positions.Slot(kSlotInternetTestSetup), (WindowRect{775, 160, 0, 0}));
  EXPECT_EQ(positions.PlaceChildWindow(owner, size, kSlotHelpWindow, -2, 85, true, 1),
            (WindowRect{775, 160, 1375, 625}));
  EXPECT_EQ(positions.Slot(kSlotMainWindow), WindowRect{});
  // Only the help window's default is stored, so it is the only line written.
  EXPECT_EQ(Written(),
            "[DISPLAY_POSITIONS]\n//Order is Left, Top, Right, Bottom\n"
            "Pos15=775, 160, 1375, 625\n\n");

  // A slot number outside the table places relative to the owner.
  EXPECT_EQ(positions.PlaceChildWindow(owner, size, 16, 0, 0, true, 1),
            (WindowRect{100, 100, 400, 300}));
}

TEST_F(WindowPositionsTest, EarlyReaderTakesOnlyItsSection) {
  // The file puts Pos lines in the [OPTIONS] and [DATETIME] sections too, and ReadEarly must
  // ignore them. The [DISPLAY_POSITIONS] lines use CRLF endings, leading spaces, spaces around "="
  // and a trailing comment.
  const fs::path path =
      fs::temp_directory_path() / ("vantrel-early-" + std::to_string(getpid()) + ".ini");
  std::ofstream(path) << "// Vantrel.exe header\n\n[OPTIONS]\nSD\nPos2=1, 2, 3, 4\n\n"
                         "[DISPLAY_POSITIONS]\r\n//Order is Left, Top, Right, Bottom\r\n"
                         "Pos0=10, 20, 710, 570\r\n  Pos15 = 775, 160, 1375, 625 // help\n\n"
                         "[DATETIME]\nPos1=5, 6, 7, 8\nDT24\n";
  EXPECT_TRUE(positions.ReadEarly(path.string()));
  fs::remove(path);
  EXPECT_FALSE(PendingError().Pending()) << PendingError().text;
  WindowPositions::Table expected{};
  expected[0] = {10, 20, 710, 570};
  expected[15] = {775, 160, 1375, 625};
  EXPECT_EQ(positions.Snapshot(), expected);

  // The file has already been removed, so ReadEarly returns false and leaves the table as the
  // first read set it.
  EXPECT_FALSE(positions.ReadEarly(path.string()));
  EXPECT_EQ(positions.Snapshot(), expected);
}

// The Pos command runs on the worker while the window records and reads: every reader
// sees a slot whole, as one writer left it.
TEST_F(WindowPositionsTest, WorkerThreadAndWindowThreadShareTheTable) {
  const WindowRect fromCommand{10, 20, 710, 570};
  const WindowRect fromWindow{50, 60, 650, 560};
  // The worker stores fromCommand into slot 0, over and over.
  std::thread worker([&] {
    const std::string line = "Pos0=10, 20, 710, 570";
    for (int i = 0; i < 2000; ++i) {
      size_t next = 0;
      positions.ParsePositionCommand(line, 0, next);
    }
  });
  int torn = 0;
  for (int i = 0; i < 2000; ++i) {
    // Recording with instance 1 changes neither rectangle, since there is no offset and no
    // negative side. Any slot seen whole is therefore exactly one of the two rectangles.
    positions.RecordWindowRect(kSlotMainWindow, fromWindow, 1);
    const WindowRect seen = positions.Snapshot()[0];
    if (seen != fromCommand && seen != fromWindow) ++torn;
    std::ostringstream out;
    // Writing clamps the table at the same time. Both rectangles are already on the screen, so
    // clamping cannot change them.
    positions.WriteDisplayPositionsSection(out);
  }
  worker.join();
  EXPECT_EQ(torn, 0);
}

}  // namespace
}  // namespace vantrel
