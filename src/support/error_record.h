// The process-wide error record: every failure is worded once, stored with its category,
// and shown and logged in one place. The first message of a failure stays; a later report
// only adds to it when ContinueNextReport() was called just before.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vantrel {

enum class ErrorCategory : int32_t {
  None = 0,
  Result = 1,
  Device = 2,
  Internet = 3,
  LogFile = 4,
  ComPort = 5,
  Lpt = 6,
  Usb = 7,
  LinkedList = 8,
  TaggedFile = 9,
  Directory = 10,
  System = 11,  // appends the C library's text for errno
};

// Room of the record's text, terminator included.
inline constexpr size_t kErrorTextSize = 256;

struct ErrorSnapshot {
  std::string text;
  int32_t category = 0;
  std::string title;
  bool Pending() const { return !text.empty(); }
};

void ReportError(int32_t category, const char* format, ...) __attribute__((format(printf, 2, 3)));
void ReportError(ErrorCategory category, const char* format, ...)
    __attribute__((format(printf, 2, 3)));
void ReportMessage(const char* format, ...) __attribute__((format(printf, 1, 2)));
void ContinueNextReport();
void ClearError();
ErrorSnapshot PendingError();
// Copy and clear in one step, so that no report slips in between.
ErrorSnapshot TakePendingError();
// How many failures were reported so far in this process, continuations not counted, and
// also those whose message could not be kept because another was pending: a run that
// compares two counts knows whether it reported anything, whoever took the message since.
uint64_t ReportCount();
void SetDeviceName(std::string_view name);

// Collects the message of every report made on this thread while it lives (the first
// message and its continuations, as the record keeps them), besides the record itself: one
// run's outcome, told apart from reports of other threads and from an older message that
// is still pending. Captures nest; the innermost one collects.
class ErrorCapture {
 public:
  ErrorCapture();
  ~ErrorCapture();
  ErrorCapture(const ErrorCapture&) = delete;
  ErrorCapture& operator=(const ErrorCapture&) = delete;

  bool Reported() const { return reported_; }
  const std::string& Message() const { return message_; }

  // For the record: adds one report's message.
  void Add(const std::string& message);
  void ContinueNext() { continueNext_ = true; }

 private:
  ErrorCapture* outer_;
  bool reported_ = false;
  bool continueNext_ = false;
  std::string message_;
};

// The title a category gets ("Com Port Error", "Tagged File Error", ...).
std::string ErrorCategoryTitle(int32_t category);

}  // namespace vantrel
