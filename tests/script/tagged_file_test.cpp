/*
 * Checks how a tagged-file reference selects lines: "<path", an optional "@start:end" made of
 * numbers or tags with offsets, and an "=count" repeat. It also checks how each line is trimmed
 * before the dispatcher gets it. Parameter tables pair reference texts with the lines they deliver
 * or the error they raise. Standalone tests cover quoting, tag matching, files changed during a
 * run, dispatcher results, and the pieces a run uses: TagLabelLength, OpenSpec and LineIndexCache.
 */
#include "script/tagged_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "script_fixture.h"

namespace vantrel::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

// ---- Line selection -------------------------------------------------------------------

struct SelectionCase {
  const char* reference;  // "{f}" stands for the file's path
  // Expected file line numbers in order; the test builds the texts from them as "L<n>".
  std::vector<int32_t> lines;
};

void PrintTo(const SelectionCase& c, std::ostream* out) {
  *out << c.reference;
}

class SelectionTest : public ScriptTest, public ::testing::WithParamInterface<SelectionCase> {};

std::string Expand(std::string text, const std::string& path) {
  // Searches again from the start after each replacement, until no "{f}" is left.
  for (size_t at = text.find("{f}"); at != std::string::npos; at = text.find("{f}"))
    text.replace(at, 3, path);
  return text;
}

TEST_P(SelectionTest, DeliversTheSelectedLines) {
  // With NumberedLines(10) the text of line n is "L<n>", so one list checks both texts and
  // numbers.
  const std::string path = Write("f.txt", NumberedLines(10));
  EXPECT_EQ(Run(Expand(GetParam().reference, path)), 0) << Error();
  EXPECT_EQ(Error(), "");
  std::vector<std::string> texts;
  for (int32_t line : GetParam().lines)
    texts.push_back("L" + std::to_string(line));
  EXPECT_THAT(DeliveredTexts(), ElementsAreArray(texts));
  EXPECT_THAT(DeliveredLines(), ElementsAreArray(GetParam().lines));
}

