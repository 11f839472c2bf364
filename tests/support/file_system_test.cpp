/*
 * Tests the path questions against a temporary tree holding a file, a directory, a link to the
 * file and a link to nothing. PathExists follows links, while EntryExists counts the link entry
 * itself. Further tests check BaseName and the system's errno text.
 */
#include "support/file_system.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "support/errno_text.h"

namespace vantrel {
namespace {

namespace fs = std::filesystem;

class FileSystemTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id in the name keeps parallel test runs apart. Removing the tree first clears
    // anything left by an earlier run.
    root_ = fs::temp_directory_path() / ("vantrel-fs-test-" + std::to_string(getpid()));
    fs::remove_all(root_);
    fs::create_directories(root_ / "directory");
    std::ofstream(root_ / "file") << "x";
    fs::create_symlink(root_ / "file", root_ / "link-to-file");
    fs::create_symlink(root_ / "gone", root_ / "link-to-nothing");
  }
  void TearDown() override { fs::remove_all(root_); }
  std::string At(const char* name) const { return (root_ / name).string(); }

  fs::path root_;
};

TEST_F(FileSystemTest, EachQuestionAboutEachKindOfEntry) {
  struct Case {
    const char* name;
    bool exists;
    bool entry;
    bool regular;
    bool directory;
  };
  // The dangling link is an entry but does not exist as a path, and a link to a file counts as a
  // regular file.
  const Case cases[] = {
      {"file", true, true, true, false},         {"directory", true, true, false, true},
      {"link-to-file", true, true, true, false}, {"link-to-nothing", false, true, false, false},
      {"missing", false, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = At(c.name);
    EXPECT_EQ(PathExists(path), c.exists);
    EXPECT_EQ(EntryExists(path), c.entry);
    EXPECT_EQ(IsRegularFile(path), c.regular);
    EXPECT_EQ(IsDirectory(path), c.directory);
  }
  // A device exists as a path without being a regular file.
  EXPECT_TRUE(PathExists("/dev/null"));
  EXPECT_FALSE(IsRegularFile("/dev/null"));
}

TEST(BaseNameTest, LastComponent) {
  struct Case {
    const char* path;
    const char* name;
  };
  // A path ending in a slash, or the root alone, has an empty last component.
  const Case cases[] = {
      {"/opt/vantrel/vantrel", "vantrel"},
      {"vantrel", "vantrel"},
      {"/dev/serial/by-id/usb-x", "usb-x"},
      {"dir/", ""},
      {"/", ""},
      {"", ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(BaseName(c.path), c.name) << c.path;
}

TEST(ErrnoTextTest, IsTheSystemsText) {
  EXPECT_EQ(ErrnoText(ENOENT), "No such file or directory");
  EXPECT_EQ(ErrnoText(EACCES), "Permission denied");
  // Even an unknown code gives some text, not an empty string.
  EXPECT_FALSE(ErrnoText(123456).empty());
}

}  // namespace
}  // namespace vantrel
