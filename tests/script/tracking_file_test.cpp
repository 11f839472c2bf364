/*
 * Checks the tracking file that tagged-file runs write, using the ScriptTest fixture's virtual
 * clock, its tracking_ file and the onLine_ hook that receives each delivered line. An F_FILE
 * command in a script switches tracking. N starts the file again with a "//File_Tracking_file"
 * line, T resumes appending, and F switches tracking off. Each run whose spec name differs from
 * the previous one adds a dated header, followed by one record per executed step. A record's t=
 * value is the clock time since the previous record, and it carries across runs until the next N.
 * Time moves only where a callback advances the clock, so every expected t= value can be traced
 * step by step.
 */
#include "script/tracking_file.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "script_fixture.h"

namespace vantrel::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// getline yields no empty last element for a trailing newline, so a file ending in "\n" gives
// exactly its records.
std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    lines.push_back(line);
  return lines;
}

// The date a header is expected to show before the fixture's clock moves; later headers follow the
// clock, as 5.25 s on gives 3:04:10 in the resume test.
constexpr const char* kHeaderDate = "Fr 12/4/26 3:04:05 PM";

// Builds the header line for a run of spec file fileName that covers lines start to end, in the
// form the tracking file writes it.
std::string Header(const std::string& fileName, int start, int end) {
  return std::string("//") + kHeaderDate + " Tagged File Spec: \"" + fileName + "\": Lines " +
         std::to_string(start) + " to " + std::to_string(end);
}

TEST_F(ScriptTest, WorkedExampleWritesEveryStep) {
  const std::string path = Write("example.txt",
                                 "f_file=n //start a new tracking file\n"
                                 ":start //tagged line\n"
                                 "fcall data\n"
                                 "floop[0]=2 start\n"
                                 "fgoto end+1\n"
                                 "\n"
                                 ":data\n"
                                 "c2 On Delay 1000 C2 Off Delay 1000\n"
                                 "freturn\n"
                                 "\n"
                                 ":end\n"
                                 "f_file=f\n");
  // Every text takes 1 ms in the interpreter; line 8's delays take two seconds more.
  onLine_ = [&](const std::string& line, const TaggedFileSpec&) {
    clock_.Advance(1000);
    if (!line.empty()) clock_.Advance(2'000'000);
    return 0;
  };
  EXPECT_EQ(Run("<" + path), 0) << Error();
  EXPECT_EQ(Error(), "");

  const std::string lineEight = "c2 On Delay 1000 C2 Off Delay 1000";
  EXPECT_THAT(delivered_, ElementsAre(Delivered{2, ""}, Delivered{7, ""}, Delivered{8, lineEight},
                                      Delivered{2, ""}, Delivered{7, ""}, Delivered{8, lineEight},
                                      Delivered{12, ""}));
  const std::vector<std::string> steps = {
      "t=0.000s Line 2: FileText: ", "t=0.001s Line 3: FileCall data",
      "t=0.000s Line 7: FileText: ", "t=0.001s Line 8: FileText: " + lineEight,
      "t=2.001s Line 9: FileReturn", "t=0.000s Line 4: FileLoop[0]=2 start",
  };
  std::vector<std::string> expected = {"//File_Tracking_file", Header(path, 1, 12),
                                       "t=0.000s Line 1: File_File=N"};
  expected.insert(expected.end(), steps.begin(), steps.end());
  // The loop count of 2 writes the same six records twice, with equal times because each pass
  // costs the same.
  expected.insert(expected.end(), steps.begin(), steps.end());
  expected.push_back("t=0.000s Line 5: FileGoto end+1");
  expected.push_back("t=0.000s Line 12: File_File=F");
  EXPECT_EQ(SplitLines(ReadFile(tracking_.Path())), expected);
  // F_FILE=F leaves tracking off once the run ends.
  EXPECT_FALSE(tracking_.On());
}

