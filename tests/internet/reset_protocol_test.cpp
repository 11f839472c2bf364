/*
 * Tests the reset protocol. It starts the configured reset program through a recording launcher on
 * a virtual clock, types the keystroke items into its terminal with fixed pauses, and reports 1 or
 * 0 through a callback, leaving any failure text in the pending error record. When the program
 * names this executable, the command text goes to a worker hook held by the fixture instead, and
 * the outcome follows that worker's done callback. It also tests program lookup through the own
 * directory, the current directory and the path, and the command-line splitter.
 */
#include "internet/reset_protocol.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "recording_launcher.h"
#include "support/error_record.h"

namespace vantrel {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

class ResetProtocolTest : public ::testing::Test {
 protected:
  // Each test gets its own directory, named by process id and test name, so tests never share
  // files; the error record is cleared first so a message left by an earlier test cannot leak into
  // this one.
  ResetProtocolTest() {
    ClearError();
    directory = std::filesystem::temp_directory_path() /
                ("vantrel-reset-" + std::to_string(getpid()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(directory / "bin");
    program = MakeFile("bin/reset-modem");
  }
  ~ResetProtocolTest() override {
    std::filesystem::remove_all(directory);
    ClearError();
  }

  // Writes a shell-script header and marks the file 0755 so it can stand for a runnable reset
  // program; missing parent directories are made first.
  std::string MakeFile(const std::string& relative) {
    const std::filesystem::path path = directory / relative;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path) << "#!/bin/sh\n";
    chmod(path.c_str(), 0755);
    return path.string();
  }

  // The protocol's result, or -1 while it has none yet.
  int32_t Run(const ResetSettings& settings) { return RunWith(protocol, settings); }
  // Times the run on the virtual clock, so elapsedMs is the sum of the protocol's waits, not real
  // time; the result stays -1 if the callback has not been called by the time RunResetProtocol
  // returns.
  int32_t RunWith(ResetProtocol& which, const ResetSettings& settings) {
    start = clock.NowMicroseconds();
    int32_t result = -1;
    which.RunResetProtocol(settings, [&result](int32_t r) { result = r; });
    elapsedMs = (clock.NowMicroseconds() - start) / 1000;
    return result;
  }

  std::filesystem::path directory;
  std::string program;
  VirtualClock clock;
  RecordingLauncher launcher{clock};
  // The command worker: it takes each text and keeps it until the test runs it.
  std::vector<std::string> ownCommands;
  ResetProtocolHooks::TextDone ownDone;
  bool workerTakes = true;
  bool busy = false;
  // The first hook is the worker: it refuses when workerTakes is false, and otherwise records the
  // text and keeps the done callback, which the test later calls or drops; the second hook reports
  // whether a send is busy.
  ResetProtocol protocol{
      clock, launcher, "/opt/vantrel/vantrel",
      ResetProtocolHooks{[this](const std::string& text, ResetProtocolHooks::TextDone done) {
                           if (!workerTakes) return false;
                           ownCommands.push_back(text);
                           ownDone = std::move(done);
                           return true;
                         },
                         [this] { return busy; }}};
  int64_t start = 0;
  int64_t elapsedMs = 0;
};

TEST_F(ResetProtocolTest, KeystrokesAreTypedWithTheirPausesAndAReturnAfterEachItem) {
  EXPECT_EQ(Run({program, "-telnet 192.0.2.1", "gkndb fwfwq hmjbdj"}), 1);
  EXPECT_EQ(launcher.Typed(), "gkndb\rfwfwq\rhmjbdj\r");
  // 7.5 s before the first key; 750 ms between keys, 2000 ms before each Return and 750 ms
  // after it; 2.5 s at the end: 10 s of fixed waits and 5.75 + 5.75 + 6.5 s of typing.
  std::vector<int64_t> expected;
  // Trace for gkndb: keys at 7500, 8250, 9000, 9750 and 10500, then 2000 ms to its Return at
  // 12500; the next item's first key follows 750 ms later, at 13250.
  int64_t at = 7500;
  for (const std::string item : {"gkndb", "fwfwq", "hmjbdj"}) {
    for (size_t i = 0; i < item.size(); ++i) {
      expected.push_back(at);
      at += i + 1 < item.size() ? 750 : 2000;
    }
    expected.push_back(at);  // the Return
    at += 750;
  }
  ASSERT_EQ(launcher.writes.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(launcher.writes[i].milliseconds, expected[i]) << i;
    EXPECT_EQ(launcher.writes[i].bytes.size(), 1u);
  }
  EXPECT_EQ(elapsedMs, 28'000);
  EXPECT_TRUE(launcher.released);
  EXPECT_FALSE(PendingError().Pending());
}

TEST_F(ResetProtocolTest, ItemsFollowTheQuotingDelimiterAndEscapeRules) {
  struct Case {
    const char* keys;
    const char* typed;
  };
  // Space, tab, newline, comma and semicolon separate items, and double quotes group them; a
  // backslash escapes backslash, quote, t, n and r, and turns \% into %, while an unknown escape
  // such as \q is typed as it stands.
  const Case cases[] = {
      {"\"two words\" x", "two words\rx\r"},
      {"a,,b", "a\r\rb\r"},
      {"a;b\tc\nd", "a\rb\rc\rd\r"},
      {"  a   b  ", "a\rb\r"},
      // White space before a comma leaves an empty item between them, as ",," does.
      {"a ,b", "a\r\rb\r"},
      {"\"say \\\"hi\\\"\"", "say \"hi\"\r"},
      {"a\\\\b 100\\% c\\td x\\ny y\\rz w\\q", "a\\b\r100%\rc\td\rx\ny\ry\rz\rw\\q\r"},
  };
  for (const Case& c : cases) {
    launcher.writes.clear();
    EXPECT_EQ(Run({program, "", c.keys}), 1) << c.keys;
    EXPECT_EQ(launcher.Typed(), c.typed) << c.keys;
  }
}

// Trace: a at 7500, then 2000 ms to the escaped Return at 9500, 750 ms after it to b at 10250, and
// b's 2000 ms to the item's Return at 12250.
TEST_F(ResetProtocolTest, AnEscapedReturnInsideAnItemGetsTheLongPauseBeforeIt) {
  EXPECT_EQ(Run({program, "", "a\\rb"}), 1);
  ASSERT_EQ(launcher.Typed(), "a\rb\r");
  EXPECT_THAT(
      std::vector<int64_t>({launcher.writes[0].milliseconds, launcher.writes[1].milliseconds,
                            launcher.writes[2].milliseconds, launcher.writes[3].milliseconds}),
      ElementsAre(7500, 9500, 10250, 12250));
}

// The items before the unreadable one are still typed; the message names the problem but must not
// echo the keys, since they can hold a secret.
TEST_F(ResetProtocolTest, AnItemThatCannotBeReadStopsTheTypingWithoutShowingTheKeys) {
  EXPECT_EQ(Run({program, "", "admin \"s3cret pass"}), 1);
  EXPECT_EQ(launcher.Typed(), "admin\r");
  const std::string message = PendingError().text;
  EXPECT_THAT(message, HasSubstr("Missing Ending \""));
  EXPECT_THAT(message, Not(HasSubstr("s3cret")));

  // An earlier message stays as it was.
  launcher.writes.clear();
  ClearError();
  ReportMessage("Earlier");
  EXPECT_EQ(Run({program, "", "\"open"}), 1);
  EXPECT_EQ(PendingError().text, "Earlier");

  ClearError();
  // The run still reports 1 while the length message is left pending.
  EXPECT_EQ(Run({program, "", std::string(9000, 'k')}), 1);  // too long for one item
  EXPECT_EQ(PendingError().text, "String Length Exceeded: 8196 Max");
}

// The arguments are split as SplitCommandLine splits them, the working directory is the program's
// own directory, no terminal is requested, and with no keys there are no waits at all.
TEST_F(ResetProtocolTest, WithoutKeystrokesTheProgramIsLeftRunningAtOnce) {
  EXPECT_EQ(Run({program, "-x \"a b\"  c", ""}), 1);
  ASSERT_EQ(launcher.requests.size(), 1u);
  const LaunchRequest& request = launcher.requests[0];
  EXPECT_EQ(request.program, program);
  EXPECT_THAT(request.arguments, ElementsAre("-x", "a b", "c"));
  EXPECT_EQ(request.workingDirectory, (directory / "bin").string());
  EXPECT_FALSE(request.terminal);
  EXPECT_EQ(elapsedMs, 0);
  EXPECT_TRUE(launcher.writes.empty());
  EXPECT_TRUE(launcher.released);
}

// Every case ends with 0 and no keystroke written. An empty program leaves an empty message, a
// missing path or an unfound bare name gives File Not Found, a launch error is quoted after the
// program, and an unusable terminal names the arguments.
TEST_F(ResetProtocolTest, FailuresReportTheirMessage) {
  struct Case {
    std::function<void()> setUp;
    ResetSettings settings;
    const char* message;
  };
  const std::string missing = (directory / "nothing").string();
  const Case cases[] = {
      {[] {}, {"", "A1 OFF", "keys"}, ""},
      {[] {}, {missing, "", "keys"}, nullptr},
      {[] {},
       {"no-such-reset-program-anywhere", "", ""},
       "File Not Found: \"no-such-reset-program-anywhere\""},
      {[this] { launcher.launchError = "Permission denied"; }, {program, "", ""}, nullptr},
      {[this] { launcher.terminalUsable = false; },
       {program, "-telnet 192.0.2.1", "admin"},
       "Failed to Attach to Process: Check LAN/Commands: \"-telnet 192.0.2.1\""},
  };
  for (const Case& c : cases) {
    ClearError();
    launcher.writes.clear();
    launcher.launchError.clear();
    launcher.terminalUsable = true;
    c.setUp();
    EXPECT_EQ(Run(c.settings), 0) << c.settings.program;
    std::string expected;
    if (c.message != nullptr) {
      expected = c.message;
    } else if (c.settings.program == missing) {
      expected = "File Not Found: \"" + missing + "\"";
    } else {
      expected =
          "Execute Shell Internet Down Program Failed: \"" + program + "\": Permission denied";
    }
    EXPECT_EQ(PendingError().text, expected);
    EXPECT_TRUE(launcher.writes.empty());
  }
  EXPECT_EQ(elapsedMs, 5000);  // the attach failed after the two first pauses
}

// Absolute paths, bare names and quoted names match the own executable's name even in other letter
// case; worker results 0 and 1 give outcome 1, and -2 gives 0, delivered only through the kept
// done callback.
TEST_F(ResetProtocolTest, OwnExecutableHandsTheCommandToTheWorkerAndStartsNothing) {
  struct Case {
    const char* program;
    int32_t textResult;  // how the worker's run of the text ended
    int32_t outcome;
  };
  const Case cases[] = {
      {"/usr/local/bin/vantrel", 0, 1},
      {"vantrel", 1, 1},  // EXIT or QUIT
      {"\"/x/VANTREL\"", -2, 0},
  };
  for (const Case& c : cases) {
    ownCommands.clear();
    int32_t result = -1;
    protocol.RunResetProtocol({c.program, "B1 Off Delay3000 B1 On", "ignored keys"},
                              [&result](int32_t r) { result = r; });
    EXPECT_EQ(result, -1) << c.program;  // returned before the text ran
    EXPECT_THAT(ownCommands, ElementsAre("B1 Off Delay3000 B1 On"));
    ASSERT_TRUE(ownDone);
    ownDone(c.textResult);
    EXPECT_EQ(result, c.outcome) << c.program;
    // Destroying the kept callback after it has run must not report a second outcome.
    ownDone = nullptr;
    EXPECT_EQ(result, c.outcome) << "told once";
  }
  EXPECT_TRUE(launcher.requests.empty());
  EXPECT_TRUE(launcher.endedBeforeLaunch.empty());
  EXPECT_EQ(elapsedMs, 0);
  // A different file name, or the own directory without a file name, does not match.
  EXPECT_FALSE(protocol.IsOwnExecutable("vantrel-reset"));
  EXPECT_FALSE(protocol.IsOwnExecutable("/opt/vantrel/"));
}

TEST_F(ResetProtocolTest, AnOwnCommandThatCannotRunFails) {
  busy = true;  // refused while a CM17A send is busy, without queueing anything
  EXPECT_EQ(Run({"vantrel", "A1 OFF", ""}), 0);
  EXPECT_TRUE(ownCommands.empty());

  busy = false;
  workerTakes = false;
  EXPECT_EQ(Run({"vantrel", "A1 OFF", ""}), 0);

  workerTakes = true;  // taken, then dropped before it ran
  int32_t result = -1;
  protocol.RunResetProtocol({"vantrel", "A1 OFF", ""}, [&result](int32_t r) { result = r; });
  EXPECT_EQ(result, -1);
  // Dropping the kept callback without calling it reports 0.
  ownDone = nullptr;
  EXPECT_EQ(result, 0);

  // Empty hooks: with no worker, an own command fails at once.
  ResetProtocol withoutWorker(clock, launcher, "/opt/vantrel/vantrel", {});
  EXPECT_EQ(RunWith(withoutWorker, {"vantrel", "A1 OFF", ""}), 0);
}

// One entry is recorded per launch, and a program that is not found adds no entry.
TEST_F(ResetProtocolTest, TheProgramOfThePreviousResetIsEndedJustBeforeTheNextStarts) {
  EXPECT_EQ(Run({program, "", ""}), 1);
  EXPECT_EQ(Run({program, "", "keys"}), 1);
  EXPECT_THAT(launcher.endedBeforeLaunch, ElementsAre(0u, 1u));
  // Nothing found, nothing started: what runs is left alone.
  EXPECT_EQ(Run({(directory / "missing").string(), "", ""}), 0);
  EXPECT_THAT(launcher.endedBeforeLaunch, ElementsAre(0u, 1u));
}

// A name with directories falls back to its bare file name on the path; a trailing slash on the
// own directory is accepted; a directory is not a program; an empty name finds nothing.
TEST_F(ResetProtocolTest, ProgramsAreFoundInTheOwnDirectoryThenTheCurrentOneThenThePath) {
  const std::string own = (directory / "own").string();
  const std::string current = (directory / "current").string();
  const std::string path = (directory / "path1").string() + ":" + (directory / "path2").string();
  MakeFile("path2/plink");
  EXPECT_EQ(FindProgramFile("plink", own, current, path), (directory / "path2/plink").string());
  EXPECT_EQ(FindProgramFile("tools/plink", own, current, path),
            (directory / "path2/plink").string());  // the file name on the path
  MakeFile("current/plink");
  EXPECT_EQ(FindProgramFile("plink", own, current, path), current + "/plink");
  MakeFile("own/plink");
  EXPECT_EQ(FindProgramFile("plink", own + "/", current, path), own + "/plink");
  MakeFile("current/tools/plink");
  EXPECT_EQ(FindProgramFile("tools/plink", own, current, path), current + "/tools/plink");
  std::filesystem::create_directories(directory / "own/dir");
  EXPECT_FALSE(FindProgramFile("dir", (directory / "own").string(), "/nonexistent", ""));
  EXPECT_EQ(FindProgramFile("plink", "/nonexistent", current, ":relative"), current + "/plink");
  EXPECT_FALSE(FindProgramFile("", own, current, path));
}

// OwnDirectory is the executable's directory with a trailing slash, and a bare name is found
// there.
TEST_F(ResetProtocolTest, TheRunningProgramsDirectoryIsSearchedFirst) {
  ResetProtocol inOwnDirectory(clock, launcher, (directory / "bin/vantrel").string(), {});
  EXPECT_EQ(inOwnDirectory.OwnDirectory(), (directory / "bin").string() + "/");
  EXPECT_EQ(RunWith(inOwnDirectory, {"reset-modem", "", ""}), 1);
  ASSERT_EQ(launcher.requests.size(), 1u);
  EXPECT_EQ(launcher.requests[0].program, program);
}

// Quotes can join text inside a word, an empty pair gives an empty argument, and backslashes are
// kept as they are.
TEST(CommandLineTest, SpacesSeparateAndDoubleQuotesGroup) {
  struct Case {
    const char* line;
    std::vector<std::string> arguments;
  };
  const Case cases[] = {
      {"", {}},
      {"   ", {}},
      {"-telnet 192.0.2.1", {"-telnet", "192.0.2.1"}},
      {"  a   b  ", {"a", "b"}},
      {"\"C:\\my dir\\x\" y", {"C:\\my dir\\x", "y"}},
      {"a\"b c\"d e", {"ab cd", "e"}},
      {"\"\" x", {"", "x"}},
      {"tab\there", {"tab", "here"}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(SplitCommandLine(c.line), c.arguments) << c.line;
}

}  // namespace
}  // namespace vantrel
