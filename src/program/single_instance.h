// Which copy of the program this is, and the way from a later copy to the first: the
// instance lock and the hand-over socket, both named for the program directory so that
// copies with different directories never meet.
#pragma once

#include <QString>
#include <memory>
#include <optional>
#include <string>

#include "app/instance_lock.h"
#include "program/handover_channel.h"

namespace vantrel {

class SingleInstance {
 public:
  // Takes the first free instance lock; the first copy listens for later copies at once.
  // Nullopt when the private runtime directory cannot be used (`error` says why).
  static std::optional<SingleInstance> Start(const std::string& programDirectory,
                                             const std::string& baseName, std::string& error);

  int32_t InstanceNumber() const { return lock_.InstanceNumber(); }
  int32_t CascadeOffset() const { return lock_.CascadeOffset(); }
  // The first copy's server; null in later copies.
  HandoverServer* Server() { return server_.get(); }

  // A later copy's way out: hands `commandLine` to the first copy. True when this copy is
  // done, with its exit status in `status`; false when it must run the text itself.
  bool HandOver(const std::string& commandLine, int& status);

 private:
  InstanceLock lock_;
  QString socketPath_;
  std::unique_ptr<HandoverServer> server_;
};

}  // namespace vantrel
