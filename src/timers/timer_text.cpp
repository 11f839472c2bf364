/*
 * Parses timer lines of the form "when [days] command" and location lines of the form "latitude,
 * longitude". On failure they report an error made of a fixed prefix naming the expected form plus
 * the offending text, and they leave the output untouched. ParseTimer reads the when token through
 * ParseWhen. It then lets LooksLikeDays decide whether the next word is a day list for ParseDays
 * or the start of the command. The formatting functions write a Timer back in a normalized form.
 * NormalTimerText is also what the schedule hashes for each timer's spread.
 */
#include "timers/timer_text.h"

#include <charconv>
#include <cmath>
#include <cstdio>

#include "support/text.h"

namespace vantrel {
namespace {

constexpr const char* kTimeError = "Invalid Timer Time [HH:MM, SUNRISE, SUNSET, DAWN or DUSK]: ";
constexpr const char* kOffsetError = "Invalid Timer Offset [+n or -n minutes, at most 720]: ";
constexpr const char* kSpreadError = "Invalid Timer Spread [~n minutes, 1 to 180]: ";
constexpr const char* kDaysError = "Invalid Timer Days [Mo Tu We Th Fr Sa Su]: ";
constexpr const char* kCommandError = "Missing Timer Command: ";
constexpr const char* kLocationError =
    "Invalid Location [LOC=latitude, longitude in degrees, north and east positive]: ";

// Index i is bit i of a timer's `days` mask, so Monday is bit 0 and Sunday is bit 6.
constexpr std::string_view kDayNames[7] = {"Mo", "Tu", "We", "Th", "Fr", "Sa", "Su"};
constexpr std::string_view kDayFullNames[7] = {"MONDAY", "TUESDAY",  "WEDNESDAY", "THURSDAY",
                                               "FRIDAY", "SATURDAY", "SUNDAY"};

struct SunKeyword {
  std::string_view name;
  TimerWhen when;
};
// Matched as case-insensitive prefixes of the when token, in this order.
constexpr SunKeyword kSunKeywords[] = {{"SUNRISE", TimerWhen::Sunrise},
                                       {"SUNSET", TimerWhen::Sunset},
                                       {"DAWN", TimerWhen::Dawn},
                                       {"DUSK", TimerWhen::Dusk}};

// Always returns false, so callers can `return Fail(...)`.
bool Fail(std::string& error, const char* message, std::string_view what) {
  error = message;
  error.append(what);
  return false;
}

// A token ends at the first space or at the end of the text.
size_t TokenEnd(std::string_view text, size_t position) {
  while (position < text.size() && !IsSpace(text[position]))
    ++position;
  return position;
}

// digits: one or more decimal digits, at most `maxDigits`.
bool ReadDigits(std::string_view text, size_t& position, size_t maxDigits, int32_t& value) {
  size_t end = position;
  value = 0;
  // Stops after maxDigits, so the value stays below 10^maxDigits and cannot overflow.
  while (end < text.size() && IsDigit(text[end]) && end - position < maxDigits) {
    value = value * 10 + (text[end] - '0');
    ++end;
  }
  // Fails when no digit was read, or when a digit follows the limit. For "12345" with a limit of
  // 4, it reads 1234, sees 5 and refuses.
  if (end == position || (end < text.size() && IsDigit(text[end]))) return false;
  position = end;
  return true;
}

// clock := H[H] ':' MM
bool ParseClock(std::string_view text, int32_t& minuteOfDay) {
  size_t position = 0;
  int32_t hour = 0;
  int32_t minute = 0;
  // One or two hour digits, then a required ':'.
  if (!ReadDigits(text, position, 2, hour) || position >= text.size() || text[position] != ':')
    return false;
  ++position;
  // Exactly two minute digits must end the text. "7:05" passes, "7:5" and "07:051" do not.
  if (text.size() - position != 2 || !ReadDigits(text, position, 2, minute)) return false;
  if (hour > 23 || minute > 59) return false;
  minuteOfDay = hour * 60 + minute;
  return true;
}

// when := (clock | sun [('+'|'-') n]) ['~' n]
bool ParseWhen(std::string_view token, Timer& timer, std::string& error) {
  std::string_view base = token;
  const size_t tilde = token.find('~');
  // Spread and offset are reset so that a clock time, or a sun keyword without an offset, leaves
  // no old value behind.
  timer.spreadMinutes = 0;
  if (tilde != std::string_view::npos) {
    // The spread must run to the end of the token and lie in 1..kMaxTimerSpreadMinutes. "~0", "~"
    // and "~5x" are refused.
    base = token.substr(0, tilde);
    size_t position = tilde + 1;
    int32_t spread = 0;
    if (!ReadDigits(token, position, 4, spread) || position != token.size() || spread < 1 ||
        spread > kMaxTimerSpreadMinutes)
      return Fail(error, kSpreadError, token);
    timer.spreadMinutes = spread;
  }
  timer.offsetMinutes = 0;
  // A leading digit makes it a clock time. Errors quote the whole token, including any spread.
  if (!base.empty() && IsDigit(base[0])) {
    if (!ParseClock(base, timer.minuteOfDay)) return Fail(error, kTimeError, token);
    timer.when = TimerWhen::Clock;
    return true;
  }
  for (const SunKeyword& keyword : kSunKeywords) {
    if (base.size() < keyword.name.size() ||
        !EqualsIgnoringCase(base.substr(0, keyword.name.size()), keyword.name))
      continue;
    const std::string_view rest = base.substr(keyword.name.size());
    if (!rest.empty()) {
      // Letters after a keyword that are not an offset move on to the next keyword. "SUNSETS" then
      // matches none and ends with the time error.
      if (rest[0] != '+' && rest[0] != '-') continue;
      size_t position = 1;
      int32_t offset = 0;
      // A bare sign fails ReadDigits. At most 4 digits, and no more than kMaxTimerOffsetMinutes.
      if (!ReadDigits(rest, position, 4, offset) || position != rest.size() ||
          offset > kMaxTimerOffsetMinutes)
        return Fail(error, kOffsetError, token);
      timer.offsetMinutes = rest[0] == '-' ? -offset : offset;
    }
    timer.when = keyword.when;
    // Sun timers keep minuteOfDay at 0, so SameTimer compares them only on their sun fields.
    timer.minuteOfDay = 0;
    return true;
  }
  return Fail(error, kTimeError, token);
}

int32_t DayIndex(std::string_view name) {
  for (int32_t day = 0; day < 7; ++day) {
    if (EqualsIgnoringCase(name, kDayNames[day])) return day;
  }
  return -1;
}

// A word is taken for the days when it starts with a day's two letters, holds only letters,
// ',' and '-', and is a day list, a range, a bare two-letter day or a day's name written out
// or cut to three letters ("Mon", which is then refused with the list of the two-letter
// names). "Sunroom ON" stays a command.
bool LooksLikeDays(std::string_view word) {
  // Checked first, so words not starting with a day's two letters go straight to the command.
  if (word.size() < 2 || DayIndex(word.substr(0, 2)) < 0) return false;
  bool punctuation = false;
  for (char c : word) {
    if (c == ',' || c == '-') {
      punctuation = true;
    } else if (!IsLetter(c)) {
      return false;
    }
  }
  // Any ',' or '-' makes it a day word, so "Mo-Xy" gives the days error rather than becoming a
  // command.
  if (punctuation || word.size() == 2) return true;
  // "Mon" or "Monday" is taken for days. ParseDays then refuses it, because items must be 2 or 5
  // characters long.
  for (std::string_view full : kDayFullNames) {
    if (word.size() >= 3 && word.size() <= full.size() &&
        EqualsIgnoringCase(word, full.substr(0, word.size())))
      return true;
  }
  return false;
}

// days := item {',' item};  item := day ['-' day]  (a range may wrap: Fr-Mo)
bool ParseDays(std::string_view word, uint8_t& days) {
  // Each comma-separated item is either 2 characters (one day) or 5 with '-' in the middle (a
  // range). An empty item, as in "Mo,", is refused.
  days = 0;
  size_t start = 0;
  while (true) {
    const size_t comma = word.find(',', start);
    const std::string_view item = word.substr(
        start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
    int32_t first = -1;
    int32_t last = -1;
    if (item.size() == 2) {
      first = last = DayIndex(item);
    } else if (item.size() == 5 && item[2] == '-') {
      first = DayIndex(item.substr(0, 2));
      last = DayIndex(item.substr(3, 2));
    }
    if (first < 0 || last < 0) return false;
    // A range steps forward modulo 7: Fr-Mo sets 4, 5, 6, 0. "Mo-Mo" sets only Monday, since the
    // loop stops right after the first day.
    for (int32_t day = first;; day = (day + 1) % 7) {
      days = static_cast<uint8_t>(days | (1u << day));
      if (day == last) break;
    }
    if (comma == std::string_view::npos) return true;
    start = comma + 1;
  }
}

std::string FormatNumber(double value) {
  char text[32];
  // Four decimals in fixed notation, then trailing zeros and a bare point are stripped: 48.2000
  // becomes "48.2", 7.0000 becomes "7".
  const auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 4);
  std::string formatted(text, result.ptr);
  while (formatted.back() == '0')
    formatted.pop_back();
  if (formatted.back() == '.') formatted.pop_back();
  return formatted;
}

bool ReadDegrees(std::string_view text, double& value) {
  // A leading '+' is removed by hand, because from_chars does not accept it. Fixed format rules
  // out exponents, and the whole text must be consumed, so "48.5 N" is refused.
  text = Trim(text);
  if (!text.empty() && text[0] == '+') text.remove_prefix(1);
  if (text.empty()) return false;
  const auto result =
      std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::fixed);
  return result.ec == std::errc() && result.ptr == text.data() + text.size() &&
         std::isfinite(value);
}

}  // namespace

