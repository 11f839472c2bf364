// The setup dialog's two reset examples on this machine: the telnet client it finds on the
// search path, and the program itself; the button loads them in turn.
#include "internet/reset_examples.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace vantrel {
namespace {

namespace fs = std::filesystem;

class ResetExamplesTest : public ::testing::Test {
 protected:
  ResetExamplesTest() {
    root = fs::temp_directory_path() / ("vt-examples-" + std::to_string(getpid()));
    fs::remove_all(root);
    fs::create_directories(root / "one");
    fs::create_directories(root / "two");
  }
  ~ResetExamplesTest() override { fs::remove_all(root); }

  // A file `name` in `directory`, executable or not.
  std::string Program(const std::string& directory, const std::string& name, bool executable) {
    const fs::path path = root / directory / name;
    std::ofstream(path) << "#!/bin/sh\n";
    fs::permissions(path, executable ? fs::perms::owner_all : fs::perms::owner_read);
    return path.string();
  }
  std::string SearchPath() const {
    return ":" + (root / "one").string() + "::" + (root / "two").string();
  }

  fs::path root;
};

TEST_F(ResetExamplesTest, TheFirstExampleRunsTheTelnetClientFoundOnThePath) {
  // Nothing found: telnet by name, for the user to install.
  ResetExample first = ResetExamples("/opt/vantrel/vantrel", SearchPath())[0];
  EXPECT_EQ(first.program, "telnet");
  EXPECT_EQ(first.command, "192.168.1.1");

  // A plink that cannot run does not count; telnet in a later directory does.
  Program("one", "plink", false);
  const std::string telnet = Program("two", "telnet", true);
  first = ResetExamples("/opt/vantrel/vantrel", SearchPath())[0];
  EXPECT_EQ(first.program, telnet);
  EXPECT_EQ(first.command, "192.168.1.1");

  // plink is preferred, with its telnet option.
  const std::string plink = Program("two", "plink", true);
  first = ResetExamples("/opt/vantrel/vantrel", SearchPath())[0];
  EXPECT_EQ(first.program, plink);
  EXPECT_EQ(first.command, "-telnet 192.168.1.1");
  EXPECT_EQ(first.keys, "gkndb fwfwq hmjbdj");
  EXPECT_EQ(first.label, "Reset Protocol Example: 1");
}

TEST_F(ResetExamplesTest, TheButtonLoadsBothExamplesInTurn) {
  ResetExampleToggle toggle(ResetExamples("/opt/vantrel/vantrel", SearchPath()));
  EXPECT_EQ(toggle.Label(), "Reset Protocol Example: 1");
  EXPECT_EQ(toggle.TakeNext().program, "telnet");
  EXPECT_EQ(toggle.Label(), "Reset Protocol Example: 2");
  const ResetExample& own = toggle.TakeNext();
  EXPECT_EQ(own.program, "/opt/vantrel/vantrel");
  EXPECT_EQ(own.command, "B1 Off Delay 3000 B1 On");
  EXPECT_EQ(own.keys, "");
  EXPECT_EQ(toggle.Label(), "Reset Protocol Example: 1");
  EXPECT_EQ(toggle.Next(), 0);
}

}  // namespace
}  // namespace vantrel
