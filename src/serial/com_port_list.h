// The COM ports this machine has, numbered the way users name them (COM3, OC3, the menu).
// Linux devices map to fixed numbers: /dev/ttyS<k> = COM(k+1), /dev/ttyUSB<k> = COM(33+k),
// /dev/ttyACM<k> = COM(49+k), /dev/ttyAMA<k> = COM(65+k). VANTREL_COM<n>=<path> binds any
// number to any device, and the simulated CM17A appears as COM99 when enabled.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel {

inline constexpr int32_t kMaxListedPorts = 26;
inline constexpr int32_t kSimulatedPortNumber = 99;
inline constexpr const char* kSimulatedPortPath = "simulated:CM17A";
// VANTREL_COM<n>=<path> binds COM n to the device at <path>.
inline constexpr std::string_view kComBindingPrefix = "VANTREL_COM";

struct ComPort {
  int32_t number = 0;
  std::string path;
};

// A COM number the user bound to a path that the list could not take, and why.
struct UnusableBinding {
  int32_t number = 0;
  std::string path;
  std::string reason;  // "not a character device", the system's reason, ...
};

class ComPortList {
 public:
  // What the list is built from; tests replace the file system and environment.
  struct Sources {
    // In the system's order; a bare name ("ttyS0", "ttyUSB0") lives in /dev, a name with a
    // slash is the device's path.
    std::function<std::vector<std::string>()> deviceNames;
    std::function<bool(const std::string& path)> isRealPort;
    // Why isRealPort refused a path, for the message about a bound number that cannot be
    // used. May be empty.
    std::function<std::string(const std::string& path)> whyNotAPort;
    std::function<std::vector<std::pair<int32_t, std::string>>()> bindings;  // VANTREL_COM<n>
    // Resolves links, so that a bound alias of a found device is listed once. May be empty.
    std::function<std::string(const std::string& path)> canonicalPath;
  };
  // /dev and /sys/class/tty, and the VANTREL_COM<n> variables of the environment.
  static Sources SystemSources();
  // The same with other directories in place of /dev and /sys/class/tty (for tests).
  static Sources SystemSources(std::string devDirectory, std::string sysTtyDirectory);

  explicit ComPortList(Sources sources = SystemSources());

  // Rebuilds the list; returns the count (at most 26): bound ports by number, then the
  // found devices in the system's order (a ttyS without a UART is left out), then COM99
  // when simulated. A device found under a bound number or path is not listed again.
  // The list is read from other threads (the window's COM Ports menu) while the worker
  // rebuilds it: readers get copies.
  int32_t ListComPorts();
  std::vector<ComPort> Ports() const;
  int32_t Count() const;
  bool Contains(int32_t number) const;
  // The device path of a COM number: listed ports first, then the fixed mapping.
  std::optional<std::string> PathOf(int32_t number) const;
  // A number bound by the user that the last rebuild left out, with the reason.
  std::optional<UnusableBinding> UnusableBindingOf(int32_t number) const;

  void SetSimulated(bool on) { simulated_ = on; }
  bool Simulated() const { return simulated_; }

 private:
  Sources sources_;
  mutable std::mutex mutex_;  // ports_ and unusableBindings_
  std::vector<ComPort> ports_;
  std::vector<UnusableBinding> unusableBindings_;
  std::atomic<bool> simulated_{false};
};

// The fixed Linux mapping, both ways.
std::optional<int32_t> ComNumberOfDevice(const std::string& deviceName);
std::optional<std::string> DeviceOfComNumber(int32_t number);

}  // namespace vantrel
