/*
 * Finds a per-user private directory and an instance name, and takes one of ten numbered lock
 * files. PrivateRuntimeDirectory creates or checks the directory, InstanceName derives a stable
 * suffix from the program directory, and Acquire probes the lock files in order. InstanceLock owns
 * the descriptor whose flock marks this copy as running, closing it on destruction or when another
 * lock is moved over it.
 */
#include "app/instance_lock.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace vantrel {

std::optional<std::string> PrivateRuntimeDirectory(std::string& error) {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  // An unset or empty XDG_RUNTIME_DIR falls back to /tmp.
  std::string base = runtime != nullptr && *runtime != '\0' ? runtime : "/tmp";
  // Without a password entry the numeric user id names the directory.
  std::string user = std::to_string(getuid());
  if (const passwd* entry = getpwuid(getuid()); entry != nullptr && entry->pw_name != nullptr) {
    user = entry->pw_name;
  }
  std::string directory = base + "/vantrel-" + user;
  // EEXIST is accepted here; the lstat check below decides whether the existing path may be used.
  if (mkdir(directory.c_str(), 0700) != 0 && errno != EEXIST) {
    error = "cannot create " + directory + ": " + std::strerror(errno);
    return std::nullopt;
  }
  struct stat status {};
  // lstat does not follow links, so a link in the directory's place is not a directory and is
  // refused.
  if (lstat(directory.c_str(), &status) != 0) {
    error = "cannot read " + directory + ": " + std::strerror(errno);
    return std::nullopt;
  }
  // Any group or other permission bit refuses it.
  if (!S_ISDIR(status.st_mode) || status.st_uid != getuid() || (status.st_mode & 077) != 0) {
    error = directory + " is not a private directory of this user";
    return std::nullopt;
  }
  return directory;
}

std::string InstanceName(const std::string& baseName, const std::string& programDirectory) {
  // FNV-1a: the same on every build and machine, unlike std::hash.
  uint32_t hash = 2166136261u;
  for (const char c : programDirectory) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 16777619u;
  }
  char key[9];
  // Eight hex digits and the terminator fill key's nine bytes.
  std::snprintf(key, sizeof key, "%08x", hash);
  return baseName + "-" + key;
}

InstanceLock::InstanceLock(InstanceLock&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      instanceNumber_(other.instanceNumber_),
      cascadeOffset_(other.cascadeOffset_) {}

InstanceLock& InstanceLock::operator=(InstanceLock&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) close(fd_);
    fd_ = std::exchange(other.fd_, -1);
    instanceNumber_ = other.instanceNumber_;
    cascadeOffset_ = other.cascadeOffset_;
  }
  return *this;
}

InstanceLock::~InstanceLock() {
  if (fd_ >= 0) close(fd_);
}

InstanceLock InstanceLock::Acquire(const std::string& directory, const std::string& name) {
  InstanceLock lock;
  // Stays 10 when every lock file is held or cannot be opened.
  lock.instanceNumber_ = kMaxInstances;
  for (int32_t n = 0; n < kMaxInstances; ++n) {
    const std::string path = directory + "/" + name + "." + std::to_string(n) + ".lock";
    // O_NOFOLLOW refuses a link at the lock path; O_CLOEXEC keeps started programs from inheriting
    // the descriptor and with it the lock.
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) == 0) {
      lock.fd_ = fd;
      lock.instanceNumber_ = n + 1;
      return lock;
    }
    if (fd >= 0) close(fd);
    // Example: locks 0 and 1 held, 2 free gives instance number 3 and offset 50.
    lock.cascadeOffset_ += kCascadeStep;
  }
  return lock;
}

}  // namespace vantrel
