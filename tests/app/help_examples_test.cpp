// Every example of the help runs: the "Example:" command texts and the "$ vantrel" command
// lines go through the program's core on the simulated CM17A, the files the help shows are
// written first, and a settings file it shows must read without an error. The marks are
// described in resources/help/README.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "app/help_text.h"
#include "app/isolated_program_core.h"
#include "app/program_core_parts.h"
#include "app/program_options.h"
#include "app/settings_file.h"
#include "cm17a/x10_codes.h"
#include "internet/internet_monitor.h"
#include "script/tracking_file.h"
#include "support/error_record.h"
#include "support/text.h"

namespace vantrel {
namespace {

namespace fs = std::filesystem;
using Texts = std::vector<std::string>;

constexpr std::string_view kExampleMark = "Example: ";
constexpr std::string_view kShellMark = "$ ";
constexpr std::string_view kFileStart = "---- file ";
constexpr std::string_view kFileEnd = "---- end of ";
constexpr std::string_view kBlockClose = " ----";
// COM numbers that lead to the simulated CM17A, so that the examples may name real ports.
constexpr int32_t kExamplePorts = 8;

struct ExampleFile {
  std::string name;
  std::string text;
};

struct Example {
  std::string topic;
  size_t line = 0;  // 1-based, in the composed help text
  bool shell = false;
  std::string text;  // the command text, or the shell command line
};

struct Collected {
  std::vector<ExampleFile> files;
  std::vector<Example> examples;
  Texts problems;  // marks that cannot be used
};

std::string Where(const std::string& topic, size_t line) {
  return "help line " + std::to_string(line) + " (" + topic + ")";
}

Collected CollectExamples(const Texts& lines) {
  Collected collected;
  std::string topic = "title";
  for (size_t index = 0; index < lines.size(); ++index) {
    const std::string_view trimmed = Trim(lines[index]);
    if (const std::vector<HelpTopic> topics = FindHelpTopics({lines[index]}); !topics.empty()) {
      topic = topics.front().name;
    } else if (trimmed.starts_with(kFileStart) && trimmed.ends_with(kBlockClose)) {
      const std::string name(trimmed.substr(
          kFileStart.size(), trimmed.size() - kFileStart.size() - kBlockClose.size()));
      const std::string end = std::string(kFileEnd) + name + std::string(kBlockClose);
      size_t last = index + 1;
      while (last < lines.size() && Trim(lines[last]) != end)
        ++last;
      if (last == lines.size()) {
        collected.problems.push_back(Where(topic, index + 1) + ": no \"" + end + "\"");
        continue;
      }
      // The block's own indentation is not part of the file.
      size_t indent = std::string::npos;
      for (size_t line = index + 1; line < last; ++line) {
        if (!Trim(lines[line]).empty())
          indent = std::min(indent, lines[line].find_first_not_of(' '));
      }
      std::string text;
      for (size_t line = index + 1; line < last; ++line)
        text += (lines[line].size() > indent ? lines[line].substr(indent) : "") + "\n";
      collected.files.push_back({name, text});
      index = last;
    } else if (trimmed.starts_with(kExampleMark)) {
      collected.examples.push_back(
          {topic, index + 1, false, std::string(trimmed.substr(kExampleMark.size()))});
    } else if (trimmed.starts_with(kShellMark)) {
      collected.examples.push_back(
          {topic, index + 1, true, std::string(trimmed.substr(kShellMark.size()))});
    }
  }
  return collected;
}

// Splits a command line into words as a POSIX shell does for the plain commands the help
// shows: white space between words, single quotes, double quotes with \" \\ \$, and a
// backslash outside quotes. Anything more (operators, redirections, an unclosed quote) is a
// problem: the reader's shell would not do what the test does.
bool ShellWords(std::string_view line, Texts& words, std::string& problem) {
  words.clear();
  std::string word;
  bool inWord = false;
  for (size_t at = 0; at < line.size(); ++at) {
    const char c = line[at];
    if (c == ' ' || c == '\t') {
      if (inWord) words.push_back(word);
      word.clear();
      inWord = false;
    } else if (c == '\'') {
      const size_t close = line.find('\'', at + 1);
      if (close == std::string_view::npos) {
        problem = "unclosed single quote";
        return false;
      }
      word += line.substr(at + 1, close - at - 1);
      inWord = true;
      at = close;
    } else if (c == '"') {
      size_t next = at + 1;
      for (; next < line.size() && line[next] != '"'; ++next) {
        if (line[next] == '\\' && next + 1 < line.size() &&
            std::string_view("\"\\$").find(line[next + 1]) != std::string_view::npos)
          ++next;
        word += line[next];
      }
      if (next >= line.size()) {
        problem = "unclosed double quote";
        return false;
      }
      inWord = true;
      at = next;
    } else if (c == '\\' && at + 1 < line.size()) {
      word += line[++at];
      inWord = true;
    } else if (std::string_view(";&|<>()`").find(c) != std::string_view::npos) {
      problem = std::string("shell syntax '") + c + "' outside quotes";
      return false;
    } else {
      word += c;
      inWord = true;
    }
  }
  if (inWord) words.push_back(word);
  return true;
}

bool IsAssignment(const std::string& word) {
  const size_t equals = word.find('=');
  return equals != std::string::npos && equals > 0 && IsLetter(word[0]);
}

// Opens the example ports as the core's simulated CM17A, once the core has made it.
class ExamplePortOpener final : public DeviceOpener {
 public:
  static constexpr std::string_view kPathPrefix = "/dev/vantrel-example-COM";

