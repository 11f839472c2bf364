// The option table of the help topic is what --help and the manual page print: it must be
// read whole, and it must name exactly the options the program accepts.
#include "app/command_line_help.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "app/help_text.h"
#include "app/program_options.h"

namespace vantrel {
namespace {

TEST(CommandLineHelpTest, ReadsSynopsisTableAndTheExamplesAfterIt) {
  const std::vector<std::string> topic = {
      "        *** Command Line and File Open Commands ***",
      "",
      "Starting the program:",
      "",
      "    vantrel [--x] [command text]",
      "",
      "  (no option)        the window; the",
      "                     text runs after.",
      "  --x, --y           two options",
      "  --z [T]            topic T",
      "",
      "The options come first.",
      "",
      "    $ vantrel simple A1 on",
      "    $ vantrel --x A1 off",
      "",
      "Later text.",
      "    $ vantrel not an example of this block",
  };
  // The synopsis is the indented line after "Starting the program:". The table runs from the first
  // term line to the next blank line, and wrapped description lines join their term. Examples are
  // the "$ " lines after the paragraph that follows the table, up to the next text, which is why
  // the last line of the topic is left out.
  const CommandLineHelp help = ParseCommandLineHelp(topic);
  EXPECT_EQ(help.synopsis, "vantrel [--x] [command text]");
  ASSERT_EQ(help.options.size(), 3u);
  EXPECT_EQ(help.options[0].term, "(no option)");
  EXPECT_EQ(help.options[0].lines,
            (std::vector<std::string>{"the window; the", "text runs after."}));
  EXPECT_EQ(help.options[1].term, "--x, --y");
  EXPECT_EQ(help.options[2].term, "--z [T]");
  EXPECT_EQ(help.options[2].lines, std::vector<std::string>{"topic T"});
  // tableLines keeps the raw indented lines: indices 6 to 9, from "(no option)" through "--z [T]".
  EXPECT_EQ(help.tableLines, std::vector<std::string>(topic.begin() + 6, topic.begin() + 10));
  EXPECT_EQ(help.examples,
            (std::vector<std::string>{"vantrel simple A1 on", "vantrel --x A1 off"}));
}

TEST(CommandLineHelpTest, TopicWithoutSynopsisGivesNothing) {
  // Without the indented synopsis line nothing else is read, even though an option line and an
  // example follow.
  const CommandLineHelp help =
      ParseCommandLineHelp({"Starting the program:", "", "  --x    an option", "    $ vantrel A1"});
  EXPECT_EQ(help.synopsis, "");
  EXPECT_TRUE(help.options.empty());
  EXPECT_TRUE(help.examples.empty());
}

TEST(CommandLineHelpTest, TermsNameTheirOptions) {
  struct Case {
    const char* term;
    std::vector<std::string> names;
  };
  const Case cases[] = {
      {"--headless", {"--headless"}},
      {"--help, --version", {"--help", "--version"}},
      {"--help-topic [T]", {"--help-topic"}},
      {"--simulate[=fast]", {"--simulate", "--simulate=fast"}},
      {"simple", {}},
      {"(no option)", {}},
  };
  // Each "--" word gives a name, cut at a space, comma or '['. "[=fast]" adds the joined form as a
  // second name, and words without "--" give none.
  for (const Case& c : cases)
    EXPECT_EQ(OptionsNamedBy(c.term), c.names) << c.term;
}

// Every option the table describes is one the program takes, and every option the program
// takes is in the table.
TEST(CommandLineHelpTest, BuiltInTableNamesExactlyTheAcceptedOptions) {
  const CommandLineHelp help = BuiltInCommandLineHelp();
  ASSERT_FALSE(help.synopsis.empty());
  ASSERT_FALSE(help.options.empty());
  ASSERT_FALSE(help.examples.empty());
  std::set<std::string> documented;
  for (const OptionHelp& option : help.options) {
    EXPECT_FALSE(option.lines.empty()) << option.term;
    for (const std::string& name : OptionsNamedBy(option.term)) {
      documented.insert(name);
      // Each documented name, followed by one extra word, must parse without error; that word also
      // serves as the argument for --help-topic.
      EXPECT_EQ(ParseProgramOptions({name, "topic"}).error, "") << name;
    }
  }
  // Listed by hand: an option added to the parser has to appear both here and in the help table,
  // or the comparison fails.
  const std::set<std::string> accepted = {"--simulate", "--simulate=fast", "--headless", "--help",
                                          "--version",  "--help-topic",    "--show-help"};
  EXPECT_EQ(documented, accepted);
  for (const std::string& name : OptionsNamedBy(help.synopsis))
    EXPECT_TRUE(documented.count(name)) << name;
  for (const std::string& example : help.examples) {
    std::vector<std::string> words;
    // Splits on single spaces. find returns npos for the last word and min clamps it to the
    // length; two spaces in a row would give an empty word.
    for (size_t start = 0; start < example.size();) {
      const size_t end = std::min(example.find(' ', start), example.size());
      words.push_back(example.substr(start, end - start));
      start = end + 1;
    }
    ASSERT_EQ(words.front(), "vantrel") << example;
    words.erase(words.begin());
    EXPECT_EQ(ParseProgramOptions(words).error, "") << example;
  }
}

TEST(CommandLineHelpTest, UsageTextPrintsTheTopicsLinesUnderTheProgramsName) {
  const CommandLineHelp help = BuiltInCommandLineHelp();
  const std::string usage = UsageText("lamps");
  // substr(8) drops "vantrel " from the synopsis, so the usage line carries the given name
  // instead, as in "Usage: lamps [--x] ...". Example lines are indented by two spaces.
  EXPECT_TRUE(usage.starts_with("Usage: lamps " + help.synopsis.substr(8) + "\n")) << usage;
  for (const std::string& line : help.tableLines)
    EXPECT_NE(usage.find("\n" + line + "\n"), std::string::npos) << line;
  for (const std::string& example : help.examples)
    EXPECT_NE(usage.find("\n  lamps " + example.substr(8) + "\n"), std::string::npos) << example;
}

}  // namespace
}  // namespace vantrel
