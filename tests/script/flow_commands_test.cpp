/*
 * Checks the flow commands of tagged-file scripts: jumps, calls and returns, counted loops, stop,
 * abort and the tracking-file switch. Each case writes a script with Lines, runs "<path" plus a
 * selection through the ScriptTest fixture, and compares the file line numbers and texts that
 * reached the dispatcher. Two parameter tables hold runs that finish with 0 and runs that fail
 * with -2 and a TaggedFile error. Standalone tests cover plain mode, a stop request and
 * RunFlowCommands called on its own.
 */
#include "script/flow_commands.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "script_fixture.h"

namespace vantrel::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

// Ends every line with a line feed, the last one included, so {"A", "B"} becomes "A\nB\n".
std::string Lines(const std::vector<std::string>& lines) {
  std::string content;
  for (const std::string& line : lines)
    content += line + "\n";
  return content;
}

// Label lines and flow-command lines that reach the dispatcher as "" are dropped here, so they are
// left out of text comparisons but still counted in DeliveredLines.
std::vector<std::string> NonEmpty(const std::vector<std::string>& texts) {
  std::vector<std::string> kept;
  for (const std::string& text : texts)
    if (!text.empty()) kept.push_back(text);
  return kept;
}

// ---- Scripts that run to their end ----------------------------------------------------

struct FlowCase {
  // Becomes the test name through the lambda after the table, so it must stay unique and made only
  // of letters, digits and underscores, as gtest requires.
  const char* name;
  std::vector<std::string> file;
  const char* selection;                   // appended to "<path"
  std::vector<int32_t> deliveredLines;     // lastReadLine of each delivered text
  std::vector<std::string> deliveredText;  // the non-empty texts
};

// Test logs name a case rather than dump its bytes.
void PrintTo(const FlowCase& c, std::ostream* out) {
  *out << c.name;
}

class FlowRunTest : public ScriptTest, public ::testing::WithParamInterface<FlowCase> {};

TEST_P(FlowRunTest, DeliversTheExpectedLines) {
  // Each parameter gets a new fixture, so reusing the name f.txt never mixes scripts between
  // cases.
  const std::string path = Write("f.txt", Lines(GetParam().file));
  // The selection is glued straight after the path, so "@1:4" or "=5" reads as part of one
  // reference; Error() is streamed only to explain a failed check.
  EXPECT_EQ(Run("<" + path + GetParam().selection), 0) << Error();
  EXPECT_EQ(Error(), "");
  EXPECT_THAT(DeliveredLines(), ElementsAreArray(GetParam().deliveredLines));
  EXPECT_THAT(NonEmpty(DeliveredTexts()), ElementsAreArray(GetParam().deliveredText));
}

