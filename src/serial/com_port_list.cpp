/*
 * Builds the numbered list of serial ports, drawing on injectable sources: user bindings from the
 * environment, device names scanned from /dev, sysfs checks, and canonical paths. The fixed
 * mapping numbers ttyS0-31 as COM1-32, ttyUSB0-15 as COM33-48, ttyACM0-15 as COM49-64 and
 * ttyAMA0-15 as COM65-80. ListComPorts adds bindings first and then scanned devices, and drops any
 * number or canonical device already listed. Unusable bindings are kept with their reason so OC
 * can report them. The list is built without the lock and swapped in under the mutex; readers copy
 * it under the same mutex.
 */
#include "serial/com_port_list.h"

#include <dirent.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <string_view>

#include "support/errno_text.h"
#include "support/file_system.h"
#include "support/text.h"

extern char** environ;

namespace vantrel {
namespace {

struct DeviceKind {
  std::string_view prefix;
  int32_t firstNumber;
  int32_t count;
};

// In the order the port list shows them.
constexpr std::array<DeviceKind, 4> kDeviceKinds = {{
    {"ttyS", 1, 32},
    {"ttyUSB", 33, 16},
    {"ttyACM", 49, 16},
    {"ttyAMA", 65, 16},
}};

// A kernel device index: decimal digits without a leading zero (except "0" itself).
std::optional<int32_t> ParseIndex(std::string_view digits) {
  // "ttyS0" gives 0, while "ttyS01" and "ttyS" give nothing, so each device has one spelling.
  if (digits.empty() || digits.size() > 4) return std::nullopt;
  if (digits.size() > 1 && digits[0] == '0') return std::nullopt;
  int32_t value = 0;
  for (char c : digits) {
    if (!IsDigit(c)) return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return value;
}

struct KindAndIndex {
  size_t kind;
  int32_t index;
};

// The index must be below the kind's count. "ttyS32" is therefore no device, while "ttyUSB15" maps
// to COM48.
std::optional<KindAndIndex> SplitDeviceName(std::string_view name) {
  for (size_t kind = 0; kind < kDeviceKinds.size(); ++kind) {
    const std::string_view prefix = kDeviceKinds[kind].prefix;
    if (name.size() <= prefix.size() || name.substr(0, prefix.size()) != prefix) continue;
    std::optional<int32_t> index = ParseIndex(name.substr(prefix.size()));
    if (index && *index < kDeviceKinds[kind].count) return KindAndIndex{kind, *index};
  }
  return std::nullopt;
}

bool IsTtyS(std::string_view name) {
  std::optional<KindAndIndex> split = SplitDeviceName(name);
  return split && split->kind == 0;
}

std::string CanonicalPath(const std::string& path) {
  // realpath with a null buffer allocates the result, which is freed here. On failure, such as a
  // missing file, the path is returned unchanged.
  char* resolved = ::realpath(path.c_str(), nullptr);
  if (resolved == nullptr) return path;
  std::string canonical(resolved);
  ::free(resolved);
  return canonical;
}

// The serial core gives every ttyS a port type; 0 (unknown) is a placeholder without a
// UART, as most PCs have for ttyS1-ttyS3. This reads sysfs instead of opening the device,
// which would need the dialout group and would raise DTR and RTS.
bool TtySHasUart(const std::string& sysTtyDirectory, std::string_view name) {
  struct stat info {};
  if (::stat(sysTtyDirectory.c_str(), &info) != 0) return true;  // no sysfs: cannot tell
  const std::string deviceDirectory = sysTtyDirectory + "/" + std::string(name);
  if (::stat(deviceDirectory.c_str(), &info) != 0) return false;  // the kernel has no such tty
  std::ifstream typeFile(deviceDirectory + "/type");
  if (!typeFile) return true;  // not a serial-core driver: nothing says it is empty
  long type = -1;
  // A type file that holds no number counts as no UART.
  typeFile >> type;
  return !typeFile.fail() && type != 0;
}

// Why `path` is no serial port of this machine; empty when it is one.
std::string PortProblem(const std::string& sysTtyDirectory, const std::string& path) {
  struct stat info {};
  // stat follows symbolic links, so a link is judged by the device it points to. The errno text
  // becomes the reason.
  if (::stat(path.c_str(), &info) != 0) return ErrnoText(errno);
  if (!S_ISCHR(info.st_mode)) return "not a character device";
  std::string_view name = BaseName(path);
  const std::string canonical = CanonicalPath(path);
  // A link such as "/dev/gps" that points to ttyS0 is checked by its target's name, so a ttyS
  // without a UART is rejected under any alias.
  if (!IsTtyS(name)) name = BaseName(canonical);
  if (IsTtyS(name) && !TtySHasUart(sysTtyDirectory, name)) return "a ttyS without a UART";
  return {};
}

std::vector<std::string> ScanDevices(const std::string& devDirectory) {
  struct Found {
    KindAndIndex order;
    std::string path;
  };
  std::vector<Found> found;
  // An unreadable directory gives an empty list. Names such as "." fail SplitDeviceName and are
  // skipped.
  DIR* directory = ::opendir(devDirectory.c_str());
  if (directory == nullptr) return {};
  while (const dirent* entry = ::readdir(directory)) {
    std::optional<KindAndIndex> split = SplitDeviceName(entry->d_name);
    if (split) found.push_back({*split, devDirectory + "/" + entry->d_name});
  }
  ::closedir(directory);
  // The directory's own order is a hash order; the kernel's naming order reads better.
  std::sort(found.begin(), found.end(), [](const Found& a, const Found& b) {
    // The sort is numeric within a kind: ttyUSB0, ttyS10 and ttyS2 become ttyS2, ttyS10, ttyUSB0.
    if (a.order.kind != b.order.kind) return a.order.kind < b.order.kind;
    return a.order.index < b.order.index;
  });
  std::vector<std::string> paths;
  paths.reserve(found.size());
  for (Found& device : found)
    paths.push_back(std::move(device.path));
  return paths;
}

// VANTREL_COM<n>=<path>, n a positive decimal number; sorted by number.
std::vector<std::pair<int32_t, std::string>> EnvironmentBindings() {
  std::vector<std::pair<int32_t, std::string>> bindings;
  // environ itself may be null when the process has no environment.
  for (char** variable = environ; variable != nullptr && *variable != nullptr; ++variable) {
    std::string_view entry(*variable);
    if (entry.substr(0, kComBindingPrefix.size()) != kComBindingPrefix) continue;
    const size_t equals = entry.find('=');
    if (equals == std::string_view::npos) continue;
    const std::string_view digits =
        entry.substr(kComBindingPrefix.size(), equals - kComBindingPrefix.size());
    const std::string_view path = entry.substr(equals + 1);
    // At most nine digits keeps std::stol within int32_t. Example: "VANTREL_COM7=/dev/x" gives (7,
    // "/dev/x"). A zero number or an empty path is skipped.
    if (digits.empty() || digits.size() > 9 || path.empty()) continue;
    if (!std::all_of(digits.begin(), digits.end(), IsDigit)) continue;
    const int32_t number = static_cast<int32_t>(std::stol(std::string(digits)));
    if (number > 0) bindings.emplace_back(number, std::string(path));
  }
  // Pairs sort by number, then by path, so two bindings of one number are both kept in a fixed
  // order.
  std::sort(bindings.begin(), bindings.end());
  return bindings;
}

}  // namespace

std::optional<int32_t> ComNumberOfDevice(const std::string& deviceName) {
  std::optional<KindAndIndex> split = SplitDeviceName(BaseName(deviceName));
  if (!split) return std::nullopt;
  // Example: "/dev/ttyUSB3" becomes 33 + 3 = COM36.
  return kDeviceKinds[split->kind].firstNumber + split->index;
}

std::optional<std::string> DeviceOfComNumber(int32_t number) {
  for (const DeviceKind& kind : kDeviceKinds) {
    // The inverse mapping: 50 gives "/dev/ttyACM1", while 0 and 81 give nothing.
    if (number >= kind.firstNumber && number < kind.firstNumber + kind.count) {
      return "/dev/" + std::string(kind.prefix) + std::to_string(number - kind.firstNumber);
    }
  }
  return std::nullopt;
}

ComPortList::Sources ComPortList::SystemSources() {
  return SystemSources("/dev", "/sys/class/tty");
}

ComPortList::Sources ComPortList::SystemSources(std::string devDirectory,
                                                std::string sysTtyDirectory) {
  Sources sources;
  // The directories are captured by value, so the sources stay valid after this call returns.
  sources.deviceNames = [devDirectory] { return ScanDevices(devDirectory); };
  sources.isRealPort = [sysTtyDirectory](const std::string& path) {
    return PortProblem(sysTtyDirectory, path).empty();
  };
  sources.whyNotAPort = [sysTtyDirectory](const std::string& path) {
    return PortProblem(sysTtyDirectory, path);
  };
  sources.bindings = EnvironmentBindings;
  sources.canonicalPath = CanonicalPath;
  return sources;
}

ComPortList::ComPortList(Sources sources) : sources_(std::move(sources)) {}

int32_t ComPortList::ListComPorts() {
  // Built aside and swapped in whole: the window reads the list while the worker rebuilds it.
  std::vector<ComPort> ports;
  std::vector<UnusableBinding> unusableBindings;
  const bool simulated = simulated_.load();
  // One slot is held back for the simulated port, which is appended last. Its number is reserved
  // first so no binding or device takes it.
  const size_t room = static_cast<size_t>(kMaxListedPorts) - (simulated ? 1 : 0);
  std::set<int32_t> numbers;
  std::map<std::string, int32_t> devices;  // canonical path -> number, so a bound alias is
                                           // not listed twice
  if (simulated) numbers.insert(kSimulatedPortNumber);

  // Lists the port; otherwise says why not (nothing when its number is listed already).
  auto add = [&](int32_t number, const std::string& path) -> std::optional<std::string> {
    // An already listed number yields no reason. A second binding of that number is then silently
    // ignored.
    if (numbers.count(number) != 0) return std::nullopt;
    if (ports.size() >= room) return "more than " + std::to_string(kMaxListedPorts) + " ports";
    // Without isRealPort every path is accepted.
    if (sources_.isRealPort && !sources_.isRealPort(path)) {
      std::string reason = sources_.whyNotAPort ? sources_.whyNotAPort(path) : std::string();
      return reason.empty() ? "not a serial port" : reason;
    }
    const std::string canonical = sources_.canonicalPath ? sources_.canonicalPath(path) : path;
    // Example: a binding COM3 to a by-id link resolving to /dev/ttyUSB0 is listed, and the scanned
    // ttyUSB0 (COM33) is then rejected as the same device. Reasons for scanned devices are
    // discarded, so it just does not appear.
    const auto [listed, added] = devices.emplace(canonical, number);
    if (!added) return "the same device as COM" + std::to_string(listed->second);
    numbers.insert(number);
    ports.push_back({number, path});
    return std::nullopt;
  };

  // A number bound by the user takes precedence over the fixed mapping.
  if (sources_.bindings) {
    for (const auto& [number, path] : sources_.bindings()) {
      if (std::optional<std::string> reason = add(number, path))
        unusableBindings.push_back({number, path, std::move(*reason)});
    }
  }
  if (sources_.deviceNames) {
    for (const std::string& name : sources_.deviceNames()) {
      std::optional<int32_t> number = ComNumberOfDevice(name);
      if (!number) continue;
      // Bare names from a source are taken as entries of /dev.
      add(*number, name.find('/') == std::string::npos ? "/dev/" + name : name);
    }
  }
  if (simulated) ports.push_back({kSimulatedPortNumber, kSimulatedPortPath});
  // The sources run without the lock; only the swap holds it.
  std::lock_guard lock(mutex_);
  ports_ = std::move(ports);
  unusableBindings_ = std::move(unusableBindings);
  return static_cast<int32_t>(ports_.size());
}

std::vector<ComPort> ComPortList::Ports() const {
  std::lock_guard lock(mutex_);
  return ports_;
}

int32_t ComPortList::Count() const {
  std::lock_guard lock(mutex_);
  return static_cast<int32_t>(ports_.size());
}

bool ComPortList::Contains(int32_t number) const {
  std::lock_guard lock(mutex_);
  return std::any_of(ports_.begin(), ports_.end(),
                     [number](const ComPort& port) { return port.number == number; });
}

std::optional<std::string> ComPortList::PathOf(int32_t number) const {
  // Lookup order: the simulated port, then the listed ports, then any binding (usable or not),
  // then the fixed mapping. EnvironmentBindings rereads the environment on each call.
  if (simulated_ && number == kSimulatedPortNumber) return std::string(kSimulatedPortPath);
  {
    std::lock_guard lock(mutex_);
    for (const ComPort& port : ports_) {
      if (port.number == number) return port.path;
    }
  }
  if (sources_.bindings) {
    for (const auto& [bound, path] : sources_.bindings()) {
      if (bound == number) return path;
    }
  }
  return DeviceOfComNumber(number);
}

std::optional<UnusableBinding> ComPortList::UnusableBindingOf(int32_t number) const {
  std::lock_guard lock(mutex_);
  // The first binding recorded for the number is returned.
  for (const UnusableBinding& binding : unusableBindings_) {
    if (binding.number == number) return binding;
  }
  return std::nullopt;
}

}  // namespace vantrel
