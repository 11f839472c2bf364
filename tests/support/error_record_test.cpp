/*
 * Tests the shared pending error record. ReportError formats a message into a fixed-size buffer,
 * and the first message stays while the category and title follow the latest report.
 * ContinueNextReport makes the next report append to the text instead. ReportMessage reports
 * without a category. The System category adds the text for errno. TakePendingError and
 * ErrorCapture read reports as whole pieces across threads.
 */
#include "support/error_record.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <regex>
#include <string>
#include <thread>
#include <vector>

namespace vantrel {
namespace {

class ErrorRecordTest : public ::testing::Test {
 protected:
  // The device name set here shows up in the title of category 2, "CM17A Error".
  void SetUp() override {
    ClearError();
    SetDeviceName("CM17A");
  }
  void TearDown() override { ClearError(); }
};

// The second report is not appended, since no continuation was asked for. Only its category and
// title replace the first's.
TEST_F(ErrorRecordTest, FirstMessageStaysButTitleFollowsLatestCategory) {
  ReportError(ErrorCategory::TaggedFile, "Unable to Open Input File: \"%s\"", "a.txt");
  ReportError(ErrorCategory::ComPort, "Failed to Open COM%d", 3);
  ErrorSnapshot error = PendingError();
  EXPECT_EQ(error.text, "Unable to Open Input File: \"a.txt\"");
  EXPECT_EQ(error.category, 5);
  EXPECT_EQ(error.title, "Com Port Error");
}

// A continued report keeps the category of the message it extends, 9 here, even though it was
// reported as ComPort.
TEST_F(ErrorRecordTest, ContinuationAppendsAndKeepsCategory) {
  ReportError(ErrorCategory::TaggedFile, "Unable to Open Input File: \"%s\"", "f.txt");
  ContinueNextReport();
  ReportError(ErrorCategory::ComPort, " at line %ld in \"%s\"", 4L, "f.txt");
  ErrorSnapshot error = PendingError();
  EXPECT_EQ(error.text, "Unable to Open Input File: \"f.txt\" at line 4 in \"f.txt\"");
  EXPECT_EQ(error.category, 9);
  EXPECT_EQ(error.title, "Tagged File Error");
}

TEST_F(ErrorRecordTest, PlainMessageRules) {
  ReportError(ErrorCategory::ComPort, "Failed to Close COM%d", 2);
  ReportMessage("Missing House Code");  // dropped, but takes the category away
  ErrorSnapshot error = PendingError();
  EXPECT_EQ(error.text, "Failed to Close COM2");
  EXPECT_EQ(error.category, 0);
  EXPECT_EQ(error.title, "");

  // A plain continuation is appended only when its text is not already in the message.
  ContinueNextReport();
  ReportMessage("COM2");  // already contained: not appended
  EXPECT_EQ(PendingError().text, "Failed to Close COM2");
  ContinueNextReport();
  ReportMessage(" - Command Line Parameter");
  EXPECT_EQ(PendingError().text, "Failed to Close COM2 - Command Line Parameter");
}

// The 300 characters are cut to leave room for the terminator. A continuation that finds the
// buffer full adds nothing at all.
TEST_F(ErrorRecordTest, OverlongTextIsCutAndOverflowingAppendsAreDropped) {
  std::string longText(300, 'x');
  ReportError(ErrorCategory::None, "%s", longText.c_str());
  EXPECT_EQ(PendingError().text.size(), kErrorTextSize - 1);
  ContinueNextReport();
  ReportError(ErrorCategory::None, "more");
  EXPECT_EQ(PendingError().text.size(), kErrorTextSize - 1);
}

TEST_F(ErrorRecordTest, SystemCategoryAppendsErrnoTextWithExclamationMark) {
  errno = ENOENT;
  ReportError(ErrorCategory::System, "Help Dialog Failed");
  EXPECT_EQ(PendingError().text, "Help Dialog Failed: No such file or directory");
  ClearError();
  errno = 99999;
  ReportError(ErrorCategory::System, "%s", "");
  EXPECT_EQ(PendingError().text, "Unknown error!");
  EXPECT_EQ(PendingError().title, "GetLastError");
}

// Categories without a title, such as 12 and -1, still keep their number in the record.
TEST_F(ErrorRecordTest, TitlesOfCategories) {
  struct Case {
    int32_t category;
    const char* title;
  } cases[] = {{0, ""},
               {1, "Result "},
               {2, "CM17A Error"},
               {5, "Com Port Error"},
               {8, "Linked List Error"},
               {9, "Tagged File Error"},
               {12, ""},
               {-1, ""}};
  for (const Case& c : cases) {
    ClearError();
    ReportError(c.category, "x");
    EXPECT_EQ(PendingError().title, c.title) << c.category;
    EXPECT_EQ(PendingError().category, c.category);
  }
}

TEST_F(ErrorRecordTest, ThreadReportsAndTakesNeverTear) {
  // Accepts any run of whole pieces, including an empty take.
  static const std::regex kWholeReports("(thread \\d+ report \\d+|( more \\d+))*");
  std::vector<std::thread> reporters;
  for (int t = 0; t < 4; ++t) {
    reporters.emplace_back([t] {
      for (int i = 0; i < 2000; ++i) {
        ReportError(ErrorCategory::ComPort, "thread %d report %d", t, i);
        ContinueNextReport();
        ReportMessage(" more %d", i);
      }
    });
  }
  // Each take empties the record while the four reporters keep writing, so texts of any length
  // from nothing up can arrive.
  for (int i = 0; i < 2000; ++i) {
    ErrorSnapshot taken = TakePendingError();
    // Threads share the continuation flag, so pieces may interleave; each piece must
    // still arrive whole, never torn.
    EXPECT_TRUE(std::regex_match(taken.text, kWholeReports)) << taken.text;
  }
  for (std::thread& reporter : reporters)
    reporter.join();
}

// A text's outcome carries what was reported while it ran, a message and its continuation
// as one; reports of other threads and after the capture are not its own.
TEST_F(ErrorRecordTest, CaptureTakesAReportAndItsContinuationWhole) {
  std::string before;
  std::string captured;
  bool reported = false;
  ReportMessage("earlier");
  // Clears the earlier report, so the capture below can only see what the worker reports.
  ClearError();
  std::thread worker([&] {
    {
      const ErrorCapture capture;
      ReportError(ErrorCategory::ComPort, "Failed to Open COM3");
      ContinueNextReport();
      ReportError(ErrorCategory::ComPort, ": permission denied");
      captured = capture.Message();
      reported = capture.Reported();
    }
    // Reported once the capture's scope has ended, so it must not appear in the captured text.
    ReportMessage("after the capture");
  });
  worker.join();
  EXPECT_TRUE(reported);
  EXPECT_EQ(captured, "Failed to Open COM3: permission denied");
  {
    // Still pending from the worker, "after the capture" came before this capture on another
    // thread, so the capture reports nothing.
    const ErrorCapture quiet;
    EXPECT_FALSE(quiet.Reported());
    EXPECT_EQ(quiet.Message(), "");
  }
}

}  // namespace
}  // namespace vantrel