bool SameTimer(const Timer& a, const Timer& b) {
  // Compares the parsed fields, not `text`, so the same timer written differently counts as the
  // same.
  return a.when == b.when && a.minuteOfDay == b.minuteOfDay && a.offsetMinutes == b.offsetMinutes &&
         a.spreadMinutes == b.spreadMinutes && a.days == b.days && a.command == b.command;
}

// value := when [days] command
bool ParseTimer(std::string_view value, Timer& timer, std::string& error) {
  // Parses into a fresh Timer, so `timer` only changes on success.
  Timer parsed;
  size_t position = SkipSpace(value, 0);
  size_t end = TokenEnd(value, position);
  if (position == end) return Fail(error, kTimeError, Trim(value));
  if (!ParseWhen(value.substr(position, end - position), parsed, error)) return false;
  position = SkipSpace(value, end);
  end = TokenEnd(value, position);
  const std::string_view word = value.substr(position, end - position);
  // When the word does not look like days, `position` stays at its start and the word becomes part
  // of the command.
  if (LooksLikeDays(word)) {
    if (!ParseDays(word, parsed.days)) return Fail(error, kDaysError, word);
    position = SkipSpace(value, end);
  }
  // The command is the rest of the line with trailing space removed. Inner spacing is kept as
  // written.
  parsed.command = std::string(TrimRight(value.substr(position)));
  if (parsed.command.empty()) return Fail(error, kCommandError, Trim(value));
  // The line as written is kept for FormatTimer and the listing.
  parsed.text = std::string(value);
  timer = std::move(parsed);
  return true;
}

