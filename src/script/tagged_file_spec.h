// The record of one command text being run through the tagged-file engine: which file,
// which lines, where the run stands, and the state of its loops and calls.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace vantrel {

inline constexpr int32_t kMaxCallDepth = 4;
inline constexpr int32_t kLoopCounterCount = 4;

struct TaggedFileSpec {
  // The path after "<" without its "@", ":" and "=" parts; empty for a plain command text.
  std::string fileName;
  // The text the run was started with (before a file reference was taken apart), for
  // messages that name it.
  std::string referenceText;
  int32_t startLine = 1;
  int32_t endLine = 1;
  int32_t currentLine = 1;
  int32_t lastReadLine = 0;
  // Line steps the run still delivers; flow commands adjust it.
  int32_t lineCount = 1;
  std::array<int32_t, kLoopCounterCount> loopCounters{};
  int32_t callDepth = 0;
  std::array<int32_t, kMaxCallDepth> returnLines{};

  bool FileMode() const { return !fileName.empty(); }
};

}  // namespace vantrel
