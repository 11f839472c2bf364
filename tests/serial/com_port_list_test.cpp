/*
 * Checks ComPortList, which maps tty device names to COM numbers and builds the list of usable
 * ports from its sources. Fake sources supply devices, bindings of a number to a path, link
 * targets, and paths that are not real ports. SystemSourcesTest uses the real sources over a
 * made-up /dev and sysfs tree. ListComPorts rebuilds the list each time, holding at most 26
 * entries. Bound paths come first, then the system devices in their given order, then the
 * simulated CM17A when it is on. PathOf still answers for numbers left off the list, and
 * UnusableBindingOf tells why a binding was left out.
 */
#include "serial/com_port_list.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "serial_fakes.h"

namespace vantrel {
namespace {

namespace fs = std::filesystem;
using fakes::FakeSystem;

// The number and path of each listed port, in list order.
std::vector<std::pair<int32_t, std::string>> Listed(const ComPortList& list) {
  std::vector<std::pair<int32_t, std::string>> listed;
  for (const ComPort& port : list.Ports())
    listed.emplace_back(port.number, port.path);
  return listed;
}

TEST(ComPortMappingTest, DeviceNamesToComNumbers) {
  struct Case {
    const char* name;
    std::optional<int32_t> number;
  };
  // Each device family has a block of numbers: ttyS0-31 are COM1-32, ttyUSB0-15 are COM33-48,
  // ttyACM0-15 are COM49-64 and ttyAMA0-15 are COM65-80. A name is rejected if it has a leading
  // zero, lowercase "ttys", a sign, or any directory other than /dev.
  const Case cases[] = {
      {"ttyS0", 1},
      {"ttyS31", 32},
      {"ttyS32", std::nullopt},
      {"ttyUSB0", 33},
      {"ttyUSB15", 48},
      {"ttyUSB16", std::nullopt},
      {"ttyACM0", 49},
      {"ttyACM15", 64},
      {"ttyAMA0", 65},
      {"ttyAMA15", 80},
      {"ttyAMA16", std::nullopt},
      {"/dev/ttyUSB1", 34},
      {"/dev/serial/by-id/x", std::nullopt},
      {"ttyS", std::nullopt},
      {"ttyS01", std::nullopt},
      {"ttyS1x", std::nullopt},
      {"ttys0", std::nullopt},
      {"ttyUSB-1", std::nullopt},
      {"tty0", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ComNumberOfDevice(c.name), c.number) << c.name;
  }
}

TEST(ComPortMappingTest, ComNumbersToDevicesAndBack) {
  EXPECT_EQ(DeviceOfComNumber(1), "/dev/ttyS0");
  EXPECT_EQ(DeviceOfComNumber(32), "/dev/ttyS31");
  EXPECT_EQ(DeviceOfComNumber(33), "/dev/ttyUSB0");
  EXPECT_EQ(DeviceOfComNumber(48), "/dev/ttyUSB15");
  EXPECT_EQ(DeviceOfComNumber(49), "/dev/ttyACM0");
  EXPECT_EQ(DeviceOfComNumber(65), "/dev/ttyAMA0");
  EXPECT_EQ(DeviceOfComNumber(80), "/dev/ttyAMA15");
  for (int32_t number : {0, -1, 81, 99, 1000}) {
    EXPECT_EQ(DeviceOfComNumber(number), std::nullopt) << number;
  }
  // Every number from 1 to 80 maps to a device that maps back to the same number.
  for (int32_t number = 1; number <= 80; ++number) {
    std::optional<std::string> device = DeviceOfComNumber(number);
    ASSERT_TRUE(device) << number;
    EXPECT_EQ(ComNumberOfDevice(*device), number) << *device;
  }
}

TEST(ComPortListTest, KeepsTheSystemsOrderAndLeavesOutWhatIsNoPort) {
  FakeSystem system;
  system.devices = {"ttyUSB1", "ttyS0", "ttyS1", "console", "ttyACM0", "ttyS40", "ttyUSB16"};
  // Marked not real, so ttyS1 is dropped even though its name maps to COM2.
  system.notReal = {"/dev/ttyS1"};
  ComPortList list(system.Sources());
  // Three remain: console has no mapping, ttyS40 and ttyUSB16 lie beyond their blocks, and ttyS1
  // is not real.
  EXPECT_EQ(list.ListComPorts(), 3);
  // The list keeps the system's order, not number order.
  EXPECT_EQ(Listed(list), (std::vector<std::pair<int32_t, std::string>>{
                              {34, "/dev/ttyUSB1"}, {1, "/dev/ttyS0"}, {49, "/dev/ttyACM0"}}));
  EXPECT_TRUE(list.Contains(34));
  EXPECT_FALSE(list.Contains(2));

  // A rebuild forgets what has gone.
  system.devices = {"ttyS0"};
  EXPECT_EQ(list.ListComPorts(), 1);
  EXPECT_FALSE(list.Contains(34));
}

TEST(ComPortListTest, ListsAtMost26PortsAndKeepsRoomForTheSimulatedOne) {
  FakeSystem system;
  for (int k = 0; k < 32; ++k)
    system.devices.push_back("ttyS" + std::to_string(k));
  ComPortList list(system.Sources());
  // 32 devices give only COM1 to COM26.
  EXPECT_EQ(list.ListComPorts(), 26);
  EXPECT_EQ(list.Ports().front().number, 1);
  EXPECT_EQ(list.Ports().back().number, 26);

  list.SetSimulated(true);
  // With the simulated port on, it takes the last of the 26 places, so real ports stop at COM25.
  EXPECT_EQ(list.ListComPorts(), 26);
  EXPECT_EQ(list.Ports()[24].number, 25);
  EXPECT_EQ(list.Ports().back().number, kSimulatedPortNumber);
  EXPECT_EQ(list.Ports().back().path, kSimulatedPortPath);
}

TEST(ComPortListTest, BoundNumbersTakePrecedenceOverTheMapping) {
  FakeSystem system;
  system.devices = {"ttyS0", "ttyUSB0", "ttyS1"};
  system.bindings = {{1, "/dev/serial/by-id/usb-adapter"}, {7, "/dev/unplugged"}};
  system.notReal = {"/dev/unplugged"};
  system.links = {{"/dev/serial/by-id/usb-adapter", "/dev/ttyUSB0"}};
  ComPortList list(system.Sources());
  list.ListComPorts();
  // ttyS0 lost its number to the binding; ttyUSB0 is the bound device under another name.
  EXPECT_EQ(Listed(list), (std::vector<std::pair<int32_t, std::string>>{
                              {1, "/dev/serial/by-id/usb-adapter"}, {2, "/dev/ttyS1"}}));
  EXPECT_EQ(list.PathOf(1), "/dev/serial/by-id/usb-adapter");
  EXPECT_EQ(list.PathOf(7), "/dev/unplugged");  // not listed, still bound
  EXPECT_EQ(list.PathOf(33), "/dev/ttyUSB0");   // the mapping for unlisted numbers
  // 99 has neither a binding nor a mapping while the simulated port is off, and 0 is never a valid
  // number.
  EXPECT_EQ(list.PathOf(99), std::nullopt);
  EXPECT_EQ(list.PathOf(0), std::nullopt);
}

TEST(ComPortListTest, ABoundNumberThatCannotBeListedKeepsItsPathAndReason) {
  FakeSystem system;
  system.devices = {"ttyS0", "ttyUSB0"};
  system.bindings = {{3, "/dev/serial/by-id/usb-adapter"},
                     {5, "/tmp/x"},
                     {6, "/dev/odd"},
                     {7, "/dev/serial/by-path/pci-adapter"},
                     {99, "/dev/ttyACM3"}};
  system.notReal = {"/tmp/x", "/dev/odd"};
  system.whyNotReal = {{"/tmp/x", "not a character device"}};
  system.links = {{"/dev/serial/by-id/usb-adapter", "/dev/ttyUSB0"},
                  {"/dev/serial/by-path/pci-adapter", "/dev/ttyUSB0"}};
  ComPortList list(system.Sources());
  list.SetSimulated(true);
  list.ListComPorts();
  // ttyUSB0 is not listed on its own, because both links lead to it and binding 3 claims it first.
  EXPECT_EQ(
      Listed(list),
      (std::vector<std::pair<int32_t, std::string>>{
          {3, "/dev/serial/by-id/usb-adapter"}, {1, "/dev/ttyS0"}, {99, kSimulatedPortPath}}));
  struct Case {
    int32_t number;
    std::optional<std::string> path;
    std::string reason;
  };
  // A bound number that was left out gets a reason: the system's own, a general one when the
  // system gives none, or the COM number already holding the same device. Listed numbers, numbers
  // taken by the simulated port, and unbound numbers give no entry.
  const Case cases[] = {
      {5, "/tmp/x", "not a character device"},
      {6, "/dev/odd", "not a serial port"},  // no reason given: the general one
      {7, "/dev/serial/by-path/pci-adapter", "the same device as COM3"},
      {3, std::nullopt, ""},   // listed
      {99, std::nullopt, ""},  // the simulated CM17A has the number
      {2, std::nullopt, ""},   // not bound
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.number);
    std::optional<UnusableBinding> unusable = list.UnusableBindingOf(c.number);
    ASSERT_EQ(unusable.has_value(), c.path.has_value());
    if (!unusable) continue;
    EXPECT_EQ(unusable->number, c.number);
    EXPECT_EQ(unusable->path, *c.path);
    EXPECT_EQ(unusable->reason, c.reason);
  }

