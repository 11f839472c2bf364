/*
 * Appends timestamped records to a text file, reopening and closing it for each record, with every
 * public method holding one mutex. WriteRecordLocked does the work for both WriteRecord and
 * Switch, so Switch can change the mode and write its own record under the same lock. openMode_,
 * previousTick_ and lastSpecName_ persist between records. After Switch('N') the next record
 * truncates the file and starts it with a header. A per-spec header appears only when the spec's
 * file name changes.
 */
#include "script/tracking_file.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>

#include "support/error_record.h"
#include "support/secret_text.h"
#include "support/text.h"

namespace vantrel {
namespace {

// The first vsnprintf only measures the length, and it consumes a va_list, so it works on a copy.
// A negative length (a format error) yields an empty string.
std::string Printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Printf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  va_list copy;
  va_copy(copy, args);
  const int length = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  std::string out(length > 0 ? static_cast<size_t>(length) : 0, '\0');
  // size + 1 leaves room for the terminating null that vsnprintf always writes.
  if (length > 0) std::vsnprintf(out.data(), out.size() + 1, format, args);
  va_end(args);
  return out;
}

}  // namespace

int32_t TrackingFile::WriteRecordLocked(const TaggedFileSpec& spec, std::string_view text,
                                        const Clock& clock, DateTimeText& dateTime) {
  // Builds "ae" or "we"; the glibc 'e' flag opens the file close-on-exec.
  const char mode[] = {openMode_, 'e', '\0'};
  std::FILE* file = std::fopen(path_.c_str(), mode);
  if (file == nullptr) {
    ReportError(ErrorCategory::TaggedFile, "Unable to open File Tracking file: \"%s\"",
                path_.c_str());
    return 1;
  }
  std::string out;
  // After F_FILE=N the mode is 'w', so this open truncated the file. Resetting the tick makes the
  // first record read t=0.000s, and clearing the name repeats the spec header in the new file.
  // Later records append.
  if (openMode_ != 'a') {
    previousTick_ = kNoPreviousTick;
    openMode_ = 'a';
    out += "//File_Tracking_file\n";
    lastSpecName_.clear();
  }
  // Compared without regard to case, so "A.TXT" after "a.txt" writes no new header.
  if (!EqualsIgnoringCase(lastSpecName_, spec.fileName)) {
    out += Printf("//%s Tagged File Spec: \"%s\": Lines %ld to %ld\n", dateTime.Now(clock).c_str(),
                  spec.fileName.c_str(), static_cast<long>(spec.startLine),
                  static_cast<long>(spec.endLine));
    lastSpecName_ = spec.fileName;
  }
  // The tick wraps after ten days; a difference across the wrap is still the time between.
  const int32_t now = clock.TickNow();
  int32_t elapsed = 0;
  // Example: previous tick 1500 and now 4250 give 2750, printed "t=2.750s". A negative difference
  // means the tick wrapped between records.
  if (previousTick_ != kNoPreviousTick) {
    elapsed = now - previousTick_;
    if (elapsed < 0) elapsed += kTickModulus;
  }
  previousTick_ = now;
  out += Printf("t=%d.%03ds Line %ld: ", elapsed / 1000, elapsed % 1000,
                static_cast<long>(spec.lastReadLine));
  out += text;
  if (text.empty() || text.back() != '\n') out += '\n';

  // The file is closed even when the write fell short, and a failure of either step is reported.
  const bool written = std::fwrite(out.data(), 1, out.size(), file) == out.size();
  const bool closed = std::fclose(file) == 0;
  if (!written || !closed) {
    ReportError(ErrorCategory::TaggedFile, "Tracking File Write Failure: %s", path_.c_str());
    return 1;
  }
  return 0;
}

void TrackingFile::SetPath(std::string path) {
  std::lock_guard lock(mutex_);
  path_ = std::move(path);
}

std::string TrackingFile::Path() const {
  std::lock_guard lock(mutex_);
  return path_;
}

bool TrackingFile::On() const {
  std::lock_guard lock(mutex_);
  return on_;
}

int32_t TrackingFile::WriteRecord(const TaggedFileSpec& spec, std::string_view text,
                                  const Clock& clock, DateTimeText& dateTime) {
  std::lock_guard lock(mutex_);
  // Tracking off is a success that leaves the file untouched.
  if (!on_) return 0;
  return WriteRecordLocked(spec, HideSecrets(text), clock, dateTime);
}

int32_t TrackingFile::Switch(char state, const TaggedFileSpec& spec, const Clock& clock,
                             DateTimeText& dateTime) {
  std::lock_guard lock(mutex_);
  // Any state other than 'T' or 'N', 'F' included, stops tracking. The "File_File=F" record is
  // written first, and only if tracking was on.
  switch (state) {
    case 'T':
      openMode_ = 'a';
      on_ = true;
      return WriteRecordLocked(spec, "File_File=T", clock, dateTime);
    case 'N':
      openMode_ = 'w';
      on_ = true;
      return WriteRecordLocked(spec, "File_File=N", clock, dateTime);
    default: {
      const int32_t result = on_ ? WriteRecordLocked(spec, "File_File=F", clock, dateTime) : 0;
      on_ = false;
      return result;
    }
  }
}

}  // namespace vantrel
