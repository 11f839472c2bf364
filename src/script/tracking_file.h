// The tracking file: a text log of every step of a script run with the time since the
// previous step. One object per program, shared by all its runs and threads (the program's
// core owns it and hands it to the tagged-file engine in TaggedFileContext); F_FILE=N / T / F
// lines of a script switch it.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>

#include "script/tagged_file_spec.h"
#include "support/clock.h"
#include "support/date_time.h"

namespace vantrel {

inline constexpr const char* kDefaultTrackingPath = "DefaultTrackingFile.txt";

class TrackingFile {
 public:
  // Off, appending, no previous record.
  explicit TrackingFile(std::string path = kDefaultTrackingPath) : path_(std::move(path)) {}
  TrackingFile(const TrackingFile&) = delete;
  TrackingFile& operator=(const TrackingFile&) = delete;

  void SetPath(std::string path);
  std::string Path() const;
  bool On() const;

  // Appends the record "t=<seconds since the previous record>s Line <n>: <text>" (with the
  // file's headers where due) while tracking is on. 0 written or tracking off, 1 failed
  // (reported).
  int32_t WriteRecord(const TaggedFileSpec& spec, std::string_view text, const Clock& clock,
                      DateTimeText& dateTime);

  // F_FILE states: 'T' resume (append), 'N' new file, 'F' stop. Writes the state's record
  // ("File_File=T", ...) as well. 0 done, 1 the record failed (reported; the state is
  // switched anyway).
  int32_t Switch(char state, const TaggedFileSpec& spec, const Clock& clock,
                 DateTimeText& dateTime);

 private:
  static constexpr int32_t kNoPreviousTick = 1'000'000'000;

  int32_t WriteRecordLocked(const TaggedFileSpec& spec, std::string_view text, const Clock& clock,
                            DateTimeText& dateTime);

  mutable std::mutex mutex_;
  bool on_ = false;
  char openMode_ = 'a';  // 'w' once F_FILE=N asked for a fresh file, 'a' after it was started
  int32_t previousTick_ = kNoPreviousTick;
  std::string lastSpecName_;
  std::string path_;
};

}  // namespace vantrel
