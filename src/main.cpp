#include <QCoreApplication>
#include <cstdio>
#include <string>
#include <vector>

#include "app/program_options.h"
#include "program/program_runner.h"

int main(int argc, char** argv) {
  std::vector<std::string> arguments(argv + 1, argv + argc);
  const vantrel::ProgramOptions options = vantrel::ParseProgramOptions(arguments);
  if (!options.error.empty()) {
    std::fprintf(stderr, "vantrel: %s\n%s", options.error.c_str(),
                 vantrel::UsageText("vantrel").c_str());
    return 2;
  }
  if (options.help) {
    std::fputs(vantrel::UsageText("vantrel").c_str(), stdout);
    return 0;
  }
  if (options.version) {
    std::printf("vantrel %s\n", VANTREL_VERSION);
    return 0;
  }
  QCoreApplication application(argc, argv);
  QCoreApplication::setApplicationName("vantrel");
  return vantrel::RunProgram(options);
}
