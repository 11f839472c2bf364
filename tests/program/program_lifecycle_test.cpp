// How the real program closes, stops a running script, keeps its settings file and hands a
// command line to the copy that runs already. Every test starts the program itself (and
// later copies of it) on the simulated CM17A, in a program directory of its own.
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "program_process.h"

namespace {

namespace fs = std::filesystem;
using vantrel::testing::ReadFile;

// A resident copy must send nothing beyond this machine: no Internet test.
constexpr const char* kNoInternetTest = "[INTERNET]\nITO\n";
// Never ends by itself: one frame, a long wait, and again. The frames carry timing notes
// when the machine is busy, so they are matched without the end of their line.
constexpr const char* kEndlessScript = "A1 ON\nDELAY 3000\nFGOTO 1\n";
constexpr const char* kA1On = "D5 AA 60 00 AD  A1 ON";
constexpr const char* kA2On = "D5 AA 60 10 AD  A2 ON";
constexpr const char* kA3On = "D5 AA 60 08 AD  A3 ON";

class ProgramLifecycleTest : public vantrel::testing::ProgramProcessTest {
 protected:
  struct Child {
    pid_t pid = -1;
    fs::path out;
    fs::path err;
  };

  // Starts a copy in the background; TearDown kills it unless the test saw it end.
  Child StartChild(const std::string& name, const std::vector<std::string>& arguments,
                   const fs::path& home = {}) {
    Child child{-1, root / (name + ".out"), root / (name + ".err")};
    child.pid = Start(arguments, child.out, child.err, home);
    background.push_back(child.pid);
    return child;
  }

  Exit WaitForEnd(const Child& child) {
    const Exit exit = WaitForExit(child.pid);
    background.erase(std::remove(background.begin(), background.end(), child.pid),
                     background.end());
    return exit;
  }

