// The program's own options and its command text. Options (--simulate[=fast], --headless,
// --help, --help-topic [topic], --show-help topic, --version) may stand anywhere before the
// command text; the first other argument starts the command text, and all arguments from
// there on are joined by single spaces.
#pragma once

#include <string>
#include <vector>

namespace vantrel {

struct ProgramOptions {
  enum class Simulation { Off, RealTime, Fast };
  Simulation simulation = Simulation::Off;
  bool headless = false;
  bool help = false;
  bool version = false;
  // --help-topic: print the topic named by the next argument, or list the topics when no
  // argument (or another option) follows.
  bool helpTopic = false;
  std::string helpTopicName;
  // --show-help <topic>: the window opens the help window at the topic.
  std::string showHelpTopic;
  std::string commandLine;
  std::string error;  // an unknown option; empty when the arguments are fine
};

ProgramOptions ParseProgramOptions(const std::vector<std::string>& arguments);
// The command line holds SIMPLE anywhere, in any case, even inside a word.
bool IsSimpleMode(const std::string& commandLine);
// The text without a leading SIMPLE word when a file reference follows it ("simple
// <lamps.txt", "SIMPLE \"<lamps.txt@2\""): the reference must begin the text to be one.
// Any other text comes back as it is.
std::string WithoutSimpleBeforeReference(const std::string& text);
// The text holds EXIT or QUIT as a word of its own (any case): a later copy handing it
// over means to end the running copy, also while a script runs there.
bool HoldsExitOrQuit(const std::string& text);
std::string UsageText(const std::string& programName);

}  // namespace vantrel