std::string FormatTimer(const Timer& timer) {
  return timer.text.empty() ? NormalTimerText(timer) : timer.text;
}

const char* SunEventName(TimerWhen when) {
  switch (when) {
    case TimerWhen::Sunrise:
      return "SUNRISE";
    case TimerWhen::Sunset:
      return "SUNSET";
    case TimerWhen::Dawn:
      return "DAWN";
    case TimerWhen::Dusk:
      return "DUSK";
    case TimerWhen::Clock:
      break;
  }
  // A clock timer has no sun name.
  return "";
}

std::string FormatTimerWhen(const Timer& timer) {
  char text[48];
  if (timer.SunTimer()) {
    if (timer.offsetMinutes == 0) {
      std::snprintf(text, sizeof text, "%s", SunEventName(timer.when));
    } else {
      // %+d always prints the sign: an offset of -30 gives "SUNSET-30".
      std::snprintf(text, sizeof text, "%s%+d", SunEventName(timer.when),
                    static_cast<int>(timer.offsetMinutes));
    }
  } else {
    // For example, minuteOfDay 405 gives "06:45".
    std::snprintf(text, sizeof text, "%02d:%02d", static_cast<int>(timer.minuteOfDay / 60),
                  static_cast<int>(timer.minuteOfDay % 60));
  }
  std::string when = text;
  if (timer.spreadMinutes > 0) when += "~" + std::to_string(timer.spreadMinutes);
  return when;
}

