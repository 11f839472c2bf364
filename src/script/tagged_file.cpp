#include "script/tagged_file.h"

#include <algorithm>
#include <limits>
#include <new>

#include "support/error_record.h"
#include "support/line_comment.h"
#include "support/quoted_text.h"
#include "support/text.h"

namespace vantrel {
namespace {

constexpr size_t kQuotedReferenceSize = 8196;

int32_t ClampToLine(int64_t value) {
  return static_cast<int32_t>(std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(),
                                                  std::numeric_limits<int32_t>::max()));
}

std::string_view TrimLeft(std::string_view text) {
  return text.substr(std::min(SkipSpace(text, 0), text.size()));
}

void ReportOpenFailure(const std::string& fileName) {
  ReportError(ErrorCategory::TaggedFile, "Unable to Open Input File: \"%s\"", fileName.c_str());
}

void ReportInvalidLine(int64_t line) {
  ReportError(ErrorCategory::TaggedFile, "Invalid Line #: %ld: ", static_cast<long>(line));
}

// The lines of the file, or -1 (reported) when it cannot be opened.
int32_t CountFileLines(const TaggedFileSpec& spec, TaggedFileContext& context) {
  int32_t count = 0;
  if (context.lines.CountLines(spec.fileName, count) != LineFetch::Ok) {
    ReportOpenFailure(spec.fileName);
    return -1;
  }
  return count;
}

// Where a line's text ends: at a carriage return, a line feed or a NUL (the line is a C
// string to the rest of the program), then at a "//" comment outside its URLs.
size_t TextEnd(std::string_view line) {
  // For example, "cmd // note\r\n" is cut to "cmd ", whose trailing space is trimmed by the
  // caller.
  const size_t end = std::min(line.find_first_of(std::string_view("\r\n\0", 3)), line.size());
  return std::min(FindLineComment(line.substr(0, end)), end);
}

}  // namespace

int32_t FindTagLine(const TaggedFileSpec& spec, TaggedFileContext& context, std::string_view name,
                    size_t length) {
  int32_t line = 0;
  // Only the first `length` characters are searched, because the caller's text may continue with
  // "+ 3" or more. Both failures return 0.
  if (context.lines.FindTag(spec.fileName, name.substr(0, length), line) != LineFetch::Ok) {
    ReportError(ErrorCategory::TaggedFile, "Unable to Open File: \"%s\"", spec.fileName.c_str());
    return 0;
  }
  if (line == 0)
    ReportError(ErrorCategory::TaggedFile, "Tag Not Found: %s", std::string(name).c_str());
  return line;
}

// number | Tag | Tag + number | Tag - number, with white space around each part.
int32_t EvaluateLineReference(const TaggedFileSpec& spec, TaggedFileContext& context,
                              std::string_view text) {
  size_t position = SkipSpace(text, 0);
  int64_t value = 0;
  bool offset = false;
  bool negative = false;
  if (position < text.size() && IsTagNameStart(text[position])) {
    size_t end = position;
    while (end < text.size() && IsTagNameChar(text[end]))
      ++end;
    const int32_t line = FindTagLine(spec, context, text.substr(position), end - position);
    if (line == 0) return -1;
    value = line;
    position = SkipSpace(text, end);
    if (position < text.size() && (text[position] == '+' || text[position] == '-')) {
      offset = true;
      negative = text[position] == '-';
      position = SkipSpace(text, position + 1);
    }
  }
  // `value` can only be 0 here when no tag was read, since a missing tag returned above. A tag
  // without "+" or "-" reads no number, so any text after it fails the format check.
  if (offset || value == 0) {
    int32_t number = 0;
    ReadInteger(text, position, number);
    value += negative ? -static_cast<int64_t>(number) : number;
  }
  if (value < 1) {
    ReportInvalidLine(value);
    return -1;
  }
  position = SkipSpace(text, position);
  if (position < text.size()) {
    ReportError(ErrorCategory::TaggedFile, "Invalid Tag Format at: %s",
                std::string(text.substr(position)).c_str());
    return -1;
  }
  return ClampToLine(value);
}