INSTANTIATE_TEST_SUITE_P(
    Scripts, FlowRunTest,
    ::testing::Values(
        FlowCase{
            "LoopRunsItsBodyCountTimes",
            {"L1", "L2", "L3", "L4", "floop 0 3 1", "L6", "L7"},
            "",
            {1, 2, 3, 4, 1, 2, 3, 4, 1, 2, 3, 4, 6, 7},
            {"L1", "L2", "L3", "L4", "L1", "L2", "L3", "L4", "L1", "L2", "L3", "L4", "L6", "L7"}},
        FlowCase{"NestedLoopsRestartEveryTime",
                 {":outer", ":inner", "X", "floop 1 2 inner", "Y", "FileLoop[0] = 3 OUTER", "END"},
                 "",
                 {1, 2, 3, 2, 3, 5, 1, 2, 3, 2, 3, 5, 1, 2, 3, 2, 3, 5, 7},
                 {"X", "X", "Y", "X", "X", "Y", "X", "X", "Y", "END"}},
        FlowCase{"LoopForms",
                 {"A", "floop[2]=2 .-1", "B", "floop 3=2 .-1", "C", "FLOOP 1 = 2 1"},
                 "",
                 {1, 1, 3, 3, 5, 1, 1, 3, 3, 5, 6},  // the finished loop on the last line: ""
                 {"A", "A", "B", "B", "C", "A", "A", "B", "B", "C"}},
        FlowCase{"RelativeJumps",
                 {"L1", "fgoto 6", "L3", "fgoto 9", "L5", "fgoto .+0x2", "L7", "fgoto .-5", "L9"},
                 "",
                 {1, 3, 9},
                 {"L1", "L3", "L9"}},
        FlowCase{"GotoByTagAndLongNames",
                 {"FILEGOTO there - 1", "skipped", "A", ":there", "FileGoto 1"},
                 "@1:4",
                 {3, 4},
                 {"A"}},
        FlowCase{"StopEndsTheRunNormally", {"L1", "Fstop", "L3"}, "=5", {1, 2}, {"L1"}},
        FlowCase{"StopWithSeparator", {"L1", "FILESTOP; L2", "L3"}, "", {1, 2}, {"L1"}},
        FlowCase{"FourNestedCalls",
                 {"fcall t1", "DONE", "fstop", ":t1", "fcall t2", "freturn", ":t2", "fcall t3",
                  "freturn", ":t3", "FILECALL t4", "freturn", ":t4", "DEEP", "FileReturn"},
                 "",
                 {4, 7, 10, 13, 14, 2, 3},
                 {"DEEP", "DONE"}},
        FlowCase{"CommandLaterInALineIsText",
                 {"A1 ON; fgoto 3", "Front Porch ON", "fcall:x", "fgoto", "Files", "floopx 1 2 1",
                  "freturned", "fstop2"},
                 "",
                 {1, 2, 3, 4, 5, 6, 7, 8},
                 {"A1 ON; fgoto 3", "Front Porch ON", "fcall:x", "fgoto", "Files", "floopx 1 2 1",
                  "freturned", "fstop2"}}),
    [](const ::testing::TestParamInfo<FlowCase>& info) { return std::string(info.param.name); });

// The table's line lists are exact; this case starts with L1, which the table cannot put
// before a line-2 flow command without hiding what it checks.
TEST_F(ScriptTest, FlowCommandOnTheLastLineGivesAnEmptyTextAfterTheOtherLines) {
  const std::string path = Write("f.txt", Lines({"L1", "F_FILE N"}));
  EXPECT_EQ(Run("<" + path), 0) << Error();
  EXPECT_THAT(delivered_, ElementsAre(Delivered{1, "L1"}, Delivered{2, ""}));
  // After "F_FILE N" has run, the tracking file is left switched on.
  EXPECT_TRUE(tracking_.On());
}

// ---- Failures -------------------------------------------------------------------------

struct FlowFailureCase {
  const char* name;
  std::vector<std::string> file;
  const char* selection;
  const char* message;  // the line suffix is added below when `line` is not 0
  int32_t line;
  std::vector<std::string> delivered;
};

void PrintTo(const FlowFailureCase& c, std::ostream* out) {
  *out << c.name;
}

class FlowFailureTest : public ScriptTest, public ::testing::WithParamInterface<FlowFailureCase> {};

TEST_P(FlowFailureTest, ReportsWithTheLineItFailedOn) {
  const std::string path = Write("f.txt", Lines(GetParam().file));
  // Every failure case ends the run with -2, whatever stage it failed at.
  EXPECT_EQ(Run("<" + path + GetParam().selection), -2);
  std::string message = GetParam().message;
  if (GetParam().line != 0)
    message += " at line " + std::to_string(GetParam().line) + " in \"" + path + "\"";
  // The snapshot gives the category as well as the text; the fixture's Error() reads only the
  // text.
  const ErrorSnapshot error = PendingError();
  EXPECT_EQ(error.text, message);
  EXPECT_EQ(error.category, static_cast<int32_t>(ErrorCategory::TaggedFile));
  EXPECT_THAT(NonEmpty(DeliveredTexts()), ElementsAreArray(GetParam().delivered));
}