  void Attach(SimulatedCm17a& device) {
    simulated_ = std::make_unique<SimulatedCm17aOpener>(device);
  }
  std::unique_ptr<SerialDevice> Open(const std::string& path, std::string& error) override {
    if (simulated_ && path.starts_with(kPathPrefix))
      return simulated_->Open(kSimulatedPortPath, error);
    error = path + ": no such device";
    return nullptr;
  }

 private:
  std::unique_ptr<SimulatedCm17aOpener> simulated_;
};

// A core like the program's with --simulate, in `home`, whose COM1 to COM8 lead to the
// simulated CM17A too.
std::unique_ptr<ProgramCore> MakeExampleCore(const std::string& home, Clock& clock,
                                             std::ostream& frames, ExamplePortOpener& opener) {
  static NoNetwork noNetwork;
  ProgramEnvironment environment = ProgramEnvironment::System();
  environment.variable = [home](const std::string& name) -> std::optional<std::string> {
    if (name == "VANTREL_HOME") return home;
    return std::nullopt;
  };
  ProgramCoreOptions options;
  options.files = ProgramFiles::Locate(home + "/vantrel", environment);
  options.clock = &clock;
  options.simulate = true;
  options.simulatedOutput = &frames;
  options.portSources.deviceNames = [] { return Texts{}; };
  options.portSources.isRealPort = [](const std::string& path) {
    return path.starts_with(ExamplePortOpener::kPathPrefix);
  };
  options.portSources.bindings = [] {
    std::vector<std::pair<int32_t, std::string>> bound;
    for (int32_t number = 1; number <= kExamplePorts; ++number)
      bound.emplace_back(number,
                         std::string(ExamplePortOpener::kPathPrefix) + std::to_string(number));
    return bound;
  };
  options.deviceOpener = &opener;
  options.network = &noNetwork;
  options.connectionCheck = &noNetwork;
  auto core = std::make_unique<ProgramCore>(std::move(options));
  opener.Attach(*PartsOf(*core).Simulated());
  return core;
}

// Runs every example of `lines` in a fresh directory under `work` and returns what failed,
// one text per failure.
class ExampleRunner {
 public:
  ExampleRunner(const Texts& lines, fs::path work) : lines_(lines), work_(std::move(work)) {}

