/*
 * Keeps one process-wide error record behind a mutex. ReportError and ReportMessage format a
 * message, offer it to the innermost ErrorCapture of the calling thread, and store it only when
 * the record is empty or ContinueNextReport() asked for a continuation. The category decides the
 * title, and System appends the C library's text for the saved errno. PendingError copies the
 * record, while TakePendingError and ClearError empty it. A running count of reports lets a caller
 * tell whether anything was reported between two reads.
 */
#include "support/error_record.h"

#include <array>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace vantrel {
namespace {

constexpr size_t kMessageWorkSize = 8196;
constexpr size_t kDeviceNameSize = 32;

struct ErrorRecord {
  std::mutex mutex;
  std::string text;
  int32_t category = 0;
  std::string title;
  bool continueNext = false;
  std::string deviceName;
  uint64_t reports = 0;  // every report that began a message or was refused for one
};

// Per thread, so each thread's reports reach only its own innermost capture; ErrorCapture's
// constructor and destructor set and restore it.
thread_local ErrorCapture* currentCapture = nullptr;

void Capture(const std::string& message) {
  if (currentCapture != nullptr) currentCapture->Add(message);
}

ErrorRecord& Record() {
  // A function-local static is built on first use, so a report made during static initialisation
  // still finds it.
  static ErrorRecord record;
  return record;
}

std::string Format(size_t room, const char* format, va_list args) {
  if (format == nullptr || *format == '\0') return {};
  std::string out(room, '\0');
  int written = std::vsnprintf(out.data(), room, format, args);
  // vsnprintf returns the length it wanted; the text is cut to what fit (room - 1), and a negative
  // return empties it.
  out.resize(written < 0 ? 0 : std::min<size_t>(static_cast<size_t>(written), room - 1));
  return out;
}

std::string TitleLocked(const ErrorRecord& record, int32_t category) {
  static constexpr std::array<const char*, 12> kTitles = {"",
                                                          "Result ",
                                                          "",
                                                          "Internet Error",
                                                          "Log Error File Error",
                                                          "Com Port Error",
                                                          "LPT Error",
                                                          "USB Error",
                                                          "Linked List Error",
                                                          "Tagged File Error",
                                                          "Morvick Error",
                                                          "GetLastError"};
  if (category < 0 || category >= static_cast<int32_t>(kTitles.size())) return {};
  // Category 2 takes its title from the name given to SetDeviceName; an empty name gives " Error".
  if (category == static_cast<int32_t>(ErrorCategory::Device)) return record.deviceName + " Error";
  return kTitles[static_cast<size_t>(category)];
}

// The C library's sentence for an errno value, or empty when it has none.
std::string SystemErrorText(int code) {
  char buffer[256];
  const char* text = strerror_r(code, buffer, sizeof buffer);
  // A text starting with "Unknown error" counts as none, so AppendSystemText writes its own
  // wording instead.
  if (text == nullptr || std::strncmp(text, "Unknown error", 13) == 0) return {};
  return text;
}

void AppendSystemText(std::string& message, int code) {
  if (!message.empty()) message += ": ";
  std::string sentence = SystemErrorText(code);
  message += sentence.empty() ? "Unknown error!" : sentence;
  // The message is cut to the record's room and then to its first line, and a final period becomes
  // '!': "No such file or directory." ends "directory!".
  if (message.size() > kErrorTextSize - 1) message.resize(kErrorTextSize - 1);
  message = message.substr(0, message.find('\r'));
  message = message.substr(0, message.find('\n'));
  if (!message.empty() && message.back() == '.') message.back() = '!';
}

void ReportErrorV(int32_t category, const char* format, va_list args) {
  // errno is saved first, since formatting and locking may change it.
  int savedErrno = errno;
  std::string message = Format(kErrorTextSize, format, args);
  ErrorRecord& record = Record();
  std::lock_guard lock(record.mutex);
  // Only a report that starts a message is counted and sets the category; a continuation keeps the
  // first report's category, and the title is rebuilt from it.
  if (!record.continueNext) ++record.reports;
  if (!record.continueNext) record.category = category;
  record.title = TitleLocked(record, record.category);
  if (category == static_cast<int32_t>(ErrorCategory::System))
    AppendSystemText(message, savedErrno);
  Capture(message);
  // A message is stored only when nothing is pending or a continuation was asked for, and only
  // whole: one that would overflow the room is dropped from the record, though the capture was
  // already offered it.
  if (record.text.empty() || record.continueNext) {
    if (record.text.size() + message.size() <= kErrorTextSize - 1) record.text += message;
  }
  // A continuation request covers exactly one report.
  record.continueNext = false;
}

}  // namespace