std::string FormatTimerDays(uint8_t days) {
  // Bits above the seventh are ignored.
  days &= kEveryDay;
  if (days == kEveryDay) return "Mo-Su";
  if (days == 0) return "";
  // From Monday on, but a range of three days or more across the week's end comes first and
  // stays one range (Fr-Mo); two days there are written apart (Mo,We,Su).
  int32_t start = 0;
  int32_t fromSunday = 0;
  // fromSunday counts the consecutive days set backward from Sunday, and fromMonday the
  // consecutive days set forward from Monday.
  while (fromSunday < 7 && ((days >> (6 - fromSunday)) & 1))
    ++fromSunday;
  int32_t fromMonday = 0;
  while (fromMonday < 7 && ((days >> fromMonday) & 1))
    ++fromMonday;
  // For Fr,Sa,Su,Mo: fromSunday 3 + fromMonday 1 = 4, so the text starts at Friday and reads
  // "Fr-Mo". For Su,Mo the sum is 2, so it starts at Monday and reads "Mo,Su".
  if (fromSunday > 0 && fromMonday > 0 && fromSunday + fromMonday >= 3) start = 7 - fromSunday;
  std::string text;
  for (int32_t step = 0; step < 7;) {
    const int32_t day = (start + step) % 7;
    if (!((days >> day) & 1)) {
      ++step;
      continue;
    }
    int32_t length = 1;
    // The run is bounded by the steps left, so a run that wraps is not counted twice.
    while (step + length < 7 && ((days >> ((start + step + length) % 7)) & 1))
      ++length;
    if (!text.empty()) text += ',';
    text += kDayNames[day];
    // Two adjacent days are written as a list ("Mo,Tu"). Three or more become a range.
    if (length == 2) {
      text += ',';
      text += kDayNames[(day + 1) % 7];
    } else if (length > 2) {
      text += '-';
      text += kDayNames[(day + length - 1) % 7];
    }
    step += length;
  }
  return text;
}

std::string NormalTimerText(const Timer& timer) {
  // The form is "when days command". Two timers that differ only in spelling give the same text,
  // and so the same spread key.
  return FormatTimerWhen(timer) + " " + FormatTimerDays(timer.days) + " " + timer.command;
}

// value := latitude ',' longitude
bool ParseLocation(std::string_view value, Location& location, std::string& error) {
  // The first comma splits the two numbers. A second comma stays in the longitude text and makes
  // it fail.
  const size_t comma = value.find(',');
  Location parsed;
  // Both ranges include their ends: -90..90 and -180..180.
  if (comma == std::string_view::npos || !ReadDegrees(value.substr(0, comma), parsed.latitude) ||
      !ReadDegrees(value.substr(comma + 1), parsed.longitude) || parsed.latitude < -90 ||
      parsed.latitude > 90 || parsed.longitude < -180 || parsed.longitude > 180)
    return Fail(error, kLocationError, Trim(value));
  // The trimmed text is kept so FormatLocation shows it as written.
  parsed.text = std::string(Trim(value));
  location = std::move(parsed);
  return true;
}

std::string FormatLocation(const Location& location) {
  // The user's own text wins. Otherwise the numbers are printed with at most four decimals.
  if (!location.text.empty()) return location.text;
  return FormatNumber(location.latitude) + ", " + FormatNumber(location.longitude);
}

}  // namespace vantrel
