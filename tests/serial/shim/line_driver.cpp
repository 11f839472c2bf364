// Runs the real POSIX line driver against a device path, for the recording shim
// (tty_shim.c) to watch. Prints one line per step to standard output and exits 0 when
// every step went as expected.
//   vantrel_line_driver <path> toggle   open; DTR and RTS in kToggleOrder; a second open
//                                       while the first is held (must fail); close; open
//                                       again (must work); close
//   vantrel_line_driver <path> open     open once ("open ok" or "open failed: <why>")
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "serial/posix_serial_device.h"

namespace {

struct Toggle {
  bool dtr;  // else RTS
  bool on;
};

// Power up, a 1 (DTR dips), a 0 (RTS dips), power down.
constexpr Toggle kToggleOrder[] = {{true, true},   {false, true}, {true, false}, {true, true},
                                   {false, false}, {false, true}, {true, false}, {false, false}};

// Opens the device and says how it went.
std::unique_ptr<vantrel::SerialDevice> OpenAndSay(const std::string& path) {
  vantrel::PosixDeviceOpener opener;
  std::string error;
  std::unique_ptr<vantrel::SerialDevice> device = opener.Open(path, error);
  if (!device) {
    std::printf("open failed: %s\n", error.c_str());
  } else {
    std::printf("open ok\n");
  }
  return device;
}

int OpenOnce(const std::string& path) {
  std::unique_ptr<vantrel::SerialDevice> device = OpenAndSay(path);
  if (!device) return 1;
  if (!device->Close()) {
    std::printf("close failed\n");
    return 1;
  }
  std::printf("close ok\n");
  return 0;
}

int RunToggles(const std::string& path) {
  std::unique_ptr<vantrel::SerialDevice> device = OpenAndSay(path);
  if (!device) return 1;
  for (const Toggle& step : kToggleOrder) {
    const bool done = step.dtr ? device->SetDtr(step.on) : device->SetRts(step.on);
    if (!done) {
      std::printf("line change failed\n");
      return 1;
    }
  }
  vantrel::PosixDeviceOpener opener;
  std::string error;
  std::unique_ptr<vantrel::SerialDevice> second = opener.Open(path, error);
  if (second) {
    std::printf("second open succeeded\n");
    return 1;
  }
  std::printf("second open failed: %s\n", error.c_str());
  if (!device->Close()) {
    std::printf("close failed\n");
    return 1;
  }
  std::printf("close ok\n");
  device.reset();
  return OpenOnce(path) == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s <device path> toggle|open\n", argv[0]);
    return 2;
  }
  const std::string path = argv[1];
  int status = 2;
  if (std::strcmp(argv[2], "toggle") == 0) status = RunToggles(path);
  if (std::strcmp(argv[2], "open") == 0) status = OpenOnce(path);
  std::fflush(stdout);
  return status;
}
