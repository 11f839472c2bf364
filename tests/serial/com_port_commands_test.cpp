/*
 * Exercises ComPortCommands, which parses OC, CC and OL commands in a text line and opens or
 * closes a SerialPort on the port they name. It also writes and reads back the [COMPORTS] settings
 * section, and builds and acts on the port menu. Everything runs on fakes: FakeSystem supplies
 * devices and bindings, and FakeOpener counts attempts and live devices and fails or refuses to
 * close on request. A VirtualClock measures the 100 ms pause before the single retry of a failed
 * open. StatusText shows the mode: Open when a port is held, Auto when a port is chosen but not
 * held, and Offline.
 */
#include "serial/com_port_commands.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "serial/serial_port.h"
#include "serial_fakes.h"
#include "support/error_record.h"
#include "support/section_reader.h"

namespace vantrel {
namespace {

using fakes::FakeOpener;
using fakes::FakeSystem;

// The pause between the first failed open and its one retry.
constexpr int64_t kRetryMicroseconds = 100'000;
constexpr int kAlways = 1000;  // failures left: more than any test makes

// COM3 (/dev/ttyS2) and COM4 (/dev/ttyS3), listed in that order.
class ComPortCommandsTest : public ::testing::Test {
 protected:
  // ttyS2 and ttyS3 map to COM3 and COM4, which become the listed ports once SetUp calls
  // ListComPorts.
  ComPortCommandsTest() { system.devices = {"ttyS2", "ttyS3"}; }
  void SetUp() override {
    ClearError();
    ports.ListComPorts();
  }
  void TearDown() override { ClearError(); }

  int32_t Run(const std::string& line) {
    // Presets end to a sentinel, so a test can tell whether ParseComPortCommand wrote the end
    // position.
    end = 12345;
    return commands.ParseComPortCommand(line, 0, end);
  }
  // Feeds lines to the section reader the way the settings file does: each position again
  // until it stops moving. Returns the OR of the results.
  // The [COMPORTS] section as the program registers it with the settings file.
  static SectionReader ComPortsSection(ComPortCommands& commands) {
    // The reader hands the parser only the lines inside its [COMPORTS] section. The lambda holds a
    // reference, so commands must outlive the reader.
    return SectionReader({"[COMPORTS]"},
                         [&commands](const std::string& line, size_t at, size_t& next) {
                           return commands.ParseComPortCommand(line, at, next);
                         });
  }
  int32_t ReadSection(SectionReader& sectionReader, const std::vector<std::string>& lines) {
    int32_t result = 0;
    for (const std::string& line : lines) {
      size_t at = 0;
      while (at < line.size()) {
        size_t next = at;
        result |= sectionReader(line, at, next);
        // If the parser leaves next unmoved, there is nothing more to take from the line, so the
        // loop ends instead of calling it forever.
        if (next == at) break;
        at = next;
      }
    }
    return result;
  }
  // Clock time since the fixture was built, in microseconds.
  int64_t Elapsed() const { return clock.NowMicroseconds() - start; }