  // Without reaping it, so that WaitForEnd still sees how it ended.
  static bool StillRunning(const Child& child) {
    siginfo_t info{};
    return waitid(P_PID, static_cast<id_t>(child.pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
           info.si_pid == 0;
  }

  fs::path SettingsPath(const fs::path& home = {}) const {
    return (home.empty() ? Home() : home) / "Vantrel.ini";
  }
  void WriteSettings(const std::string& text, const fs::path& home = {}) const {
    std::ofstream(SettingsPath(home), std::ios::binary) << text;
  }

  // The script as a tagged-file reference for a command text.
  std::string Script(const std::string& lines) const {
    const fs::path path = root / "script.txt";
    std::ofstream(path, std::ios::binary) << lines;
    return "<" + path.string();
  }

  // The program wrote the file at its close (and did not just leave the test's own): its
  // first line, and readable and writable by its owner only.
  static void ExpectWrittenByTheProgram(const fs::path& settings) {
    EXPECT_EQ(ReadFile(settings).rfind("// Vantrel.exe ", 0), 0u) << ReadFile(settings);
    EXPECT_EQ(fs::status(settings).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
  }
};

// ---- A running endless script and the ways to stop it ---------------------------------

enum class ScriptStart {
  HeadlessStartUp,   // the command text of a --headless copy
  SimpleStartUp,     // the command text of a simple-mode copy
  HandedToResident,  // handed by a later copy to a resident --headless copy
};

const char* Name(ScriptStart start) {
  switch (start) {
    case ScriptStart::HeadlessStartUp:
      return "HeadlessStartUp";
    case ScriptStart::SimpleStartUp:
      return "SimpleStartUp";
    case ScriptStart::HandedToResident:
      return "HandedToResident";
  }
  return "?";
}

// Test names and logs show the case by name.
void PrintTo(ScriptStart start, std::ostream* out) {
  *out << Name(start);
}

class EndlessScriptTest : public ProgramLifecycleTest {
 protected:
  // Starts the script in real time and waits until it has sent its first frame.
  Child StartEndlessScript(ScriptStart start) {
    const std::string script = Script(kEndlessScript);
    Child child;
    switch (start) {
      case ScriptStart::HeadlessStartUp:
        child = StartChild("first", {"--simulate", "--headless", script});
        break;
      case ScriptStart::SimpleStartUp:
        // A quoted text ends the command text, so SIMPLE may follow the reference.
        child = StartChild("first", {"--simulate", "\"" + script + "\"", "simple"});
        break;
      case ScriptStart::HandedToResident: {
        child = StartChild("first", {"--simulate", "--headless"});
        EXPECT_TRUE(WaitForSocket()) << ReadFile(child.err);
        const Run handed = RunToEnd({script});
        EXPECT_EQ(handed.status, 0) << handed.err;
        EXPECT_EQ(handed.out, "");
        break;
      }
    }
    EXPECT_TRUE(WaitForText(child.out, kA1On)) << ReadFile(child.err);
    return child;
  }
};

enum class StopWay { Sigterm, Sigint, HandedOverQuit };

const char* Name(StopWay way) {
  switch (way) {
    case StopWay::Sigterm:
      return "Sigterm";
    case StopWay::Sigint:
      return "Sigint";
    case StopWay::HandedOverQuit:
      return "HandedOverQuit";
  }
  return "?";
}

void PrintTo(StopWay way, std::ostream* out) {
  *out << Name(way);
}

class StopEndlessScriptTest
    : public EndlessScriptTest,
      public ::testing::WithParamInterface<std::tuple<ScriptStart, StopWay>> {};

TEST_P(StopEndlessScriptTest, TheProgramEndsAndWritesItsSettings) {
  const auto [start, way] = GetParam();
  WriteSettings(std::string("[OPTIONS]\nCMD=B2 OFF\n\n") + kNoInternetTest);
  const Child first = StartEndlessScript(start);
  switch (way) {
    case StopWay::Sigterm:
      kill(first.pid, SIGTERM);
      break;
    case StopWay::Sigint:
      kill(first.pid, SIGINT);
      break;
    case StopWay::HandedOverQuit: {
      const Run quit = RunToEnd({"QUIT"});
      EXPECT_EQ(quit.status, 0) << quit.err;
      EXPECT_EQ(quit.out + quit.err, "");
      break;
    }
  }
  const Exit exit = WaitForEnd(first);
  ASSERT_TRUE(exit.ended);
  // The script was cut short: a simple-mode caller must not take that for success.
  const std::string err = ReadFile(first.err);
  if (start == ScriptStart::SimpleStartUp) {
    EXPECT_EQ(exit.code, 1) << err;
    EXPECT_NE(err.find("Execution Terminated"), std::string::npos) << err;
  } else {
    EXPECT_EQ(exit.code, 0) << err;
  }
  ExpectWrittenByTheProgram(SettingsPath());
  EXPECT_NE(ReadFile(SettingsPath()).find("\nCMD=B2 OFF\n"), std::string::npos);
  EXPECT_EQ(SocketCount(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    ModesAndWays, StopEndlessScriptTest,
    ::testing::Combine(::testing::Values(ScriptStart::HeadlessStartUp, ScriptStart::SimpleStartUp,
                                         ScriptStart::HandedToResident),
                       ::testing::Values(StopWay::Sigterm, StopWay::Sigint,
                                         StopWay::HandedOverQuit)),
    [](const ::testing::TestParamInfo<std::tuple<ScriptStart, StopWay>>& info) {
      return std::string(Name(std::get<0>(info.param))) + "_" + Name(std::get<1>(info.param));
    });

// A second close request while the first one is under way must not write the settings
// again from emptied lists. Signals sent back to back may reach the program as one; the
// pause lets the second one arrive on its own while the program closes.
struct DoubleCloseCase {
  ScriptStart start;
  int pauseMs;
};

std::string Name(const DoubleCloseCase& c) {
  return std::string(Name(c.start)) + "_" + std::to_string(c.pauseMs) + "ms";
}

void PrintTo(const DoubleCloseCase& c, std::ostream* out) {
  *out << Name(c);
}

class DoubleCloseTest : public EndlessScriptTest,
                        public ::testing::WithParamInterface<DoubleCloseCase> {};

TEST_P(DoubleCloseTest, SettingsKeepTheirGroupsAndCommands) {
  WriteSettings(std::string("[OPTIONS]\nCMD=A1 ON\nCMD=B2 OFF\n\n"
                            "[GROUPS]\n   1. Front Porch: A9\n   2. Outside Back: A11-12\n\n") +
                kNoInternetTest);
  const Child first = StartEndlessScript(GetParam().start);
  kill(first.pid, SIGTERM);
  std::this_thread::sleep_for(std::chrono::milliseconds(GetParam().pauseMs));
  kill(first.pid, SIGINT);
  const Exit exit = WaitForEnd(first);
  ASSERT_TRUE(exit.ended);
  // The second signal may come after the close, when the program no longer catches it.
  EXPECT_TRUE(exit.code == 0 || exit.signal == SIGINT)
      << "code " << exit.code << ", signal " << exit.signal << "\n"
      << ReadFile(first.err);
  const std::string settings = ReadFile(SettingsPath());
  ExpectWrittenByTheProgram(SettingsPath());
  EXPECT_NE(settings.find("\nCMD=A1 ON\nCMD=B2 OFF\n"), std::string::npos) << settings;
  EXPECT_NE(settings.find("[GROUPS]\n   1. Front Porch: A9\n   2. Outside Back: A11-12\n"),
            std::string::npos)
      << settings;
}

INSTANTIATE_TEST_SUITE_P(Timings, DoubleCloseTest,
                         ::testing::Values(DoubleCloseCase{ScriptStart::HeadlessStartUp, 0},
                                           DoubleCloseCase{ScriptStart::HeadlessStartUp, 10},
                                           DoubleCloseCase{ScriptStart::HandedToResident, 10}),
                         [](const ::testing::TestParamInfo<DoubleCloseCase>& info) {
                           return Name(info.param);
                         });

// ---- The settings file ------------------------------------------------------------------

// The text of the section `header` in a settings file: from its header line to the next.
std::string SectionText(const std::string& file, const std::string& header) {
  const size_t start = file.find(header + "\n");
  if (start == std::string::npos) return {};
  const size_t end = file.find("\n[", start + header.size());
  return file.substr(start, end == std::string::npos ? end : end + 1 - start);
}

size_t Occurrences(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
    ++count;
  return count;
}

TEST_F(ProgramLifecycleTest, SectionsNoReaderKnowsAreWrittenBackInTheirPlace) {
  // [HOLIDAYS] and [NOTES] have no reader: each is written back whole, right after the
  // section it followed. The window positions and the help search have readers of their
  // own, or will: their lines are kept either way, wherever their sections are written.
  WriteSettings(
      "// written by hand\n\n"
      "[OPTIONS]\nSD\nETO\nRWO\nCMD=A1 ON\n\n"
      "[DATETIME]\nDT24\n\n"
      "[HOLIDAYS]\nDay1=12/25 A1 ON\n\n"
      "[DISPLAY_POSITIONS]\nPos0=10, 20, 710, 570\n\n"
      "[COMPORTS]\nOC99\nCC\n\n"
      "[CM17A]\nHD=B\nDB=40\n\n"
      "[GROUPS]\n   1. Front Porch: A9\n\n"
      "[NOTES]\nfront porch: the lamp by the door\n\n"
      "[HELP]\nSRCH=lamp\n\n"
      "[INTERNET]\nIT=45\nITO\nIDT=20\nIDTO\nIDP=\nIDC=\nIDK=\n"
      "EU1=http://127.0.0.1:9/\nEU2=\nEU3=\nEU4=\nEU5=\n\n"
      "[LOG_ERRORS]\nELO\n\n");
  const Run run = RunToEnd({"--simulate=fast", "simple", "A1", "ON"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.out, std::string("CM17A RF frame: ") + kA1On + "\n");

  const std::string written = ReadFile(SettingsPath());
  ExpectWrittenByTheProgram(SettingsPath());
  for (const char* kept : {"[DATETIME]\nDT24\n\n[HOLIDAYS]\nDay1=12/25 A1 ON\n\n",
                           "[GROUPS]\n   1. Front Porch: A9\n\n"
                           "[NOTES]\nfront porch: the lamp by the door\n\n"}) {
    EXPECT_EQ(Occurrences(written, kept), 1u) << kept << "\nin\n" << written;
  }
  EXPECT_EQ(Occurrences(SectionText(written, "[DISPLAY_POSITIONS]"), "\nPos0=10, 20, 710, 570\n"),
            1u)
      << written;
  EXPECT_EQ(Occurrences(SectionText(written, "[HELP]"), "\nSRCH=lamp\n"), 1u) << written;
  // And nothing twice: one header of each.
  for (const char* header : {"[HOLIDAYS]", "[NOTES]", "[DISPLAY_POSITIONS]", "[HELP]"})
    EXPECT_EQ(Occurrences(written, std::string(header) + "\n"), 1u) << header << "\n" << written;
}

enum class Unreadable { DanglingSymlink, Directory, NoReadPermission };

const char* Name(Unreadable kind) {
  switch (kind) {
    case Unreadable::DanglingSymlink:
      return "DanglingSymlink";
    case Unreadable::Directory:
      return "Directory";
    case Unreadable::NoReadPermission:
      return "NoReadPermission";
  }
  return "?";
}

void PrintTo(Unreadable kind, std::ostream* out) {
  *out << Name(kind);
}

class UnreadableSettingsTest : public ProgramLifecycleTest,
                               public ::testing::WithParamInterface<Unreadable> {};

TEST_P(UnreadableSettingsTest, IsReportedAndNeverWrittenOver) {
  const fs::path settings = SettingsPath();
  const fs::path target = root / "elsewhere.ini";
  const std::string kept = "[OPTIONS]\nCMD=A1 ON\n";
  switch (GetParam()) {
    case Unreadable::DanglingSymlink:
      fs::create_symlink(target, settings);
      break;
    case Unreadable::Directory:
      fs::create_directory(settings);
      std::ofstream(settings / "inside") << "kept";
      break;
    case Unreadable::NoReadPermission:
      if (geteuid() == 0) GTEST_SKIP() << "root reads a file without read permission";
      WriteSettings(kept);
      fs::permissions(settings, fs::perms::none);
      break;
  }

  const Run run = RunToEnd({"--simulate=fast", "simple", "A1", "ON"});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("Failed to Open Control File: " + settings.string()), std::string::npos)
      << run.err;

  switch (GetParam()) {
    case Unreadable::DanglingSymlink:
      EXPECT_TRUE(fs::is_symlink(fs::symlink_status(settings)));
      EXPECT_EQ(fs::read_symlink(settings, errorCode), target);
      EXPECT_FALSE(fs::exists(target));
      break;
    case Unreadable::Directory:
      EXPECT_TRUE(fs::is_directory(settings));
      EXPECT_EQ(ReadFile(settings / "inside"), "kept");
      break;
    case Unreadable::NoReadPermission:
      EXPECT_EQ(fs::status(settings).permissions() & fs::perms::all, fs::perms::none);
      fs::permissions(settings, fs::perms::owner_read);
      EXPECT_EQ(ReadFile(settings), kept);
      break;
  }
  EXPECT_FALSE(fs::exists(fs::symlink_status(Home() / "Vantrel.ini.tmp")));
}

INSTANTIATE_TEST_SUITE_P(Kinds, UnreadableSettingsTest,
                         ::testing::Values(Unreadable::DanglingSymlink, Unreadable::Directory,
                                           Unreadable::NoReadPermission),
                         [](const ::testing::TestParamInfo<Unreadable>& info) {
                           return std::string(Name(info.param));
                         });

TEST_F(ProgramLifecycleTest, HeadlessCopyStaysResidentAfterAFailedStartUp) {
  WriteSettings(std::string(kNoInternetTest) + "\n[CM17A]\nXYZZY\n");
  const Child first = StartChild("first", {"--simulate=fast", "--headless"});
  ASSERT_TRUE(WaitForText(first.err, " - INI File Parameter\n")) << ReadFile(first.err);
  EXPECT_EQ(ReadFile(first.err),
            "vantrel: Invalid command for header [CM17A]: XYZZY - INI File Parameter\n");
  EXPECT_TRUE(StillRunning(first));

  // It still takes texts from later copies, and ends on a handed-over QUIT.
  const Run a2 = RunToEnd({"A2", "ON"});
  EXPECT_EQ(a2.status, 0) << a2.err;
  EXPECT_EQ(a2.out, "");
  EXPECT_TRUE(WaitForText(first.out, kA2On));
  EXPECT_EQ(RunToEnd({"QUIT"}).status, 0);
  const Exit exit = WaitForEnd(first);
  EXPECT_TRUE(exit.ended);
  EXPECT_EQ(exit.code, 0) << ReadFile(first.err);
}

// ---- Hand-over between copies -----------------------------------------------------------

TEST_F(ProgramLifecycleTest, CopyStartedDuringTheStartUpHandsOver) {
  WriteSettings(kNoInternetTest);
  // A slow start-up in real time: the later copy arrives while it runs.
  const Child first =
      StartChild("first", {"--simulate", "--headless", "DELAY", "2000", "A2", "ON"});
  ASSERT_TRUE(WaitForSocket()) << ReadFile(first.err);
  const Run second = RunToEnd({"--simulate", "simple", "A3", "ON"});
  EXPECT_EQ(second.status, 0) << second.err;
  EXPECT_EQ(second.out + second.err, "");  // it sent nothing itself
  EXPECT_EQ(SocketCount(), 1);
  const std::string out = ReadFile(first.out);
  // The text handed over during the start-up runs after it.
  const size_t a2 = out.find(kA2On);
  const size_t a3 = out.find(kA3On);
  EXPECT_NE(a2, std::string::npos) << out;
  EXPECT_NE(a3, std::string::npos) << out;
  EXPECT_LT(a2, a3) << out;

  kill(first.pid, SIGTERM);
  const Exit exit = WaitForEnd(first);
  EXPECT_TRUE(exit.ended);
  EXPECT_EQ(exit.code, 0) << ReadFile(first.err);
}

TEST_F(ProgramLifecycleTest, CopiesWithDifferentProgramDirectoriesAreIndependent) {
  WriteSettings(kNoInternetTest);
  const Child first = StartChild("first", {"--simulate=fast", "--headless"});
  ASSERT_TRUE(WaitForSocket()) << ReadFile(first.err);
  const fs::path otherHome = root / "other";
  fs::create_directories(otherHome);

  const Run other = RunToEnd({"--simulate=fast", "simple", "A1", "ON"}, otherHome);
  EXPECT_EQ(other.status, 0) << other.err;
  EXPECT_EQ(other.out, std::string("CM17A RF frame: ") + kA1On + "\n");
  EXPECT_EQ(other.err, "");
  ExpectWrittenByTheProgram(SettingsPath(otherHome));  // it was the first copy there

  kill(first.pid, SIGTERM);
  const Exit exit = WaitForEnd(first);
  EXPECT_TRUE(exit.ended);
  EXPECT_EQ(exit.code, 0);
  EXPECT_EQ(ReadFile(first.out), "");
}

TEST_F(ProgramLifecycleTest, SimpleCopyThatHandsOverReportsTheOutcome) {
  WriteSettings(kNoInternetTest);
  const Child first = StartChild("first", {"--simulate=fast", "--headless"});
  ASSERT_TRUE(WaitForSocket()) << ReadFile(first.err);

  struct Case {
    std::vector<std::string> arguments;
    int status;
    const char* err;
  };
  const Case cases[] = {
      {{"--simulate", "simple", "A17", "ON"},
       1,
       "vantrel: Invalid Device Code [1-16]: 17: \"A17 ON\"\n"},
      // Fails after its first command: the frame was sent, the outcome is still a failure.
      {{"--simulate", "simple", "A1", "ON", "bogus"}, 1, "vantrel: Invalid command: \"bogus\"\n"},
      // Reported while the text went on to its end.
      {{"--simulate", "simple", "Kitchen:", "A1", "B2"},
       1,
       "vantrel: Group House Code Change Not Allowed: A->B: \"Kitchen: A1 B2\"\n"},
      {{"--simulate", "simple", "A2", "ON"}, 0, ""},
      // Refused, not taken: the caller hears why.
      {{"--simulate", "simple", std::string(9000, 'x')},
       1,
       "vantrel: Command Text Too Long: 9007 Bytes, 8195 Max\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.err);
    const Run run = RunToEnd(c.arguments);
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(run.err, c.err);
    EXPECT_EQ(run.out, "");  // the running copy sent the frames, not this one
  }

  kill(first.pid, SIGTERM);
  const Exit exit = WaitForEnd(first);
  EXPECT_TRUE(exit.ended);
  EXPECT_EQ(exit.code, 0);
  EXPECT_EQ(ReadFile(first.out),
            std::string("CM17A RF frame: ") + kA1On + "\nCM17A RF frame: " + kA2On + "\n");
}

// ---- Simple mode ----------------------------------------------------------------------

TEST_F(ProgramLifecycleTest, SimpleModeExitsOneWheneverItReportedAnError) {
  struct Case {
    std::vector<std::string> arguments;
    const char* err;
  };
  const Case cases[] = {
      // Reported, and the text went on: still a failure for the caller.
      {{"simple", "Kitchen: A1 B2"},
       "vantrel: Group House Code Change Not Allowed: A->B: \"Kitchen: A1 B2\"\n"},
      {{"simple", "\"A1 ON"}, "vantrel: Invalid command: \"\"A1 ON\" - Command Line Parameter\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.err);
    std::vector<std::string> arguments = {"--simulate=fast"};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    const Run run = RunToEnd(arguments);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, c.err);
    EXPECT_EQ(run.out, "");
  }
}

// A first run without a chosen port says what to do about it.
TEST_F(ProgramLifecycleTest, CommandWithoutAPortTellsHowToChooseOne) {
  const Run run = RunToEnd({"simple", "A1", "ON"});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("vantrel: Offline: Command Ignored: Failed to Write CM17A Standard "
                         "Address: A1 - Command Line Parameter\n"
                         "vantrel: No port is chosen. Ports found: "),
            std::string::npos)
      << run.err;
  EXPECT_NE(run.err.find("Choose the CM17A's with OC<n> (vantrel simple OC"), std::string::npos)
      << run.err;
  EXPECT_NE(run.err.find(" A1 ON), or try without a CM17A: vantrel --simulate simple A1 ON\n"),
            std::string::npos)
      << run.err;
}

// ---- The calendar on the virtual clock -------------------------------------------------

// The local date as the program writes it: two-letter weekday, M/D/YY.
std::string LocalDateText(time_t when) {
  static constexpr std::array<const char*, 7> kDays = {"Su", "Mo", "Tu", "We", "Th", "Fr", "Sa"};
  tm local{};
  localtime_r(&when, &local);
  char text[32];
  std::snprintf(text, sizeof text, "%s %d/%d/%02d ", kDays[static_cast<size_t>(local.tm_wday)],
                local.tm_mon + 1, local.tm_mday, local.tm_year % 100);
  return text;
}

TEST_F(ProgramLifecycleTest, FastSimulationKeepsTodaysDate) {
  const std::string script = Script("F_FILE N\nA1 ON\n");
  const time_t before = time(nullptr);
  const Run run = RunToEnd({"--simulate=fast", "\"" + script + "\"", "simple"});
  const time_t after = time(nullptr);
  EXPECT_EQ(run.status, 0) << run.err;
  const std::string tracking = ReadFile(Home() / "VantrelTrackingFile.txt");
  // The run may cross midnight: either day is today's.
  const bool today = tracking.find("//" + LocalDateText(before)) != std::string::npos ||
                     tracking.find("//" + LocalDateText(after)) != std::string::npos;
  EXPECT_TRUE(today) << "expected " << LocalDateText(before) << "in\n" << tracking;
}

}  // namespace
