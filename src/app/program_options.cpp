#include "app/program_options.h"

#include <cstdlib>

#include "support/text.h"

namespace vantrel {

ProgramOptions ParseProgramOptions(const std::vector<std::string>& arguments) {
  ProgramOptions options;
  const char* simulateVariable = std::getenv("VANTREL_SIMULATE");
  if (simulateVariable != nullptr && std::string(simulateVariable) == "1") {
    options.simulation = ProgramOptions::Simulation::RealTime;
  }
  size_t index = 0;
  for (; index < arguments.size(); ++index) {
    const std::string& argument = arguments[index];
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
      if (index + 1 < arguments.size() && arguments[index + 1].rfind("--", 0) != 0)
        options.helpTopicName = arguments[++index];
    } else if (argument == "--show-help") {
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
  return ToUpperCopy(commandLine).find("SIMPLE") != std::string::npos;
}

bool HoldsExitOrQuit(const std::string& text) {
  size_t position = 0;
  while (position < text.size()) {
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
  return "Usage: " + programName +
         " [--simulate[=fast]] [--headless] [command text]\n"
         "Controls X10 lamps and appliances through a CM17A on a serial port.\n"
         "\n"
         "  simple ...         run the command text without a window and exit\n"
         "                     (status 0 on success, 1 with the error on standard error)\n"
         "  --headless         stay resident without a window: take command lines from\n"
         "                     later copies, watch the Internet, end on EXIT, QUIT or a signal\n"
         "  --simulate         add COM99, a simulated CM17A that prints each frame\n"
         "  --simulate=fast    the same on a virtual clock: no waiting\n"
         "  --help-topic [T]   print help topic T, or list the topics\n"
         "  --show-help T      open the window with the help window at topic T\n"
         "  --help, --version  this text, the version\n"
         "\n"
         "Examples:\n"
         "  " +
         programName +
         " simple A5 on A2 dim 60 A6 off\n"
         "  " +
         programName +
         " simple OC3 \"Front Porch\" on\n"
         "  " +
         programName +
         " '\"<lamps.txt@start:end\"' simple\n"
         "\n"
         "COM ports: /dev/ttyS<k> is COM(k+1), /dev/ttyUSB<k> COM(33+k), /dev/ttyACM<k>\n"
         "COM(49+k), /dev/ttyAMA<k> COM(65+k); VANTREL_COM<n>=<path> binds COM<n> to a device.\n";
}

}  // namespace vantrel
