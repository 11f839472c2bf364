/*
 * Checks the status bar's text helpers with fixed inputs, comparing the text and colour pieces
 * they return. Covered are the busy-dot counter stepped by a millisecond tick, the operation line,
 * the port's real-time word, the run time, the alternating second line, the third line's error or
 * output file, and the Internet button image for each state word.
 */
#include "app/status_bar_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vantrel {
namespace {

using Colour = StatusColour;

TEST(BusyDotsTest, CountsOneToFiveAtMostOnceASecond) {
  // The counter starts at the tick given here, and its first step is due one second later.
  BusyDots dots(10'000);
  std::vector<int32_t> counts;
  // Drawn every 10 ms for six seconds: six steps, no more.
  for (int32_t tick = 10'000; tick <= 16'000; tick += 10) {
    // Polled every 10 ms from 10,000 to 16,000, Step is true only at 11,000, 12,000 and so on up
    // to 16,000. The count goes 2, 3, 4, 5, then back to 1 after 5.
    if (dots.Step(tick)) counts.push_back(dots.Count());
  }
  EXPECT_EQ(counts, (std::vector<int32_t>{2, 3, 4, 5, 1, 2}));

  // A step that comes late does not make up for the seconds it missed.
  EXPECT_TRUE(dots.Step(25'500));
  EXPECT_FALSE(dots.Step(26'499));
  EXPECT_TRUE(dots.Step(26'500));
}

TEST(BusyDotsTest, TickThatWrappedAfterTenDaysStillCountsTheSecond) {
  BusyDots dots(863'999'500);
  // Ten days is 864,000,000 ms, so after the start at 863,999,500 the tick 499 is 999 ms later and
  // 500 is exactly one second later.
  EXPECT_FALSE(dots.Step(863'999'999));
  EXPECT_FALSE(dots.Step(499));  // 999 ms after the last step, across the wrap
  EXPECT_TRUE(dots.Step(500));
  // The step across the wrap advanced the count once, to 2.
  EXPECT_EQ(dots.Count(), 2);
  EXPECT_FALSE(dots.Step(1'499));
  EXPECT_TRUE(dots.Step(1'500));
}

TEST(StatusBarTextTest, OperationLineIsRedOnlyForATextBeginningWithCapitalO) {
  struct Case {
    const char* text;
    int32_t dots;
    StatusPiece line;
  } cases[] = {
      {"Offline", 1, {"Offline.", Colour::kRed}},
      {"Working", 3, {"Working...", Colour::kGreen}},
      {"COM3 Auto @4800", 5, {"COM3 Auto @4800.....", Colour::kGreen}},
      {"offline", 2, {"offline..", Colour::kGreen}},
      {"", 1, {".", Colour::kGreen}},
  };
  // One dot is appended per count. Red needs the text to start with an upper-case 'O', so
  // "offline" and the empty text stay green.
  for (const Case& c : cases)
    EXPECT_EQ(OperationLine(c.text, c.dots), c.line) << c.text;
}

// The port's idle text says what the frames get only once it is known and a port is chosen.
TEST(StatusBarTextTest, PortIdleTextAddsTheFramesRealtimeWord) {
  // all sets every field and locks as much memory as it wants. noMemory locks half of that, and
  // none has nothing but the wanted amount.
  RealtimeSupport all;
  all.priority = all.wakeRequest = true;
  all.memoryWanted = all.memoryLocked = 8192;
  RealtimeSupport noMemory = all;
  noMemory.memoryLocked = 4096;
  RealtimeSupport none;
  none.memoryWanted = 8192;
  struct Case {
    std::string port;
    std::optional<RealtimeSupport> realtime;
    std::string shown;
  };
  for (const Case& c : {Case{"COM3 Open @4800", std::nullopt, "COM3 Open @4800"},
                        Case{"COM3 Open @4800", all, "COM3 Open @4800 (real-time)"},
                        Case{"COM3 Auto @4800", noMemory, "COM3 Auto @4800 (real-time, partly)"},
                        Case{"COM3 Auto @4800", none, "COM3 Auto @4800 (no real-time)"},
                        Case{"Offline", none, "Offline"}}) {
    // The port text is kept as given, and any word follows it in parentheses.
    EXPECT_EQ(PortIdleText(c.port, c.realtime), c.shown);
  }
}

TEST(StatusBarTextTest, RunTimeReadsDaysHoursMinutesSeconds) {
  // 1 day, 2 hours, 3 minutes and 4 seconds is 93,784 seconds. Days are not padded and may pass
  // 99, as the 400-day case shows.
  EXPECT_EQ(RunTimeText(((1 * 24 + 2) * 60 + 3) * 60 + 4), "Run Time: 1:02:03:04");
  EXPECT_EQ(RunTimeText(0), "Run Time: 0:00:00:00");
  EXPECT_EQ(RunTimeText(int64_t{400} * 86400 + 59), "Run Time: 400:00:00:59");
}

TEST(StatusBarTextTest, LineTwoAlternatesConnectionAndRunTimeEveryThreeSeconds) {
  const int64_t runTime = ((1 * 24 + 2) * 60 + 3) * 60 + 4;  // 93784: 4 modulo 6
  struct Case {
    int64_t seconds;
    uint32_t state;
    std::vector<StatusPiece> pieces;
  } cases[] = {
      {runTime, 0x11, {{"Run Time: 1:02:03:04", Colour::kGreen}}},
      {runTime - 3, 0x11, {{"LAN: Up, ", Colour::kGreen}, {"Internet: ?", Colour::kGreen}}},
      {0, 0x00, {{"LAN & Internet: Down", Colour::kRed}}},
      {2, 0x10, {{"LAN: Down, ", Colour::kRed}, {"Internet: ?", Colour::kGreen}}},
      {6, 0x09, {{"LAN: Up, ", Colour::kGreen}, {"Internet: Test", Colour::kGreen}}},
      {7, 0x01, {{"LAN: Up, ", Colour::kGreen}, {"Internet: Down", Colour::kRed}}},
      {8, 0x05, {{"LAN: Up, ", Colour::kGreen}, {"Internet: Up (2)", Colour::kGreen}}},
      {3, 0x05, {{"Run Time: 0:00:00:03", Colour::kGreen}}},
      {5, 0x00, {{"Run Time: 0:00:00:05", Colour::kGreen}}},
  };
  // Across the cases, seconds modulo 6 from 0 to 2 show the connection pieces and from 3 to 5 the
  // run time. 93,784 gives 4 and 93,781 gives 1.
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.seconds << " s, state " << c.state);
    // In a connection second the state word picks each piece's text and colour. Some states give
    // one combined red piece instead of two.
    const std::vector<StatusPiece> pieces = StatusLine2(c.seconds, c.state, 2);
    ASSERT_EQ(pieces.size(), c.pieces.size());
    for (size_t i = 0; i < pieces.size(); ++i) {
      EXPECT_EQ(pieces[i].text, c.pieces[i].text);
      EXPECT_EQ(pieces[i].colour, c.pieces[i].colour) << pieces[i].text;
    }
  }
}

TEST(StatusBarTextTest, LineThreeShowsTheErrorOrTheOutputFile) {
  const std::string clock = "Fr 12/04/26 3:04:05p";
  struct Case {
    const char* error;
    bool statusBar;
    const char* target;
    std::optional<StatusPiece> right;
    bool messageBox;
  } cases[] = {
      {"", true, "", std::nullopt, false},
      {"", true, "/home/a/out.txt",
       StatusPiece{"Output File: \"/home/a/out.txt\"", Colour::kWindowText}, false},
      {"Offline: Command Ignored", true, "/home/a/out.txt",
       StatusPiece{"Offline: Command Ignored", Colour::kRed}, false},
      // With the status bar off the error goes to a message box, and nothing stands beside
      // the clock until the next drawing.
      {"Offline: Command Ignored", false, "/home/a/out.txt", std::nullopt, true},
      {"", false, "/x", StatusPiece{"Output File: \"/x\"", Colour::kWindowText}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << '"' << c.error << "\" " << c.statusBar << ' ' << c.target);
    // The clock always comes first, in green. An error takes the right side in red while the
    // status bar is on; otherwise the output file is shown in window-text colour, and nothing is
    // shown when there is neither.
    const StatusLine3 line = ComposeStatusLine3(clock, c.error, c.statusBar, c.target);
    EXPECT_EQ(line.dateTime, (StatusPiece{clock, Colour::kGreen}));
    EXPECT_EQ(line.right, c.right);
    EXPECT_EQ(line.errorToMessageBox, c.messageBox);
  }
}

TEST(StatusBarTextTest, InternetButtonImageFollowsTheStateWord) {
  struct Case {
    uint32_t state;
    int32_t image;
  } cases[] = {{0x10, 13}, {0x11, 14}, {0x09, 15}, {0x01, 16}, {0x05, 17}, {0x00, 18}};
  // Each of the six state words maps to its own image index, from 13 to 18.
  for (const Case& c : cases)
    EXPECT_EQ(InternetButtonImage(c.state), c.image) << c.state;
}

}  // namespace
}  // namespace vantrel
