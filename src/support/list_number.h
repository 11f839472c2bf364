// Lines copied from the group and timer listings ("12. A1 ON", "G3: Kitchen", "T1. A2 ON")
// run as commands once their list number is stepped over.
#pragma once

#include <cstddef>
#include <string_view>

namespace vantrel {

// Position in `line` after a leading list number: an optional T, M or G (capitals only),
// one or more digits, then ':' or '.'. 0 when the line has no list number.
size_t StripListNumber(std::string_view line);

}  // namespace vantrel
