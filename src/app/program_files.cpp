/*
 * Works out where the program's settings, tracking file and log live, and builds their paths.
 * Locate takes the executable path and an injected environment (variable lookup and a writability
 * test). It picks the first of: VANTREL_HOME; the executable's own directory, when writable and
 * not under /usr/, /bin/ or /sbin/; the XDG or ~/.config directory; and finally the executable's
 * directory anyway. It then creates the chosen directory if needed and records whether that
 * worked, and the path getters append fixed names to it.
 */
#include "app/program_files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "support/text.h"

namespace vantrel {
namespace {

// An empty directory becomes "/"; "a" becomes "a/", and "a/" is returned unchanged.
std::string WithSlash(std::string directory) {
  if (directory.empty() || directory.back() != '/') directory.push_back('/');
  return directory;
}

bool IsDirectory(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// mkdir -p with mode 0700 for every directory it creates.
bool MakeDirectories(const std::string& directory) {
  if (directory.empty()) return false;
  // The search starts at index 1 so a leading '/' gives no empty prefix: "/a/b/c" creates "/a" and
  // "/a/b" here and "/a/b/c" below, and EEXIST on any of them is accepted.
  for (size_t slash = directory.find('/', 1); slash != std::string::npos;
       slash = directory.find('/', slash + 1)) {
    const std::string part = directory.substr(0, slash);
    if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
  }
  if (::mkdir(directory.c_str(), 0700) != 0 && errno != EEXIST) return false;
  // mkdir also reports EEXIST when a plain file has the name, so the result is confirmed to be a
  // directory.
  return IsDirectory(directory);
}

std::optional<std::string> NonEmpty(const ProgramEnvironment& environment, const char* name) {
  if (!environment.variable) return std::nullopt;
  std::optional<std::string> value = environment.variable(name);
  // A variable set to the empty string counts as unset.
  if (value && value->empty()) return std::nullopt;
  return value;
}

// $XDG_CONFIG_HOME/vantrel, or ~/.config/vantrel; a relative XDG_CONFIG_HOME is ignored, as
// the XDG base directory rules require.
std::optional<std::string> ConfigDirectory(const ProgramEnvironment& environment) {
  std::optional<std::string> base = NonEmpty(environment, "XDG_CONFIG_HOME");
  // front() is safe because NonEmpty never returns an empty value.
  if (base && base->front() == '/') return WithSlash(*base) + "vantrel";
  std::optional<std::string> home = NonEmpty(environment, "HOME");
  if (home) return WithSlash(*home) + ".config/vantrel";
  return std::nullopt;
}

// The system's program directories (/usr/bin, /usr/local/bin, /bin, ...): an installed copy
// keeps its files in the user's configuration directory even when it runs as root, who may
// write there.
bool IsSystemDirectory(const std::string& directory) {
  // The executable directory always ends in '/', so "/bin/" itself matches while "/binx/" does
  // not.
  for (const char* prefix : {"/usr/", "/bin/", "/sbin/"})
    if (directory.starts_with(prefix)) return true;
  return false;
}

}  // namespace

ProgramEnvironment ProgramEnvironment::System() {
  ProgramEnvironment environment;
  environment.variable = [](const std::string& name) -> std::optional<std::string> {
    const char* value = std::getenv(name.c_str());
    if (value == nullptr) return std::nullopt;
    return std::string(value);
  };
  environment.writable = [](const std::string& directory) {
    // Creating files in a directory needs both write and search permission on it.
    return IsDirectory(directory) && ::access(directory.c_str(), W_OK | X_OK) == 0;
  };
  return environment;
}

ProgramFiles ProgramFiles::Locate(const std::string& executablePath,
                                  const ProgramEnvironment& environment) {
  ProgramFiles files;
  files.executablePath_ = executablePath;
  // Without a slash, as with an empty path, the base name is the whole path and the directory is
  // "./"; "/opt/v/vantrel" gives "vantrel" and "/opt/v/".
  const size_t slash = executablePath.rfind('/');
  files.baseName_ = slash == std::string::npos ? executablePath : executablePath.substr(slash + 1);
  const std::string executableDirectory =
      slash == std::string::npos ? std::string("./") : executablePath.substr(0, slash + 1);

  std::string chosen;
  if (std::optional<std::string> home = NonEmpty(environment, "VANTREL_HOME")) {
    chosen = *home;
  } else if (environment.writable && !IsSystemDirectory(executableDirectory) &&
             environment.writable(executableDirectory)) {
    chosen = executableDirectory;
  } else if (std::optional<std::string> config = ConfigDirectory(environment)) {
    chosen = *config;
  } else {
    chosen = executableDirectory;  // nowhere better; writes will report their failure
  }
  std::string withoutSlash = chosen;
  // Trailing slashes are dropped for stat and mkdir, but a lone "/" is kept.
  while (withoutSlash.size() > 1 && withoutSlash.back() == '/')
    withoutSlash.pop_back();
  files.directoryReady_ = IsDirectory(withoutSlash) || MakeDirectories(withoutSlash);
  files.directory_ = WithSlash(chosen);
  return files;
}

std::string ProgramFiles::CurrentExecutablePath() {
  std::string buffer(4096, '\0');
  // readlink writes no terminator and returns the byte count, so the buffer is cut to that length;
  // a failure gives "".
  const ssize_t length = ::readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
  if (length <= 0) return {};
  buffer.resize(static_cast<size_t>(length));
  return buffer;
}

ProgramFiles ProgramFiles::ForThisProcess() {
  return Locate(CurrentExecutablePath(), ProgramEnvironment::System());
}

std::string ProgramFiles::SettingsName() const {
  return std::string(kProgramName) + ".ini";
}

std::string ProgramFiles::SettingsPath() const {
  return directory_ + SettingsName();
}

std::string ProgramFiles::TrackingPath() const {
  return directory_ + kProgramName + "TrackingFile.txt";
}

std::string ProgramFiles::LogPath() const {
  std::string name = baseName_;
  // "vantrel.EXE" in "/opt/v/" gives "/opt/v/vantrel_log.csv".
  if (name.size() >= 4 &&
      EqualsIgnoringCase(std::string_view(name).substr(name.size() - 4), ".exe"))
    name.resize(name.size() - 4);
  return directory_ + name + "_log.csv";
}

}  // namespace vantrel
