// Which running copy of the program this is. Each copy holds an exclusive lock on one of
// ten lock files in the user's private runtime directory; the kernel drops the lock when a
// copy ends, even when it crashes, so a stale file never blocks a new first copy.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace vantrel {

// "<XDG_RUNTIME_DIR or /tmp>/vantrel-<user>", created with mode 0700 when missing.
// Refuses (nullopt, with `error` set) a directory that is a link, belongs to someone else
// or can be entered by others.
std::optional<std::string> PrivateRuntimeDirectory(std::string& error);

// The name that the locks and the hand-over socket of copies sharing one program
// directory share: "<baseName>-<8 hex digits of the directory>". Copies with different
// program directories (VANTREL_HOME) are independent of each other.
std::string InstanceName(const std::string& baseName, const std::string& programDirectory);

class InstanceLock {
 public:
  static constexpr int32_t kMaxInstances = 10;
  static constexpr int32_t kCascadeStep = 25;

  InstanceLock() = default;
  InstanceLock(InstanceLock&& other) noexcept;
  InstanceLock& operator=(InstanceLock&& other) noexcept;
  InstanceLock(const InstanceLock&) = delete;
  InstanceLock& operator=(const InstanceLock&) = delete;
  ~InstanceLock();

  // Takes the first free of "<directory>/<name>.<n>.lock", n = 0..9. Every held lock
  // before it adds 25 pixels to the cascade offset; when all ten are held the instance
  // number is 10 and no lock is taken.
  static InstanceLock Acquire(const std::string& directory, const std::string& name);

  int32_t InstanceNumber() const { return instanceNumber_; }
  int32_t CascadeOffset() const { return cascadeOffset_; }

 private:
  int fd_ = -1;
  int32_t instanceNumber_ = 1;
  int32_t cascadeOffset_ = 0;
};

}  // namespace vantrel