  // Members are built in declaration order and each uses the ones above it, so the order must
  // stay. ports reads system's sources, start and opener read clock, and port, commands and
  // section wrap the members before them.
  FakeSystem system;
  ComPortList ports{system.Sources()};
  VirtualClock clock;
  const int64_t start = clock.NowMicroseconds();
  FakeOpener opener{clock};
  SerialPort port{ports, opener};
  ComPortCommands commands{port, clock};
  SectionReader section = ComPortsSection(commands);
  size_t end = 0;
};

TEST_F(ComPortCommandsTest, CommandsResultsAndMessages) {
  struct Case {
    const char* line;
    const char* failingPath;  // fails every open, or null
    int32_t result;
    const char* message;
    int32_t category;
    const char* status;
    size_t end;  // npos: the end of the line
    int64_t elapsed;
  };
  // kEnd means the whole line was consumed, as in "OC3 // OC4", where everything after // is taken
  // but ignored.
  constexpr size_t kEnd = std::string::npos;
  // The result is 3 when a port command was handled, 0 when the line holds none, and -2 on error.
  // end is where parsing stopped: 2 after a bare "OC", 3 when a non-number follows the separator,
  // 4 before "A1" in "OC3 A1 ON", 2 in "CCX", and 0 for text that is not a port command. "OC9"
  // names an unlisted number, falls back to COM3 with a message and still returns 3.
  const Case cases[] = {
      {"OC3", nullptr, 3, "", 0, "COM3 Open @4800", kEnd, 0},
      {"oc=4", nullptr, 3, "", 0, "COM4 Open @4800", kEnd, 0},
      {"OC 3", nullptr, 3, "", 0, "COM3 Open @4800", kEnd, 0},
      {"  OC = 0x4  ", nullptr, 3, "", 0, "COM4 Open @4800", kEnd, 0},
      {"OC", nullptr, -2, "Missing COM port number", 0, "Offline", 2, 0},
      {"OC=", nullptr, -2, "Missing COM port number", 0, "Offline", 3, 0},
      {"OC x", nullptr, -2, "Missing COM port number", 0, "Offline", 3, 0},
      {"OC -3", nullptr, -2, "Missing COM port number", 0, "Offline", 3, 0},
      {"OC9", nullptr, 3, "Com Port changed to Com3", 0, "COM3 Open @4800", kEnd, 0},
      {"OC3", "/dev/ttyS2", -2, "Failed to Open COM3: fake reason for /dev/ttyS2", 5,
       "COM3 Auto @4800", 3, kRetryMicroseconds},
      {"OC3 CC", nullptr, 3, "", 0, "COM3 Auto @4800", kEnd, 0},
      {"OC3;OL", nullptr, 3, "", 0, "Offline", kEnd, 0},
      {"OC3 // OC4", nullptr, 3, "", 0, "COM3 Open @4800", kEnd, 0},
      {"OC3 CC OC4", nullptr, 3, "", 0, "COM4 Open @4800", kEnd, 0},
      {"// OC3", nullptr, 0, "", 0, "Offline", kEnd, 0},
      {" ; ;", nullptr, 0, "", 0, "Offline", kEnd, 0},
      {"CC", nullptr, 3, "", 0, "Offline", kEnd, 0},
      {"ol", nullptr, 3, "", 0, "Offline", kEnd, 0},
      {"A1 ON", nullptr, 0, "", 0, "Offline", 0, 0},
      {"  / OC3", nullptr, 0, "", 0, "Offline", 2, 0},
      {"OC3 A1 ON", nullptr, 3, "", 0, "COM3 Open @4800", 4, 0},
      {"CCX", nullptr, 3, "", 0, "Offline", 2, 0},
      {"OFF", nullptr, 0, "", 0, "Offline", 0, 0},
  };
  // Each case builds its own system, list, opener, port and commands, so no case inherits a held
  // port or a pending retry.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("line \"") + c.line + "\"");
    FakeSystem system;
    system.devices = {"ttyS2", "ttyS3"};
    ComPortList ports(system.Sources());
    ports.ListComPorts();
    VirtualClock clock;
    FakeOpener opener(clock);
    // Only this path fails, and kAlways outlasts the retry, so the open fails for good after one
    // pause.
    if (c.failingPath != nullptr) opener.failuresLeft[c.failingPath] = kAlways;
    SerialPort port(ports, opener);
    ComPortCommands commands(port, clock);
    ClearError();
    const int64_t before = clock.NowMicroseconds();

    size_t end = 12345;
    EXPECT_EQ(commands.ParseComPortCommand(c.line, 0, end), c.result);
    ErrorSnapshot error = TakePendingError();
    EXPECT_EQ(error.text, c.message);
    // The category is checked only when a message is expected.
    if (*c.message != '\0') {
      EXPECT_EQ(error.category, c.category);
    }
    EXPECT_EQ(port.StatusText(), c.status);
    EXPECT_EQ(end, c.end == kEnd ? std::string(c.line).size() : c.end);
    EXPECT_EQ(clock.NowMicroseconds() - before, c.elapsed);
    // No command sequence may have two devices open at once.
    EXPECT_LE(opener.mostLiveDevices, 1);
  }
}

TEST_F(ComPortCommandsTest, OpenIsRetriedOnceAfter100Milliseconds) {
  opener.failuresLeft["/dev/ttyS2"] = 1;
  // The first attempt fails and the second, 100 ms later, succeeds, so the command returns 3 and
  // leaves no pending error.
  EXPECT_EQ(Run("OC3"), 3);
  EXPECT_FALSE(PendingError().Pending());
  EXPECT_EQ(port.StatusText(), "COM3 Open @4800");
  ASSERT_EQ(opener.attempts.size(), 2u);
  EXPECT_EQ(opener.attempts[0].timeMicroseconds, start);
  EXPECT_EQ(opener.attempts[1].timeMicroseconds, start + kRetryMicroseconds);

  // Two failures: no third attempt, no second pause.
  opener.attempts.clear();
  opener.failuresLeft["/dev/ttyS3"] = 2;
  // With two failures queued, both attempts fail and no third attempt is made.
  EXPECT_EQ(Run("OC4"), -2);
  ASSERT_EQ(opener.attempts.size(), 2u);
  EXPECT_EQ(opener.attempts[1].timeMicroseconds - opener.attempts[0].timeMicroseconds,
            kRetryMicroseconds);
  // The clock stops at the second attempt; no pause follows the last failure.
  EXPECT_EQ(clock.NowMicroseconds(), opener.attempts[1].timeMicroseconds);
  // The port that failed stays chosen, in Auto mode.
  EXPECT_EQ(port.StatusText(), "COM4 Auto @4800");
}

TEST_F(ComPortCommandsTest, AnotherPortClosesTheHeldOneFirst) {
  EXPECT_EQ(Run("OC3"), 3);
  EXPECT_EQ(Run("OC4"), 3);
  // A peak of one live device shows that COM3 was closed before COM4 was opened.
  EXPECT_EQ(opener.mostLiveDevices, 1);
  EXPECT_EQ(opener.liveDevices, 1);
  EXPECT_EQ(opener.attempts.back().path, "/dev/ttyS3");
}

TEST_F(ComPortCommandsTest, AFailedCloseKeepsThePortAndItsNumber) {
  ASSERT_EQ(Run("OC3"), 3);
  opener.refuseClose = true;
  for (const char* line : {"CC", "OL"}) {
    SCOPED_TRACE(line);
    ClearError();
    EXPECT_EQ(Run(line), -2);
    // Parsing stops just after the two-letter command that failed.
    EXPECT_EQ(end, 2u);
    ErrorSnapshot error = PendingError();
    EXPECT_EQ(error.text, "Failed to Close COM3");
    EXPECT_EQ(error.title, "Com Port Error");
    // The port stays open under its number, so a later OL can still close it.
    EXPECT_EQ(port.StatusText(), "COM3 Open @4800");
  }
  opener.refuseClose = false;
  EXPECT_EQ(Run("OL"), 3);
  EXPECT_EQ(port.StatusText(), "Offline");
  EXPECT_EQ(opener.liveDevices, 0);
}

TEST_F(ComPortCommandsTest, APortPluggedInSinceTheLastListIsUsedAsAsked) {
  system.devices.push_back("ttyUSB0");  // COM33, not yet in the list
  EXPECT_FALSE(ports.Contains(33));
  // OC33 opens the new device directly, with no "changed" message and no fallback to a listed
  // port.
  EXPECT_EQ(Run("OC33"), 3);
  EXPECT_FALSE(PendingError().Pending());
  EXPECT_EQ(port.StatusText(), "COM33 Open @4800");
}

TEST_F(ComPortCommandsTest, ABoundNumberThatCannotBeUsedIsNamedNotReplaced) {
  system.bindings = {{5, "/tmp/x"}};
  system.notReal = {"/tmp/x"};
  system.whyNotReal = {{"/tmp/x", "not a character device"}};
  ASSERT_EQ(Run("OC3"), 3);  // held open: let go before COM5 is chosen
  opener.attempts.clear();
  const int64_t before = clock.NowMicroseconds();

  // OC5 fails with no open attempt, because the bound path is not a port, and parsing stops at 3,
  // before "A1". The message names the path, the variable it was bound through and the system's
  // reason.
  EXPECT_EQ(Run("OC5 A1 ON"), -2);
  EXPECT_EQ(end, 3u);
  ErrorSnapshot error = PendingError();
  EXPECT_EQ(error.text, "Failed to Open COM5: /tmp/x (VANTREL_COM5): not a character device");
  EXPECT_EQ(error.title, "Com Port Error");
  EXPECT_EQ(port.StatusText(), "COM5 Auto @4800");
  EXPECT_TRUE(opener.attempts.empty());  // neither the path nor any other port
  // COM3 was released before COM5 was judged, so nothing is held.
  EXPECT_EQ(opener.liveDevices, 0);
  EXPECT_EQ(clock.NowMicroseconds(), before);  // nothing to retry
  std::ostringstream saved;
  commands.WriteComPortsSection(saved);
  EXPECT_EQ(saved.str(), "[COMPORTS]\nOC5\nCC\n\n");  // the choice is kept

  // Once the path is a port, the same command opens it.
  system.notReal.clear();
  ClearError();
  // Once the path no longer counts as not real, the same command opens /tmp/x in a single attempt.
  EXPECT_EQ(Run("OC5"), 3);
  ASSERT_EQ(opener.attempts.size(), 1u);
  EXPECT_EQ(opener.attempts[0].path, "/tmp/x");
}

TEST_F(ComPortCommandsTest, ABoundNumberKeepsTheHeldPortWhenItCannotBeClosed) {
  system.bindings = {{5, "/tmp/x"}};
  system.notReal = {"/tmp/x"};
  ASSERT_EQ(Run("OC3"), 3);
  opener.refuseClose = true;
  // The held port is kept, and the reported error is the failed close, not COM5's binding.
  EXPECT_EQ(Run("OC5"), -2);
  EXPECT_EQ(PendingError().text, "Failed to Close COM3");
  EXPECT_EQ(port.StatusText(), "COM3 Open @4800");
  opener.refuseClose = false;
}

TEST_F(ComPortCommandsTest, WithNoPortsAtAllOcFallsBackToNone) {
  system.devices.clear();
  ports.ListComPorts();
  // An empty list leaves nothing to fall back to, so the message names Com0 and the port goes
  // Offline.
  EXPECT_EQ(Run("OC3"), -2);
  EXPECT_EQ(PendingError().text, "Com Port changed to Com0");
  EXPECT_EQ(port.StatusText(), "Offline");
  // One retry pause passes.
  EXPECT_EQ(Elapsed(), kRetryMicroseconds);
}

TEST_F(ComPortCommandsTest, TheSystemsReasonIsCutToTheRecordsRoom) {
  opener.failuresLeft["/dev/ttyS2"] = kAlways;
  // Multi-byte characters at the cut must not be split.
  opener.failureReason = "/dev/ttyS2: ";
  for (int i = 0; i < 200; ++i)
    opener.failureReason += "\xC3\xA9";
  EXPECT_EQ(Run("OC3"), -2);
  const std::string text = PendingError().text;
  // The message keeps its full prefix followed by at least one whole two-byte character.
  EXPECT_EQ(text.rfind("Failed to Open COM3: /dev/ttyS2: \xC3\xA9", 0), 0u) << text;
  EXPECT_LE(text.size(), kErrorTextSize - 1);
  // The text fills the record's room, kErrorTextSize less one byte, or one byte less than that
  // when the next two-byte character would not fit. The last two bytes must still form one whole
  // character.
  EXPECT_GE(text.size(), kErrorTextSize - 2);
  EXPECT_EQ(text.substr(text.size() - 2), "\xC3\xA9");
}

TEST_F(ComPortCommandsTest, AnEarlierPendingMessageIsNotGivenTheReason) {
  opener.failuresLeft["/dev/ttyS2"] = kAlways;
  ReportMessage("Missing House Code");
  EXPECT_EQ(Run("OC3"), -2);
  // The earlier pending message stays as it was. The open failure neither replaces it nor appends
  // its reason.
  EXPECT_EQ(PendingError().text, "Missing House Code");
}

TEST_F(ComPortCommandsTest, SectionIsWrittenForEachMode) {
  struct Case {
    const char* commands;
    const char* section;
  };
  // Auto writes OC3 then CC, Open writes only OC3, and Offline writes only the header. Every
  // section ends with a blank line. "OC4 OL" shows that OL drops the chosen number, so nothing is
  // saved.
  const Case cases[] = {
      {"OC3 CC", "[COMPORTS]\nOC3\nCC\n\n"},
      {"OC3", "[COMPORTS]\nOC3\n\n"},
      {"", "[COMPORTS]\n\n"},
      {"OC4 OL", "[COMPORTS]\n\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.commands);
    // A fresh opener for each case, so devices held by earlier cases are not counted. The
    // fixture's list is shared because cases only read it.
    FakeOpener opener(clock);
    SerialPort port(ports, opener);
    ComPortCommands writer(port, clock);
    size_t end = 0;
    ASSERT_GE(writer.ParseComPortCommand(c.commands, 0, end), 0);
    const std::string status = port.StatusText();
    std::ostringstream out;
    writer.WriteComPortsSection(out);
    EXPECT_EQ(out.str(), c.section);

    // Read back into a fresh port: the same mode, and the same section again.
    SerialPort readPort(ports, opener);
    ComPortCommands reader(readPort, clock);
    std::vector<std::string> lines;
    std::istringstream in(out.str());
    for (std::string line; std::getline(in, line);)
      lines.push_back(line);
    SectionReader section = ComPortsSection(reader);
    // Reading the section back gives result 0, the same status and the same section when written
    // again, so writing and reading match for all three modes.
    EXPECT_EQ(ReadSection(section, lines), 0);
    EXPECT_EQ(readPort.StatusText(), status);
    std::ostringstream again;
    reader.WriteComPortsSection(again);
    EXPECT_EQ(again.str(), c.section);
  }
}

TEST_F(ComPortCommandsTest, SectionReaderTakesOnlyItsOwnLines) {
  EXPECT_EQ(ReadSection(section, {"OC3"}), 0);  // before any header
  EXPECT_EQ(port.StatusText(), "Offline");
  // Header matching ignores case and leading spaces.
  EXPECT_EQ(ReadSection(section, {"  [comports]", "OC4"}), 0);
  EXPECT_EQ(port.StatusText(), "COM4 Open @4800");
  // Another section's header ends [COMPORTS], so the OC3 after it is ignored.
  EXPECT_EQ(ReadSection(section, {"[CM17A]", "OC3"}), 0);
  EXPECT_EQ(port.StatusText(), "COM4 Open @4800");
  // Commands may follow the header on the same line.
  EXPECT_EQ(ReadSection(section, {"[COMPORTS]  OC3 CC"}), 0);
  EXPECT_EQ(port.StatusText(), "COM3 Auto @4800");
  // The reader reports the parse failure as -1, while the message stays the parser's.
  EXPECT_EQ(ReadSection(section, {"OC"}), -1);
  EXPECT_EQ(PendingError().text, "Missing COM port number");
  // An empty "[]" header also ends the section, so OL is ignored.
  EXPECT_EQ(ReadSection(section, {"[]", "OL"}), 0);
  EXPECT_EQ(port.StatusText(), "COM3 Auto @4800");

  // Another section's header is left where it is, for the next reader.
  size_t next = 99;
  EXPECT_EQ(section("  [CM17A] HD", 0, next), 0);
  // next stays 0: a foreign header is not taken, so the next section's reader can still see it.
  EXPECT_EQ(next, 0u);
  EXPECT_EQ(section("[COMPORTS]  OC4", 0, next), 0);
  // 12 is just past "[COMPORTS]" and its two spaces (10 + 2 characters), where OC4 begins.
  EXPECT_EQ(next, 12u);
}

// A menu entry's fields in comparable form, so whole menus can be checked with EXPECT_EQ;
// operator<< makes a failure print readable rows.
struct MenuRow {
  std::string text;
  int32_t id;
  bool checked;
  bool separator;
  std::string path;
  bool operator==(const MenuRow&) const = default;
};

std::ostream& operator<<(std::ostream& out, const MenuRow& row) {
  return out << "{\"" << row.text << "\", " << row.id << (row.checked ? ", checked" : "")
             << (row.separator ? ", separator" : "") << ", \"" << row.path << "\"}";
}

std::vector<MenuRow> Rows(const std::vector<ComPortMenuEntry>& entries) {
  std::vector<MenuRow> rows;
  for (const ComPortMenuEntry& entry : entries) {
    rows.push_back({entry.text, entry.commandId, entry.checked, entry.separator, entry.devicePath});
  }
  return rows;
}

// A separator row has id -1 and no text or path.
const MenuRow kSeparator{"", -1, false, true, ""};

TEST_F(ComPortCommandsTest, MenuWithoutPortsIsOnlyOffline) {
  system.devices.clear();
  // Only a checked Offline row appears, although SetUp's list still held COM3 and COM4, so the
  // menu follows the cleared system rather than the old list.
  EXPECT_EQ(Rows(commands.BuildComPortMenu()),
            (std::vector<MenuRow>{{"&Offline", 9000, true, false, ""}}));
}

TEST_F(ComPortCommandsTest, MenuShowsTheModeAndThePorts) {
  struct Case {
    const char* commands;
    std::vector<MenuRow> rows;
  };
  const MenuRow com3{"COM3", 9001, false, false, "/dev/ttyS2"};
  const MenuRow com3Checked{"COM3", 9001, true, false, "/dev/ttyS2"};
  const MenuRow com4{"COM4", 9002, false, false, "/dev/ttyS3"};
  // Offline has id 9000, port rows take 9001 onward by list position, Close is 9031 and Open is
  // 9032. Close and Open appear once a port is chosen, with the current mode checked. The chosen
  // port's row is checked in both Open and Auto mode.
  const Case cases[] = {
      {"", {{"&Offline", 9000, true, false, ""}, kSeparator, com3, com4}},
      {"OC3",
       {{"&Close", 9031, false, false, ""},
        {"&Open", 9032, true, false, ""},
        kSeparator,
        {"&Offline", 9000, false, false, ""},
        kSeparator,
        com3Checked,
        com4}},
      {"OC3 CC",
       {{"&Close", 9031, true, false, ""},
        {"&Open", 9032, false, false, ""},
        kSeparator,
        {"&Offline", 9000, false, false, ""},
        kSeparator,
        com3Checked,
        com4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.commands);
    SerialPort port(ports, opener);
    ComPortCommands menu(port, clock);
    size_t end = 0;
    ASSERT_GE(menu.ParseComPortCommand(c.commands, 0, end), 0);
    EXPECT_EQ(Rows(menu.BuildComPortMenu()), c.rows);
  }
}

TEST_F(ComPortCommandsTest, MenuFindsNewPortsAndHoldsAtMost26Entries) {
  ASSERT_EQ(Run("OC3"), 3);
  system.devices.clear();
  for (int k = 0; k < 32; ++k)
    system.devices.push_back("ttyS" + std::to_string(k));
  std::vector<ComPortMenuEntry> entries = commands.BuildComPortMenu();
  // Five rows (Close, Open, separator, Offline, separator) leave 21 of the 26 places for ports.
  // The 32 new ttyS devices therefore appear as COM1 at index 5 through COM21 with id 9021, and
  // COM3 sits at index 7.
  ASSERT_EQ(entries.size(), 26u);
  EXPECT_EQ(entries[5].text, "COM1");
  EXPECT_EQ(entries[5].commandId, 9001);
  EXPECT_EQ(entries.back().text, "COM21");
  EXPECT_EQ(entries.back().commandId, 9021);
  EXPECT_TRUE(entries[7].checked);  // COM3
}

TEST_F(ComPortCommandsTest, MenuSelectionOpensByListPosition) {
  commands.BuildComPortMenu();
  // Position 1 in the list the menu just built is COM4.
  EXPECT_TRUE(commands.SelectListedPort(kComMenuFirstPort + 1));
  EXPECT_EQ(port.StatusText(), "COM4 Open @4800");

  EXPECT_TRUE(commands.CloseComPort());
  // Closing keeps COM4 chosen, in Auto mode.
  EXPECT_EQ(port.StatusText(), "COM4 Auto @4800");

  ASSERT_TRUE(commands.SelectListedPort(kComMenuFirstPort + 1));
  opener.failuresLeft["/dev/ttyS2"] = kAlways;
  EXPECT_FALSE(commands.SelectListedPort(kComMenuFirstPort));
  ErrorSnapshot error = PendingError();
  EXPECT_EQ(error.text, "Failed to Open COM3: fake reason for /dev/ttyS2");
  EXPECT_EQ(error.title, "Com Port Error");
  EXPECT_EQ(port.StatusText(), "COM3 Auto @4800");
  EXPECT_EQ(opener.liveDevices, 0);  // COM4 was closed before COM3 was tried
  // The earlier opens took no clock time, so the one retry pause is the whole elapsed time.
  EXPECT_EQ(Elapsed(), kRetryMicroseconds);

  // A position the list no longer has: as Offline.
  ClearError();
  // This position lies past the two listed ports, so the selection goes Offline and reports
  // success.
  EXPECT_TRUE(commands.SelectListedPort(kComMenuLastPort));
  EXPECT_EQ(port.StatusText(), "Offline");
}

TEST_F(ComPortCommandsTest, MenuOfflineAndCloseReportAFailedClose) {
  ASSERT_EQ(Run("OC4"), 3);
  opener.refuseClose = true;
  // SelectOffline returns false when the held port will not close, and the port stays open.
  EXPECT_FALSE(commands.SelectOffline());
  EXPECT_EQ(PendingError().text, "Failed to Close COM4");
  EXPECT_EQ(port.StatusText(), "COM4 Open @4800");
  ClearError();
  EXPECT_FALSE(commands.CloseComPort());
  EXPECT_EQ(PendingError().title, "Com Port Error");

  opener.refuseClose = false;
  EXPECT_TRUE(commands.SelectOffline());
  EXPECT_EQ(port.StatusText(), "Offline");
  EXPECT_TRUE(commands.CloseComPort());  // nothing to close
}

}  // namespace
}  // namespace vantrel
