/*
 * Exercises the [INTERNET] command handler against a monitor built on a virtual clock and fake
 * network, connection-check and HTTP-probe objects. Run gives the handler one text with a cleared
 * error. ReadSection feeds text through a SectionReader, as the settings file does, and Written
 * captures the section the handler writes. Tests cover refused values and their messages, range
 * limits, switches, rest-of-text values, URL items, text left to other handlers, and the
 * write-then-read round trip.
 */
#include "internet/internet_commands.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>

#include "monitor_fakes.h"
#include "support/command_handler.h"
#include "support/error_record.h"
#include "support/section_reader.h"

namespace vantrel {
namespace {

class InternetCommandsTest : public ::testing::Test {
 protected:
  InternetCommandsTest() {
    monitor.SetInternetDefaults();
    ClearError();
  }
  // Clearing again on teardown keeps a failure message from reaching the next test.
  ~InternetCommandsTest() override { ClearError(); }

  int32_t Run(const std::string& line) {
    ClearError();
    // The stop position is seeded with a value no test line reaches, so a stop the handler writes
    // can be told from a leftover one.
    newPosition = 99999;
    return commands.ParseInternetCommand(line, 0, newPosition);
  }
  // Reads a whole section text line by line, as the settings-file reader does.
  int32_t ReadSection(const std::string& text) {
    int32_t result = 0;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
      size_t position = 0;
      // A call that does not move the position ends the line, so text no handler takes cannot loop
      // forever. A failed call marks the whole read -1, yet later lines are still read.
      while (position < line.size()) {
        size_t next = position;
        if (sectionReader(line, position, next) < 0) result = -1;
        if (next == position) break;
        position = next;
      }
    }
    return result;
  }
  std::string Written() {
    std::ostringstream out;
    commands.WriteInternetSection(out);
    return out.str();
  }

