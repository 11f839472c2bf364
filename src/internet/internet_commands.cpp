#include "internet/internet_commands.h"

#include "support/command_loop.h"
#include "support/error_record.h"
#include "support/line_comment.h"
#include "support/quoted_text.h"
#include "support/text.h"

namespace vantrel {
namespace {

constexpr std::string_view kSectionHeader = "[INTERNET]";
constexpr size_t kUrlItemLimit = 8196;

bool AtEndEqualsSpaceOrDigit(std::string_view line, size_t at) {
  return at >= line.size() || line[at] == '=' || IsSpace(line[at]) || IsDigit(line[at]);
}

// A keyword followed by what `condition` allows.
bool Keyword(const std::string& line, size_t at, std::string_view keyword,
             bool (*condition)(std::string_view, size_t)) {
  return StartsWithKeyword(line, at, keyword) && condition(line, at + keyword.size());
}

// "=" or a digit follows (after white space): a value is given.
bool ValueFollows(const std::string& line, size_t at) {
  return at < line.size() && (line[at] == '=' || IsDigit(line[at]));
}

// A URL as the section must hold it to read it back: quoted when it holds a delimiter.
std::string SavedUrl(const std::string& url) {
  const bool needsQuotes =
      url.find_first_of(kUrlDelimiters) != std::string::npos && url.find('"') == std::string::npos;
  return needsQuotes ? "\"" + url + "\"" : url;
}

}  // namespace

InternetCommands::InternetCommands(InternetMonitor& monitor) : monitor_(monitor) {}

// { "//" rest | ";" | "DIU" | "EU" [=] # [=] url | "IDTO" | "IDT" [[=] minutes]
//   | ("IDP" | "IDC" | "IDK") [=] rest | "ITO" | "IT" [[=] seconds] | "TID" }
int32_t InternetCommands::ParseInternetCommand(const std::string& line, size_t position,
                                               size_t& newPosition) {
  return RunCommandLoop(line, position, newPosition, [&](size_t& at) -> int32_t {
    // A command's own part returns -1 when it failed (reported).
    auto outcome = [](int32_t parsed) { return parsed < 0 ? kHandlerFailed : kHandlerTaken; };
    if (Keyword(line, at, "DIU", AtEndSemicolonOrSpace)) {
      at += 3;
      monitor_.SetInternetDefaults();
      return kHandlerTaken;
    }
    if (StartsWithKeyword(line, at, "EU") && ValueFollows(line, SkipSpace(line, at + 2))) {
      at += 2;
      return outcome(ParseEditUrl(line, at));
    }
    if (Keyword(line, at, "IDTO", AtEndSemicolonOrSpace)) {
      at += 4;
      monitor_.TurnDownTestOff();
      return kHandlerTaken;
    }
    if (Keyword(line, at, "IDT", AtEndEqualsSpaceOrDigit)) {
      at += 3;
      return outcome(ParseDownTime(line, at));
    }
    if (StartsWithKeyword(line, at, "IDP") || StartsWithKeyword(line, at, "IDC") ||
        StartsWithKeyword(line, at, "IDK")) {
      const char which = ToUpper(line[at + 2]);
      at += 3;
      SkipOptionalEquals(line, at);
      const std::string text = line.substr(at);
      at = line.size();
      if (which == 'P') monitor_.SetResetProgram(text);
      if (which == 'C') monitor_.SetResetCommand(text);
      if (which == 'K') monitor_.SetResetKeys(text);
      return kHandlerTaken;
    }
    if (Keyword(line, at, "ITO", AtEndSemicolonOrSpace)) {
      at += 3;
      monitor_.TurnTestOff();
      return kHandlerTaken;
    }
    if (Keyword(line, at, "IT", AtEndEqualsSpaceOrDigit)) {
      at += 2;
      return outcome(ParseTestInterval(line, at));
    }
    if (StartsWithKeyword(line, at, "TID")) {
      at += 3;
      monitor_.RequestReset();
      return kHandlerTaken;
    }
    return kHandlerNotMine;
  });
}

// After "EU": [=] number [=] url. An empty url empties the URL: that is how the section
// writer saves an erased URL, so it must read back the same.
int32_t InternetCommands::ParseEditUrl(const std::string& line, size_t& at) {
  SkipOptionalEquals(line, at);
  if (at >= line.size() || !IsDigit(line[at])) {
    ReportMessage("Missing EU# Value");
    return -1;
  }
  int32_t number = 0;
  if (!ReadInteger(line, at, number, 10)) {
    ReportMessage("Missing # for Edit URL EU#");
    return -1;
  }
  if (number < 1 || number > kTestUrlCount) {
    ReportMessage("Invalid # for Edit URL EU# [1->%d]: %d", kTestUrlCount, number);
    return -1;
  }
  SkipOptionalEquals(line, at);
  size_t end = 0;
  std::string url;
  if (ParseQuotedText(std::string_view(line).substr(at), end, url, kUrlDelimiters, kUrlItemLimit,
                      0) < 0) {
    at += end;
    return -1;
  }
  at += end;
  monitor_.SetUrl(number - 1, url);
  return 0;
}

// After "IT": nothing (the test on), or [=] seconds from 30 to 120 (interval, test on).
int32_t InternetCommands::ParseTestInterval(const std::string& line, size_t& at) {
  at = SkipSpace(line, at);
  if (!ValueFollows(line, at)) {
    monitor_.TurnTestOn();
    return 0;
  }
  SkipOptionalEquals(line, at);
  int32_t seconds = 0;
  if (!ReadInteger(line, at, seconds, 10)) {
    ReportMessage("Missing IT# Value");
    return -1;
  }
  if (seconds < kMinTestIntervalSeconds || seconds > kMaxTestIntervalSeconds) {
    ReportMessage("IT# Test Time in Seconds Out of Range[%d-%d]: %ld", kMinTestIntervalSeconds,
                  kMaxTestIntervalSeconds, static_cast<long>(seconds));
    return -1;
  }
  monitor_.SetTestInterval(seconds * 1000, true);
  return 0;
}

// After "IDT": nothing (down test and test on), or [=] minutes from 5 to 60 (the down time
// only).
int32_t InternetCommands::ParseDownTime(const std::string& line, size_t& at) {
  at = SkipSpace(line, at);
  if (!ValueFollows(line, at)) {
    monitor_.TurnDownTestOn();
    return 0;
  }
  SkipOptionalEquals(line, at);
  int32_t minutes = 0;
  if (!ReadInteger(line, at, minutes, 10)) {
    ReportMessage("Missing IDT# Value");
    return -1;
  }
  if (minutes < kMinDownTimeMinutes || minutes > kMaxDownTimeMinutes) {
    ReportMessage("Invalid Internet Down Time [%d-%ld]: %d", kMinDownTimeMinutes,
                  static_cast<long>(kMaxDownTimeMinutes), minutes);
    return -1;
  }
  monitor_.SetDownTime(minutes * 60'000);
  return 0;
}

void InternetCommands::WriteInternetSection(std::ostream& out) const {
  const InternetSettings settings = monitor_.Settings();
  out << kSectionHeader << '\n';
  out << "IT=" << settings.testIntervalMs / 1000 << '\n';
  out << (settings.testEnabled ? "IT" : "ITO") << '\n';
  out << "IDT=" << settings.downTimeMs / 60'000 << '\n';
  out << (settings.downTestEnabled ? "IDT" : "IDTO") << '\n';
  out << "IDP=" << settings.reset.program << '\n';
  out << "IDC=" << settings.reset.command << '\n';
  out << "IDK=" << settings.reset.keys << '\n';
  for (int32_t i = 0; i < kTestUrlCount; ++i) {
    out << "EU" << i + 1 << '=' << SavedUrl(settings.urls[static_cast<size_t>(i)]) << '\n';
  }
  out << '\n';
}

}  // namespace vantrel
