// Writes the manual page from its template: the synopsis, the option table and the
// examples come from the built-in help (the same lines `vantrel --help` prints), so the page
// cannot tell a different story. Run by the build:
//   write_man_page <template> <output> <version> <date>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "app/command_line_help.h"

namespace {

// Text for roff: backslashes kept, options' dashes as minus signs, no line taken for a
// request.
std::string Roff(const std::string& text) {
  std::string out;
  for (size_t index = 0; index < text.size(); ++index) {
    const char c = text[index];
    const bool wordStart = index == 0 || text[index - 1] == ' ' || text[index - 1] == '[' ||
                           text[index - 1] == '-' || text[index - 1] == '(';
    if (c == '\\') {
      out += "\\e";
    } else if (c == '-' && wordStart) {
      out += "\\-";
    } else {
      out += c;
    }
  }
  if (!out.empty() && (out[0] == '.' || out[0] == '\'')) out.insert(0, "\\&");
  return out;
}

std::string Synopsis(const vantrel::CommandLineHelp& help) {
  const std::string name = "vantrel";
  return ".B " + name + "\n" + Roff(help.synopsis.substr(name.size() + 1)) + "\n";
}

std::string Options(const vantrel::CommandLineHelp& help) {
  std::string out;
  for (const vantrel::OptionHelp& option : help.options) {
    out += ".TP\n.B " + Roff(option.term) + "\n";
    for (const std::string& line : option.lines)
      out += Roff(line) + "\n";
  }
  return out;
}

std::string Examples(const vantrel::CommandLineHelp& help) {
  std::string out = ".PP\n.RS\n.nf\n";
  for (const std::string& example : help.examples)
    out += Roff(example) + "\n";
  return out + ".fi\n.RE\n";
}

void ReplaceAll(std::string& text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::cerr << "usage: write_man_page <template> <output> <version> <date>\n";
    return 2;
  }
  std::ifstream input(argv[1]);
  std::stringstream buffer;
  buffer << input.rdbuf();
  if (!input) {
    std::cerr << "write_man_page: cannot read " << argv[1] << "\n";
    return 1;
  }
  const vantrel::CommandLineHelp help = vantrel::BuiltInCommandLineHelp();
  if (help.synopsis.empty() || help.options.empty() || help.examples.empty()) {
    std::cerr << "write_man_page: the help has no synopsis, option table or examples\n";
    return 1;
  }
  std::string page = buffer.str();
  for (const char* marker : {"@SYNOPSIS@\n", "@OPTIONS@\n", "@EXAMPLES@\n"}) {
    if (page.find(marker) == std::string::npos) {
      std::cerr << "write_man_page: the template has no line " << marker;
      return 1;
    }
  }
  ReplaceAll(page, "@SYNOPSIS@\n", Synopsis(help));
  ReplaceAll(page, "@OPTIONS@\n", Options(help));
  ReplaceAll(page, "@EXAMPLES@\n", Examples(help));
  ReplaceAll(page, "@VERSION@", argv[3]);
  ReplaceAll(page, "@DATE@", argv[4]);
  std::ofstream output(argv[2], std::ios::binary | std::ios::trunc);
  output << page;
  output.close();
  if (!output) {
    std::cerr << "write_man_page: cannot write " << argv[2] << "\n";
    return 1;
  }
  return 0;
}
