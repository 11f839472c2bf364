// Where the program keeps its files. The settings file, the tracking file and the error
// log live in one program directory: the executable's own directory when we may write
// there (a copy unpacked into a home folder), otherwise the user's configuration directory
// (a packaged install under /usr or /opt). VANTREL_HOME overrides both.
#pragma once

#include <functional>
#include <optional>
#include <string>

namespace vantrel {

// The fixed program name: the settings and tracking file names are built from it, never
// from the executable's actual name.
inline constexpr const char* kProgramName = "Vantrel";

// What the directory choice reads from the system; tests inject their own.
struct ProgramEnvironment {
  // The value of an environment variable, nullopt when it is not set.
  std::function<std::optional<std::string>(const std::string& name)> variable;
  // True when the directory exists and files may be created in it.
  std::function<bool(const std::string& directory)> writable;

  // The process environment and access(2).
  static ProgramEnvironment System();
};

class ProgramFiles {
 public:
  // Chooses the program directory for the executable at `executablePath` and creates it
  // (mode 0700, parents included) when it is a configuration directory that does not exist
  // yet. Whether that worked is in DirectoryReady().
  static ProgramFiles Locate(const std::string& executablePath,
                             const ProgramEnvironment& environment);
  // The running executable (/proc/self/exe) and the process environment.
  static ProgramFiles ForThisProcess();
  // Full path of the running executable, empty when it cannot be found.
  static std::string CurrentExecutablePath();

  // The program directory, always ending in '/'.
  const std::string& Directory() const { return directory_; }
  bool DirectoryReady() const { return directoryReady_; }
  const std::string& ExecutablePath() const { return executablePath_; }
  // The executable's file name without its directory ("vantrel").
  const std::string& BaseName() const { return baseName_; }

  // "Vantrel.ini": the name File Save refuses as an output file.
  std::string SettingsName() const;
  // "<dir>/Vantrel.ini"
  std::string SettingsPath() const;
  // "<dir>/VantrelTrackingFile.txt"
  std::string TrackingPath() const;
  // "<dir>/<base name>_log.csv"; a base name ending in ".exe" (any case) loses it first.
  std::string LogPath() const;

 private:
  std::string executablePath_;
  std::string baseName_;
  std::string directory_;
  bool directoryReady_ = false;
};

}  // namespace vantrel
