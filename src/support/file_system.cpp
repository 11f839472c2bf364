/*
 * Answers existence and type questions about paths with stat, which follows symbolic links, or
 * lstat, which does not, and takes a path's last component without touching the file system.
 */
#include "support/file_system.h"

#include <sys/stat.h>

namespace vantrel {

bool PathExists(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0;
}

bool EntryExists(const std::string& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0;
}

bool IsRegularFile(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool IsDirectory(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::string_view BaseName(std::string_view path) {
  // A trailing slash gives an empty name: "dir/" yields "".
  const size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

}  // namespace vantrel
