// The [OPTIONS] keywords: EXIT, QUIT, SIMPLE, SD/SDO, ET/ETO, RW/RWO, CMD, UMW, "//", ";".
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <ostream>
#include <string>

#include "app/command_history.h"

namespace vantrel {

// ParseOptionsCommand's result for EXIT and QUIT.
inline constexpr int32_t kOptionsExit = 1;

class OptionsCommands {
 public:
  explicit OptionsCommands(CommandHistory& history);

  // Handler: 0 nothing of its own, 1 EXIT or QUIT (position after the keyword), 3 taken.
  int32_t ParseOptionsCommand(const std::string& line, size_t position, size_t& newPosition);
  // Section reader of [OPTIONS]: 1 for EXIT or QUIT inside the section, otherwise 0.
  int32_t ParseOptionsSection(const std::string& line, size_t position, size_t& newPosition);
  // The [OPTIONS] block of the settings file, without its empty line after it.
  void WriteOptionsSection(std::ostream& out) const;

  bool StatusBarShown() const { return statusBar_; }
  void SetStatusBarShown(bool on);
  bool EtFlag() const { return etFlag_; }
  bool RwFlag() const { return rwFlag_; }

  // The window's side; headless they stay empty.
  std::function<void(bool shown)> statusBarChanged;
  std::function<void()> repaintDisplay;  // UMW

 private:
  CommandHistory& history_;
  std::atomic<bool> statusBar_{true};
  std::atomic<bool> etFlag_{false};
  std::atomic<bool> rwFlag_{false};
  bool sectionActive_ = false;
};

}  // namespace vantrel
