// The COM port commands of the command language (OC#, CC, OL), the [COMPORTS] section of
// the settings file, and the COM Ports menu: its entries and the actions that need nothing
// but the port itself. Opening from the menu's "&Open" item belongs to the CM17A
// controller (it retries and resets the device), so it is not here.
#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "serial/serial_port.h"
#include "support/clock.h"

namespace vantrel {

inline constexpr int32_t kComMenuOffline = 9000;
inline constexpr int32_t kComMenuFirstPort = 9001;  // + list position, up to 9026
inline constexpr int32_t kComMenuLastPort = kComMenuFirstPort + kMaxListedPorts - 1;
inline constexpr int32_t kComMenuClose = 9031;
inline constexpr int32_t kComMenuOpen = 9032;
inline constexpr int32_t kComMenuSeparator = -1;
inline constexpr int32_t kMaxComMenuEntries = 26;

struct ComPortMenuEntry {
  std::string text;  // "&Offline", "&Close", "&Open", "COM3"; empty for a separator
  int32_t commandId = kComMenuSeparator;
  bool checked = false;
  bool separator = false;
  std::string devicePath;  // the device behind a "COM%d" entry, for the UI to show beside it
};

class ComPortCommands {
 public:
  // `clock` paces the second open attempt.
  ComPortCommands(SerialPort& port, Clock& clock);

  // Handler (command_handler.h): { "//" rest | ";" | "CC" | "OC" [=] number | "OL" }.
  // 3 when a port command ran, 0 when none, -2 when one failed (reported).
  int32_t ParseComPortCommand(const std::string& line, size_t position, size_t& newPosition);
  // "[COMPORTS]\n", "OC%d\n" and "CC\n" as the mode needs, then an empty line.
  void WriteComPortsSection(std::ostream& out) const;
  // A port chosen for this run only (the simulated CM17A standing in when the user chose
  // none): until a command or the menu selects a port, the section is written as Offline.
  void SetPortOfThisRunOnly(int32_t number) { portOfThisRunOnly_ = number; }

  // Rebuilds the port list and returns the COM Ports popup, at most 26 entries.
  std::vector<ComPortMenuEntry> BuildComPortMenu();

  // Menu actions; each returns false when it failed (the failure is reported).
  // 9000: closes a held port and selects no port.
  bool SelectOffline();
  // 9001-9026: selects the port at that position of the list (none when the position is
  // empty: as Offline) and opens it as OC does, closing a held port first.
  bool SelectListedPort(int32_t commandId);
  // 9031: closes a held port and keeps the selection (Auto).
  bool CloseComPort();

 private:
  // True when nothing was open or the port closed; reports "Failed to Close COM%d".
  bool CloseHeldPort();
  // OpenComPort, and once more after 100 ms; reports "Failed to Open COM%d" with the
  // system's reason as a continuation.
  bool OpenWithRetry();
  // "Failed to Open COM%d" for the selected port, `reason` following as a continuation.
  void ReportOpenFailure(const std::string& reason);
  // The port OC uses for the number it was given; none when it fails (reported).
  std::optional<int32_t> ChoosePort(int32_t requested);
  // OC of a number bound to a path that is no usable port: the number is selected (Auto,
  // as after a failed open, so that the choice is kept) and the path and its problem are
  // reported. A held port that cannot be closed first is reported instead and kept.
  void SelectUnusableBinding(const UnusableBinding& binding);

  SerialPort& port_;
  Clock& clock_;
  int32_t portOfThisRunOnly_ = 0;
};

}  // namespace vantrel
