/*
 * Turns the argument list into ProgramOptions, tests command text for the SIMPLE and EXIT or QUIT
 * words, strips SIMPLE before a file reference, and builds the usage text. ParseProgramOptions
 * reads leading "--" options up to the first other argument and joins the rest into commandLine.
 * An unknown option, or --show-help with nothing after it, stops the parse at once with error set
 * and the options read so far. UsageText takes its synopsis, table and examples from the built-in
 * command-line help, with "vantrel" replaced by the name the program was started under.
 */
#include "app/program_options.h"

#include <cstdlib>

#include "app/command_line_help.h"
#include "support/text.h"

namespace vantrel {

ProgramOptions ParseProgramOptions(const std::vector<std::string>& arguments) {
  ProgramOptions options;
  // VANTREL_SIMULATE set to exactly "1" turns on real-time simulation before the arguments are
  // read, so a later --simulate=fast still overrides it.
  const char* simulateVariable = std::getenv("VANTREL_SIMULATE");
  if (simulateVariable != nullptr && std::string(simulateVariable) == "1") {
    options.simulation = ProgramOptions::Simulation::RealTime;
  }
  size_t index = 0;
  for (; index < arguments.size(); ++index) {
    const std::string& argument = arguments[index];
    // The first argument not starting with "--" ends the options, so in "--headless A1 ON --help"
    // the --help is command text.
    if (argument.rfind("--", 0) != 0) break;
    if (argument == "--simulate") {
      options.simulation = ProgramOptions::Simulation::RealTime;
    } else if (argument == "--simulate=fast") {
      options.simulation = ProgramOptions::Simulation::Fast;
    } else if (argument == "--headless") {
      options.headless = true;
    } else if (argument == "--help") {
      options.help = true;
    } else if (argument == "--version") {
      options.version = true;
    } else if (argument == "--help-topic") {
      options.helpTopic = true;
      // "--help-topic --version" sets helpTopic with an empty name and still reads --version on
      // the next pass.
      if (index + 1 < arguments.size() && arguments[index + 1].rfind("--", 0) != 0)
        options.helpTopicName = arguments[++index];
    } else if (argument == "--show-help") {
      // Unlike --help-topic, the next argument is taken as the topic even when it starts with
      // "--".
      if (index + 1 >= arguments.size()) {
        options.error = "--show-help needs a topic";
        return options;
      }
      options.showHelpTopic = arguments[++index];
    } else {
      options.error = "unknown option: " + argument;
      return options;
    }
  }
  for (; index < arguments.size(); ++index) {
    if (!options.commandLine.empty()) options.commandLine += ' ';
    options.commandLine += arguments[index];
  }
  return options;
}

bool IsSimpleMode(const std::string& commandLine) {
  // The test runs on an upper-cased copy, so "simple" and "Simple" match as well.
  return ToUpperCopy(commandLine).find("SIMPLE") != std::string::npos;
}

std::string WithoutSimpleBeforeReference(const std::string& text) {
  constexpr std::string_view kSimple = "SIMPLE";
  const size_t first = SkipSpace(text, 0);
  if (!StartsWithKeyword(text, first, kSimple)) return text;
  const size_t after = first + kSimple.size();
  // SIMPLE must be followed by white space: "SIMPLE<lamps.txt" comes back unchanged.
  if (after >= text.size() || !IsSpace(text[after])) return text;
  const size_t rest = SkipSpace(text, after);
  const bool reference =
      rest < text.size() &&
      (text[rest] == '<' || (text[rest] == '"' && rest + 1 < text.size() && text[rest + 1] == '<'));
  // For "  simple  \"<a.txt\"", rest points at the quote and the result is "\"<a.txt\"".
  return reference ? text.substr(rest) : text;
}

bool HoldsExitOrQuit(const std::string& text) {
  size_t position = 0;
  while (position < text.size()) {
    // Words end at white space, ';' or ','; "A1 ON;quit" gives "A1", "ON" and "quit", which
    // matches. Two separators in a row give an empty word that matches nothing.
    const size_t end = text.find_first_of(" \t\n\v\f\r;,", position);
    const std::string_view word =
        std::string_view(text).substr(position, end == std::string::npos ? end : end - position);
    if (EqualsIgnoringCase(word, "EXIT") || EqualsIgnoringCase(word, "QUIT")) return true;
    if (end == std::string::npos) break;
    position = end + 1;
  }
  return false;
}

std::string UsageText(const std::string& programName) {
  // The synopsis, the option table and the examples are the help topic's own lines.
  const CommandLineHelp help = BuiltInCommandLineHelp();
  const auto named = [&programName](const std::string& text) {
    // substr(7) keeps the space after "vantrel": "vantrel --help" with programName "./vt" becomes
    // "./vt --help".
    return text.starts_with("vantrel ") ? programName + text.substr(7) : text;
  };
  std::string usage = "Usage: " + named(help.synopsis) +
                      "\nControls X10 lamps and appliances through a CM17A on a serial port.\n\n";
  for (const std::string& line : help.tableLines)
    usage += line + "\n";
  usage += "\nExamples:\n";
  for (const std::string& example : help.examples)
    usage += "  " + named(example) + "\n";
  usage +=
      "\n"
      "COM ports: /dev/ttyS<k> is COM(k+1), /dev/ttyUSB<k> COM(33+k), /dev/ttyACM<k>\n"
      "COM(49+k), /dev/ttyAMA<k> COM(65+k); VANTREL_COM<n>=<path> binds COM<n> to a device.\n";
  return usage;
}

}  // namespace vantrel