INSTANTIATE_TEST_SUITE_P(
    Messages, FlowFailureTest,
    ::testing::Values(
        FlowFailureCase{"FifthNestedCall",
                        {"fcall t1", "DONE", "fstop", ":t1", "fcall t2", "freturn", ":t2",
                         "fcall t3", "freturn", ":t3", "fcall t4", "freturn", ":t4", "fcall t5",
                         "freturn", ":t5", "DEEP", "freturn"},
                        "",
                        "FileCall Maximum Nesting Exceeded (4 Max)",
                        14,
                        {}},
        FlowFailureCase{
            "ReturnWithoutCall", {"A", "freturn"}, "", "Too many FileReturn commands", 2, {"A"}},
        FlowFailureCase{"JumpBeforeTheSelection",
                        {"L1", "L2", "fgoto 2", "L4", "L5", "L6", "L7", "L8"},
                        "@3:8",
                        "Invalid Reference Line Number (3 - 8): 2",
                        3,
                        {}},
        FlowFailureCase{"TagOutsideTheSelection",
                        {"L1", "fgoto end", "L3", ":end"},
                        "@1:3",
                        "Invalid Reference Line Number (1 - 3): 4",
                        2,
                        {"L1"}},
        FlowFailureCase{"CallOnTheLastLineFailsAtItsReturn",
                        {"fgoto main", ":sub", "X", "freturn", ":main", "fcall sub"},
                        "",
                        "Invalid Reference Line Number (1 - 6): 7",
                        4,
                        {"X"}},
        FlowFailureCase{
            "Abort", {"L1", "fabort", "L3"}, "", "FileAbort - Execution Terminated", 2, {"L1"}},
        FlowFailureCase{
            "AbortLongName", {"FILEABORT)"}, "", "FileAbort - Execution Terminated", 1, {}},
        FlowFailureCase{
            "BadTrackingState", {"f_file = x"}, "", "File_File specifier: (N, T, F): \"x\"", 1, {}},
        FlowFailureCase{"EmptyTrackingState",
                        {"FILE_FILE ="},
                        "",
                        "File_File specifier: (N, T, F): \"\"",
                        1,
                        {}},
        FlowFailureCase{"TextAfterTrackingState",
                        {"f_file=F now"},
                        "",
                        "Invalid File_File Format: \"now\"",
                        1,
                        {}},
        FlowFailureCase{
            "LoopNumberTooHigh", {"floop 4 2 1"}, "", "Invalid FileLoop Number (0 - 3): 4", 1, {}},
        FlowFailureCase{"LoopNumberNegative",
                        {"floop[-1]=2 1"},
                        "",
                        "Invalid FileLoop Number (0 - 3): -1",
                        1,
                        {}},
        FlowFailureCase{"LoopCountZero",
                        {"A", "floop 0 0 1"},
                        "",
                        "Invalid FileLoop Count (1 Min): 0",
                        2,
                        {"A"}},
        FlowFailureCase{"LoopCountNegative",
                        {"floop[1]=-5 1"},
                        "",
                        "Invalid FileLoop Count (1 Min): -5",
                        1,
                        {}},
        FlowFailureCase{"LoopWithoutReference", {"floop 0 2"}, "", "Missing Reference Line", 1, {}},
        FlowFailureCase{"TextAfterReference",
                        {"L1", "fgoto 1 x"},
                        "",
                        "Invalid Reference Line Format at \"x\"",
                        2,
                        {"L1"}},
        FlowFailureCase{
            "NotANumber", {"fgoto #3"}, "", "Invalid Reference Line Format at \"#3\"", 1, {}},
        FlowFailureCase{"TextAfterReturn",
                        {"fcall 3", "fstop", "freturn now"},
                        "",
                        "Invalid Reference Line Format at \"now\"",
                        3,
                        {}},
        // The line reference's own failures carry only their message.
        FlowFailureCase{"TagNotFound", {"fgoto nowhere+1"}, "", "Tag Not Found: nowhere+1", 0, {}},
        FlowFailureCase{"BadTagFormat", {":a", "fgoto a x"}, "", "Invalid Tag Format at: x", 0, {}},
        FlowFailureCase{
            "TagOffsetBelowOne", {":a", "fgoto a-5"}, "", "Invalid Line #: -4: ", 0, {}}),
    [](const ::testing::TestParamInfo<FlowFailureCase>& info) {
      return std::string(info.param.name);
    });