void ReportError(int32_t category, const char* format, ...) {
  va_list args;
  va_start(args, format);
  ReportErrorV(category, format, args);
  va_end(args);
}

void ReportError(ErrorCategory category, const char* format, ...) {
  va_list args;
  va_start(args, format);
  ReportErrorV(static_cast<int32_t>(category), format, args);
  va_end(args);
}

void ReportMessage(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string message = Format(kMessageWorkSize, format, args);
  va_end(args);
  if (!message.empty()) Capture(message);
  ErrorRecord& record = Record();
  std::lock_guard lock(record.mutex);
  // An empty message counts nothing and stores nothing, but a continuation request is still used
  // up below.
  if (!record.continueNext && !message.empty()) ++record.reports;
  if ((record.text.empty() || record.continueNext) && !message.empty() &&
      record.text.size() + message.size() < kErrorTextSize - 1 &&
      record.text.find(message) == std::string::npos) {
    record.text += message;
  }
  if (record.continueNext) {
    record.continueNext = false;
    return;
  }
  // A message that is not a continuation leaves the record with no category and no title, whether
  // or not its text was stored.
  record.category = 0;
  record.title.clear();
}

void ContinueNextReport() {
  // The capture is told first, so its next Add appends the way the record will.
  if (currentCapture != nullptr) currentCapture->ContinueNext();
  ErrorRecord& record = Record();
  std::lock_guard lock(record.mutex);
  record.continueNext = true;
}

void ClearError() {
  ErrorRecord& record = Record();
  std::lock_guard lock(record.mutex);
  record.text.clear();
  record.title.clear();
  record.category = 0;
  record.continueNext = false;
}

ErrorSnapshot PendingError() {
  ErrorRecord& record = Record();
  std::lock_guard lock(record.mutex);
  return {record.text, record.category, record.title};
}

ErrorSnapshot TakePendingError() {
  ErrorRecord& record = Record();
  std::lock_guard lock(record.mutex);
  ErrorSnapshot snapshot{record.text, record.category, record.title};
  record.text.clear();
  record.title.clear();
  record.category = 0;
  record.continueNext = false;
  return snapshot;
}

// Each capture remembers the one it hides and restores it when destroyed, so captures on one
// thread must end in reverse order.
ErrorCapture::ErrorCapture() : outer_(currentCapture) {
  currentCapture = this;
}

ErrorCapture::~ErrorCapture() {
  currentCapture = outer_;
}

void ErrorCapture::Add(const std::string& message) {
  // The first report and requested continuations are added if they fit; any other report only
  // marks the capture as reported.
  if (!reported_ || continueNext_) {
    if (message_.size() + message.size() <= kErrorTextSize - 1) message_ += message;
  }
  reported_ = true;
  continueNext_ = false;
}

uint64_t ReportCount() {
  ErrorRecord& record = Record();
  std::lock_guard lock(record.mutex);
  return record.reports;
}

void SetDeviceName(std::string_view name) {
  ErrorRecord& record = Record();
  std::lock_guard lock(record.mutex);
  // Names are cut to kDeviceNameSize - 1 (31) characters.
  record.deviceName = std::string(name.substr(0, kDeviceNameSize - 1));
}

std::string ErrorCategoryTitle(int32_t category) {
  ErrorRecord& record = Record();
  std::lock_guard lock(record.mutex);
  return TitleLocked(record, category);
}

}  // namespace vantrel
