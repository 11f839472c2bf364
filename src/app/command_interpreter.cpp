#include "app/command_interpreter.h"

#include "script/tagged_file.h"
#include "support/error_record.h"
#include "support/list_number.h"
#include "support/quoted_text.h"
#include "support/text.h"

namespace vantrel {
namespace {

constexpr size_t kCommandTextSize = 8196;
// Ends an unquoted item; only the quoted form of a command text is read with it.
constexpr const char* kQuotedTextDelimiters = " \";!,><|\t\n\v\f\r";

}  // namespace

void CommandInterpreter::AddHandler(std::string name, CommandHandler handler) {
  handlers_.push_back({std::move(name), std::move(handler)});
}

int32_t CommandInterpreter::RunCommandText(const std::string& text) {
  const size_t start = SkipSpace(text, 0);
  if (start >= text.size()) return 0;
  std::string working = text.substr(start);
  if (working.front() == '"') {
    // Only what stands between the quotes runs; a missing closing quote is reported and
    // the part read still runs.
    std::string quoted;
    size_t end = 0;
    ParseQuotedText(working, end, quoted, kQuotedTextDelimiters, kCommandTextSize, kQuoteRequired);
    working = quoted;
  }
  return RunTaggedText(working, context_,
                       [this, &text](const std::string& line, const TaggedFileSpec& spec) {
                         return DispatchLine(line, spec.FileMode() ? spec.lastReadLine : 0, text);
                       });
}

int32_t CommandInterpreter::DispatchLine(const std::string& rawLine, long fileLine,
                                         const std::string& reference) {
  const std::string line = rawLine.substr(StripListNumber(rawLine));
  size_t position = 0;
  size_t previousPassStart = std::string::npos;
  while (true) {
    position = SkipSpace(line, position);
    if (position >= line.size()) return 0;
    if (position == previousPassStart) {
      // No handler made progress. A lone leftover character or a comment-like rest is
      // ignored; anything else is an invalid command.
      const std::string_view rest = std::string_view(line).substr(position);
      if (rest[0] == '<') {
        // Taken for nothing it would do nothing and say nothing.
        ReportError(ErrorCategory::None, "File Reference Must Be the Whole Command Text: \"%.*s\"",
                    static_cast<int>(rest.size()), rest.data());
        return -2;
      }
      // A lone character, a '/' after one, or a comment (after at most one stray
      // character) is ignored; a '/' inside a longer word ("a/b: A2") is not a comment.
      const bool comment =
          rest[0] == '/' || (rest[1] == '/' && (rest.size() == 2 || rest[2] == '/'));
      if (rest.size() == 1 || comment) return 0;
      if (fileLine == 0) {
        ReportError(ErrorCategory::None, "Invalid command: \"%.*s\"", static_cast<int>(rest.size()),
                    rest.data());
      } else {
        ReportError(ErrorCategory::None, "Invalid command: \"%.*s\" Line: %ld File: \"%s\"",
                    static_cast<int>(rest.size()), rest.data(), fileLine, reference.c_str());
      }
      return -2;
    }
    size_t next = position;
    int32_t result = 0;
    for (const NamedHandler& named : handlers_) {
      size_t handed = next;
      result = named.handler(line, handed, next);
      if (result != 0) break;
    }
    if (result == 1) return 1;  // EXIT or QUIT: the rest of the text is dropped
    if (result < 0) return -2;
    previousPassStart = position;
    position = next;
  }
}

}  // namespace vantrel
