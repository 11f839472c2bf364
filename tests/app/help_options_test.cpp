// The program's help options: --help-topic with or without a topic, --show-help with one.
#include <gtest/gtest.h>

#include "app/program_options.h"

namespace vantrel {
namespace {

// Each case gives the arguments and what the parse must yield. A leading --help-topic takes the
// next argument as its topic unless that argument is an option. The remaining arguments join with
// single spaces into commandLine. Once a command argument has come first, a later --help-topic is
// only part of the command line.
TEST(HelpOptionsTest, HelpTopicTakesTheNextArgumentUnlessItIsAnOption) {
  struct Case {
    std::vector<std::string> arguments;
    bool helpTopic;
    std::string topic;
    std::string commandLine;
  };
  const Case cases[] = {
      {{"--help-topic"}, true, "", ""},
      {{"--help-topic", "Tagged File"}, true, "Tagged File", ""},
      {{"--help-topic", "--simulate"}, true, "", ""},
      {{"--help-topic", "Tagged File", "A1", "ON"}, true, "Tagged File", "A1 ON"},
      {{"A1", "--help-topic"}, false, "", "A1 --help-topic"},
  };
  for (const Case& c : cases) {
    const ProgramOptions options = ParseProgramOptions(c.arguments);
    // Streaming the argument count shows which case failed.
    EXPECT_EQ(options.helpTopic, c.helpTopic) << c.arguments.size();
    EXPECT_EQ(options.helpTopicName, c.topic);
    EXPECT_EQ(options.commandLine, c.commandLine);
    EXPECT_EQ(options.error, "");
  }
  // The --simulate left untaken as a topic is still parsed as an option and sets the simulation
  // mode.
  EXPECT_EQ(ParseProgramOptions({"--help-topic", "--simulate"}).simulation,
            ProgramOptions::Simulation::RealTime);
}

// --show-help takes its topic even after another option, and the arguments after the topic form
// the command line.
TEST(HelpOptionsTest, ShowHelpNeedsATopic) {
  const ProgramOptions options =
      ParseProgramOptions({"--simulate", "--show-help", "Tagged File Example", "A1", "on"});
  EXPECT_EQ(options.showHelpTopic, "Tagged File Example");
  EXPECT_EQ(options.commandLine, "A1 on");
  EXPECT_EQ(ParseProgramOptions({"--show-help"}).error, "--show-help needs a topic");
}

}  // namespace
}  // namespace vantrel
