/*
 * Turns the OC, CC and OL commands, the [COMPORTS] settings section and the COM Ports menu actions
 * into calls on one SerialPort. Every path that selects a port clears portOfThisRunOnly_, so the
 * settings section then records the user's choice. ChoosePort resolves a requested number against
 * the port list and refreshes the list once when the number is missing. Opening failures go
 * through OpenWithRetry and ReportOpenFailure, which appends the system's reason to the pending
 * error text.
 */
#include "serial/com_port_commands.h"

#include <cstdio>

#include "support/command_loop.h"
#include "support/error_record.h"
#include "support/text.h"

namespace vantrel {
namespace {

constexpr int32_t kOpenRetryMilliseconds = 100;
constexpr std::string_view kSectionHeader = "[COMPORTS]";

bool EndsWith(const std::string& text, const std::string& tail) {
  return text.size() >= tail.size() &&
         text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

}  // namespace

ComPortCommands::ComPortCommands(SerialPort& port, Clock& clock) : port_(port), clock_(clock) {}

int32_t ComPortCommands::ParseComPortCommand(const std::string& line, size_t position,
                                             size_t& newPosition) {
  // RunCommandLoop calls this at each command position. The lambda moves `at` past what it
  // consumed and returns kHandlerNotMine for text that is no port command.
  return RunCommandLoop(line, position, newPosition, [&](size_t& at) -> int32_t {
    if (StartsWithKeyword(line, at, "CC")) {
      at += 2;
      return CloseHeldPort() ? kHandlerTaken : kHandlerFailed;
    }
    if (StartsWithKeyword(line, at, "OL")) {
      at += 2;
      if (!CloseHeldPort()) return kHandlerFailed;
      port_.SelectPort(0);
      portOfThisRunOnly_ = 0;
      return kHandlerTaken;
    }
    if (!StartsWithKeyword(line, at, "OC")) return kHandlerNotMine;
    at = SkipSpace(line, at + 2);
    // "OC3", "OC=3" and "OC = 3" all read 3. A sign or a letter in place of the first digit is
    // reported as a missing number.
    if (at < line.size() && line[at] == '=') at = SkipSpace(line, at + 1);
    int32_t requested = 0;
    if (at >= line.size() || !IsDigit(line[at]) || !ReadInteger(line, at, requested)) {
      ReportMessage("Missing COM port number");
      return kHandlerFailed;
    }
    std::optional<int32_t> chosen = ChoosePort(requested);
    if (!chosen) return kHandlerFailed;
    at = SkipSpace(line, at);
    // The number stays selected even when the open below fails.
    port_.SelectPort(*chosen);
    portOfThisRunOnly_ = 0;
    return OpenWithRetry() ? kHandlerTaken : kHandlerFailed;
  });
}

std::optional<int32_t> ComPortCommands::ChoosePort(int32_t requested) {
  ComPortList& ports = port_.Ports();
  if (ports.Contains(requested)) return requested;
  // The list may be older than the port: a device plugged in since is found here.
  ports.ListComPorts();
  if (ports.Contains(requested)) return requested;
  // A number the user bound to a path is that path or nothing, never another port.
  if (std::optional<UnusableBinding> bound = ports.UnusableBindingOf(requested)) {
    SelectUnusableBinding(*bound);
    return std::nullopt;
  }
  // Reached when the number is neither listed nor bound. Example: with COM33 and COM49 listed, OC5
  // switches to COM33. When the list is empty or starts with number 0, a one-entry list reports
  // the number invalid, and any other falls back to 0.
  if (ports.Count() > 0 && ports.Ports().front().number != 0) {
    const int32_t first = ports.Ports().front().number;
    ReportMessage("Com Port changed to Com%ld", static_cast<long>(first));
    return first;
  }
  if (ports.Count() == 1) {
    ReportMessage("Invalid Com Port #=%ld", static_cast<long>(requested));
    return std::nullopt;
  }
  ReportMessage("Com Port changed to Com%ld", 0L);
  return 0;
}

bool ComPortCommands::CloseHeldPort() {
  if (port_.ClosePort()) return true;
  ReportError(ErrorCategory::ComPort, "Failed to Close COM%d", port_.PortNumber());
  return false;
}

bool ComPortCommands::OpenWithRetry() {
  if (port_.OpenComPort()) return true;
  clock_.SleepMilliseconds(kOpenRetryMilliseconds);
  if (port_.OpenComPort()) return true;
  ReportOpenFailure(port_.LastOpenError());
  return false;
}

void ComPortCommands::ReportOpenFailure(const std::string& reason) {
  // 48 bytes hold "Failed to Open COM" plus any int.
  char message[48];
  std::snprintf(message, sizeof message, "Failed to Open COM%d", port_.PortNumber());
  ReportError(ErrorCategory::ComPort, "%s", message);
  // The reason (permissions, a busy port) follows the message, unless an earlier message
  // is pending and ours was dropped.
  const std::string pending = PendingError().text;
  // The reason is added only when the pending text ends with our message, which shows that ours
  // was recorded. Fewer than three free bytes skip it. Otherwise it is cut to a UTF-8 prefix of
  // the space left, so no multibyte character is split.
  if (reason.empty() || !EndsWith(pending, message)) return;
  std::string continuation = ": " + reason;
  const size_t used = pending.size();
  if (used + 3 > kErrorTextSize - 1) return;
  continuation.resize(Utf8Prefix(continuation, kErrorTextSize - 1 - used).size());
  ContinueNextReport();
  ReportError(ErrorCategory::ComPort, "%s", continuation.c_str());
}

void ComPortCommands::SelectUnusableBinding(const UnusableBinding& binding) {
  // If the held port cannot be closed, only that failure is reported and the selection is left
  // unchanged.
  if (!CloseHeldPort()) return;
  port_.SelectPort(binding.number);
  portOfThisRunOnly_ = 0;
  // Produces "<path> (<binding prefix><n>): <reason>", naming the environment variable that bound
  // the number.
  ReportOpenFailure(binding.path + " (" + std::string(kComBindingPrefix) +
                    std::to_string(binding.number) + "): " + binding.reason);
}

void ComPortCommands::WriteComPortsSection(std::ostream& out) const {
  out << kSectionHeader << '\n';
  // Example: COM3 selected but closed writes "OC3" then "CC", so a reload selects it without
  // opening it. Number 0, or the run-only port, writes just the header and the blank line.
  if (port_.PortNumber() != 0 && port_.PortNumber() != portOfThisRunOnly_) {
    out << "OC" << port_.PortNumber() << '\n';
    if (!port_.IsOpen()) out << "CC\n";
  }
  out << '\n';
}

std::vector<ComPortMenuEntry> ComPortCommands::BuildComPortMenu() {
  ComPortList& ports = port_.Ports();
  ports.ListComPorts();
  const int32_t selected = port_.PortNumber();
  std::vector<ComPortMenuEntry> entries;
  auto separator = [&entries] {
    ComPortMenuEntry entry;
    entry.separator = true;
    entries.push_back(entry);
  };

  // An empty list, or one starting with number 0, offers only a checked Offline entry.
  if (ports.Count() == 0 || ports.Ports().front().number == 0) {
    entries.push_back({"&Offline", kComMenuOffline, true, false, {}});
    return entries;
  }
  // Close is checked when the port is not open and Open when it is, so one of the two always shows
  // the state.
  if (selected != 0) {
    entries.push_back({"&Close", kComMenuClose, !port_.IsOpen(), false, {}});
    entries.push_back({"&Open", kComMenuOpen, port_.IsOpen(), false, {}});
    separator();
    entries.push_back({"&Offline", kComMenuOffline, false, false, {}});
    separator();
  } else {
    entries.push_back({"&Offline", kComMenuOffline, true, false, {}});
    separator();
  }
  int32_t index = 0;
  for (const ComPort& listed : ports.Ports()) {
    // The cap counts every entry. With a port selected, five leading entries leave room for 21
    // ports; with none, two leading entries leave room for 24.
    if (entries.size() >= static_cast<size_t>(kMaxComMenuEntries)) break;
    // The id encodes the list position, which SelectListedPort turns back into a port by
    // subtracting kComMenuFirstPort.
    entries.push_back({"COM" + std::to_string(listed.number), kComMenuFirstPort + index,
                       listed.number == selected, false, listed.path});
    ++index;
  }
  return entries;
}

bool ComPortCommands::SelectOffline() {
  if (!CloseHeldPort()) return false;
  port_.SelectPort(0);
  portOfThisRunOnly_ = 0;
  return true;
}

bool ComPortCommands::SelectListedPort(int32_t commandId) {
  const std::vector<ComPort>& listed = port_.Ports().Ports();
  const int32_t index = commandId - kComMenuFirstPort;
  // A position outside the current list acts as the Offline item.
  if (index < 0 || index >= static_cast<int32_t>(listed.size())) return SelectOffline();
  port_.SelectPort(listed[static_cast<size_t>(index)].number);
  portOfThisRunOnly_ = 0;
  return OpenWithRetry();
}

bool ComPortCommands::CloseComPort() {
  return CloseHeldPort();
}

}  // namespace vantrel