TEST_F(ScriptTest, NewFileStartsAfreshResumeAppends) {
  Write("tracking.txt", "old content\n");
  const std::string newRun = Write("new.txt", "f_file=N\nA\n");
  const std::string resume = Write("resume.txt", "F_FILE T\nB\nf_file=f\n");
  onLine_ = [&](const std::string&, const TaggedFileSpec&) {
    clock_.Advance(250'000);
    return 0;
  };
  EXPECT_EQ(Run("<" + newRun), 0) << Error();
  EXPECT_TRUE(tracking_.On());  // stays on after the run
  clock_.Advance(5'000'000);
  EXPECT_EQ(Run("<" + resume), 0) << Error();
  EXPECT_THAT(
      SplitLines(ReadFile(tracking_.Path())),
      ElementsAre("//File_Tracking_file", Header(newRun, 1, 2), "t=0.000s Line 1: File_File=N",
                  "t=0.000s Line 2: FileText: A",
                  "//Fr 12/4/26 3:04:10 PM Tagged File Spec: \"" + resume + "\": Lines 1 to 3",
                  "t=5.250s Line 1: File_File=T", "t=0.000s Line 2: FileText: B",
                  "t=0.250s Line 3: File_File=F"));

  // A new F_FILE=N empties the file and restarts the times.
  clock_.Advance(1'000'000);
  EXPECT_EQ(Run("<" + newRun), 0) << Error();
  const std::vector<std::string> lines = SplitLines(ReadFile(tracking_.Path()));
  // The marker line, one header and two records, with nothing left from the resumed run.
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0], "//File_Tracking_file");
  // The 1 s pause and A's 250 ms are not counted, because N restarts the time base at zero.
  EXPECT_EQ(lines[2], "t=0.000s Line 1: File_File=N");
}

TEST_F(ScriptTest, HeaderIsWrittenWhenTheFileChanges) {
  const std::string f = Write("f.txt", "f_file=t\nA\n");
  const std::string g = Write("g.txt", "B\n");
  EXPECT_EQ(Run("<" + f), 0) << Error();
  EXPECT_EQ(Run("<" + g), 0) << Error();
  // A second run of g adds no header, since the spec name is unchanged.
  EXPECT_EQ(Run("<" + g), 0) << Error();
  EXPECT_EQ(Run("A1 ON"), 0) << Error();
  EXPECT_THAT(
      SplitLines(ReadFile(tracking_.Path())),
      ElementsAre(Header(f, 1, 2), "t=0.000s Line 1: File_File=T", "t=0.000s Line 2: FileText: A",
                  Header(g, 1, 1), "t=0.000s Line 1: FileText: B", "t=0.000s Line 1: FileText: B",
                  Header("", 1, 1), "t=0.000s Line 0: FileText: A1 ON"));
}

TEST_F(ScriptTest, SpecNamesDifferingOnlyInCaseShareAHeader) {
  const std::string f = Write("f.txt", "f_file=t\nA\n");
  EXPECT_EQ(Run("<" + f), 0) << Error();
  // Another file on this system, but the recorded name is compared without regard to case.
  const std::string upper = Write("F.TXT", "B\n");
  EXPECT_EQ(Run("<" + upper), 0) << Error();
  const std::vector<std::string> lines = SplitLines(ReadFile(tracking_.Path()));
  int headers = 0;
  for (const std::string& line : lines)
    headers += line.rfind("//", 0) == 0 ? 1 : 0;
  // Only f's header starts with "//". The F.TXT run adds none, and T writes no marker line.
  EXPECT_EQ(headers, 1);
}

TEST_F(ScriptTest, TrackingFileThatCannotBeOpened) {
  tracking_.SetPath(Path("no/such/dir/tracking.txt"));
  const std::string path = Write("f.txt", "A\nf_file=n\nB\n");
  // The run ends with -2 at the F_FILE=N line.
  EXPECT_EQ(Run("<" + path), -2);
  const ErrorSnapshot error = PendingError();
  EXPECT_EQ(error.text, "Unable to open File Tracking file: \"" + tracking_.Path() + "\"");
  EXPECT_EQ(error.category, static_cast<int32_t>(ErrorCategory::TaggedFile));
  // A is delivered before tracking is requested; B never is, because the failed open stops the
  // run.
  EXPECT_THAT(DeliveredTexts(), ElementsAre("A"));
}

TEST_F(ScriptTest, TrackingFileWriteFailure) {
  // /dev/full opens but fails every write for lack of space, so this reaches the write step rather
  // than the open.
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  tracking_.SetPath("/dev/full");
  const std::string path = Write("f.txt", "f_file=t\nB\n");
  EXPECT_EQ(Run("<" + path), -2);
  EXPECT_EQ(Error(), "Tracking File Write Failure: /dev/full");
}

TEST_F(ScriptTest, TextRecordFailureFailsTheRun) {
  const std::string path = Write("f.txt", "f_file=t\nB\nC\n");
  onLine_ = [&](const std::string&, const TaggedFileSpec&) {
    std::filesystem::create_directory(Path("tracking.txt.d"));
    tracking_.SetPath(Path("tracking.txt.d"));  // a directory cannot be appended to
    return 0;
  };
  // The new path is used for the next record, so C's record fails to open the directory and C is
  // never delivered.
  EXPECT_EQ(Run("<" + path), -2);
  EXPECT_EQ(Error(), "Unable to open File Tracking file: \"" + Path("tracking.txt.d") + "\"");
  EXPECT_THAT(DeliveredTexts(), ElementsAre("B"));
}

