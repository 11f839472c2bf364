#include "cm17a/x10_control_subset.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "cm17a/unit_list.h"
#include "support/text.h"

namespace vantrel {
namespace {

constexpr size_t kShownWordBytes = 40;

bool IsSeparator(char c) {
  return IsSpace(c) || c == ';' || c == ',';
}

bool IsControlCharacter(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return (byte < 0x20 && !IsSpace(c)) || byte == 0x7F;
}

bool AllDigits(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), IsDigit);
}

// Digits with an optional '%' after them, or a lone '%' or '='.
bool IsNumberWord(std::string_view word) {
  if (word == "%" || word == "=") return true;
  if (!word.empty() && word.back() == '%') word.remove_suffix(1);
  return AllDigits(word);
}

// A unit list at `at` as the language reads it ("A1", "A9-A14", "B7,2-4", "A1 -3"), up to
// where the reader stopped: past the list, or at its first fault, which the language
// reports when the text runs ("A17", "A1-"). Nothing when it stopped inside a word
// ("A1x", "A1-B3"): that word is not the language's.
std::optional<size_t> UnitListEnd(std::string_view text, size_t at) {
  if (!StartsUnitList(text, at)) return std::nullopt;
  UnitSelection selection;
  SilentUnitListErrors errors;
  size_t end = at;
  ReadUnitList(text, end, selection, errors);
  if (end < text.size() && !IsSeparator(text[end]) && !IsSeparator(text[end - 1]))
    return std::nullopt;
  return end;
}

// `keyword` at the start of `word`, ignoring case, and what follows it.
std::optional<std::string_view> AfterKeyword(std::string_view word, std::string_view keyword) {
  if (word.size() < keyword.size() || !EqualsIgnoringCase(word.substr(0, keyword.size()), keyword))
    return std::nullopt;
  return word.substr(keyword.size());
}

// A keyword alone or with its value joined to it: "DIM", "DIM=40", "DIM40%".
bool IsKeywordWithValue(std::string_view word, std::string_view keyword) {
  const std::optional<std::string_view> rest = AfterKeyword(word, keyword);
  if (!rest) return false;
  std::string_view value = *rest;
  if (!value.empty() && value.front() == '=') value.remove_prefix(1);
  return value.empty() || IsNumberWord(value);
}

int64_t DecimalValue(std::string_view digits) {
  int64_t value = 0;
  for (char c : digits)
    value = std::min<int64_t>(value * 10 + (c - '0'), INT64_C(1) << 40);
  return value;
}

struct WaitWord {
  std::string_view keyword;
  int64_t microsecondsPerUnit;
};
constexpr std::array<WaitWord, 3> kWaitWords = {{{"DELAY", 1'000}, {"DLY", 1'000}, {"WAIT", 1}}};
constexpr std::array<std::string_view, 5> kSwitchWords = {"ON", "OFF", "AL", "ALO", "AMO"};
constexpr std::array<std::string_view, 3> kDimWords = {"DIM", "BRT", "BRIGHT"};

}  // namespace

std::optional<std::string> FindOutsideControlSubset(std::string_view text,
                                                    const GroupStore& groups) {
  for (char c : text) {
    if (IsControlCharacter(c)) {
      char shown[32];
      std::snprintf(shown, sizeof shown, "control character 0x%02X",
                    static_cast<unsigned>(static_cast<unsigned char>(c)));
      return std::string(shown);
    }
  }
  int64_t waitedMicroseconds = 0;
  int64_t pendingWaitUnit = 0;  // a wait word without its number: the next number is its own
  const auto addWait = [&](std::string_view digits, int64_t unit) {
    waitedMicroseconds += DecimalValue(digits) * unit;
  };
  size_t at = 0;
  while (at < text.size()) {
    if (IsSeparator(text[at])) {
      ++at;
      continue;
    }
    size_t afterGroup = 0;
    if (groups.FindGroup(text.substr(at), afterGroup) >= 0) {
      at += afterGroup;
      pendingWaitUnit = 0;
      continue;
    }
    if (const std::optional<size_t> unitsEnd = UnitListEnd(text, at)) {
      at = *unitsEnd;
      pendingWaitUnit = 0;
      continue;
    }
    size_t end = at;
    while (end < text.size() && !IsSeparator(text[end]))
      ++end;
    const std::string_view word = text.substr(at, end - at);
    at = end;

    if (pendingWaitUnit != 0 && IsNumberWord(word)) {
      if (AllDigits(word)) {
        addWait(word, pendingWaitUnit);
        pendingWaitUnit = 0;
      }
      continue;
    }
    pendingWaitUnit = 0;
    const auto is = [&](std::string_view keyword) { return EqualsIgnoringCase(word, keyword); };
    if (IsNumberWord(word) || std::any_of(kSwitchWords.begin(), kSwitchWords.end(), is) ||
        std::any_of(kDimWords.begin(), kDimWords.end(),
                    [&](std::string_view dim) { return IsKeywordWithValue(word, dim); }))
      continue;
    bool waitWord = false;
    for (const WaitWord& wait : kWaitWords) {
      if (!IsKeywordWithValue(word, wait.keyword)) continue;
      std::string_view value = *AfterKeyword(word, wait.keyword);
      if (!value.empty() && value.front() == '=') value.remove_prefix(1);
      if (AllDigits(value)) {
        addWait(value, wait.microsecondsPerUnit);
      } else {
        pendingWaitUnit = wait.microsecondsPerUnit;
      }
      waitWord = true;
      break;
    }
    if (waitWord) continue;
    return std::string(Utf8Prefix(word, kShownWordBytes));
  }
  if (waitedMicroseconds > kControlSubsetLongestWaitMicroseconds) {
    return "waits of more than " +
           std::to_string(kControlSubsetLongestWaitMicroseconds / 1'000'000) + " s in all";
  }
  return std::nullopt;
}

}  // namespace vantrel
