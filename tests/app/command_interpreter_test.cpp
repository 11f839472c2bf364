/*
 * Feeds command text through a CommandInterpreter that has an options handler and a regex recorder
 * registered as "x10". Each test checks the return code (0, 1 after EXIT, -2 for invalid text),
 * the commands the recorder took, and the text of the global pending error.
 */
#include "app/command_interpreter.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>

#include "app/options_commands.h"
#include "support/clock.h"
#include "support/error_record.h"

namespace vantrel {
namespace {

// Takes "A<n> ON" / "A<n> OFF" commands and records them, like a command language would.
class RecordingHandler {
 public:
  // Matches one "A<n> ON/OFF" command at `position`, allowing whitespace before and after it. On a
  // match it sets newPosition past the whole match and returns 3. Otherwise it returns 0 and
  // leaves newPosition alone. For "A1 ON; A2 OFF" at position 0 the match is "A1 ON", 5
  // characters, so newPosition becomes 5. Mixed case such as "On" does not match.
  int32_t operator()(const std::string& line, size_t position, size_t& newPosition) {
    static const std::regex kCommand(R"(^\s*([Aa]\d+ (ON|OFF|on|off))\s*)");
    std::smatch match;
    const std::string rest = line.substr(position);
    if (!std::regex_search(rest, match, kCommand)) return 0;
    commands.push_back(match[1]);
    newPosition = position + static_cast<size_t>(match.length(0));
    return 3;
  }
  std::vector<std::string> commands;
};

class CommandInterpreterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The pending error is global, so it is cleared both here and in TearDown; each test then
    // starts with none and leaves none behind.
    ClearError();
    interpreter.AddHandler("options", [this](const std::string& l, size_t p, size_t& n) {
      return options.ParseOptionsCommand(l, p, n);
    });
    interpreter.AddHandler(
        "x10", [this](const std::string& l, size_t p, size_t& n) { return x10(l, p, n); });
  }
  void TearDown() override { ClearError(); }

  VirtualClock clock;
  DateTimeText dateTime;
  TrackingFile tracking;
  // Members are built in declaration order, so the clock, date text, tracking file and history
  // must stay above the context and handlers that take them.
  TaggedFileContext context{clock, dateTime, tracking};
  CommandHistory history;
  OptionsCommands options{history};
  RecordingHandler x10;
  CommandInterpreter interpreter{context};
};

TEST_F(CommandInterpreterTest, RunsCommandsUntilExit) {
  struct Case {
    const char* text;
    int32_t result;
    std::vector<std::string> commands;
  } cases[] = {
      {"A1 ON; A2 OFF", 0, {"A1 ON", "A2 OFF"}},
      {"A1 ON // switch the lamp", 0, {"A1 ON"}},
      {"A1 ON EXIT A2 ON", 1, {"A1 ON"}},
      {"12. A1 ON", 0, {"A1 ON"}},
      {"\"A1 ON\" A2 ON", 0, {"A1 ON"}},
      {"   ", 0, {}},
      {"A1 ON x", 0, {"A1 ON"}},  // a single leftover character is ignored
      {"A1 ON x/", 0, {"A1 ON"}},
      {"A1 ON x// a comment after a stray character", 0, {"A1 ON"}},
  };
  for (const Case& c : cases) {
    // The recorder keeps adding across runs, so it is emptied before each case.
    x10.commands.clear();
    EXPECT_EQ(interpreter.RunCommandText(c.text), c.result) << c.text;
    EXPECT_EQ(x10.commands, c.commands) << c.text;
    EXPECT_FALSE(PendingError().Pending()) << c.text << ": " << PendingError().text;
  }
}

TEST_F(CommandInterpreterTest, TextNoHandlerTakesIsAnInvalidCommand) {
  EXPECT_EQ(interpreter.RunCommandText("A1 ON xy A2 ON"), -2);
  EXPECT_EQ(x10.commands, std::vector<std::string>{"A1 ON"});
  EXPECT_EQ(PendingError().text, "Invalid command: \"xy A2 ON\"");
  // A '/' inside a word starts no comment.
  ClearError();
  EXPECT_EQ(interpreter.RunCommandText("a/b: A2"), -2);
  EXPECT_EQ(PendingError().text, "Invalid command: \"a/b: A2\"");
}

TEST_F(CommandInterpreterTest, MissingClosingQuoteIsReportedAndThePartReadRuns) {
  EXPECT_EQ(interpreter.RunCommandText("\"A1 ON"), 0);
  EXPECT_EQ(x10.commands, std::vector<std::string>{"A1 ON"});
  EXPECT_EQ(PendingError().text, "Missing Ending \" for: \"A1 ON");
}

TEST_F(CommandInterpreterTest, InvalidCommandInAFileNamesLineAndReference) {
  const auto path = std::filesystem::temp_directory_path() / "vantrel-interpreter-test.txt";
  std::ofstream(path) << "A1 ON\n:start\nA2 OFF bogus\nA3 ON\n";
  const std::string reference = "<" + path.string();
  EXPECT_EQ(interpreter.RunCommandText(reference), -2);
  EXPECT_EQ(x10.commands, (std::vector<std::string>{"A1 ON", "A2 OFF"}));
  EXPECT_EQ(PendingError().text, "Invalid command: \"bogus\" Line: 3 File: \"" + reference + "\"");
  std::filesystem::remove(path);
}

TEST_F(CommandInterpreterTest, OverlongInvalidTextIsStillReported) {
  const std::string junk(600, 'z');
  EXPECT_EQ(interpreter.RunCommandText(junk), -2);
  // Only the start of the message is checked, so the quoted text may be cut short.
  EXPECT_EQ(PendingError().text.rfind("Invalid command: \"zzz", 0), 0u);
}

}  // namespace
}  // namespace vantrel