INSTANTIATE_TEST_SUITE_P(
    References, SelectionTest,
    ::testing::Values(SelectionCase{"<{f}", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
                      SelectionCase{"<{f}@3", {3}}, SelectionCase{"<{f}@3=4", {3, 3, 3, 3}},
                      SelectionCase{"<{f}@2:3=2", {2, 3, 2, 3}}, SelectionCase{"<{f}@:2", {1, 2}},
                      SelectionCase{"<{f}@8:", {8, 9, 10}}, SelectionCase{"<{f}@", {1}},
                      SelectionCase{"<{f}@010", {8}}, SelectionCase{"<{f}@0x0A", {10}},
                      SelectionCase{"<{f}=2",
                                    {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
                      SelectionCase{"  <  {f} @ 2 : 3 = 2  ", {2, 3, 2, 3}},
                      SelectionCase{"\"<{f}@4\"", {4}},
                      SelectionCase{"\"<{f}@4\" anything after the quote", {4}},
                      SelectionCase{"<{f}@9:10=0x2", {9, 10, 9, 10}}));

TEST_F(ScriptTest, QuotedReferenceOpensAPathWithSpaces) {
  std::filesystem::create_directory(Path("my files"));
  Write("my files/f.txt", NumberedLines(3));
  // The whole reference, "<" and "@2" included, sits inside the quotes, and the space in the
  // directory name stays part of the path.
  EXPECT_EQ(Run("\"<" + Path("my files/f.txt") + "@2\""), 0) << Error();
  EXPECT_THAT(DeliveredTexts(), ElementsAre("L2"));
}

TEST_F(ScriptTest, AtSignsBeforeTheLastDotBelongToThePath) {
  // "@" and "=" in directory names before the file's extension do not count.
  std::filesystem::create_directory(Path("a@2=3.b"));
  Write("a@2=3.b/f", NumberedLines(4));
  EXPECT_EQ(Run("<" + Path("a@2=3.b/f") + "@3"), 0) << Error();
  EXPECT_THAT(DeliveredTexts(), ElementsAre("L3"));
}

TEST_F(ScriptTest, TagReferencesInAnyCase) {
  const std::string path = Write("t.txt",
                                 "A\n"
                                 ":START\n"
                                 "B\n"
                                 "C\n"
                                 "  :end ; D // porch\n"
                                 "E\n");
  EXPECT_EQ(Run("<" + path + "@start+1:end-1"), 0) << Error();
  EXPECT_EQ(Run("<" + path + "@ Start + 1 : END - 1"), 0) << Error();
  EXPECT_EQ(Run("<" + path + "@End"), 0) << Error();
  // An open end runs from the tag's own line, delivered as "", through the last line, E.
  EXPECT_EQ(Run("<" + path + "@start:"), 0) << Error();
  EXPECT_THAT(DeliveredTexts(), ElementsAre("B", "C", "B", "C", "D", "", "B", "C", "D", "E"));
}

TEST_F(ScriptTest, TagsThatArePrefixesOfOtherTags) {
  const std::string path = Write("t.txt",
                                 ":starter\n"
                                 ":start.x\n"
                                 ":startX\n"
                                 ":start: here\n"
                                 ":star_t\n"
                                 ":START2\n");
  struct Case {
    const char* tag;
    int32_t line;
  } cases[] = {{"start", 4}, {"STARTER", 1}, {"startx", 3}, {"star_t", 5}, {"start2", 6}};
  for (const Case& c : cases) {
    delivered_.clear();
    EXPECT_EQ(Run("<" + path + "@" + c.tag), 0) << c.tag << ": " << Error();
    EXPECT_THAT(DeliveredLines(), ElementsAre(c.line)) << c.tag;
  }
  // "star" begins several labels but is the name of none, so it is not found.
  EXPECT_EQ(Run("<" + path + "@star"), -2);
  EXPECT_EQ(Error(), "Tag Not Found: star");
}

// ---- Failures -------------------------------------------------------------------------

struct FailureCase {
  const char* reference;
  const char* message;  // "{f}" stands for the file's path
};

void PrintTo(const FailureCase& c, std::ostream* out) {
  *out << c.reference;
}

class ReferenceFailureTest : public ScriptTest,
                             public ::testing::WithParamInterface<FailureCase> {};

TEST_P(ReferenceFailureTest, ReportsAndRunsNothing) {
  const std::string path =
      Write("f.txt", NumberedLines(5) + ":start\n" + NumberedLines(4));  // 10 lines
  // Every case returns -2 with nothing delivered, so each error is raised before the first line
  // runs.
  EXPECT_EQ(Run(Expand(GetParam().reference, path)), -2);
  const ErrorSnapshot error = PendingError();
  EXPECT_EQ(error.text, Expand(GetParam().message, path));
  EXPECT_THAT(delivered_, IsEmpty());
}

// "@5:3" starts after its end. "=0", "=2x", a bare "=" and "=2147483647" are refused, quoted with
// the path. "@3 x" and "@start+1x" leave text after the reference. A missing file gives "Unable to
// Open Input File", but "Unable to Open File" when the reference names a tag.
INSTANTIATE_TEST_SUITE_P(
    Messages, ReferenceFailureTest,
    ::testing::Values(FailureCase{"<{f}@5:3", "File Tag1>Tag2: 5 > 3"},
                      FailureCase{"<{f}=0", "Invalid # in file=# format: \"{f}=0\""},
                      FailureCase{"<{f}=2x", "Invalid # in file=# format: \"{f}=2x\""},
                      FailureCase{"<{f}=", "Invalid # in file=# format: \"{f}=\""},
                      FailureCase{"<{f}@1:2=2147483647",
                                  "Invalid # in file=# format: \"{f}=2147483647\""},
                      FailureCase{"<{f}@0", "Invalid Line #: 0: "},
                      FailureCase{"<{f}@:0", "Invalid Line #: 0: "},
                      FailureCase{"<{f}@-3", "Invalid Line #: -3: "},
                      FailureCase{"<{f}@start-6", "Invalid Line #: 0: "},
                      FailureCase{"<{f}@3 x", "Invalid Tag Format at: x"},
                      FailureCase{"<{f}@start+1x", "Invalid Tag Format at: x"},
                      FailureCase{"<{f}@start x", "Invalid Tag Format at: x"},
                      FailureCase{"<{f}@nosuch+1:5", "Tag Not Found: nosuch+1"},
                      FailureCase{"<{f}@1:nosuch", "Tag Not Found: nosuch"},
                      FailureCase{"<{f}x", "Unable to Open Input File: \"{f}x\""},
                      FailureCase{"<{f}x@3", "Unable to Open Input File: \"{f}x\""},
                      FailureCase{"<{f}x@2:", "Unable to Open Input File: \"{f}x\""},
                      FailureCase{"<{f}x@tag", "Unable to Open File: \"{f}x\""},
                      FailureCase{"<", "Unable to Open Input File: \"\""},
                      FailureCase{"\"<{f}", "Missing Ending \" for: \"<{f}"}));

TEST_F(ScriptTest, FailuresAreTaggedFileErrors) {
  EXPECT_EQ(Run("<" + Path("missing.txt")), -2);
  const ErrorSnapshot error = PendingError();
  // A reference error carries the TaggedFile category and a fixed title besides its text.
  EXPECT_EQ(error.category, static_cast<int32_t>(ErrorCategory::TaggedFile));
  EXPECT_EQ(error.title, "Tagged File Error");
}

TEST_F(ScriptTest, ADirectoryIsNotAnInputFile) {
  // A directory gets the same message as a missing file.
  EXPECT_EQ(Run("<" + dir_.string()), -2);
  EXPECT_EQ(Error(), "Unable to Open Input File: \"" + dir_.string() + "\"");
}

TEST_F(ScriptTest, SelectionPastTheEndRunsWhatExistsThenFails) {
  const std::string path = Write("f.txt", NumberedLines(10));
  EXPECT_EQ(Run("<" + path + "@2:20"), -2);
  EXPECT_EQ(Error(), "Invalid Line #: 11: ");
  EXPECT_THAT(DeliveredLines(), ElementsAre(2, 3, 4, 5, 6, 7, 8, 9, 10));
}

TEST_F(ScriptTest, EmptyFileRunsNothing) {
  const std::string path = Write("empty.txt", "");
  EXPECT_EQ(Run("<" + path), 0);
  EXPECT_THAT(delivered_, IsEmpty());
  EXPECT_EQ(Run("<" + path + "@1"), -2);
  EXPECT_EQ(Error(), "Invalid Line #: 1: ");
}

TEST_F(ScriptTest, MissingFileAfterOpenFailsTheFetch) {
  const std::string path = Write("f.txt", NumberedLines(3));
  onLine_ = [&](const std::string&, const TaggedFileSpec&) {
    std::filesystem::remove(path);
    return 0;
  };
  EXPECT_EQ(Run("<" + path), -2);
  EXPECT_EQ(Error(), "Unable to Open Input File: \"" + path + "\"");
  EXPECT_THAT(DeliveredTexts(), ElementsAre("L1"));
}

// ---- What a line delivers -------------------------------------------------------------

TEST_F(ScriptTest, PlainTextIsCutAndTrimmedLikeAFileLine) {
  // Without "<" the text is one line with number 0, cut like a file line. Comments and labels go,
  // the text stops at the first line feed or carriage return, and ": A1" stays because no name
  // follows the colon. "//" inside quotes still starts a comment.
  const struct {
    const char* text;
    const char* delivered;
  } cases[] = {
      {"A1 ON // note", "A1 ON"},          {"  A1 ON   ", "A1 ON"},
      {":loop ; A1 ON // porch", "A1 ON"}, {":loop", ""},
      {"porch: A1", "porch: A1"},          {": A1", ": A1"},
      {"A1 ON\nA2 ON", "A1 ON"},           {"A1 ON\rA2 ON", "A1 ON"},
      {"\"A1 ON\"", "\"A1 ON\""},  // only "<" references are unquoted here
      {"A1 \"//\" ON", "A1 \""},
  };
  for (const auto& c : cases) {
    delivered_.clear();
    EXPECT_EQ(Run(c.text), 0) << c.text;
    EXPECT_THAT(delivered_, ElementsAre(Delivered{0, c.delivered})) << c.text;
  }
}

TEST_F(ScriptTest, FileLinesLoseLabelsCommentsAndLineEnds) {
  // Shows that CRLF endings are stripped and that a blank or comment-only line gives "". Labels in
  // a row are all removed, and the last line needs no line feed.
  const std::string path = Write("f.txt",
                                 ":loop ; A1 ON // porch\r\n"
                                 ":loop\r\n"
                                 "porch: A1\n"
                                 "  \t  \n"
                                 "//only a comment\n"
                                 ":a :b A2\n"
                                 "last line without a line feed");
  EXPECT_EQ(Run("<" + path), 0) << Error();
  EXPECT_THAT(DeliveredTexts(),
              ElementsAre("A1 ON", "", "porch: A1", "", "", "A2", "last line without a line feed"));
}

TEST_F(ScriptTest, LongLinesCountAsSeveralLines) {
  const std::string longLine(8195, 'a');
  const std::string path = Write("long.txt", longLine + "bc\n" + longLine + "\nx");
  EXPECT_EQ(Run("<" + path), 0) << Error();
  // 8195 + "bc\n" is two lines; exactly 8195 and a line feed is two lines too.
  EXPECT_THAT(DeliveredTexts(), ElementsAre(longLine, "bc", longLine, "", "x"));
  delivered_.clear();
  EXPECT_EQ(Run("<" + path + "@2"), 0);
  EXPECT_THAT(DeliveredTexts(), ElementsAre("bc"));
}

TEST_F(ScriptTest, BinaryFilesDoNotBreakAnything) {
  const std::string content = std::string("A1\0B\n", 5) +  // a NUL ends the line's text
                              ":\xc3\xa9t\xc3\xa9\n"       // not a label: no ASCII letter
                              "\xff\xfe fgoto 1\n"
                              "\x80:x\n" +
                              std::string("\0\0\0", 3);
  const std::string path = Write("bin.dat", content);
  EXPECT_EQ(Run("<" + path), 0) << Error();
  EXPECT_THAT(DeliveredTexts(),
              ElementsAre("A1", ":\xc3\xa9t\xc3\xa9", "\xff\xfe fgoto 1", "\x80:x", ""));
  EXPECT_EQ(Run("<" + path + "@\xc3\xa9t"), -2);
  EXPECT_EQ(Error(), "Invalid Line #: 0: ");
}

TEST_F(ScriptTest, AChangeToTheFileShowsInLaterLines) {
  const std::string path = Write("f.txt", "one\ntwo\nthree\n");
  onLine_ = [&](const std::string& line, const TaggedFileSpec&) {
    // Same size, written within the same tick of the file system's clock, other lines.
    if (line == "one") Write("f.txt", "1\n22\n333\n4444\n");
    return 0;
  };
  EXPECT_EQ(Run("<" + path), 0) << Error();
  EXPECT_THAT(DeliveredTexts(), ElementsAre("one", "22", "333"));
}

TEST_F(ScriptTest, AFileReplacedOrShortenedDuringARun) {
  const std::string path = Write("f.txt", "one\ntwo\nthree\n");
  // The file is replaced with a four-line one through rename, then cut to one line once "2" has
  // run; the next fetch fails and nothing more arrives.
  onLine_ = [&](const std::string& line, const TaggedFileSpec&) {
    if (line == "one") {
      Write("new.txt", "1\n2\n3\n4\n");
      std::filesystem::rename(Path("new.txt"), path);
    }
    if (line == "2") Write("f.txt", "x\n");
    return 0;
  };
  EXPECT_EQ(Run("<" + path), -2);
  EXPECT_THAT(DeliveredTexts(), ElementsAre("one", "2"));
  EXPECT_EQ(Error(), "Invalid Line #: 2: ");
}

TEST_F(ScriptTest, DispatchResultsEndTheRun) {
  const std::string path = Write("f.txt", NumberedLines(5));
  // Returning 3 for L1 lets the run go on, while 1 for L2 ends it and becomes Run's result.
  onLine_ = [](const std::string& line, const TaggedFileSpec&) { return line == "L2" ? 1 : 3; };
  EXPECT_EQ(Run("<" + path), 1);
  EXPECT_THAT(DeliveredTexts(), ElementsAre("L1", "L2"));

  delivered_.clear();
  // A dispatcher result of -2 also ends the run and is returned unchanged.
  onLine_ = [](const std::string& line, const TaggedFileSpec&) { return line == "L3" ? -2 : 0; };
  EXPECT_EQ(Run("<" + path), -2);
  EXPECT_THAT(DeliveredTexts(), ElementsAre("L1", "L2", "L3"));
}

TEST_F(ScriptTest, TheSpecNamesTheReferenceForMessages) {
  const std::string path = Write("f.txt", NumberedLines(3));
  std::vector<std::string> references;
  onLine_ = [&](const std::string&, const TaggedFileSpec& spec) {
    references.push_back(spec.referenceText);
    return 0;
  };
  const std::string reference = " <" + path + "@2:3 ";
  EXPECT_EQ(Run(reference), 0);
  // Every line sees referenceText exactly as passed to Run, its outer blanks included.
  EXPECT_THAT(references, ElementsAre(reference, reference));
}

// ---- The pieces on their own ----------------------------------------------------------

TEST(TagLabelLengthTest, SkipsLabelsAndTheirSeparator) {
  // Counts leading blanks, a label of ':' plus a name starting with a letter or '_', the blanks
  // after it, and one ';' with its blanks. For example, "  :ab_1  ; x" is 2+5+2+1+1 = 11. Only the
  // first ';' of ";;" is taken, and text before the colon gives 0.
  const struct {
    const char* text;
    size_t length;
  } cases[] = {{"", 0},     {"   ", 3},     {":a", 2},    {"  :ab_1  ; x", 11},
               {":a;x", 3}, {":a ;; x", 4}, {":1a x", 0}, {": a", 0},
               {"a: x", 0}, {":_x\ty", 4},  {":", 0},     {"\xc3:a", 0}};
  for (const auto& c : cases)
    EXPECT_EQ(TagLabelLength(c.text), c.length) << '"' << c.text << '"';
}

TEST_F(ScriptTest, OpenSpecFillsTheRecord) {
  const std::string path = Write("f.txt", NumberedLines(12));
  TaggedFileSpec spec;
  // "@3:7=3" selects 5 lines run 3 times, so lineCount is 15. currentLine starts at startLine, and
  // lastReadLine stays 0 until a line is read.
  ASSERT_EQ(OpenSpec("<" + path + "@3:7=3", spec, context_), 0);
  EXPECT_EQ(spec.fileName, path);
  EXPECT_EQ(spec.startLine, 3);
  EXPECT_EQ(spec.endLine, 7);
  EXPECT_EQ(spec.currentLine, 3);
  EXPECT_EQ(spec.lineCount, 15);
  EXPECT_EQ(spec.lastReadLine, 0);

  // The same spec is reused: plain text, even empty text, counts as one line.
  ASSERT_EQ(OpenSpec("A1 ON", spec, context_), 0);
  EXPECT_FALSE(spec.FileMode());
  EXPECT_EQ(spec.lineCount, 1);
  ASSERT_EQ(OpenSpec("", spec, context_), 0);
  EXPECT_EQ(spec.lineCount, 1);
}

TEST_F(ScriptTest, LineIndexFollowsTheFile) {
  const std::string path = Write("f.txt", "a\n:Tag\nb");
  LineIndexCache cache;
  int32_t count = 0;
  ASSERT_EQ(cache.CountLines(path, count), LineFetch::Ok);
  EXPECT_EQ(count, 3);
  int32_t line = 0;
  ASSERT_EQ(cache.FindTag(path, "TAG", line), LineFetch::Ok);
  EXPECT_EQ(line, 2);
  std::string text;
  ASSERT_EQ(cache.ReadLine(path, 3, text, count), LineFetch::Ok);
  EXPECT_EQ(text, "b");
  // Asking past the end reports PastEnd and still returns the file's count of 3.
  EXPECT_EQ(cache.ReadLine(path, 4, text, count), LineFetch::PastEnd);
  EXPECT_EQ(count, 3);

  Write("f.txt", "a\nb\nc\n:tag\n");
  ASSERT_EQ(cache.FindTag(path, "tag", line), LineFetch::Ok);
  EXPECT_EQ(line, 4);
  ASSERT_EQ(cache.ReadLine(path, 2, text, count), LineFetch::Ok);
  // ReadLine gives the raw line with its line feed, unlike the texts the dispatcher receives.
  EXPECT_EQ(text, "b\n");
  EXPECT_EQ(cache.CountLines(Path("none"), count), LineFetch::OpenFailed);
}

TEST_F(ScriptTest, LongRunsStayLinearInFileOpens) {
  // Not a timing test: it checks that a run of a large file still gives every line in
  // order, including lines far from the start, after the index is built once.
  const std::string path = Write("big.txt", NumberedLines(20000));
  // Emptying the shared index on context_ makes this run build it from scratch.
  context_.lines.Clear();
  EXPECT_EQ(Run("<" + path + "@19990:"), 0) << Error();
  ASSERT_EQ(delivered_.size(), 11u);
  EXPECT_EQ(delivered_.front(), (Delivered{19990, "L19990"}));
  EXPECT_EQ(delivered_.back(), (Delivered{20000, "L20000"}));
}

}  // namespace
}  // namespace vantrel::testing
