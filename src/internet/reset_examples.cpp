/*
 * Builds the two reset examples for the setup dialog and hands them out in turn. The telnet
 * example starts with a bare program name and gets a full path when plink or telnet is found on
 * the search path. The second always runs this program's own executable. ResetExampleToggle
 * alternates between them, starting with the first.
 */
#include "internet/reset_examples.h"

#include <filesystem>
#include <optional>
#include <string_view>

namespace vantrel {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kGatewayAddress = "192.168.1.1";

// The first executable file `name` in the directories of `searchPath`.
std::optional<std::string> FindOnSearchPath(const std::string& name,
                                            const std::string& searchPath) {
  // Splits `searchPath` on ':' by hand. Letting `start` run one past the size ends the loop, so
  // "a:b:" yields "a", "b" and a last empty entry, which is skipped.
  size_t start = 0;
  while (start <= searchPath.size()) {
    size_t end = searchPath.find(':', start);
    if (end == std::string::npos) end = searchPath.size();
    const std::string directory = searchPath.substr(start, end - start);
    start = end + 1;
    if (directory.empty()) continue;  // the current directory is never searched
    const fs::path candidate = fs::path(directory) / name;
    std::error_code error;
    const fs::file_status status = fs::status(candidate, error);
    constexpr fs::perms kExecutable =
        fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec;
    if (!error && fs::is_regular_file(status) &&
        (status.permissions() & kExecutable) != fs::perms::none)
      return candidate.string();
  }
  return std::nullopt;
}

}  // namespace

std::array<ResetExample, 2> ResetExamples(const std::string& executablePath,
                                          const std::string& searchPath) {
  ResetExample telnet{"Reset Protocol Example: 1", "telnet", std::string(kGatewayAddress),
                      "gkndb fwfwq hmjbdj"};
  if (std::optional<std::string> plink = FindOnSearchPath("plink", searchPath)) {
    // plink needs the -telnet switch before the host, while plain telnet takes the host alone.
    telnet.program = *plink;
    telnet.command = "-telnet " + std::string(kGatewayAddress);
  } else if (std::optional<std::string> found = FindOnSearchPath("telnet", searchPath)) {
    telnet.program = *found;
  }
  ResetExample own{"Reset Protocol Example: 2", executablePath, "B1 Off Delay 3000 B1 On", ""};
  return {telnet, own};
}

const ResetExample& ResetExampleToggle::TakeNext() {
  const ResetExample& example = examples_[static_cast<size_t>(next_)];
  next_ = 1 - next_;
  return example;
}

}  // namespace vantrel
