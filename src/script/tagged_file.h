// Tagged file references: a command text beginning with "<" names a text file and which of
// its lines to run ("<file.ext@start:end=repeat", lines by number or by ":tag" label); any
// other text is one line of plain mode. The engine fetches the selected lines one by one,
// cuts "//" comments and tag labels, runs embedded flow commands and hands every other
// line to the interpreter.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "script/flow_commands.h"
#include "script/tag_label.h"
#include "script/tagged_file_context.h"
#include "script/tagged_file_spec.h"

namespace vantrel {

// Parses a command text into `spec`. 0 success (plain mode too), -1 failed (reported).
int32_t OpenSpec(std::string_view text, TaggedFileSpec& spec, TaggedFileContext& context);

// A line reference: a number, Tag, Tag+n or Tag-n. The line number (at least 1), or -1
// (reported).
int32_t EvaluateLineReference(const TaggedFileSpec& spec, TaggedFileContext& context,
                              std::string_view text);

// The first line whose label is the first `length` characters of `name` (any case), or 0
// (reported). `name` runs on to the end of the reference, which the message quotes.
int32_t FindTagLine(const TaggedFileSpec& spec, TaggedFileContext& context, std::string_view name,
                    size_t length);

// Fetches line currentLine of the file (file mode) or takes `plainText` (plain mode), cuts
// it at a line end or "//", skips a tag label and trims it. Fails (reported) when the line
// cannot be read.
std::optional<std::string> ReadSpecLine(TaggedFileSpec& spec, TaggedFileContext& context,
                                        std::string_view plainText = {});

// Receives each line that is not a flow command, with its TaggedFileSpec for the line number and
// reference. 1 ends the run at once (EXIT, QUIT), a negative result fails it, anything
// else goes on.
using TaggedLineDispatch =
    std::function<int32_t(const std::string& line, const TaggedFileSpec& spec)>;

// Runs a command text through the engine: 0 everything ran (or nothing to run), 1 the
// dispatcher asked to end, -2 failed (reported).
int32_t RunTaggedText(std::string text, TaggedFileContext& context,
                      const TaggedLineDispatch& dispatch);

}  // namespace vantrel