TEST_F(ScriptTest, TimesSurviveTheTickWrap) {
  // Starts 500 ticks before kTickModulus, at 1000 clock units per tick. A's 1.5 s advance carries
  // the count past the modulus, yet B's record must still read t=1.500s.
  VirtualClock clock((static_cast<int64_t>(kTickModulus) - 500) * 1000);
  // A context of its own, so this clock, not the fixture's, times the records.
  TaggedFileContext context(clock, dateTime_, tracking_);
  const std::string path = Write("f.txt", "f_file=n\nA\nB\n");
  const int32_t result =
      RunTaggedText("<" + path, context, [&](const std::string&, const TaggedFileSpec&) {
        clock.Advance(1'500'000);
        return 0;
      });
  EXPECT_EQ(result, 0) << Error();
  const std::vector<std::string> lines = SplitLines(ReadFile(tracking_.Path()));
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[4], "t=1.500s Line 3: FileText: B");
}

TEST_F(ScriptTest, DefaultTrackingPath) {
  const TrackingFile fresh;
  EXPECT_EQ(fresh.Path(), "DefaultTrackingFile.txt");
  EXPECT_FALSE(fresh.On());
}

// ---- Threads ---------------------------------------------------------------------------

class TrackingThreadTest : public ScriptTest {};

TEST_F(TrackingThreadTest, TwoScriptsTrackFromTwoThreads) {
  constexpr int kLines = 300;
  std::string a, b;
  for (int i = 1; i <= kLines; ++i) {
    a += "A" + std::to_string(i) + "\n";
    b += "B" + std::to_string(i) + "\n";
  }
  const std::string pathA = Write("a.txt", a);
  const std::string pathB = Write("b.txt", b);
  const std::string on = Write("on.txt", "f_file=n\n");
  // Tracking is switched on first by a separate run, so the two script runs below only append.
  ASSERT_EQ(Run("<" + on), 0) << Error();

  // Both threads share context_, clock_ and dateTime_. A callback that gets an empty date from Now
  // returns -2 and fails its run.
  auto runScript = [&](const std::string& path, int32_t& result) {
    result = RunTaggedText("<" + path, context_, [&](const std::string&, const TaggedFileSpec&) {
      clock_.Advance(1000);
      return dateTime_.Now(clock_).empty() ? -2 : 0;
    });
  };
  int32_t resultA = -1;
  int32_t resultB = -1;
  std::atomic<bool> done{false};
  // Reads the date and toggles its format for as long as the scripts run, so dateTime_ is used
  // from three threads at once.
  std::thread statusBar([&] {
    while (!done) {
      dateTime_.Now(clock_);
      dateTime_.ToggleTwelveHour();
    }
  });
  std::thread first(runScript, pathA, std::ref(resultA));
  std::thread second(runScript, pathB, std::ref(resultB));
  first.join();
  second.join();
  done = true;
  statusBar.join();
  EXPECT_EQ(resultA, 0);
  EXPECT_EQ(resultB, 0);

  // Every record is whole, and each script's records keep their order.
  int nextA = 1;
  int nextB = 1;
  for (const std::string& line : SplitLines(ReadFile(tracking_.Path()))) {
    if (line.rfind("//", 0) == 0 || line == "t=0.000s Line 1: File_File=N" ||
        line == "t=0.000s Line 1: FileText: ")
      continue;  // the run that switched tracking on
    int seconds = 0, milliseconds = 0, lineNumber = 0, number = 0, used = 0;
    char script = '?';
    // %n stores how many characters were consumed and does not count toward sscanf's result of 5.
    // Comparing it with the line's size below shows that no text from the other thread is mixed
    // into the same line.
    ASSERT_EQ(std::sscanf(line.c_str(), "t=%d.%3ds Line %d: FileText: %c%d%n", &seconds,
                          &milliseconds, &lineNumber, &script, &number, &used),
              5)
        << line;
    ASSERT_EQ(static_cast<size_t>(used), line.size()) << line;
    ASSERT_TRUE(script == 'A' || script == 'B') << line;
    int& next = script == 'A' ? nextA : nextB;
    EXPECT_EQ(number, next) << line;
    // Script line i holds the text with number i, so the number, the line number and the counter
    // must all advance together in file order.
    EXPECT_EQ(lineNumber, next) << line;
    ++next;
  }
  // Every one of the 300 records from each script was written.
  EXPECT_EQ(nextA, kLines + 1);
  EXPECT_EQ(nextB, kLines + 1);
}

}  // namespace
}  // namespace vantrel::testing
