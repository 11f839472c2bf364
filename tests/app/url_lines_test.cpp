// A test URL keeps every "//" of its own on each road a command line takes into the
// program: typed, read from a command file, read from the settings file. A "//" outside
// the URL still starts a comment.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "app/isolated_program_core.h"
#include "app/program_core_parts.h"
#include "support/error_record.h"

namespace vantrel {
namespace {

namespace fs = std::filesystem;

class UrlLinesTest : public ::testing::Test {
 protected:
  // Each fixture owns a temporary directory named after the process id. Removing it before
  // creating it means files left by an earlier run with the same id cannot reach these tests.
  // Clearing the error keeps an earlier test's pending error out of the messages printed on
  // failure.
  UrlLinesTest() {
    directory = fs::temp_directory_path() / ("vantrel-url-lines-" + std::to_string(getpid()));
    fs::remove_all(directory);
    fs::create_directories(directory);
    ClearError();
  }
  ~UrlLinesTest() override {
    // The core is dropped before its directory is deleted, so it is destroyed while the files it
    // was built over still exist.
    core.reset();
    ClearError();
    fs::remove_all(directory);
  }

  // A fresh core for each line, so that nothing one line set is seen by the next.
  ProgramCore& FreshCore() {
    // Resetting before the assignment destroys the old core before the new one is built, so two
    // cores never exist at once over the same directory.
    core.reset();
    core = MakeIsolatedProgramCore(directory.string(), clock, frames, refusing);
    return *core;
  }
  // Each call overwrites any file of the same name. The temporary ofstream is flushed and closed
  // at the end of its statement, so the file is complete before the returned path is used.
  std::string WriteFile(const std::string& name, const std::string& text) {
    const fs::path path = directory / name;
    std::ofstream(path) << text;
    return path.string();
  }

  VirtualClock clock;
  std::ostringstream frames;
  RefusingDeviceOpener refusing;
  fs::path directory;
  // This member is declared after the clock, stream and opener given to MakeIsolatedProgramCore.
  // Even without the explicit reset, it would be destroyed before them.
  std::unique_ptr<ProgramCore> core;
};

TEST_F(UrlLinesTest, UrlsAreKeptWholeTypedInAFileAndInTheSettings) {
  struct Case {
    const char* line;
    const char* url2;
    const char* url3;  // null: left at its default
  };
  // Case 1 is a lone URL that contains "//". In case 2, a "//" after a space starts a comment, so
  // EU3 stays at its default. Case 3 puts two URLs on one line, each with its own "//". In case 4,
  // quotes keep a space and a "//" inside the URL, and the trailing comment is dropped.
  const Case cases[] = {
      {"EU2=http://example.com/path//x", "http://example.com/path//x", nullptr},
      {"EU2=http://example.com/path//x // EU3=http://c.example/", "http://example.com/path//x",
       nullptr},
      {"EU2=https://a.example//b EU3=http://c.example//d", "https://a.example//b",
       "http://c.example//d"},
      {"EU2=\"http://a.example/b c//d\" // note", "http://a.example/b c//d", nullptr},
  };
  // Index 2 is the third URL, the one that urls[2] holds when EU3 is not given.
  const std::string defaultUrl3 = DefaultTestUrls()[2];
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    const std::string url3 = c.url3 != nullptr ? c.url3 : defaultUrl3;
    {
      SCOPED_TRACE("typed");
      ProgramCore& typed = FreshCore();
      EXPECT_EQ(PartsOf(typed).Interpreter().RunCommandText(c.line), 0) << PendingError().text;
      EXPECT_EQ(PartsOf(typed).Monitor().Settings().urls[1], c.url2);
      EXPECT_EQ(PartsOf(typed).Monitor().Settings().urls[2], url3);
    }
    {
      SCOPED_TRACE("command file");
      ProgramCore& fromFile = FreshCore();
      // The line before the URL line carries its own trailing comment. The URL line is therefore
      // read after a comment has already been handled on the same file.
      const std::string file =
          WriteFile("urls.txt", std::string("A1 OFF // lamp\n") + c.line + "\n");
      // The simulated port is selected because the file's first line is an A1 OFF command.
      PartsOf(fromFile).Port().SelectPort(kSimulatedPortNumber);
      EXPECT_EQ(PartsOf(fromFile).Interpreter().RunCommandText("<" + file), 0)
          << PendingError().text;
      EXPECT_EQ(PartsOf(fromFile).Monitor().Settings().urls[1], c.url2);
      EXPECT_EQ(PartsOf(fromFile).Monitor().Settings().urls[2], url3);
    }
    {
      SCOPED_TRACE("settings file");
      ProgramCore& fromSettings = FreshCore();
      const std::string file =
          WriteFile("settings.ini", std::string("[INTERNET]\nIT=60\n") + c.line + "\nIDT=10\n");
      EXPECT_EQ(PartsOf(fromSettings).Settings().ReadControlFile(file), 0) << PendingError().text;
      EXPECT_EQ(PartsOf(fromSettings).Monitor().Settings().urls[1], c.url2);
      EXPECT_EQ(PartsOf(fromSettings).Monitor().Settings().urls[2], url3);
      // IDT=10 is stored as milliseconds: 10 × 60'000 = 600'000.
      EXPECT_EQ(PartsOf(fromSettings).Monitor().Settings().downTimeMs, 10 * 60'000);
    }
  }
}

}  // namespace
}  // namespace vantrel
