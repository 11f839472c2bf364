// What `vantrel --help` and the manual page say about the program's options, read from the
// help topic "Command Line and File Open Commands". The topic's option table and its first
// shell examples are the one text for the help window, the usage text and the manual page,
// so the three cannot tell different stories.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vantrel {

// One row of the option table: "  --simulate=fast    the same on a virtual clock: ...".
struct OptionHelp {
  std::string term;                // "--simulate=fast", "--help, --version", "simple"
  std::vector<std::string> lines;  // the description, line by line as the topic wraps it
};

struct CommandLineHelp {
  // "vantrel [--simulate[=fast]] [--headless] [command text]"
  std::string synopsis;
  // The option table as the topic shows it, indentation included.
  std::vector<std::string> tableLines;
  std::vector<OptionHelp> options;
  // The shell examples after the table, less their "$ ": "vantrel simple A5 on ...".
  std::vector<std::string> examples;
};

// Reads the synopsis, the option table and the examples from the lines of a help topic.
// Anything the topic lacks stays empty.
CommandLineHelp ParseCommandLineHelp(const std::vector<std::string>& topicLines);

// The same from the built-in help.
CommandLineHelp BuiltInCommandLineHelp();

// The options that `term` names: "--help, --version" names "--help" and "--version";
// "--help-topic [T]" names "--help-topic"; "simple" and "(no option)" name none.
std::vector<std::string> OptionsNamedBy(std::string_view term);

}  // namespace vantrel
