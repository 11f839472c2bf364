/*
 * Pulls the option help out of the lines of a help topic in three passes that share one index: the
 * first indented line starting "vantrel " becomes the synopsis, the non-blank block after it is
 * read as the option table, and the first run of "$ " lines after that becomes the examples. Each
 * pass resumes where the one before it stopped, so these parts must appear in this order in the
 * topic. OptionsNamedBy turns a table term into the option names it covers.
 */
#include "app/command_line_help.h"

#include <optional>

#include "app/help_text.h"
#include "support/text.h"

namespace vantrel {
namespace {

constexpr std::string_view kTopic = "Command Line and File Open Commands";
constexpr std::string_view kRowIndent = "  ";
constexpr std::string_view kShellPrompt = "$ ";

size_t Indentation(std::string_view line) {
  size_t count = 0;
  while (count < line.size() && line[count] == ' ')
    ++count;
  return count;
}

// A row starts at the row indentation; its term ends at the first run of two spaces.
std::optional<OptionHelp> Row(std::string_view line) {
  // Exactly two spaces of indentation count. For "  --headless  runs without a window" the term is
  // "--headless" and the first description line is "runs without a window".
  if (Indentation(line) != kRowIndent.size()) return std::nullopt;
  line.remove_prefix(kRowIndent.size());
  const size_t gap = line.find("  ");
  if (gap == std::string_view::npos) return std::nullopt;
  OptionHelp row;
  row.term = std::string(line.substr(0, gap));
  row.lines.emplace_back(Trim(line.substr(gap)));
  return row;
}

}  // namespace

CommandLineHelp ParseCommandLineHelp(const std::vector<std::string>& topicLines) {
  CommandLineHelp help;
  size_t index = 0;
  for (; index < topicLines.size(); ++index) {
    const std::string_view line = Trim(topicLines[index]);
    // The indentation test keeps a flush-left prose line that starts with "vantrel " from being
    // taken for the synopsis.
    if (line.starts_with("vantrel ") && Indentation(topicLines[index]) > 0) {
      help.synopsis = std::string(line);
      ++index;
      break;
    }
  }
  // Without a synopsis nothing more is read, so the options and examples stay empty even when the
  // topic has them.
  if (help.synopsis.empty()) return help;
  while (index < topicLines.size() && Trim(topicLines[index]).empty())
    ++index;
  for (; index < topicLines.size() && !Trim(topicLines[index]).empty(); ++index) {
    const std::string& line = topicLines[index];
    if (std::optional<OptionHelp> row = Row(line)) {
      help.options.push_back(std::move(*row));
    } else if (!help.options.empty() && Indentation(line) > kRowIndent.size()) {
      help.options.back().lines.emplace_back(Trim(line));
    } else {
      break;  // not a table line: the table has ended
    }
    // Rows and continuation lines are both kept, with their indentation and without trailing
    // space.
    help.tableLines.push_back(std::string(TrimRight(line)));
  }
  // The first run of shell examples after the table.
  for (; index < topicLines.size(); ++index) {
    const std::string_view line = Trim(topicLines[index]);
    if (line.starts_with(kShellPrompt)) {
      help.examples.emplace_back(line.substr(kShellPrompt.size()));
    } else if (!help.examples.empty() && !line.empty()) {
      break;
    }
  }
  return help;
}

CommandLineHelp BuiltInCommandLineHelp() {
  const std::optional<std::string> topic = HelpTopicText(SplitHelpLines(ComposeHelpText()), kTopic);
  if (!topic) return {};
  return ParseCommandLineHelp(SplitHelpLines(*topic));
}

std::vector<std::string> OptionsNamedBy(std::string_view term) {
  std::vector<std::string> names;
  size_t position = 0;
  while (position < term.size()) {
    // Words end at a space or a comma, so "--help, --version" yields "--help", an empty word and
    // "--version". The empty word, like any word without "--", adds nothing.
    const size_t end = term.find_first_of(" ,", position);
    const std::string_view word =
        term.substr(position, end == std::string_view::npos ? end : end - position);
    if (word.starts_with("--")) {
      // "--simulate[=fast]" names "--simulate" and "--simulate=fast".
      const size_t bracket = word.find('[');
      if (bracket == std::string_view::npos) {
        names.emplace_back(word);
      } else {
        names.emplace_back(word.substr(0, bracket));
        const size_t close = word.find(']', bracket);
        // A '[' without a closing ']' adds only the part before the bracket.
        if (close != std::string_view::npos)
          names.push_back(std::string(word.substr(0, bracket)) +
                          std::string(word.substr(bracket + 1, close - bracket - 1)));
      }
    }
    if (end == std::string_view::npos) break;
    position = end + 1;
  }
  return names;
}

}  // namespace vantrel
