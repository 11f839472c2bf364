/*
 * Exercises SettingsFile end to end on a file in a per-test temporary directory. A write puts a
 * product comment line first, then each section writer's output in the order the writers were
 * added. A read hands each line to the reader whose header came last. The fixture's readers record
 * every word they take in seen_, so each test checks which reader got which word and what
 * ReadControlFile returned. Other tests cover unknown sections kept as they stood, owner-only
 * permissions, the temporary file a write goes through, and the refusal to write over a file that
 * exists but could not be read.
 */
#include "app/settings_file.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <sstream>

#include "support/error_record.h"
#include "support/text.h"

namespace vantrel {
namespace {

namespace fs = std::filesystem;

// Binary mode keeps carriage returns and line feeds as stored, so whole-file comparisons see every
// byte.
std::string ReadWholeFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// Truncates and writes the bytes as given, so tests can place "\r\n" or a missing final line feed
// exactly.
void WriteWholeFile(const fs::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

// Masking with perms::all keeps only the nine read, write and execute bits, so special bits cannot
// spoil the owner-only comparisons.
fs::perms Permissions(const fs::path& path) {
  return fs::status(path).permissions() & fs::perms::all;
}

// A small stand-in for the program's sections. Each section's command handler takes words
// that begin with a capital letter and records them; "FAIL" fails as a real command would.
// The [OPTIONS] reader is written out here because it alone returns 1 (EXIT, QUIT).
class SettingsFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ClearError();
    // The process id and test name keep concurrent runs and separate tests out of each other's
    // directory, and removing it first drops leftovers of a killed run.
    directory_ = fs::temp_directory_path() /
                 ("settings_file_test_" + std::to_string(::getpid()) + "_" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(directory_);
    fs::create_directories(directory_);
    path_ = (directory_ / "Vantrel.ini").string();
    // The five identity fields make up the comment line that opens every written file, as the
    // first test's expected text shows.
    file_ = std::make_unique<SettingsFile>(
        path_, ProductIdentity{"Vantrel", "Vantrel Stand Alone Control", "1.2", "Dec 12 2026",
                               "A. Writer"});
    // Only [OPTIONS] gets a reader that can return 1. Its writer emits optionsToWrite_, one word
    // per line.
    file_->SetOptionsSection(
        [this](const std::string& line, size_t position, size_t& newPosition) {
          return OptionsReader(line, position, newPosition);
        },
        [this](std::ostream& out) {
          out << "[OPTIONS]\n";
          for (const std::string& word : optionsToWrite_)
            out << word << "\n";
        });
    // One reader may own several headers: the BETA recorder gets the words under both [BETA] and
    // [GAMMA]. The groups reader is added separately, and the first test shows it runs in two
    // extra passes before the full read.
    file_->AddSectionReader(SectionReader({"[ALPHA]"}, Recorder("ALPHA")));
    file_->AddGroupsReader(SectionReader({"[GROUPS]"}, Recorder("GROUPS")));
    file_->AddSectionReader(SectionReader({"[BETA]", "[GAMMA]"}, Recorder("BETA")));
    // Sections appear in the file in the order their writers were added, after [OPTIONS]. The
    // [BETA]/[GAMMA] writer writes only [BETA].
    file_->AddSectionWriter({"[ALPHA]"}, [this](std::ostream& out) {
      out << "[ALPHA]\n" << alpha_ << "\n\n";
    });
    file_->AddSectionWriter({"[GROUPS]"},
                            [](std::ostream& out) { out << "[GROUPS]\nKITCHEN\n\n"; });
    file_->AddSectionWriter({"[BETA]", "[GAMMA]"}, [this](std::ostream& out) {
      out << "[BETA]\n" << beta_ << "\n\n";
    });
    // Counts calls so tests can check that the groups are cleared once per opened file and not at
    // all when the file is missing.
    file_->SetClearGroups([this] { ++clearGroupsCalls_; });
  }
  void TearDown() override {
    // Owner rights are restored before removal, so a directory whose rights were narrowed can
    // still be deleted.
    fs::permissions(directory_, fs::perms::owner_all);
    fs::remove_all(directory_);
    ClearError();
  }

  // Returns 0 to go on and 1 for EXIT, which ends the read. A word it does not know is left
  // unconsumed, with newPosition unchanged.
  int32_t OptionsReader(const std::string& line, size_t position, size_t& newPosition) {
    newPosition = position;
    size_t at = SkipSpace(line, position);
    if (at < line.size() && line[at] == '[') {
      // Any bracket line switches the state. Only "[OPTIONS]" turns it on; every other bracket,
      // even an unclosed one, turns it off until the next [OPTIONS].
      optionsActive_ = StartsWithKeyword(line, at, "[OPTIONS]");
      // 9 is the length of "[OPTIONS]", so reading resumes after the header and the spaces that
      // follow it.
      if (optionsActive_) newPosition = SkipSpace(line, at + 9);
      return 0;
    }
    if (!optionsActive_) return 0;
    for (const char* word : {"SD", "EXIT"}) {
      if (StartsWithKeyword(line, at, word)) {
        seen_["OPTIONS"].push_back(word);
        newPosition = at + std::string(word).size();
        return std::string(word) == "EXIT" ? 1 : 0;
      }
    }
    return 0;
  }

  CommandHandler Recorder(std::string section) {
    // Each call takes at most one word. The returned position lets the file reader call again for
    // the next word on the same line.
    return [this, section](const std::string& line, size_t position, size_t& newPosition) {
      size_t at = SkipSpace(line, position);
      size_t end = at;
      // The first character must be a capital letter and the rest only non-space. So "TWO" is
      // taken, but "abc" is left for the file reader to report.
      while (end < line.size() && !IsSpace(line[end]) &&
             (end > at || (line[end] >= 'A' && line[end] <= 'Z')))
        ++end;
      // Returning 0 with newPosition untouched tells the caller nothing here was a command.
      if (end == at) return 0;
      const std::string word = line.substr(at, end - at);
      seen_[section].push_back(word);
      newPosition = end;
      // FAIL records its word first, then reports like a real command and returns -2. The read
      // turns this into a -1 result without stopping.
      if (word == "FAIL") {
        ReportMessage("Command failed: %s", word.c_str());
        return -2;
      }
      // Any other capital word counts as a command that was taken.
      return 3;
    };
  }

  fs::path directory_;
  std::string path_;
  std::unique_ptr<SettingsFile> file_;
  // Written under [OPTIONS]; SD is also a word OptionsReader accepts, so a written file reads
  // back.
  std::vector<std::string> optionsToWrite_ = {"SD"};
  std::string alpha_ = "ONE TWO";
  std::string beta_ = "THREE";
  // Keyed by the recorder's section name. Each vector holds the words in reading order, across all
  // passes.
  std::map<std::string, std::vector<std::string>> seen_;
  // Carries the [OPTIONS] state from one line to the next, because headers stand on their own
  // lines.
  bool optionsActive_ = false;
  int clearGroupsCalls_ = 0;
};

using Words = std::vector<std::string>;

TEST_F(SettingsFileTest, WritesTheFrameAndReadsItBack) {
  // 1 means the file was written; the 0 seen in later tests means it was not and an error is
  // pending.
  ASSERT_EQ(file_->WriteControlFile(), 1);
  EXPECT_EQ(ReadWholeFile(path_),
            "// Vantrel.exe Vantrel Stand Alone Control 1.2 Dec 12 2026 INI file by A. Writer\n"
            "\n"
            "[OPTIONS]\n"
            "SD\n"
            "\n"
            "[ALPHA]\n"
            "ONE TWO\n"
            "\n"
            "[GROUPS]\n"
            "KITCHEN\n"
            "\n"
            "[BETA]\n"
            "THREE\n"
            "\n");
  EXPECT_FALSE(PendingError().Pending());

  // 0 means every line was read with no failed command and no leftover text.
  EXPECT_EQ(file_->ReadControlFile(path_), 0);
  EXPECT_EQ(seen_["OPTIONS"], Words{"SD"});
  EXPECT_EQ(seen_["ALPHA"], (Words{"ONE", "TWO"}));
  EXPECT_EQ(seen_["BETA"], Words{"THREE"});
  // Two passes that read the groups alone, then the full read.
  EXPECT_EQ(seen_["GROUPS"], (Words{"KITCHEN", "KITCHEN", "KITCHEN"}));
  // Though the groups reader ran three times, the clear hook ran once for the read.
  EXPECT_EQ(clearGroupsCalls_, 1);
  EXPECT_FALSE(PendingError().Pending()) << PendingError().text;
}

TEST_F(SettingsFileTest, LeavesTheFileToItsOwnerOnlyAndWritesAgain) {
  // A permissive umask changes nothing: the file holds the reset keystrokes.
  const mode_t umaskBefore = ::umask(0);
  ASSERT_EQ(file_->WriteControlFile(), 1);
  ::umask(umaskBefore);
  const fs::perms ownerOnly = fs::perms::owner_read | fs::perms::owner_write;
  EXPECT_EQ(Permissions(path_), ownerOnly);
  alpha_ = "CHANGED";
  // A second write replaces the existing file and must keep 0600.
  ASSERT_EQ(file_->WriteControlFile(), 1);
  EXPECT_EQ(Permissions(path_), ownerOnly);
  EXPECT_NE(ReadWholeFile(path_).find("[ALPHA]\nCHANGED\n"), std::string::npos);
  EXPECT_FALSE(fs::exists(path_ + ".tmp"));
}

TEST_F(SettingsFileTest, EveryReaderSeesOnlyItsOwnSections) {
  // Text before the first header reaches no reader. The "12. " before LISTED is stepped over by
  // the file reader, and "\r\n" counts as a line end.
  WriteWholeFile(path_,
                 "// comment line above the first header, A1 ON, ignored\n"
                 "NOTHING HERE\n"
                 "[BETA]\n"
                 "  BETAWORD\n"
                 "[GAMMA] GAMMAWORD\n"  // a second header of the same reader
                 "[ALPHA]\n"
                 "12. LISTED\n"  // a list number is stepped over
                 "[OPTIONS]\n"
                 "SD\r\n"
                 "[ALPHA]\n"
                 "CUT\rHIDDEN");  // no line feed: the line ends at its carriage return
  EXPECT_EQ(file_->ReadControlFile(path_), 0) << PendingError().text;
  EXPECT_EQ(seen_["BETA"], (Words{"BETAWORD", "GAMMAWORD"}));
  EXPECT_EQ(seen_["ALPHA"], (Words{"LISTED", "CUT"}));
  EXPECT_EQ(seen_["OPTIONS"], Words{"SD"});
  // No [GROUPS] section is present, so the groups reader records nothing in any pass.
  EXPECT_TRUE(seen_["GROUPS"].empty());
}

TEST_F(SettingsFileTest, LeftoverTextIsReportedWithTheCurrentHeader) {
  struct Case {
    const char* body;  // lines after "[ALPHA]\n"
    int32_t result;
    const char* message;
  } cases[] = {
      {"ONE abc\n", -1, "Invalid command for header [ALPHA]: abc"},
      {"ONE ab\n", 0, ""},    // two characters are let through
      {"ONE a//x\n", 0, ""},  // second character '/'
      {"ONE ab/\n", 0, ""},   // third character '/'
      {"ONE /bc\n", -1, "Invalid command for header [ALPHA]: /bc"},  // the first may be '/'
      {"ONE xyz\nTWO\n", -1, "Invalid command for header [ALPHA]: xyz"},
  };
  // seen_ is cleared per case, so the check after the loop sees only the last case: ONE, then TWO
  // from the line after the invalid "xyz".
  for (const Case& c : cases) {
    ClearError();
    seen_.clear();
    WriteWholeFile(path_, std::string("[ALPHA]\n") + c.body);
    // Leftover text makes the whole read return -1. The message names the header it stood under
    // and the leftover from its first character.
    EXPECT_EQ(file_->ReadControlFile(path_), c.result) << c.body;
    EXPECT_EQ(PendingError().text, c.message) << c.body;
  }
  // Reading goes on after an invalid line.
  EXPECT_EQ(seen_["ALPHA"], (Words{"ONE", "TWO"}));
}

TEST_F(SettingsFileTest, UnclosedHeaderUnderOptionsIsReportedNamingOptions) {
  // "[FOO" lacks its closing bracket, so it starts no new section for the file reader and stays
  // leftover text under [OPTIONS].
  WriteWholeFile(path_, "[OPTIONS]\nSD\n[FOO\nSD\n");
  EXPECT_EQ(file_->ReadControlFile(path_), -1);
  EXPECT_EQ(PendingError().text, "Invalid command for header [OPTIONS]: [FOO");
  // "[FOO" switched [OPTIONS] off: the SD after it is no longer read.
  EXPECT_EQ(seen_["OPTIONS"], Words{"SD"});
}

TEST_F(SettingsFileTest, ExitInOptionsStopsReadingAtOnce) {
  // EXIT ends the read at once, and the result is EXIT's 1. The SD after it on the same line and
  // everything under [ALPHA] never reach a reader.
  WriteWholeFile(path_, "[OPTIONS]\nSD EXIT SD\n[ALPHA]\nTWO\n");
  EXPECT_EQ(file_->ReadControlFile(path_), 1);
  EXPECT_EQ(seen_["OPTIONS"], (Words{"SD", "EXIT"}));
  EXPECT_TRUE(seen_["ALPHA"].empty());
}

TEST_F(SettingsFileTest, ExitAfterAFailedCommandDoesNotHideTheFailure) {
  WriteWholeFile(path_, "[ALPHA]\nFAIL\n[OPTIONS]\nEXIT\n[ALPHA]\nTWO\n");
  // A failure before EXIT keeps the result at -1 and keeps its message. EXIT still stops the read,
  // so TWO is not recorded.
  EXPECT_EQ(file_->ReadControlFile(path_), -1);
  EXPECT_EQ(PendingError().text, "Command failed: FAIL");
  EXPECT_EQ(seen_["ALPHA"], Words{"FAIL"});
}

TEST_F(SettingsFileTest, FailedSectionCommandMakesTheResultNegativeAndReadingGoesOn) {
  // A -2 from a section command gives a -1 read, and the [ALPHA] section after it is still read.
  WriteWholeFile(path_, "[BETA]\nFAIL\n[ALPHA]\nONE\n");
  EXPECT_EQ(file_->ReadControlFile(path_), -1);
  EXPECT_EQ(seen_["ALPHA"], Words{"ONE"});
}

TEST_F(SettingsFileTest, LongPhysicalLineReadsAsSeveralLines) {
  // 8190 spaces, then "TWO THREE": the first 8195 bytes end inside THREE.
  WriteWholeFile(path_, "[ALPHA]\n" + std::string(8190, ' ') + "TWO THREE\nFOUR\n");
  EXPECT_EQ(file_->ReadControlFile(path_), 0) << PendingError().text;
  EXPECT_EQ(seen_["ALPHA"], (Words{"TWO", "T", "HREE", "FOUR"}));
}

TEST_F(SettingsFileTest, MissingFileIsReported) {
  const std::string missing = (directory_ / "none.ini").string();
  // -2 means the file could not be opened. Nothing was read, so the groups are not cleared.
  EXPECT_EQ(file_->ReadControlFile(missing), -2);
  EXPECT_EQ(PendingError().text, "Failed to Open Control File: " + missing);
  EXPECT_EQ(clearGroupsCalls_, 0);
}

// Sections a later version writes (window positions, help searches) are read without a
// report and written back as they stood, after the section they followed; a file read
// later replaces them.
TEST_F(SettingsFileTest, SectionsNoReaderKnowsAreKeptInTheirPlace) {
  const std::string header =
      "// Vantrel.exe Vantrel Stand Alone Control 1.2 Dec 12 2026 INI file by A. Writer\n\n";
  // Unknown sections keep their lines byte for byte, comments and indents included. "12. [not a
  // header" inside one does not start a new section.
  WriteWholeFile(path_, header +
                            "[OPTIONS]\nSD\n\n"
                            "[DISPLAY_POSITIONS]\nPos0=10, 20, 710, 570\n  Pos1 = 1,2,3,4 // x\n\n"
                            "[ALPHA]\nONE TWO\n\n[GROUPS]\nKITCHEN\n\n[BETA]\nTHREE\n\n"
                            "[TIMERS]\nT1. ONE\n\n"
                            "[HELP]\nSRCH=lamp\n12. [not a header\n[LATER]\nX");
  EXPECT_EQ(file_->ReadControlFile(path_), 0) << PendingError().text;
  EXPECT_FALSE(PendingError().Pending());
  EXPECT_EQ(seen_["ALPHA"], (Words{"ONE", "TWO"}));
  // ComposeControlFile gives the text a write would store. The kept last section gains a final
  // line feed.
  EXPECT_EQ(file_->ComposeControlFile(),
            header +
                "[OPTIONS]\nSD\n\n"
                "[DISPLAY_POSITIONS]\nPos0=10, 20, 710, 570\n  Pos1 = 1,2,3,4 // x\n\n"
                "[ALPHA]\nONE TWO\n\n[GROUPS]\nKITCHEN\n\n[BETA]\nTHREE\n\n"
                "[TIMERS]\nT1. ONE\n\n[HELP]\nSRCH=lamp\n12. [not a header\n[LATER]\nX\n");

  WriteWholeFile(path_, header + "[OPTIONS]\nSD\n");
  // This read finds no unknown sections, so those kept from the previous read are dropped.
  EXPECT_EQ(file_->ReadControlFile(path_), 0);
  EXPECT_EQ(file_->ComposeControlFile().find("[HELP]"), std::string::npos);
}

// A settings file that is there but cannot be read must survive the program's end: the
// write at exit would replace everything it holds with the defaults.
TEST_F(SettingsFileTest, UnreadableSettingsFileIsNeverWrittenOver) {
  // Two ways a path can exist yet fail to open as a file: a directory, and a symbolic link whose
  // target is missing.
  for (const bool directory : {false, true}) {
    SCOPED_TRACE(directory ? "a directory" : "a link to nothing");
    fs::remove_all(path_);
    if (directory)
      fs::create_directories(fs::path(path_) / "inside");
    else
      fs::create_symlink(directory_ / "gone.ini", path_);
    ClearError();
    EXPECT_EQ(file_->ReadControlFile(path_), -2);
    EXPECT_EQ(PendingError().text, "Failed to Open Control File: " + path_);
    ClearError();
    // The last read of this path failed to open it, so the write returns 0 and leaves the link a
    // link and the directory with its entry.
    EXPECT_EQ(file_->WriteControlFile(), 0);
    EXPECT_EQ(PendingError().text, "Control File Not Written, It Could Not Be Read: " + path_);
    EXPECT_EQ(fs::is_symlink(path_), !directory);
    EXPECT_EQ(fs::is_directory(fs::path(path_) / "inside"), directory);
  }
  // Readable again: written as usual.
  fs::remove_all(path_);
  // After a successful read of the same path, writing is allowed again.
  WriteWholeFile(path_, "[ALPHA]\nONE\n");
  EXPECT_EQ(file_->ReadControlFile(path_), 0);
  EXPECT_EQ(file_->WriteControlFile(), 1);
}

TEST_F(SettingsFileTest, FailedWriteReportsAndKeepsTheOldFile) {
  // Writes once so an old file exists whose bytes can be checked after the failed write.
  ASSERT_EQ(file_->WriteControlFile(), 1);
  const std::string before = ReadWholeFile(path_);
  alpha_ = "NEW";

  // The temporary file cannot be created (a directory is in its way).
  fs::create_directories(path_ + ".tmp/blocker");
  // With an old file in place, the failure gets the attributes message and the old file keeps its
  // bytes.
  EXPECT_EQ(file_->WriteControlFile(), 0);
  EXPECT_EQ(PendingError().text, "Failed Set Normal Attributes for Control File: " + path_);
  EXPECT_EQ(ReadWholeFile(path_), before);
  fs::remove_all(path_ + ".tmp");

  // Nothing to replace yet: the same failure is a failed write.
  ClearError();
  // The "fresh" directory does not exist, so the temporary file cannot be created there and there
  // is no old file to keep.
  const std::string other = (directory_ / "fresh" / "Vantrel.ini").string();
  SettingsFile fresh(other);
  EXPECT_EQ(fresh.WriteControlFile(), 0);
  EXPECT_EQ(PendingError().text, "Failed to Write Control File: " + other);

  // The rename fails (the settings path is a directory): the temporary file is removed.
  ClearError();
  const std::string blocked = (directory_ / "blocked.ini").string();
  // A directory at the settings path cannot be replaced by the written file, and the entry inside
  // must survive the attempt.
  fs::create_directories(blocked + "/inside");
  SettingsFile onDirectory(blocked);
  EXPECT_EQ(onDirectory.WriteControlFile(), 0);
  EXPECT_EQ(PendingError().text, "Failed to Write Control File: " + blocked);
  EXPECT_FALSE(fs::exists(blocked + ".tmp"));
  EXPECT_TRUE(fs::is_directory(blocked + "/inside"));
}

TEST_F(SettingsFileTest, StaleTemporaryFileFromAKilledWriteIsReplaced) {
  // A read-only half file left by an earlier write must neither block the new write nor end up in
  // its result.
  WriteWholeFile(path_ + ".tmp", "half a file");
  fs::permissions(path_ + ".tmp", fs::perms::owner_read);
  ASSERT_EQ(file_->WriteControlFile(), 1);
  EXPECT_EQ(ReadWholeFile(path_), file_->ComposeControlFile());
  EXPECT_FALSE(fs::exists(path_ + ".tmp"));
}

// A writer killed at any moment leaves the old settings or the new ones, never a mixture
// or a truncated file.
TEST_F(SettingsFileTest, KilledWriterLeavesOldOrNewSettings) {
  // Both markers in each write come from generation, captured by reference. The parent can then
  // set it to the generation it finds and compose exactly what that write stored.
  int64_t generation = 0;
  SettingsFile big(path_);
  big.SetOptionsSection(nullptr, [&generation](std::ostream& out) {
    out << "[OPTIONS]\nCMD=GEN " << generation << "\n";
  });
  // 6000 padded lines make each write large enough that a kill can land in the middle of one.
  big.AddSectionWriter([&generation](std::ostream& out) {
    out << "[BIG]\n";
    for (int line = 0; line < 6000; ++line)
      out << "LINE" << line << "=" << generation << " padding padding padding\n";
    out << "END " << generation << "\n\n";
  });
  ASSERT_EQ(big.WriteControlFile(), 1);

  auto generationInFile = [&]() -> int64_t {
    const std::string text = ReadWholeFile(path_);
    const size_t at = text.find("CMD=GEN ");
    if (at == std::string::npos) return -1;
    return std::stoll(text.substr(at + 8));
  };

  // A fixed seed makes the sleep lengths repeat from run to run.
  std::mt19937 random(12345);
  std::set<int64_t> generationsSeen;
  int killedMidWrite = 0;
  constexpr int kKills = 40;
  for (int kill = 0; kill < kKills; ++kill) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child writes in an endless loop. Each kill starts a fresh million, so every write holds
    // a number no earlier write used. A failed write exits with 3 instead of dying by the signal.
    if (child == 0) {
      generation = (kill + 1) * 1'000'000;
      for (;;) {
        ++generation;
        if (big.WriteControlFile() != 1) ::_exit(3);
      }
    }
    // Long enough for whole writes between kills also in a ThreadSanitizer build on a busy
    // machine, where forking and writing take longer.
    ::usleep(std::uniform_int_distribution<useconds_t>(0, 40'000)(random));
    ::kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // An exit with status 3 would mean a failed write; the writer must still be writing when the
    // signal arrives.
    ASSERT_TRUE(WIFSIGNALED(status)) << "the writer stopped on its own: " << status;
    // A .tmp left behind means the kill hit a write in progress. It is only counted for the
    // summary line.
    if (fs::exists(path_ + ".tmp")) ++killedMidWrite;

    // Setting generation from the file makes ComposeControlFile reproduce that generation's full
    // text, so equality proves the file is one complete write, old or new.
    generation = generationInFile();
    // -1 means no CMD=GEN marker was found in the file.
    ASSERT_GE(generation, 0) << "after kill " << kill;
    EXPECT_EQ(ReadWholeFile(path_), big.ComposeControlFile()) << "after kill " << kill;
    EXPECT_EQ(Permissions(path_), fs::perms::owner_read | fs::perms::owner_write);
    generationsSeen.insert(generation);
  }
  // The writers got through complete writes between the kills.
  EXPECT_GT(generationsSeen.size(), 1u);
  // Printed in the test runner's style for information only; it checks nothing.
  std::cout << "[          ] " << kKills << " kills, " << killedMidWrite << " during a write, "
            << generationsSeen.size() << " distinct settings seen\n";
}

}  // namespace
}  // namespace vantrel
