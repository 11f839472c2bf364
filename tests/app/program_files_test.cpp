#include "app/program_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>

namespace vantrel {
namespace {

namespace fs = std::filesystem;

class ProgramFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() /
            ("program_files_test_" + std::to_string(::getpid()) + "_" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
    fs::create_directories(root_ / "opt" / "vantrel");
  }
  void TearDown() override { fs::remove_all(root_); }

  // An environment with the given variables, where only `writableDirectories` may be
  // written (the test runs as any user, root included).
  ProgramEnvironment Environment(std::map<std::string, std::string> variables,
                                 std::vector<std::string> writableDirectories) {
    ProgramEnvironment environment;
    environment.variable = [variables](const std::string& name) -> std::optional<std::string> {
      auto found = variables.find(name);
      if (found == variables.end()) return std::nullopt;
      return found->second;
    };
    environment.writable = [writableDirectories](const std::string& directory) {
      for (const std::string& writable : writableDirectories)
        if (writable == directory) return true;
      return false;
    };
    return environment;
  }

  std::string Executable() const { return (root_ / "opt" / "vantrel" / "vantrel").string(); }
  std::string ExecutableDirectory() const { return (root_ / "opt" / "vantrel").string() + "/"; }

  fs::path root_;
};

TEST_F(ProgramFilesTest, WritableExecutableDirectoryHoldsTheFiles) {
  const ProgramFiles files = ProgramFiles::Locate(
      Executable(), Environment({{"HOME", (root_ / "home").string()}}, {ExecutableDirectory()}));
  EXPECT_EQ(files.Directory(), ExecutableDirectory());
  EXPECT_TRUE(files.DirectoryReady());
  EXPECT_EQ(files.BaseName(), "vantrel");
  EXPECT_EQ(files.SettingsName(), "Vantrel.ini");
  EXPECT_EQ(files.SettingsPath(), ExecutableDirectory() + "Vantrel.ini");
  EXPECT_EQ(files.TrackingPath(), ExecutableDirectory() + "VantrelTrackingFile.txt");
  EXPECT_EQ(files.LogPath(), ExecutableDirectory() + "vantrel_log.csv");
  EXPECT_FALSE(fs::exists(root_ / "home"));
}

TEST_F(ProgramFilesTest, ReadOnlyInstallUsesXdgConfigHomeCreatedOnDemand) {
  const std::string config = (root_ / "config").string();
  const ProgramFiles files = ProgramFiles::Locate(
      Executable(), Environment({{"XDG_CONFIG_HOME", config}, {"HOME", "/nonexistent"}}, {}));
  EXPECT_EQ(files.Directory(), config + "/vantrel/");
  EXPECT_TRUE(files.DirectoryReady());
  ASSERT_TRUE(fs::is_directory(config + "/vantrel"));
  EXPECT_EQ(fs::status(config + "/vantrel").permissions() & fs::perms::all, fs::perms::owner_all);
  EXPECT_EQ(files.SettingsPath(), config + "/vantrel/Vantrel.ini");
  EXPECT_EQ(files.LogPath(), config + "/vantrel/vantrel_log.csv");
}

// Root may write into /usr/bin, but an installed program keeps its files out of it. A copy
// anywhere else keeps them beside itself (those cases live under the test's root, since
// Locate creates the directory it chooses).
TEST_F(ProgramFilesTest, SystemDirectoryIsNeverTheProgramDirectory) {
  const std::string config = (root_ / "config").string();
  struct Case {
    std::string executable;
    bool installed;
  } cases[] = {
      {"/usr/bin/vantrel", true},
      {"/usr/local/bin/vantrel", true},
      {"/bin/vantrel", true},
      {"/sbin/vantrel", true},
      {Executable(), false},
      {(root_ / "usr" / "bin" / "vantrel").string(), false},
      {(root_ / "usrlocal" / "vantrel").string(), false},
  };
  for (const Case& c : cases) {
    const std::string directory = fs::path(c.executable).parent_path().string() + "/";
    const ProgramFiles files =
        ProgramFiles::Locate(c.executable, Environment({{"XDG_CONFIG_HOME", config}}, {directory}));
    EXPECT_EQ(files.Directory(), c.installed ? config + "/vantrel/" : directory) << c.executable;
  }
}

TEST_F(ProgramFilesTest, WithoutXdgConfigHomeUsesDotConfigInHome) {
  const std::string home = (root_ / "home").string();
  // A relative XDG_CONFIG_HOME is not a valid base directory and is ignored.
  const ProgramFiles files = ProgramFiles::Locate(
      Executable(), Environment({{"XDG_CONFIG_HOME", "relative/dir"}, {"HOME", home}}, {}));
  EXPECT_EQ(files.Directory(), home + "/.config/vantrel/");
  EXPECT_TRUE(fs::is_directory(home + "/.config/vantrel"));
}

TEST_F(ProgramFilesTest, VantrelHomeOverridesBoth) {
  const std::string chosen = (root_ / "chosen" / "place").string();
  const ProgramFiles files = ProgramFiles::Locate(
      Executable(), Environment({{"VANTREL_HOME", chosen + "/"},
                                 {"XDG_CONFIG_HOME", (root_ / "config").string()}},
                                {ExecutableDirectory()}));
  EXPECT_EQ(files.Directory(), chosen + "/");
  EXPECT_TRUE(fs::is_directory(chosen));
  EXPECT_EQ(files.SettingsPath(), chosen + "/Vantrel.ini");
}

TEST_F(ProgramFilesTest, LogNameDropsAnExeEndingInAnyCase) {
  struct Case {
    const char* executable;
    const char* log;
  } cases[] = {
      {"Vantrel.exe", "Vantrel_log.csv"},
      {"Vantrel.EXE", "Vantrel_log.csv"},
      {"lights.Exe", "lights_log.csv"},
      {"vantrel-dev", "vantrel-dev_log.csv"},
      {"vantrel.exe.bak", "vantrel.exe.bak_log.csv"},
      {"exe", "exe_log.csv"},
  };
  for (const Case& c : cases) {
    const std::string executable = ExecutableDirectory() + c.executable;
    const ProgramFiles files =
        ProgramFiles::Locate(executable, Environment({}, {ExecutableDirectory()}));
    EXPECT_EQ(files.BaseName(), c.executable);
    EXPECT_EQ(files.LogPath(), ExecutableDirectory() + c.log) << c.executable;
    // The settings and tracking names never follow the executable's name.
    EXPECT_EQ(files.SettingsPath(), ExecutableDirectory() + "Vantrel.ini");
  }
}

TEST_F(ProgramFilesTest, CurrentExecutableIsThisTestProgram) {
  const std::string path = ProgramFiles::CurrentExecutablePath();
  ASSERT_FALSE(path.empty());
  EXPECT_EQ(fs::path(path).filename(), "app_tests");
}

}  // namespace
}  // namespace vantrel
