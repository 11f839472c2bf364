// Turns the calling process, for the rest of its life, into one that may not raise a thread
// to real-time priority: RLIMIT_RTPRIO 0 and, when it runs as root, the user nobody with no
// capabilities at all. For a forked child that must see what an ordinary user sees on a
// machine where the tests or benches run as root. `handOver`, when given, is a file the
// process still has to write afterwards; it is given to nobody first.
#pragma once

#include <grp.h>
#include <sys/resource.h>
#include <unistd.h>

namespace vantrel {

inline bool BecomeUnprivileged(const char* handOver = nullptr) {
  constexpr uid_t kNobody = 65534;
  const rlimit none{0, 0};
  if (setrlimit(RLIMIT_RTPRIO, &none) != 0) return false;
  if (geteuid() != 0) return true;
  if (handOver != nullptr && chown(handOver, kNobody, kNobody) != 0) return false;
  // Leaving uid 0 for good clears every capability, CAP_SYS_NICE among them.
  return setgroups(0, nullptr) == 0 && setresgid(kNobody, kNobody, kNobody) == 0 &&
         setresuid(kNobody, kNobody, kNobody) == 0;
}

}  // namespace vantrel
