// The part of the command language that only switches: units and ranges ("A1", "A9-14",
// "C1,3"), room groups by name, the functions ON, OFF, DIM, BRT, BRIGHT, AL, ALO, AMO, the
// "1"/"0" prefixes, DELAY, DLY and WAIT within a bound, and ';'. A text from a source that
// may only switch (a network peer) is looked at word by word before anything of it runs:
// a word outside this vocabulary refuses the whole text. Whether the words make a valid
// command is left to the language itself.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "cm17a/group_store.h"

namespace vantrel {

// The longest a text may wait in all (DELAY and DLY in milliseconds, WAIT in
// microseconds), in microseconds.
inline constexpr int64_t kControlSubsetLongestWaitMicroseconds = 60'000'000;

// Nothing when every word of `text` belongs to the control subset (group names as `groups`
// holds them now); otherwise what was refused, shown in a message: the first word outside
// it ("IDP=/bin/sh", cut to 40 bytes), "control character 0x00", or the waits beyond the
// bound.
std::optional<std::string> FindOutsideControlSubset(std::string_view text,
                                                    const GroupStore& groups);

}  // namespace vantrel