// Without a leading "<" the text runs in plain mode. There, each flow command, in short or long
// spelling and in any case, is refused with -2 and a message naming the command, even after a
// label and ";".
TEST_F(ScriptTest, FlowCommandsAreRefusedInPlainMode) {
  const struct {
    const char* text;
    const char* message;
  } cases[] = {
      {"fgoto 3", "FileGoto Valid only in <File Mode"},
      {"FILEGOTO 3", "FileGoto Valid only in <File Mode"},
      {"fcall x", "FileCall Valid only in <File Mode"},
      {"FileCall x", "FileCall Valid only in <File Mode"},
      {"floop 0 2 1", "FileLoop Valid only in <File Mode"},
      {"FILELOOP[0]=2 1", "FileLoop Valid only in <File Mode"},
      {"freturn", "FileReturn Valid only in <File Mode"},
      {"filereturn;", "FileReturn Valid only in <File Mode"},
      {"fstop", "FileStop Valid only in <File Mode"},
      {"FileStop)", "FileStop Valid only in <File Mode"},
      {"fabort", "FileAbort Valid only in <File Mode"},
      {"FILEABORT", "FileAbort Valid only in <File Mode"},
      {"f_file=n", "File_File Output File Valid only in <File Mode"},
      {"File_File T", "File_File Output File Valid only in <File Mode"},
      {":label ; fstop // even after a label", "FileStop Valid only in <File Mode"},
  };
  for (const auto& c : cases) {
    // Each case starts with no pending error and no recorded lines, so a message or line left from
    // the previous case cannot satisfy its checks.
    ClearError();
    delivered_.clear();
    EXPECT_EQ(Run(c.text), -2) << c.text;
    EXPECT_EQ(Error(), c.message) << c.text;
    EXPECT_THAT(delivered_, IsEmpty()) << c.text;
  }
  // Both tracking-state commands were refused, so the tracking file was never switched on.
  EXPECT_FALSE(tracking_.On());
}

TEST_F(ScriptTest, StopRequestEndsAnEndlessScript) {
  // A script of flow commands only never hands a line to the interpreter.
  const std::string flowOnly = Write("flow.txt", Lines({"fgoto 1"}));
  int asked = 0;
  // The callback answers false 1000 times and true from the next call on.
  context_.stopRequested = [&] { return ++asked > 1000; };
  EXPECT_EQ(Run("<" + flowOnly), -2);
  // A stop request is reported with the same message fabort gives.
  EXPECT_EQ(Error(), "FileAbort - Execution Terminated");
  EXPECT_THAT(delivered_, IsEmpty());

  // The error and the counter are both reset, so the second run also gets 1000 false answers.
  ClearError();
  asked = 0;
  const std::string withText = Write("text.txt", Lines({":top", "fgoto top"}));
  EXPECT_EQ(Run("<" + withText), -2);
  EXPECT_EQ(Error(), "FileAbort - Execution Terminated");
  // Each pass delivers the ":top" label line as an empty text, so well over 100 deliveries pile up
  // before the stop request wins.
  EXPECT_GT(delivered_.size(), 100u);
}

// Here the spec is opened and read by hand, then RunFlowCommands follows "fgoto 4" and returns the
// next text line instead of the command.
TEST_F(ScriptTest, RunFlowCommandsReturnsTheTextLine) {
  const std::string path = Write("f.txt", Lines({"A", "fgoto 4", "B", "C"}));
  TaggedFileSpec spec;
  ASSERT_EQ(OpenSpec("<" + path, spec, context_), 0);
  // Pointing currentLine at 2 makes ReadSpecLine fetch "fgoto 4" rather than "A".
  spec.currentLine = 2;
  std::optional<std::string> line = ReadSpecLine(spec, context_);
  ASSERT_TRUE(line.has_value());
  line = RunFlowCommands(spec, context_, *line);
  ASSERT_TRUE(line.has_value());
  EXPECT_EQ(*line, "C");
  EXPECT_EQ(spec.currentLine, 4);
  EXPECT_EQ(spec.lastReadLine, 4);
  EXPECT_EQ(spec.lineCount, 4 + 2 - 4);
}

}  // namespace
}  // namespace vantrel::testing
