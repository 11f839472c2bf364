// The machine as the program's core sees it: the POSIX serial driver and port scan, the
// network state, the connection check, the reset program's launcher and the HTTP probe on
// Qt Network. The composition root owns them and hands them to the core, which outlives
// none of them.
#pragma once

#include "app/program_core.h"
#include "internet/posix_connection_check.h"
#include "internet/posix_network_status.h"
#include "internet/posix_process_launcher.h"
#include "program/qt_http_probe.h"
#include "serial/posix_serial_device.h"

namespace vantrel {

class SystemAdapters {
 public:
  // Points `options` at these adapters.
  void Lend(ProgramCoreOptions& options);

 private:
  PosixDeviceOpener deviceOpener_;
  PosixNetworkStatus network_;
  PosixConnectionCheck connectionCheck_;
  PosixProcessLauncher launcher_;
  QtHttpProbe httpProbe_;  // on the event loop's thread, like its replies
};

}  // namespace vantrel
