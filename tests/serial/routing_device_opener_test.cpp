/*
 * Checks that RoutingDeviceOpener sends an open of a routed path to the opener registered for it
 * and every other path to the opener given at construction. Results and error text pass through
 * unchanged. Route on an already routed path replaces the target, and RemoveRoute hands the path
 * back to the default opener.
 */
#include "serial/routing_device_opener.h"

#include <gtest/gtest.h>

#include "serial/com_port_list.h"
#include "serial_fakes.h"

namespace vantrel {
namespace {

using fakes::FakeOpener;

TEST(RoutingDeviceOpenerTest, RoutedPathsGoToTheirOwnOpener) {
  VirtualClock clock;
  FakeOpener real(clock);
  FakeOpener simulated(clock);
  FakeOpener other(clock);
  RoutingDeviceOpener router(real);
  router.Route(kSimulatedPortPath, simulated);

  std::string error;
  EXPECT_NE(router.Open(kSimulatedPortPath, error), nullptr);
  EXPECT_NE(router.Open("/dev/ttyUSB0", error), nullptr);
  ASSERT_EQ(simulated.attempts.size(), 1u);
  EXPECT_EQ(simulated.attempts[0].path, kSimulatedPortPath);
  ASSERT_EQ(real.attempts.size(), 1u);
  EXPECT_EQ(real.attempts[0].path, "/dev/ttyUSB0");

  // The routed opener's failure and reason come back unchanged.
  simulated.failuresLeft[kSimulatedPortPath] = 1;
  EXPECT_EQ(router.Open(kSimulatedPortPath, error), nullptr);
  EXPECT_EQ(error, std::string("fake reason for ") + kSimulatedPortPath);

  // Rerouting replaces the earlier route for this path rather than adding a second one.
  router.Route(kSimulatedPortPath, other);
  EXPECT_NE(router.Open(kSimulatedPortPath, error), nullptr);
  EXPECT_EQ(other.attempts.size(), 1u);
  router.RemoveRoute(kSimulatedPortPath);
  EXPECT_NE(router.Open(kSimulatedPortPath, error), nullptr);
  // After RemoveRoute the open reaches real, while simulated keeps its one success and one
  // failure.
  EXPECT_EQ(real.attempts.size(), 2u);
  EXPECT_EQ(simulated.attempts.size(), 2u);
}

}  // namespace
}  // namespace vantrel
