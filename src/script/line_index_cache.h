// Reading line N of a script file without rereading the file from its start. Every fetch
// still opens the file, checks it with fstat and reads the one line, so an edit made while
// a script runs shows in the lines fetched after it; only where the lines begin (and which
// lines carry tags) is remembered, for as long as the file's identity, size and times are
// unchanged. Safe to share between threads.
#pragma once

#include <sys/types.h>
#include <time.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace vantrel {

// A physical line longer than this counts as several lines.
inline constexpr size_t kMaxScriptLineBytes = 8195;

enum class LineFetch {
  Ok,
  OpenFailed,  // missing, unreadable, or not a regular file; errno is kept
  PastEnd,     // the file has fewer lines
};

class LineIndexCache {
 public:
  // Number of lines of the file.
  LineFetch CountLines(const std::string& path, int32_t& count);
  // Line `number` (1-based) as read, line feed included. On PastEnd, `count` is the
  // number of lines the file has.
  LineFetch ReadLine(const std::string& path, int32_t number, std::string& line, int32_t& count);
  // First line whose label is `name` (any case), 0 when none.
  LineFetch FindTag(const std::string& path, std::string_view name, int32_t& line);

  // Forgets every file (tests).
  void Clear();

 private:
  struct FileLines;
  class OpenFile;

  std::shared_ptr<const FileLines> Lines(const OpenFile& file);

  std::mutex mutex_;
  std::vector<std::shared_ptr<const FileLines>> entries_;  // most recently used last
};

}  // namespace vantrel