  // Each rebuild answers afresh: the file became a device.
  system.notReal.erase("/tmp/x");
  list.ListComPorts();
  // The rebuild lists COM5 and drops its reason.
  EXPECT_TRUE(list.Contains(5));
  EXPECT_EQ(list.UnusableBindingOf(5), std::nullopt);
}

TEST(ComPortListTest, BindingsBeyondTheListsRoomSaySo) {
  FakeSystem system;
  // 27 bindings to paths the fake treats as real, with no devices.
  for (int32_t number = 1; number <= 27; ++number)
    system.bindings.emplace_back(number, "/dev/bound" + std::to_string(number));
  ComPortList list(system.Sources());
  EXPECT_EQ(list.ListComPorts(), 26);
  std::optional<UnusableBinding> last = list.UnusableBindingOf(27);
  ASSERT_TRUE(last);
  // The 27th binding is reported with a reason rather than dropped silently.
  EXPECT_EQ(last->reason, "more than 26 ports");
}

TEST(ComPortListTest, SimulatedCm17aIsCom99AndOutranksABindingOfIt) {
  FakeSystem system;
  system.devices = {"ttyUSB0"};
  system.bindings = {{99, "/dev/ttyACM3"}};
  ComPortList list(system.Sources());
  list.ListComPorts();
  // With the simulated port off, 99 is an ordinary binding.
  EXPECT_EQ(list.PathOf(99), "/dev/ttyACM3");

  list.SetSimulated(true);
  EXPECT_EQ(list.PathOf(99), kSimulatedPortPath);  // before the next rebuild too
  list.ListComPorts();
  // The simulated port is listed after the system devices and replaces the binding of 99.
  EXPECT_EQ(Listed(list), (std::vector<std::pair<int32_t, std::string>>{{33, "/dev/ttyUSB0"},
                                                                        {99, kSimulatedPortPath}}));

  list.SetSimulated(false);
  list.ListComPorts();
  // With the simulated port off again, the binding returns and, as a bound path, comes first.
  EXPECT_EQ(Listed(list), (std::vector<std::pair<int32_t, std::string>>{{99, "/dev/ttyACM3"},
                                                                        {33, "/dev/ttyUSB0"}}));
}

// The real sources on a made-up /dev and /sys/class/tty. Character devices cannot be made
// without privileges, so the fake device nodes are links to the machine's own.
class SystemSourcesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id in the name keeps concurrent test processes apart, and remove_all clears any
    // tree of the same name left behind.
    root_ = fs::path(::testing::TempDir()) / ("vantrel-ports-" + std::to_string(::getpid()));
    fs::remove_all(root_);
    fs::create_directories(dev() / "serial");
    fs::create_directories(sys());
    Link("ttyS0", "/dev/zero");
    Link("ttyS1", "/dev/null");
    Link("ttyS2", "/dev/full");
    Link("ttyUSB0", "/dev/urandom");
    // A regular file with a port's name, which must be rejected as not a character device.
    std::ofstream(dev() / "ttyACM0") << "not a device";
    // ttyS99 is outside the ttyS block.
    Link("ttyS99", "/dev/random");
    // A relative link that resolves to ttyUSB0, used below as a binding path.
    fs::create_symlink("../ttyUSB0", dev() / "serial" / "adapter");
    // ttyS0 gets a nonzero UART type, unlike ttyS1's 0.
    Uart("ttyS0", "4");
    Uart("ttyS1", "0");  // a placeholder without a UART; ttyS2 has no sysfs entry at all
  }
  void TearDown() override {
    // Unset so that no binding reaches later tests in the same process.
    for (const char* name : {"VANTREL_COM5", "VANTREL_COM8", "VANTREL_COM0", "VANTREL_COMX",
                             "VANTREL_COM6", "VANTREL_COM9", "VANTREL_COM10", "VANTREL_COM11"}) {
      ::unsetenv(name);
    }
    fs::remove_all(root_);
  }

  fs::path dev() const { return root_ / "dev"; }
  fs::path sys() const { return root_ / "sys"; }
  void Link(const std::string& name, const std::string& target) {
    fs::create_symlink(target, dev() / name);
  }
  void Uart(const std::string& name, const std::string& type) {
    fs::create_directories(sys() / name);
    std::ofstream(sys() / name / "type") << type << "\n";
  }

  fs::path root_;
};

