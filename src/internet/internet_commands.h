// The [INTERNET] commands of the command language (IT, ITO, IDT, IDTO, IDP, IDC, IDK, EU#,
// DIU, TID) and the [INTERNET] section of the settings file. Every command acts on the
// running monitor at once; the handler may run on the command worker thread.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>

#include "internet/internet_monitor.h"

namespace vantrel {

class InternetCommands {
 public:
  explicit InternetCommands(InternetMonitor& monitor);

  // Handler (command_handler.h): 3 when at least one command was taken, -2 when one failed
  // (reported), 0 when the text is not an [INTERNET] command.
  int32_t ParseInternetCommand(const std::string& line, size_t position, size_t& newPosition);
  void WriteInternetSection(std::ostream& out) const;

 private:
  int32_t ParseEditUrl(const std::string& line, size_t& at);
  int32_t ParseTestInterval(const std::string& line, size_t& at);
  int32_t ParseDownTime(const std::string& line, size_t& at);

  InternetMonitor& monitor_;
};

}  // namespace vantrel
