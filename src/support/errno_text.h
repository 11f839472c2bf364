// The system's words for an errno value, so that every failure of a system call can keep
// its reason ("No such file or directory").
#pragma once

#include <string>

namespace vantrel {

std::string ErrnoText(int code);

}  // namespace vantrel
