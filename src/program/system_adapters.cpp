/*
 * Points a core's options at the adapters this object owns, so the core borrows them and owns
 * none.
 */
#include "program/system_adapters.h"

namespace vantrel {

void SystemAdapters::Lend(ProgramCoreOptions& options) {
  options.portSources = ComPortList::SystemSources();
  options.deviceOpener = &deviceOpener_;
  options.network = &network_;
  options.connectionCheck = &connectionCheck_;
  options.launcher = &launcher_;
  options.httpProbe = &httpProbe_;
}

}  // namespace vantrel
