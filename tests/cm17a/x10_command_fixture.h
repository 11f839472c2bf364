// The command language on the simulated CM17A: COM99 in Auto mode on a virtual clock, an
// empty group store, and the handler run on one line at a time.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "cm17a/group_store.h"
#include "cm17a/x10_codes.h"
#include "cm17a/x10_command_language.h"
#include "simulated_cm17a_fixture.h"

namespace vantrel {

// Units 1-16 as an order table's unit mask.
inline uint32_t MaskOf(std::initializer_list<int> units) {
  uint32_t mask = 0;
  for (int unit : units)
    mask |= 1u << UnitCodeOfUnit(unit);
  return mask;
}

class X10CommandFixture : public SimulatedCm17aFixture {
 protected:
  // ParseCM17ACommand on the whole line; newPosition is kept in `stoppedAt`.
  int32_t Run(const std::string& line) {
    stoppedAt = 0;
    return language.ParseCM17ACommand(line, 0, stoppedAt);
  }
  std::string Error() const { return PendingError().text; }

  // How many decoded frames carry `command` ("A DIM", "A1 ON").
  size_t CountFrames(const std::string& command) const {
    size_t count = 0;
    for (const std::string& each : FrameCommands())
      count += each == command ? 1 : 0;
    return count;
  }
  // Time of the device event of `kind`, after skipping `skip` earlier ones; -1 when none.
  int64_t EventTime(SimulatedEventKind kind, size_t skip = 0) const {
    for (const SimulatedEvent& event : device.Events()) {
      if (event.kind == kind && skip-- == 0) return event.timeMicroseconds;
    }
    return -1;
  }

  GroupStore groups;
  X10CommandLanguage language{controller, groups};
  size_t stoppedAt = 0;
};

}  // namespace vantrel