  Texts Run() {
    Texts failures;
    const Collected collected = CollectExamples(lines_);
    failures = collected.problems;
    const fs::path files = work_ / "files";
    fs::create_directories(files);
    for (const ExampleFile& file : collected.files) {
      std::ofstream out(files / file.name);
      out << file.text;
    }
    // A settings file shown in the help reads into a program as it starts.
    for (const ExampleFile& file : collected.files) {
      if (!file.name.ends_with(".ini")) continue;
      StartCore();
      ClearError();
      const int32_t result =
          PartsOf(*core_).Settings().ReadControlFile((files / file.name).string());
      if (result < 0) {
        failures.push_back("settings file " + file.name + " reads with " + std::to_string(result) +
                           ": " + PendingError().text);
      }
    }
    const fs::path previous = fs::current_path();
    // Relative file references are taken from the directory the program was started in.
    fs::current_path(files);
    std::string topic;
    core_.reset();
    for (const Example& example : collected.examples) {
      if (example.topic != topic || !core_) {
        topic = example.topic;
        StartCore();
      }
      const std::string failure = RunExample(example);
      if (!failure.empty()) failures.push_back(Where(example.topic, example.line) + ": " + failure);
    }
    core_.reset();
    fs::current_path(previous);
    examplesRun_ = collected.examples.size();
    return failures;
  }

  size_t ExamplesRun() const { return examplesRun_; }
  ProgramCore& Core() { return *core_; }

 private:
  void StartCore() {
    core_.reset();
    const fs::path home = work_ / ("home-" + std::to_string(++cores_));
    fs::create_directories(home);
    core_ = MakeExampleCore(home.string(), clock_, frames_, opener_);
    // As the program starts with --simulate and no settings file: COM99 is the port.
    core_->RunStartUp("", [] {});
  }

  // Empty when the example ran; otherwise what went wrong.
  std::string RunExample(const Example& example) {
    std::string commandText = example.text;
    if (example.shell) {
      Texts words;
      std::string problem;
      if (!ShellWords(example.text, words, problem)) return problem;
      size_t first = 0;
      while (first < words.size() && IsAssignment(words[first]))
        ++first;
      if (first == words.size() || words[first] != "vantrel") return {};  // not ours to run
      const ProgramOptions options = ParseProgramOptions(
          Texts(words.begin() + static_cast<ptrdiff_t>(first) + 1, words.end()));
      if (!options.error.empty()) return options.error;
      if (options.helpTopic && !options.helpTopicName.empty() &&
          !HelpTopicText(lines_, options.helpTopicName))
        return "no help topic \"" + options.helpTopicName + "\"";
      if (!options.showHelpTopic.empty() &&
          FindFirstLineHolding(lines_, HelpTopicMarker(options.showHelpTopic)) < 0)
        return "no help topic \"" + options.showHelpTopic + "\"";
      if (options.help || options.version || options.helpTopic) return {};
      commandText = options.commandLine;
    }
    ClearError();
    ErrorCapture capture;
    const int32_t result = PartsOf(*core_).Interpreter().RunCommandText(commandText);
    if (result < 0 || capture.Reported()) {
      return "\"" + commandText + "\" gives " + std::to_string(result) + ": " + capture.Message();
    }
    return {};
  }

