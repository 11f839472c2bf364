#include "script/tracking_file.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>

#include "support/error_record.h"
#include "support/secret_text.h"
#include "support/text.h"

namespace vantrel {
namespace {

constexpr int32_t kNoPreviousTick = 1'000'000'000;

struct TrackingState {
  std::mutex mutex;
  bool on = false;
  char openMode = 'a';  // 'w' once F_FILE=N asked for a fresh file, 'a' after it was started
  int32_t previousTick = kNoPreviousTick;
  std::string lastSpecName;
  std::string path = kDefaultTrackingPath;
};

TrackingState& State() {
  static TrackingState state;
  return state;
}

std::string Printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Printf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  va_list copy;
  va_copy(copy, args);
  const int length = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  std::string out(length > 0 ? static_cast<size_t>(length) : 0, '\0');
  if (length > 0) std::vsnprintf(out.data(), out.size() + 1, format, args);
  va_end(args);
  return out;
}

int32_t WriteRecordLocked(TrackingState& state, const TaggedFileSpec& spec, std::string_view text,
                          TaggedFileContext& context) {
  const char mode[] = {state.openMode, 'e', '\0'};
  std::FILE* file = std::fopen(state.path.c_str(), mode);
  if (file == nullptr) {
    ReportError(ErrorCategory::TaggedFile, "Unable to open File Tracking file: \"%s\"",
                state.path.c_str());
    return 1;
  }
  std::string out;
  if (state.openMode != 'a') {
    state.previousTick = kNoPreviousTick;
    state.openMode = 'a';
    out += "//File_Tracking_file\n";
    state.lastSpecName.clear();
  }
  if (!EqualsIgnoringCase(state.lastSpecName, spec.fileName)) {
    out += Printf("//%s Tagged File Spec: \"%s\": Lines %ld to %ld\n",
                  context.dateTime.Now(context.clock).c_str(), spec.fileName.c_str(),
                  static_cast<long>(spec.startLine), static_cast<long>(spec.endLine));
    state.lastSpecName = spec.fileName;
  }
  // The tick wraps after ten days; a difference across the wrap is still the time between.
  const int32_t now = context.clock.TickNow();
  int32_t elapsed = 0;
  if (state.previousTick != kNoPreviousTick) {
    elapsed = now - state.previousTick;
    if (elapsed < 0) elapsed += kTickModulus;
  }
  state.previousTick = now;
  out += Printf("t=%d.%03ds Line %ld: ", elapsed / 1000, elapsed % 1000,
                static_cast<long>(spec.lastReadLine));
  out += text;
  if (text.empty() || text.back() != '\n') out += '\n';

  const bool written = std::fwrite(out.data(), 1, out.size(), file) == out.size();
  const bool closed = std::fclose(file) == 0;
  if (!written || !closed) {
    ReportError(ErrorCategory::TaggedFile, "Tracking File Write Failure: %s", state.path.c_str());
    return 1;
  }
  return 0;
}

}  // namespace

void SetTrackingPath(std::string path) {
  TrackingState& state = State();
  std::lock_guard lock(state.mutex);
  state.path = std::move(path);
}

std::string TrackingPath() {
  TrackingState& state = State();
  std::lock_guard lock(state.mutex);
  return state.path;
}

bool TrackingOn() {
  TrackingState& state = State();
  std::lock_guard lock(state.mutex);
  return state.on;
}

void ResetTrackingState() {
  TrackingState& state = State();
  std::lock_guard lock(state.mutex);
  state.on = false;
  state.openMode = 'a';
  state.previousTick = kNoPreviousTick;
  state.lastSpecName.clear();
  state.path = kDefaultTrackingPath;
}

int32_t WriteTrackingRecord(const TaggedFileSpec& spec, std::string_view text,
                            TaggedFileContext& context) {
  TrackingState& state = State();
  std::lock_guard lock(state.mutex);
  if (!state.on) return 0;
  return WriteRecordLocked(state, spec, HideSecrets(text), context);
}

int32_t SwitchTracking(char state, const TaggedFileSpec& spec, TaggedFileContext& context) {
  TrackingState& tracking = State();
  std::lock_guard lock(tracking.mutex);
  switch (state) {
    case 'T':
      tracking.openMode = 'a';
      tracking.on = true;
      return WriteRecordLocked(tracking, spec, "File_File=T", context);
    case 'N':
      tracking.openMode = 'w';
      tracking.on = true;
      return WriteRecordLocked(tracking, spec, "File_File=N", context);
    default: {
      const int32_t result =
          tracking.on ? WriteRecordLocked(tracking, spec, "File_File=F", context) : 0;
      tracking.on = false;
      return result;
    }
  }
}

}  // namespace vantrel