TEST_F(SystemSourcesTest, FindsRealPortsInKernelOrder) {
  ComPortList list(ComPortList::SystemSources(dev(), sys()));
  list.ListComPorts();
  // ttyS1 has type 0 and ttyS2 has no sysfs entry, so with sysfs present only ttyS0 and ttyUSB0
  // count; ttyACM0 is a plain file.
  EXPECT_EQ(Listed(list),
            (std::vector<std::pair<int32_t, std::string>>{{1, (dev() / "ttyS0").string()},
                                                          {33, (dev() / "ttyUSB0").string()}}));
}

TEST_F(SystemSourcesTest, WithoutSysfsEveryTtySCounts) {
  ComPortList list(ComPortList::SystemSources(dev(), (root_ / "no-sys").string()));
  list.ListComPorts();
  // Without the tty class directory, ttyS0, ttyS1 and ttyS2 all count, plus ttyUSB0.
  EXPECT_EQ(list.Count(), 4);
  EXPECT_TRUE(list.Contains(2));
  EXPECT_TRUE(list.Contains(3));
}

TEST_F(SystemSourcesTest, BindingsComeFromTheEnvironment) {
  const std::string adapter = (dev() / "serial" / "adapter").string();
  ::setenv("VANTREL_COM5", adapter.c_str(), 1);
  ::setenv("VANTREL_COM8", (root_ / "missing").c_str(), 1);
  ::setenv("VANTREL_COM0", adapter.c_str(), 1);
  ::setenv("VANTREL_COMX", adapter.c_str(), 1);
  ::setenv("VANTREL_COM6", "", 1);
  // COM0 and COMX name no valid number, and COM6's empty value binds nothing.
  ComPortList list(ComPortList::SystemSources(dev(), sys()));
  list.ListComPorts();
  // ttyUSB0 is the adapter's own device: listed once, under its bound number.
  EXPECT_EQ(Listed(list), (std::vector<std::pair<int32_t, std::string>>{
                              {5, adapter}, {1, (dev() / "ttyS0").string()}}));
  // A missing path still stands as the path of its number.
  EXPECT_EQ(list.PathOf(8), (root_ / "missing").string());
  // The empty binding leaves COM6 to the mapping, which points into the real /dev, not the test
  // tree.
  EXPECT_EQ(list.PathOf(6), "/dev/ttyS5");
  EXPECT_EQ(list.PathOf(0), std::nullopt);
}

