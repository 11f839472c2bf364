// Questions about paths that several layers ask, answered once.
#pragma once

#include <string>
#include <string_view>

namespace vantrel {

// Something is at `path`; a symbolic link counts as what it points to, so a link to
// nothing is nothing.
bool PathExists(const std::string& path);
// A directory entry named `path` exists, a symbolic link to nothing included (what a
// rename over the path or an exclusive create would meet).
bool EntryExists(const std::string& path);
bool IsRegularFile(const std::string& path);
bool IsDirectory(const std::string& path);

// The last component of a path: what follows the last '/', the whole path without one.
std::string_view BaseName(std::string_view path);

}  // namespace vantrel