// "<" file [ "@" [start] [":" [end]] ] [ "=" repeat ], or the same in double quotes;
// anything else is plain mode.
int32_t OpenSpec(std::string_view text, TaggedFileSpec& spec, TaggedFileContext& context) {
  // The spec is reset on every call, so no range, count or depth carries over from an earlier run.
  spec = TaggedFileSpec{};
  spec.referenceText = std::string(text);
  text = Trim(text);
  if (text.empty()) return 0;

  std::string quoted;
  if (text.size() >= 2 && text[0] == '"' && text[1] == '<') {
    size_t end = 0;
    if (ParseQuotedText(text, end, quoted, {}, kQuotedReferenceSize, kQuoteRequired) != 0)
      return -1;
    text = TrimLeft(quoted);
  } else if (text[0] != '<') {
    return 0;
  }

  std::string name(TrimLeft(text.substr(1)));
  // "@" is searched only after the last ".", so an "@" in a directory name stays part of the file
  // name. "=" is searched only after the "@", or after the last "." when there is no "@".
  const size_t dot = name.rfind('.');
  const size_t searchFrom = dot == std::string::npos ? 0 : dot + 1;
  size_t at = name.rfind('@');
  if (at != std::string::npos && at < searchFrom) at = std::string::npos;
  const size_t equalsFrom = at != std::string::npos ? at + 1 : searchFrom;
  size_t equals = name.rfind('=');
  if (equals != std::string::npos && equals < equalsFrom) equals = std::string::npos;

  std::optional<std::string> startPart;
  std::optional<std::string> endPart;
  std::optional<std::string> repeatPart;
  if (equals != std::string::npos) {
    repeatPart = std::string(Trim(std::string_view(name).substr(equals + 1)));
    name.resize(equals);
  }
  if (at != std::string::npos) {
    std::string_view start = TrimLeft(std::string_view(name).substr(at + 1));
    const size_t colon = start.rfind(':');
    if (colon != std::string_view::npos) {
      endPart = std::string(Trim(start.substr(colon + 1)));
      start = start.substr(0, colon);
    }
    startPart = std::string(TrimRight(start));
    name.resize(at);
  }
  if (at != std::string::npos || equals != std::string::npos) name = std::string(TrimRight(name));
  spec.fileName = std::move(name);

  if (startPart) {
    if (!startPart->empty()) {
      const int32_t line = EvaluateLineReference(spec, context, *startPart);
      if (line < 1) {
        ReportError(ErrorCategory::TaggedFile, "Line Number < 1: %ld", static_cast<long>(line));
        return -1;
      }
      // A start without an end selects that one line.
      spec.startLine = spec.endLine = spec.currentLine = line;
    }
    if (endPart) {
      if (endPart->empty()) {
        // An empty end, as in "@5:", runs to the last line. For example, a 40-line file gives the
        // range 5..40 and `lineCount` 36.
        const int32_t count = CountFileLines(spec, context);
        if (count < 0) return -1;
        spec.endLine = count;
      } else {
        const int32_t line = EvaluateLineReference(spec, context, *endPart);
        if (line < 1) {
          ReportError(ErrorCategory::TaggedFile, "Line Number < 1: %ld", static_cast<long>(line));
          return -1;
        }
        spec.endLine = line;
      }
      if (spec.startLine > spec.endLine) {
        ReportError(ErrorCategory::TaggedFile, "File Tag1>Tag2: %ld > %ld",
                    static_cast<long>(spec.startLine), static_cast<long>(spec.endLine));
        return -1;
      }
      spec.lineCount = spec.endLine - spec.startLine + 1;
    }
  }

  // Counted for every file reference, so a file that cannot be opened is reported even when no
  // range needed its count.
  const int32_t count = CountFileLines(spec, context);
  if (count < 0) return -1;
  if (!startPart) spec.lineCount = spec.endLine = count;

  if (repeatPart) {
    size_t position = 0;
    int32_t repeat = 0;
    ReadInteger(*repeatPart, position, repeat);
    // The repeat multiplies the selection's count. For example, 36 lines with "=2" give 72 passes,
    // which the delivery loop plays by wrapping back to `startLine`.
    const int64_t total = static_cast<int64_t>(spec.lineCount) * repeat;
    // A total beyond 32 bits is refused like one below 1: it cannot be counted.
    if (total < 1 || total > std::numeric_limits<int32_t>::max() ||
        SkipSpace(*repeatPart, position) < repeatPart->size()) {
      ReportError(ErrorCategory::TaggedFile, "Invalid # in file=# format: \"%s=%s\"",
                  spec.fileName.c_str(), repeatPart->c_str());
      return -1;
    }
    spec.lineCount = static_cast<int32_t>(total);
  }
  return 0;
}

std::optional<std::string> ReadSpecLine(TaggedFileSpec& spec, TaggedFileContext& context,
                                        std::string_view plainText) {
  std::string line;
  if (spec.FileMode()) {
    // `lastReadLine` moves only after a successful read, so failure messages name the line last
    // actually read.
    if (spec.currentLine < 1) {
      ReportInvalidLine(spec.currentLine);
      return std::nullopt;
    }
    int32_t count = 0;
    switch (context.lines.ReadLine(spec.fileName, spec.currentLine, line, count)) {
      case LineFetch::OpenFailed:
        ReportOpenFailure(spec.fileName);
        return std::nullopt;
      case LineFetch::PastEnd:
        // For example, a 40-line file reports 41 as the invalid line.
        ReportInvalidLine(static_cast<int64_t>(count) + 1);
        return std::nullopt;
      case LineFetch::Ok:
        break;
    }
    spec.lastReadLine = spec.currentLine;
  } else {
    line = std::string(plainText);
  }
  std::string_view text(line);
  text = text.substr(0, TextEnd(text));
  text = TrimRight(text.substr(TagLabelLength(text)));
  return std::string(text);
}

int32_t RunTaggedText(std::string text, TaggedFileContext& context,
                      const TaggedLineDispatch& dispatch) {
  TaggedFileSpec spec;
  if (OpenSpec(text, spec, context) != 0) return -2;
  // The pass count can change during the loop: flow jumps add or remove passes, and FSTOP sets it
  // to 0.
  if (spec.lineCount <= 0) return 0;
  try {
    for (int32_t counter = 0; counter < spec.lineCount; ++counter) {
      if (context.stopRequested && context.stopRequested()) {
        ReportError(ErrorCategory::TaggedFile, "FileAbort - Execution Terminated");
        return -2;
      }
      std::optional<std::string> line = ReadSpecLine(spec, context, text);
      if (!line) return -2;
      line = RunFlowCommands(spec, context, std::move(*line));
      if (!line) return -2;
      if (spec.FileMode())
        spec.currentLine = spec.currentLine >= spec.endLine ? spec.startLine : spec.currentLine + 1;
      std::string_view rest(*line);
      text = std::string(TrimRight(rest.substr(TagLabelLength(rest))));
      const int32_t result = dispatch(text, spec);
      // A dispatcher result of 1 is passed straight back, and any negative result becomes -2 like
      // every other failure here.
      if (result == 1) return 1;
      if (result < 0) return -2;
    }
  } catch (const std::bad_alloc&) {
    ReportError(ErrorCategory::LinkedList, "Insufficient Memory Storage");
    return -2;
  }
  return 0;
}

}  // namespace vantrel
