// Any bytes as an MQL= unit list: a list it takes holds valid unit addresses, each once,
// and reads back the same when written the way the settings file writes it.
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>

#include "app/mqtt_settings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vantrel;
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::string error;
  const std::optional<std::vector<std::string>> units = ParseMqttUnits(text, error);
  if (!units) {
    if (error.empty()) __builtin_trap();
    return 0;
  }
  std::set<std::string> seen;
  std::string written;
  for (const std::string& unit : *units) {
    if (unit.size() < 2 || unit.size() > 3 || unit[0] < 'A' || unit[0] > 'P') __builtin_trap();
    const int number = std::stoi(unit.substr(1));
    if (number < 1 || number > 16 || std::to_string(number) != unit.substr(1)) __builtin_trap();
    if (!seen.insert(unit).second) __builtin_trap();
    written += (written.empty() ? "" : " ") + unit;
  }
  std::string error2;
  const std::optional<std::vector<std::string>> again = ParseMqttUnits(written, error2);
  if (!again || *again != *units) __builtin_trap();
  return 0;
}