  const Texts& lines_;
  fs::path work_;
  VirtualClock clock_;
  std::ostringstream frames_;
  ExamplePortOpener opener_;
  std::unique_ptr<ProgramCore> core_;
  int cores_ = 0;
  size_t examplesRun_ = 0;
};

class HelpExamplesTest : public ::testing::Test {
 protected:
  HelpExamplesTest() {
    work = fs::temp_directory_path() /
           ("vantrel-help-examples-" + std::to_string(getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(work);
    fs::create_directories(work);
    ClearError();
  }
  ~HelpExamplesTest() override {
    ClearError();
    std::error_code ignored;
    fs::remove_all(work, ignored);
  }

  fs::path work;
};

TEST_F(HelpExamplesTest, EveryExampleOfTheHelpRuns) {
  const Texts lines = SplitHelpLines(ComposeHelpText());
  ExampleRunner runner(lines, work);
  const Texts failures = runner.Run();
  for (const std::string& failure : failures)
    ADD_FAILURE() << failure;
  // The marks are found: the help has command examples, shell examples and files.
  const Collected collected = CollectExamples(lines);
  EXPECT_GE(collected.files.size(), 4u);
  EXPECT_GE(std::count_if(collected.examples.begin(), collected.examples.end(),
                          [](const Example& example) { return example.shell; }),
            10);
  EXPECT_GE(runner.ExamplesRun(), 60u);
}

TEST_F(HelpExamplesTest, ABrokenExampleFails) {
  const Texts lines = {
      "        *** Broken ***",
      "    ---- file steps.txt ----",
      "    A1 ON",
      "    FGOTO nowhere",
      "    ---- end of steps.txt ----",
      "    Example: A1 ON",
      "    Example: A0 ON",
      "    Example: <steps.txt",
      "    $ vantrel simple A17 ON",
      "    $ vantrel --help-topic \"Events Setup\"",
      "    $ vantrel simple A1 ON; vantrel simple A2 ON",
      "    $ sudo usermod -aG dialout $USER",
      "    ---- file unfinished.txt ----",
  };
  ExampleRunner runner(lines, work);
  const Texts failures = runner.Run();
  ASSERT_EQ(failures.size(), 6u) << ::testing::PrintToString(failures);
  EXPECT_NE(failures[0].find("no \"---- end of unfinished.txt ----\""), std::string::npos);
  EXPECT_NE(failures[1].find("line 7 (Broken): \"A0 ON\" gives -"), std::string::npos);
  EXPECT_NE(failures[2].find("line 8 (Broken): \"<steps.txt\""), std::string::npos);
  EXPECT_NE(failures[3].find("\"simple A17 ON\""), std::string::npos);
  EXPECT_NE(failures[4].find("no help topic \"Events Setup\""), std::string::npos);
  EXPECT_NE(failures[5].find("shell syntax ';'"), std::string::npos);
}

TEST_F(HelpExamplesTest, TheTaggedFileExampleSendsAndRecordsWhatTheHelpShows) {
  const Texts lines = SplitHelpLines(ComposeHelpText());
  const std::optional<std::string> topic = HelpTopicText(lines, "Tagged File Example");
  ASSERT_TRUE(topic);
  const Texts topicLines = SplitHelpLines(*topic);
  // What the help shows: the frames, and the tracking file without its times and date.
  Texts shownFrames;
  Texts shownRecords;
  bool inRecords = false;
  for (const std::string& line : topicLines) {
    const std::string trimmed(Trim(line));
    if (trimmed.starts_with("CM17A RF frame:")) shownFrames.push_back(trimmed);
    if (trimmed == "//File_Tracking_file") inRecords = true;
    if (inRecords && trimmed.empty()) inRecords = false;
    if (inRecords && trimmed.starts_with("t="))
      shownRecords.push_back(trimmed.substr(trimmed.find(' ') + 1));
  }
  ASSERT_FALSE(shownFrames.empty());
  ASSERT_FALSE(shownRecords.empty());

  ExampleRunner runner(topicLines, work);
  ASSERT_EQ(runner.Run(), Texts{});
  VirtualClock clock;
  std::ostringstream frames;
  ExamplePortOpener opener;
  const fs::path home = work / "porch";
  fs::create_directories(home);
  std::unique_ptr<ProgramCore> core = MakeExampleCore(home.string(), clock, frames, opener);
  core->RunStartUp("", [] {});
  const fs::path previous = fs::current_path();
  fs::current_path(work / "files");
  EXPECT_EQ(PartsOf(*core).Interpreter().RunCommandText("<porch.txt"), 0) << PendingError().text;
  fs::current_path(previous);

  Texts sent;
  std::istringstream printed(frames.str());
  for (std::string line; std::getline(printed, line);)
    sent.push_back(line);
  EXPECT_EQ(sent, shownFrames);

  std::ifstream tracking(home / "VantrelTrackingFile.txt");
  Texts recorded;
  for (std::string line; std::getline(tracking, line);) {
    if (line.starts_with("t="))
      recorded.push_back(std::string(TrimRight(line.substr(line.find(' ') + 1))));
  }
  EXPECT_EQ(recorded, shownRecords);
}

// The help's statements of what a command does, held to the program. Each claim is quoted
// as it stands in its topic (line breaks and indentation read as one space), so the test
// fails when the help says something else, and the program is run to see it hold.
class HelpClaimsTest : public HelpExamplesTest {
 protected:
  HelpClaimsTest() : lines(SplitHelpLines(ComposeHelpText())) {}

  // The topic's text with every run of white space as one space.
  std::string TopicWords(const std::string& topic) const {
    const std::optional<std::string> text = HelpTopicText(lines, topic);
    if (!text) return {};
    return std::regex_replace(*text, std::regex("\\s+"), " ");
  }
  std::unique_ptr<ProgramCore> StartCore() {
    const fs::path home = work / ("home-" + std::to_string(++cores));
    fs::create_directories(home);
    std::unique_ptr<ProgramCore> core = MakeExampleCore(home.string(), clock, frames, opener);
    core->RunStartUp("", [] {});
    return core;
  }
  static std::string Run(ProgramCore& core, const std::string& text) {
    ClearError();
    ErrorCapture capture;
    const int32_t result = PartsOf(core).Interpreter().RunCommandText(text);
    if (result < 0 || capture.Reported())
      return text + " gives " + std::to_string(result) + ": " + capture.Message();
    return {};
  }

  const Texts lines;
  VirtualClock clock;
  std::ostringstream frames;
  ExamplePortOpener opener;
  int cores = 0;
};

TEST_F(HelpClaimsTest, TheInternetCommandsDoWhatTheHelpSays) {
  const std::string commands = TopicWords("Command Line and File Open Commands");
  const std::string setup = TopicWords("Internet Test Setup");
  const char* const claims[][2] = {
      {"commands", "\"EU3=\" with nothing after it empties URL 3"},
      {"commands",
       "DIU the Internet settings back to their first values; the reset program, its command "
       "line and keystrokes stay"},
      {"setup", "\"EU3=\" alone empties URL 3"},
      {"setup",
       "DIU the test, the down test, the interval, the down time and the five URLs back to "
       "their first values (the reset program, command and keystrokes stay)"},
      {"setup",
       "\"Default URLs and Settings\" does what DIU does: everything but the reset program, "
       "command and keystrokes goes back to its first value."},
  };
  for (const auto& [topic, words] : claims) {
    const std::string& text = std::string_view(topic) == "setup" ? setup : commands;
    EXPECT_NE(text.find(words), std::string::npos) << topic << ": " << words;
  }

  std::unique_ptr<ProgramCore> core = StartCore();
  InternetMonitor& monitor = PartsOf(*core).Monitor();
  ASSERT_EQ(Run(*core, "EU3=https://www.example.org/"), "");
  ASSERT_EQ(monitor.Settings().urls[2], "https://www.example.org/");
  EXPECT_EQ(Run(*core, "EU3="), "");
  EXPECT_EQ(monitor.Settings().urls[2], "");

  // DIU, and the dialog's button (the same call), keep the reset program's three texts.
  for (const char* how : {"DIU", "button"}) {
    SCOPED_TRACE(how);
    for (const char* text : {"IDP=/usr/bin/telnet", "IDC=192.168.1.1", "IDK=admin secret",
                             "EU1=https://www.example.org/", "EU5=", "IT 45", "IDT 20"})
      ASSERT_EQ(Run(*core, text), "");
    const ResetSettings reset = monitor.ResetProgramSettings();
    ASSERT_EQ(reset.program, "/usr/bin/telnet");
    if (std::string_view(how) == "DIU") {
      ASSERT_EQ(Run(*core, "DIU"), "");
    } else {
      monitor.SetInternetDefaults();
    }
    const InternetSettings settings = monitor.Settings();
    EXPECT_EQ(settings.urls, DefaultTestUrls());
    EXPECT_EQ(settings.testIntervalMs, kDefaultTestIntervalMs);
    const ResetSettings kept = monitor.ResetProgramSettings();
    EXPECT_EQ(kept.program, reset.program);
    EXPECT_EQ(kept.command, reset.command);
    EXPECT_EQ(kept.keys, reset.keys);
  }
}

// "DIM 40 sends 9 DIM frames": every such sentence of the help, run on the simulated CM17A.
TEST_F(HelpClaimsTest, TheFramesTheHelpCountsAreTheFramesThatGoOut) {
  const std::string help = std::regex_replace(ComposeHelpText(), std::regex("\\s+"), " ");
  const std::regex claim("\\b(DIM|BRT) (\\d+) sends (\\d+) (DIM|BRT) frames");
  int claims = 0;
  for (auto found = std::sregex_iterator(help.begin(), help.end(), claim);
       found != std::sregex_iterator(); ++found) {
    const std::smatch& said = *found;
    SCOPED_TRACE(said.str());
    ++claims;
    std::unique_ptr<ProgramCore> core = StartCore();
    ASSERT_EQ(Run(*core, "A1 ON"), "");
    const size_t before = PartsOf(*core).Simulated()->Frames().size();
    ASSERT_EQ(Run(*core, said[1].str() + " " + said[2].str()), "");
    const std::vector<DecodedRfFrame> sent = PartsOf(*core).Simulated()->Frames();
    Texts functions;
    for (size_t i = before; i < sent.size(); ++i)
      functions.push_back(sent[i].command);
    EXPECT_EQ(functions, Texts(std::stoul(said[3].str()), "A " + said[4].str()));
  }
  EXPECT_GT(claims, 0) << "the help counts no frames";

  // The Immediate Commands dialog's "# D/B" box shows the dim steps of the slider's percent.
  const std::string dialog = std::regex_replace(
      HelpTopicText(lines, "Immediate Commands").value_or(""), std::regex("\\s+"), " ");
  const std::regex steps("\\(p x 22 \\+ 50\\) / 100 for p %, so (\\d+) % shows (\\d+)");
  std::smatch said;
  ASSERT_TRUE(std::regex_search(dialog, said, steps));
  const int percent = std::stoi(said[1].str());
  EXPECT_EQ(DimStepsOfPercent(percent), std::stoi(said[2].str()));
  EXPECT_EQ(DimStepsOfPercent(percent), (percent * 22 + 50) / 100);
}

// The settings file the help shows "as Vantrel writes it" is what Vantrel writes after
// reading it; its first line, cut to fit the page, starts the header Vantrel writes, and the
// rest of the header is the one the text names.
TEST_F(HelpClaimsTest, TheSettingsFileShownIsTheOneVantrelWrites) {
  const std::optional<std::string> topic =
      HelpTopicText(lines, "Command Line and File Open Commands");
  ASSERT_TRUE(topic);
  const Texts topicLines = SplitHelpLines(*topic);
  const Collected collected = CollectExamples(topicLines);
  const auto shown =
      std::find_if(collected.files.begin(), collected.files.end(),
                   [](const ExampleFile& file) { return file.name == "Vantrel.ini"; });
  ASSERT_NE(shown, collected.files.end());

  std::unique_ptr<ProgramCore> core = StartCore();
  const fs::path path = work / "shown.ini";
  std::ofstream(path) << shown->text;
  ASSERT_GE(PartsOf(*core).Settings().ReadControlFile(path.string()), 0) << PendingError().text;
  const std::string written = PartsOf(*core).Settings().ComposeControlFile();

  const std::string shownHeader = shown->text.substr(0, shown->text.find('\n'));
  const std::string writtenHeader = written.substr(0, written.find('\n'));
  // The version the help shows is whatever this build's is.
  const std::regex version("\\b\\d+\\.\\d+\\.\\d+\\b");
  EXPECT_TRUE(std::regex_replace(writtenHeader, version, "V")
                  .starts_with(std::regex_replace(shownHeader, version, "V")))
      << shownHeader << " | " << writtenHeader;
  const ProductIdentity identity = DefaultProductIdentity();
  const std::string tail = " INI file by " + identity.author;
  EXPECT_TRUE(writtenHeader.ends_with(identity.buildDate + tail)) << writtenHeader;
  const std::string words = TopicWords("Command Line and File Open Commands");
  const std::regex named(
      "goes on with the build date and the author \\(\"([A-Z][a-z]{2} [ 0-9]?[0-9] "
      "[0-9]{4})(.*?)\"\\)");
  std::smatch said;
  ASSERT_TRUE(std::regex_search(words, said, named));
  EXPECT_EQ(said[2].str(), tail);

  // The block cannot show the empty line that ends the file.
  auto body = [](const std::string& text) {
    return std::string(TrimRight(std::string_view(text).substr(text.find('\n'))));
  };
  EXPECT_EQ(body(written), body(shown->text));
}

}  // namespace
}  // namespace vantrel