  VirtualClock clock;
  FakeNetworkStatus network;
  FakeConnectionCheck check;
  FakeHttpProbe probe;
  // The monitor is built from the clock and fakes declared above it, and members are constructed
  // in declaration order.
  InternetMonitor monitor{clock, network, check, probe};
  InternetCommands commands{monitor};
  // The [INTERNET] section as the program registers it with the settings file.
  SectionReader sectionReader{{"[INTERNET]"},
                              [this](const std::string& line, size_t at, size_t& next) {
                                return commands.ParseInternetCommand(line, at, next);
                              }};
  size_t newPosition = 0;
};

TEST_F(InternetCommandsTest, RejectedValuesKeepTheSettingAndSayWhy) {
  struct Case {
    const char* line;
    const char* message;
  };
  const Case cases[] = {
      {"IT 29", "IT# Test Time in Seconds Out of Range[30-120]: 29"},
      {"IT=121", "IT# Test Time in Seconds Out of Range[30-120]: 121"},
      {"IT=-5", "IT# Test Time in Seconds Out of Range[30-120]: -5"},
      {"IT=", "Missing IT# Value"},
      {"it = x", "Missing IT# Value"},
      {"IDT 4", "Invalid Internet Down Time [5-60]: 4"},
      {"IDT=61", "Invalid Internet Down Time [5-60]: 61"},
      {"IDT=", "Missing IDT# Value"},
      {"EU6=http://a/", "Invalid # for Edit URL EU# [1->5]: 6"},
      {"EU0 http://a/", "Invalid # for Edit URL EU# [1->5]: 0"},
      {"EU=", "Missing EU# Value"},
      {"EU = x", "Missing EU# Value"},
      {"EU1=\"http://a b", "Missing Ending \" for: \"http://a b"},
  };
  // The snapshot shows that every refusal leaves the interval, the down time and the URLs as they
  // were.
  const InternetSettings before = monitor.Settings();
  for (const Case& c : cases) {
    EXPECT_EQ(Run(c.line), kHandlerFailed) << c.line;
    EXPECT_EQ(PendingError().text, c.message) << c.line;
  }
  const InternetSettings after = monitor.Settings();
  EXPECT_EQ(after.testIntervalMs, before.testIntervalMs);
  EXPECT_EQ(after.downTimeMs, before.downTimeMs);
  EXPECT_EQ(after.urls, before.urls);
}

TEST_F(InternetCommandsTest, RangeLimitsAreAccepted) {
  EXPECT_EQ(Run("IT 30"), kHandlerTaken);
  // IT counts seconds and IDT minutes: IT 30 stores 30000 ms, and IDT 5 stores 5 × 60000 = 300000
  // ms.
  EXPECT_EQ(monitor.Settings().testIntervalMs, 30'000);
  EXPECT_EQ(Run("IT=120"), kHandlerTaken);
  EXPECT_EQ(monitor.Settings().testIntervalMs, 120'000);
  EXPECT_EQ(Run("IDT 5"), kHandlerTaken);
  EXPECT_EQ(monitor.Settings().downTimeMs, 300'000);
  EXPECT_EQ(Run("IDT60"), kHandlerTaken);
  EXPECT_EQ(monitor.Settings().downTimeMs, 3'600'000);
  EXPECT_FALSE(monitor.Settings().downTestEnabled);  // a down time leaves the switch alone
  EXPECT_EQ(Run("IT 045"), kHandlerTaken);           // decimal, not octal
  EXPECT_EQ(monitor.Settings().testIntervalMs, 45'000);
  EXPECT_FALSE(PendingError().Pending());
}

TEST_F(InternetCommandsTest, SwitchesActOnTheRunningMonitor) {
  EXPECT_EQ(Run("ITO"), kHandlerTaken);
  EXPECT_EQ(monitor.InternetStateText(), "?");
  EXPECT_FALSE(monitor.Settings().testEnabled);

  EXPECT_EQ(Run("IDT"), kHandlerTaken);  // the down test needs the test
  EXPECT_TRUE(monitor.Settings().testEnabled);
  EXPECT_TRUE(monitor.Settings().downTestEnabled);
  EXPECT_EQ(monitor.LanTestStamp(), kNoTickStamp);

  EXPECT_EQ(Run("ITO"), kHandlerTaken);  // both off
  EXPECT_FALSE(monitor.Settings().testEnabled);
  EXPECT_FALSE(monitor.Settings().downTestEnabled);

  // One text holds three commands: IT 45 gives 45000 ms, IDT=15 gives 900000 ms, and a bare IDT
  // turns the down test on. Since all 17 characters are taken, the stop is at the text's end.
  EXPECT_EQ(Run("IT 45; IDT=15 IDT"), kHandlerTaken);
  EXPECT_EQ(newPosition, 17u);
  EXPECT_EQ(monitor.Settings().testIntervalMs, 45'000);
  EXPECT_EQ(monitor.Settings().downTimeMs, 900'000);
  EXPECT_TRUE(monitor.Settings().testEnabled);
  EXPECT_TRUE(monitor.Settings().downTestEnabled);

  EXPECT_EQ(Run("idto"), kHandlerTaken);
  EXPECT_FALSE(monitor.Settings().downTestEnabled);
  EXPECT_EQ(monitor.DownSinceStamp(), kNoTickStamp);

  EXPECT_FALSE(monitor.ResetRequested());
  EXPECT_EQ(Run("TID"), kHandlerTaken);
  EXPECT_TRUE(monitor.ResetRequested());

  // The interval reads back as 60000, the default value, not 90000, and the reset request is gone,
  // so DIU undoes what came before it in the same text.
  EXPECT_EQ(Run("IT 90 DIU"), kHandlerTaken);
  EXPECT_EQ(monitor.Settings().testIntervalMs, 60'000);
  EXPECT_FALSE(monitor.ResetRequested());
}

TEST_F(InternetCommandsTest, ResetTextsTakeTheRestOfTheText) {
  // IDP, IDK and IDC take everything after the name and an optional '=' to the end of the text,
  // spaces and ';' included, so the trailing "IT 60" becomes part of the program. An empty value
  // clears the setting.
  EXPECT_EQ(Run("IDP /opt/tools/reset modem IT 60"), kHandlerTaken);
  EXPECT_EQ(monitor.ResetProgramSettings().program, "/opt/tools/reset modem IT 60");
  EXPECT_EQ(monitor.Settings().testIntervalMs, 60'000);
  EXPECT_EQ(Run("IDK = admin  pass word ;x"), kHandlerTaken);
  EXPECT_EQ(monitor.ResetProgramSettings().keys, "admin  pass word ;x");
  EXPECT_EQ(Run("IDC=-telnet 192.0.2.1"), kHandlerTaken);
  EXPECT_EQ(monitor.ResetProgramSettings().command, "-telnet 192.0.2.1");
  EXPECT_EQ(newPosition, std::string("IDC=-telnet 192.0.2.1").size());
  EXPECT_EQ(Run("IDP="), kHandlerTaken);
  EXPECT_EQ(monitor.ResetProgramSettings().program, "");
}

TEST_F(InternetCommandsTest, EditUrlReadsOneItem) {
  // EU numbers 1 to 5 fill urls[0] to urls[4]. An unquoted URL ends at ';' or a blank, a quoted
  // one keeps spaces and commas, and spaces are allowed around '=' and the number.
  EXPECT_EQ(Run("EU2=http://127.0.0.1:8080/a;EU3 \"http://h/a b,c\""), kHandlerTaken);
  EXPECT_EQ(monitor.Settings().urls[1], "http://127.0.0.1:8080/a");
  EXPECT_EQ(monitor.Settings().urls[2], "http://h/a b,c");
  EXPECT_EQ(Run("EU = 4 = http://x/ IT 30"), kHandlerTaken);
  EXPECT_EQ(monitor.Settings().urls[3], "http://x/");
  EXPECT_EQ(monitor.Settings().testIntervalMs, 30'000);
}

TEST_F(InternetCommandsTest, AnEmptyUrlValueErasesTheUrl) {
  // The writer saves an erased URL as "EU5=", so reading that back must erase it again.
  for (const char* line : {"EU5=", "EU5", "EU5=;", "EU5 \"\""}) {
    monitor.SetUrl(4, "http://x/");
    EXPECT_EQ(Run(line), kHandlerTaken) << line;
    EXPECT_EQ(monitor.Settings().urls[4], "") << line;
    EXPECT_FALSE(PendingError().Pending());
  }
}

TEST_F(InternetCommandsTest, OtherTextIsNotMine) {
  struct Case {
    const char* line;
    size_t stop;
  };
  // Text that names no internet command is refused as not this handler's. The stop moves only past
  // leading blanks or a "; " separator, or past a "//" comment to its end (8).
  const Case cases[] = {
      {"A1 ON", 0}, {"ITX", 0},   {"IT;", 0},  {"IDTO5", 0}, {"DIUX", 0},
      {"EU", 0},    {"EUx=1", 0}, {"  EL", 2}, {"; A1", 2},  {"// IT 30", 8},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Run(c.line), kHandlerNotMine) << c.line;
    EXPECT_EQ(newPosition, c.stop) << c.line;
  }
  EXPECT_EQ(monitor.Settings().testIntervalMs, 60'000);  // the comment ran nothing
  // Once a command is taken, the stop sits at the next word it does not know: "IT 30 " is 6
  // characters, leaving "A1 ON" to other handlers.
  EXPECT_EQ(Run("IT 30 A1 ON"), kHandlerTaken);
  EXPECT_EQ(newPosition, 6u);
}

TEST_F(InternetCommandsTest, SectionIsWrittenLineByLine) {
  monitor.SetTestInterval(45'000, true);
  monitor.SetDownTime(900'000);
  monitor.SetResetProgram("/usr/bin/telnet");
  monitor.SetResetCommand("192.0.2.1");
  monitor.SetResetKeys("admin \"pass word\"");
  monitor.SetUrl(1, "");
  monitor.SetUrl(2, "http://h/a,b;c");
  // Values are written back in the units the commands read (45000 ms as IT=45, 900000 ms as
  // IDT=15), with the switches as bare IT and IDTO. An erased URL is written "EU2=", a URL holding
  // ',' or ';' is quoted, and URLs not set keep their defaults.
  EXPECT_EQ(Written(),
            "[INTERNET]\n"
            "IT=45\n"
            "IT\n"
            "IDT=15\n"
            "IDTO\n"
            "IDP=/usr/bin/telnet\n"
            "IDC=192.0.2.1\n"
            "IDK=admin \"pass word\"\n"
            "EU1=https://www.google.com/\n"
            "EU2=\n"
            "EU3=\"http://h/a,b;c\"\n"
            "EU4=https://www.apple.com/\n"
            "EU5=https://www.amazon.com/\n"
            "\n");
}

TEST_F(InternetCommandsTest, ReadingTheSectionBackReproducesTheSettings) {
  struct Setup {
    bool testOn;
    bool downTestOn;
  };
  // Each switch combination is written, then the monitor is set to other values and the text is
  // read back between other sections. The IT lines under [OPTIONS] and [COMPORTS] must be ignored,
  // or the interval would not match.
  for (Setup setup : {Setup{true, true}, Setup{true, false}, Setup{false, false}}) {
    monitor.SetInternetDefaults();
    monitor.SetTestInterval(110'000, true);
    monitor.SetDownTime(1'200'000);
    if (setup.downTestOn) monitor.TurnDownTestOn();
    if (!setup.testOn) monitor.TurnTestOff();
    monitor.SetResetProgram("\"/opt/my tools/reset\"");
    monitor.SetResetCommand("B1 Off Delay3000 B1 On Exit");
    monitor.SetResetKeys("gkndb fwfwq hmjbdj");
    monitor.SetUrl(0, "http://h/q?a=1,2");
    monitor.SetUrl(4, "");
    const InternetSettings saved = monitor.Settings();
    const std::string text = Written();

    monitor.SetInternetDefaults();
    monitor.SetResetProgram("other");
    EXPECT_EQ(ReadSection("[OPTIONS]\nIT=30\n" + text + "[COMPORTS]\nIT=40\n"), 0);
    const InternetSettings read = monitor.Settings();
    EXPECT_EQ(read.testEnabled, saved.testEnabled);
    EXPECT_EQ(read.downTestEnabled, saved.downTestEnabled);
    EXPECT_EQ(read.testIntervalMs, saved.testIntervalMs);
    EXPECT_EQ(read.downTimeMs, saved.downTimeMs);
    EXPECT_EQ(read.urls, saved.urls);
    EXPECT_EQ(read.reset.program, saved.reset.program);
    EXPECT_EQ(read.reset.command, saved.reset.command);
    EXPECT_EQ(read.reset.keys, saved.reset.keys);
    EXPECT_FALSE(PendingError().Pending());
  }
}

TEST_F(InternetCommandsTest, AFailedLineInsideTheSectionFailsTheRead) {
  // IT=5 fails the read with its message, yet IDT=20 on the next line still sets 20 × 60000 =
  // 1200000 ms. The section name matches in any case and may share its line with a command, and
  // the "[]" header ends the section, so IT=60 is not read.
  EXPECT_EQ(ReadSection("[INTERNET]\nIT=5\nIDT=20\n"), -1);
  EXPECT_EQ(PendingError().text, "IT# Test Time in Seconds Out of Range[30-120]: 5");
  EXPECT_EQ(monitor.Settings().downTimeMs, 1'200'000);  // later lines still read
  EXPECT_EQ(ReadSection("[internet]  IT=50\n[]\nIT=60\n"), 0);
  EXPECT_EQ(monitor.Settings().testIntervalMs, 50'000);
}

}  // namespace
}  // namespace vantrel