TEST_F(SystemSourcesTest, ABindingThatCannotBeUsedSaysWhy) {
  const std::string adapter = (dev() / "serial" / "adapter").string();
  ::setenv("VANTREL_COM5", adapter.c_str(), 1);
  ::setenv("VANTREL_COM8", (root_ / "missing").c_str(), 1);
  ::setenv("VANTREL_COM9", (dev() / "ttyACM0").c_str(), 1);
  ::setenv("VANTREL_COM10", (dev() / "ttyS1").c_str(), 1);
  ::setenv("VANTREL_COM11", (dev() / "ttyUSB0").c_str(), 1);
  ComPortList list(ComPortList::SystemSources(dev(), sys()));
  list.ListComPorts();
  struct Case {
    int32_t number;
    const char* reason;
  };
  // The reasons come from different places: the system's error text for a missing path, the file
  // type for a plain file, sysfs for a ttyS without a UART, and device identity for a second path
  // to the device already listed as COM5.
  const Case cases[] = {
      {8, "No such file or directory"},
      {9, "not a character device"},
      {10, "a ttyS without a UART"},
      {11, "the same device as COM5"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.number);
    std::optional<UnusableBinding> unusable = list.UnusableBindingOf(c.number);
    ASSERT_TRUE(unusable);
    EXPECT_EQ(unusable->reason, c.reason);
  }
  // The binding that claimed the device first stays usable.
  EXPECT_EQ(list.UnusableBindingOf(5), std::nullopt);
}

}  // namespace
}  // namespace vantrel
