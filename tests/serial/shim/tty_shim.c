/* A recording stand-in for a serial port, loaded with LD_PRELOAD. A pseudo-terminal has no
 * DTR or RTS (TIOCMBIS fails with ENOTTY), so the real line driver can only be run against
 * real hardware or against this: a made-up device path whose open, close, ioctl, flock,
 * tcgetattr, tcsetattr and tcflush are answered here the way a Linux serial port answers
 * them, while every other path and descriptor goes to the C library (dlsym RTLD_NEXT).
 *
 * Build target: vantrel_tty_shim (tests/serial/CMakeLists.txt), $<TARGET_FILE:...>.
 * Environment:
 *   VANTREL_TTY_SHIM_PATH  the fake device's path (default /dev/vantrel-test-tty)
 *   VANTREL_TTY_SHIM_LOG   the log file; appended to, created when missing. Without it
 *                          nothing is recorded, the device still works.
 *   VANTREL_TTY_SHIM_FAIL  calls to fail, "call:ERRNO[,call:ERRNO...]", e.g.
 *                          "open:EACCES" or "tcsetattr:EIO". Calls: open, flock, TIOCEXCL,
 *                          tcflush, tcgetattr, tcsetattr, TIOCMBIS, TIOCMBIC, close.
 *                          Errors: EACCES EPERM EBUSY EIO ENOENT ENOTTY EAGAIN EINTR.
 *   VANTREL_TTY_SHIM_ROOT  "1": act as for root, whom TIOCEXCL does not keep out
 *   Under AddressSanitizer the program also needs ASAN_OPTIONS=verify_asan_link_order=0.
 *
 * Use: LD_PRELOAD=<shim> VANTREL_TTY_SHIM_LOG=/tmp/lines.log <program>, where the program
 * opens /dev/vantrel-test-tty with PosixDeviceOpener (see line_driver.cpp). To reach it
 * through a SerialPort, bind a number (VANTREL_COM7=/dev/vantrel-test-tty) and select it
 * with SelectPort(7): the port list leaves the path out, since it exists for no one but
 * open(), so OC7 would move to the first listed port instead.
 *
 * Like the kernel: TIOCEXCL makes every further open fail with EBUSY until the last
 * descriptor is closed (unless VANTREL_TTY_SHIM_ROOT); flock(LOCK_EX | LOCK_NB) fails with EAGAIN
 * while another descriptor holds the lock; closing a descriptor releases its lock. Unlike the
 * kernel, both lines start clear at open and nothing else moves them.
 *
 * Log: one record per line, "<microseconds> <event> <details>", the time being
 * CLOCK_MONOTONIC (the clock RealClock reads). Records are buffered and written at each
 * close of the device, when the buffer fills and at exit.
 *   <us> open path=<path> flags=O_RDWR|O_NOCTTY|O_NONBLOCK|O_CLOEXEC fd=<n>
 *   <us> open path=<path> flags=... error=EBUSY
 *   <us> TIOCEXCL fd=<n>
 *   <us> flock fd=<n> op=LOCK_EX|LOCK_NB result=ok        (or result=EAGAIN)
 *   <us> tcflush fd=<n> queue=TCIOFLUSH
 *   <us> tcgetattr fd=<n>
 *   <us> tcsetattr fd=<n> when=TCSANOW ispeed=4800 ospeed=4800 csize=8 parity=none
 *        stopbits=1 clocal=1 cread=1 crtscts=0 ixon=0 ixoff=0 raw=1 vmin=0 vtime=0
 *   <us> DTR set | DTR clear | RTS set | RTS clear   one record per line per TIOCMBIS or
 *        TIOCMBIC call, whether or not the level changes (both lines in one call: two
 *        records with the same time, DTR first)
 *   <us> close fd=<n>
 *   <us> <call> fd=<n> error=<ERRNO>                  a failure injected by _FAIL
 */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#define SHIM_MAX_FDS 16
#define SHIM_BUFFER_SIZE (256 * 1024)

static pthread_mutex_t shim_mutex = PTHREAD_MUTEX_INITIALIZER;

static struct {
  int fds[SHIM_MAX_FDS]; /* open descriptors of the fake device, -1 when free */
  int lock_holder;       /* descriptor holding the flock, or -1 */
  int exclusive;
  int lines; /* TIOCM_DTR | TIOCM_RTS */
  struct termios settings;
  int initialised;
  int log_fd;
  size_t used;
  char buffer[SHIM_BUFFER_SIZE];
} shim;

static const struct {
  const char* name;
  int code;
} shim_errnos[] = {{"EACCES", EACCES}, {"EPERM", EPERM},   {"EBUSY", EBUSY},   {"EIO", EIO},
                   {"ENOENT", ENOENT}, {"ENOTTY", ENOTTY}, {"EAGAIN", EAGAIN}, {"EINTR", EINTR}};

static int (*real_open)(const char*, int, ...);
static int (*real_close)(int);
static int (*real_ioctl)(int, unsigned long, ...);
static int (*real_flock)(int, int);
static int (*real_tcgetattr)(int, struct termios*);
static int (*real_tcsetattr)(int, int, const struct termios*);
static int (*real_tcflush)(int, int);

static pthread_once_t shim_resolved = PTHREAD_ONCE_INIT;

static void shim_resolve_once(void) {
  real_close = (int (*)(int))dlsym(RTLD_NEXT, "close");
  real_ioctl = (int (*)(int, unsigned long, ...))dlsym(RTLD_NEXT, "ioctl");
  real_flock = (int (*)(int, int))dlsym(RTLD_NEXT, "flock");
  real_tcgetattr = (int (*)(int, struct termios*))dlsym(RTLD_NEXT, "tcgetattr");
  real_tcsetattr = (int (*)(int, int, const struct termios*))dlsym(RTLD_NEXT, "tcsetattr");
  real_tcflush = (int (*)(int, int))dlsym(RTLD_NEXT, "tcflush");
  real_open = (int (*)(const char*, int, ...))dlsym(RTLD_NEXT, "open");
}

static void shim_resolve(void) {
  pthread_once(&shim_resolved, shim_resolve_once);
}

static const char* shim_device_path(void) {
  const char* path = getenv("VANTREL_TTY_SHIM_PATH");
  return path != NULL && path[0] != '\0' ? path : "/dev/vantrel-test-tty";
}

static const char* shim_errno_name(int code) {
  for (size_t i = 0; i < sizeof shim_errnos / sizeof shim_errnos[0]; ++i) {
    if (shim_errnos[i].code == code) return shim_errnos[i].name;
  }
  return "EOTHER";
}

/* The errno to fail `call` with, or 0. */
static int shim_injected_failure(const char* call) {
  const char* list = getenv("VANTREL_TTY_SHIM_FAIL");
  size_t length = strlen(call);
  while (list != NULL && *list != '\0') {
    if (strncmp(list, call, length) == 0 && list[length] == ':') {
      const char* name = list + length + 1;
      size_t name_length = strcspn(name, ",");
      for (size_t i = 0; i < sizeof shim_errnos / sizeof shim_errnos[0]; ++i) {
        if (strlen(shim_errnos[i].name) == name_length &&
            strncmp(shim_errnos[i].name, name, name_length) == 0) {
          return shim_errnos[i].code;
        }
      }
      return EIO;
    }
    list = strchr(list, ',');
    if (list != NULL) ++list;
  }
  return 0;
}

static long long shim_now(void) {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return (long long)now.tv_sec * 1000000LL + now.tv_nsec / 1000;
}

static void shim_flush_locked(void) {
  if (shim.used == 0) return;
  if (shim.log_fd < 0) {
    const char* log_path = getenv("VANTREL_TTY_SHIM_LOG");
    if (log_path == NULL || log_path[0] == '\0') {
      shim.used = 0;
      return;
    }
    shim.log_fd = real_open(log_path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (shim.log_fd < 0) {
      shim.used = 0;
      return;
    }
  }
  size_t written = 0;
  while (written < shim.used) {
    ssize_t n = write(shim.log_fd, shim.buffer + written, shim.used - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    written += (size_t)n;
  }
  shim.used = 0;
}

static void shim_log_locked(long long time, const char* format, ...)
    __attribute__((format(printf, 2, 3)));

static void shim_log_locked(long long time, const char* format, ...) {
  char line[512];
  int length = snprintf(line, sizeof line, "%lld ", time);
  va_list args;
  va_start(args, format);
  length += vsnprintf(line + length, sizeof line - (size_t)length, format, args);
  va_end(args);
  if (length > (int)sizeof line - 2) length = (int)sizeof line - 2;
  line[length++] = '\n';
  if (shim.used + (size_t)length > sizeof shim.buffer) shim_flush_locked();
  memcpy(shim.buffer + shim.used, line, (size_t)length);
  shim.used += (size_t)length;
}

static void shim_init_locked(void) {
  if (shim.initialised) return;
  for (int i = 0; i < SHIM_MAX_FDS; ++i)
    shim.fds[i] = -1;
  shim.lock_holder = -1;
  shim.log_fd = -1;
  /* What a freshly opened serial port reports: 9600 baud, cooked. */
  memset(&shim.settings, 0, sizeof shim.settings);
  shim.settings.c_iflag = ICRNL | IXON;
  shim.settings.c_oflag = OPOST | ONLCR;
  shim.settings.c_cflag = CS8 | CREAD | HUPCL;
  shim.settings.c_lflag = ISIG | ICANON | ECHO | ECHOE | ECHOK | IEXTEN;
  cfsetispeed(&shim.settings, B9600);
  cfsetospeed(&shim.settings, B9600);
  shim.initialised = 1;
}

static int shim_slot_locked(int fd) {
  if (fd < 0) return -1;
  for (int i = 0; i < SHIM_MAX_FDS; ++i) {
    if (shim.fds[i] == fd) return i;
  }
  return -1;
}

static int shim_open_count_locked(void) {
  int count = 0;
  for (int i = 0; i < SHIM_MAX_FDS; ++i)
    count += shim.fds[i] >= 0;
  return count;
}

/* Whether `fd` is a descriptor of the fake device; takes the lock when it is. */
static int shim_enter(int fd) {
  pthread_mutex_lock(&shim_mutex);
  shim_resolve();
  shim_init_locked();
  if (shim_slot_locked(fd) >= 0) return 1;
  pthread_mutex_unlock(&shim_mutex);
  return 0;
}

static void shim_leave(void) {
  pthread_mutex_unlock(&shim_mutex);
}

static int shim_fail_locked(const char* call, int fd) {
  int code = shim_injected_failure(call);
  if (code == 0) return 0;
  shim_log_locked(shim_now(), "%s fd=%d error=%s", call, fd, shim_errno_name(code));
  errno = code;
  return 1;
}

static int shim_speed(speed_t speed) {
  switch (speed) {
    case B1200:
      return 1200;
    case B2400:
      return 2400;
    case B4800:
      return 4800;
    case B9600:
      return 9600;
    case B19200:
      return 19200;
    case B38400:
      return 38400;
    case B57600:
      return 57600;
    case B115200:
      return 115200;
    default:
      return -1;
  }
}

static int shim_csize(tcflag_t cflag) {
  switch (cflag & CSIZE) {
    case CS5:
      return 5;
    case CS6:
      return 6;
    case CS7:
      return 7;
    default:
      return 8;
  }
}

/* What cfmakeraw() clears. */
static int shim_is_raw(const struct termios* t) {
  const tcflag_t iflag = IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON;
  const tcflag_t lflag = ECHO | ECHONL | ICANON | ISIG | IEXTEN;
  return (t->c_iflag & iflag) == 0 && (t->c_oflag & OPOST) == 0 && (t->c_lflag & lflag) == 0;
}

static int shim_open(const char* path, int flags, mode_t mode, int has_mode) {
  shim_resolve();
  if (path == NULL || strcmp(path, shim_device_path()) != 0) {
    return has_mode ? real_open(path, flags, mode) : real_open(path, flags);
  }
  pthread_mutex_lock(&shim_mutex);
  shim_init_locked();
  long long time = shim_now();
  char names[96];
  snprintf(names, sizeof names, "%s%s%s%s",
           (flags & O_ACCMODE) == O_RDWR     ? "O_RDWR"
           : (flags & O_ACCMODE) == O_WRONLY ? "O_WRONLY"
                                             : "O_RDONLY",
           (flags & O_NOCTTY) ? "|O_NOCTTY" : "", (flags & O_NONBLOCK) ? "|O_NONBLOCK" : "",
           (flags & O_CLOEXEC) ? "|O_CLOEXEC" : "");
  int code = shim_injected_failure("open");
  const char* root = getenv("VANTREL_TTY_SHIM_ROOT");
  const int privileged = root != NULL && strcmp(root, "1") == 0;
  if (code == 0 && shim.exclusive && !privileged && shim_open_count_locked() > 0) code = EBUSY;
  int slot = -1;
  for (int i = 0; i < SHIM_MAX_FDS && slot < 0; ++i) {
    if (shim.fds[i] < 0) slot = i;
  }
  if (code == 0 && slot < 0) code = EMFILE;
  int fd = -1;
  if (code == 0) {
    fd = real_open("/dev/null", O_RDWR | (flags & O_CLOEXEC));
    if (fd < 0) code = errno;
  }
  if (code != 0) {
    shim_log_locked(time, "open path=%s flags=%s error=%s", path, names, shim_errno_name(code));
    pthread_mutex_unlock(&shim_mutex);
    errno = code;
    return -1;
  }
  if (shim_open_count_locked() == 0) shim.lines = 0;
  shim.fds[slot] = fd;
  shim_log_locked(time, "open path=%s flags=%s fd=%d", path, names, fd);
  pthread_mutex_unlock(&shim_mutex);
  return fd;
}

/* open and open64 take the mode only with O_CREAT or O_TMPFILE. */
static int shim_open_with_args(const char* path, int flags, va_list args) {
  int has_mode = (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE;
  mode_t mode = has_mode ? va_arg(args, mode_t) : 0;
  return shim_open(path, flags, mode, has_mode);
}

int open(const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  int fd = shim_open_with_args(path, flags, args);
  va_end(args);
  return fd;
}

int open64(const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  int fd = shim_open_with_args(path, flags, args);
  va_end(args);
  return fd;
}

/* What _FORTIFY_SOURCE builds call. */
int __open_2(const char* path, int flags) {
  return shim_open(path, flags, 0, 0);
}
int __open64_2(const char* path, int flags) {
  return shim_open(path, flags, 0, 0);
}

int close(int fd) {
  if (!shim_enter(fd)) return real_close(fd);
  int injected = shim_fail_locked("close", fd) ? errno : 0;
  shim.fds[shim_slot_locked(fd)] = -1;
  if (shim.lock_holder == fd) shim.lock_holder = -1;
  if (shim_open_count_locked() == 0) {
    shim.exclusive = 0;
    shim.lines = 0;
  }
  if (injected == 0) shim_log_locked(shim_now(), "close fd=%d", fd);
  /* Linux frees the descriptor even when close() fails, so an injected failure does too. */
  int result = real_close(fd);
  int code = result == 0 ? 0 : errno;
  shim_flush_locked();
  shim_leave();
  if (injected != 0) {
    errno = injected;
    return -1;
  }
  if (result != 0) errno = code;
  return result;
}

static int shim_modem_lines_locked(int fd, const char* call, int set, const int* bits) {
  long long time = shim_now();
  if (shim_fail_locked(call, fd)) return -1;
  if (bits == NULL) {
    errno = EFAULT;
    return -1;
  }
  if (*bits & TIOCM_DTR) shim_log_locked(time, "DTR %s", set ? "set" : "clear");
  if (*bits & TIOCM_RTS) shim_log_locked(time, "RTS %s", set ? "set" : "clear");
  int lines = *bits & (TIOCM_DTR | TIOCM_RTS);
  shim.lines = set ? (shim.lines | lines) : (shim.lines & ~lines);
  return 0;
}

int ioctl(int fd, unsigned long request, ...) {
  va_list args;
  va_start(args, request);
  void* argument = va_arg(args, void*);
  va_end(args);
  if (!shim_enter(fd)) return real_ioctl(fd, request, argument);
  int result = 0;
  switch (request) {
    case TIOCEXCL:
      if (shim_fail_locked("TIOCEXCL", fd)) {
        result = -1;
        break;
      }
      shim.exclusive = 1;
      shim_log_locked(shim_now(), "TIOCEXCL fd=%d", fd);
      break;
    case TIOCNXCL:
      shim.exclusive = 0;
      shim_log_locked(shim_now(), "TIOCNXCL fd=%d", fd);
      break;
    case TIOCMBIS:
      result = shim_modem_lines_locked(fd, "TIOCMBIS", 1, (const int*)argument);
      break;
    case TIOCMBIC:
      result = shim_modem_lines_locked(fd, "TIOCMBIC", 0, (const int*)argument);
      break;
    case TIOCMGET:
      if (argument == NULL) {
        errno = EFAULT;
        result = -1;
      } else {
        *(int*)argument = shim.lines;
      }
      break;
    default:
      shim_log_locked(shim_now(), "ioctl fd=%d request=0x%lx error=ENOTTY", fd, request);
      errno = ENOTTY;
      result = -1;
      break;
  }
  shim_leave();
  return result;
}

int flock(int fd, int operation) {
  if (!shim_enter(fd)) return real_flock(fd, operation);
  int result = 0;
  const char* op = (operation & LOCK_UN)   ? "LOCK_UN"
                   : (operation & LOCK_SH) ? "LOCK_SH"
                                           : "LOCK_EX";
  const char* nb = (operation & LOCK_NB) ? "|LOCK_NB" : "";
  if (shim_fail_locked("flock", fd)) {
    result = -1;
  } else if (operation & LOCK_UN) {
    if (shim.lock_holder == fd) shim.lock_holder = -1;
    shim_log_locked(shim_now(), "flock fd=%d op=%s%s result=ok", fd, op, nb);
  } else if (shim.lock_holder >= 0 && shim.lock_holder != fd) {
    /* Only non-blocking requests are modelled: a blocking one would wait forever here. */
    shim_log_locked(shim_now(), "flock fd=%d op=%s%s result=EAGAIN", fd, op, nb);
    errno = EAGAIN;
    result = -1;
  } else {
    shim.lock_holder = fd;
    shim_log_locked(shim_now(), "flock fd=%d op=%s%s result=ok", fd, op, nb);
  }
  shim_leave();
  return result;
}

int tcflush(int fd, int queue) {
  if (!shim_enter(fd)) return real_tcflush(fd, queue);
  int result = 0;
  if (shim_fail_locked("tcflush", fd)) {
    result = -1;
  } else {
    shim_log_locked(shim_now(), "tcflush fd=%d queue=%s", fd,
                    queue == TCIOFLUSH  ? "TCIOFLUSH"
                    : queue == TCIFLUSH ? "TCIFLUSH"
                                        : "TCOFLUSH");
  }
  shim_leave();
  return result;
}

int tcgetattr(int fd, struct termios* settings) {
  if (!shim_enter(fd)) return real_tcgetattr(fd, settings);
  int result = 0;
  if (shim_fail_locked("tcgetattr", fd)) {
    result = -1;
  } else {
    *settings = shim.settings;
    shim_log_locked(shim_now(), "tcgetattr fd=%d", fd);
  }
  shim_leave();
  return result;
}

int tcsetattr(int fd, int when, const struct termios* settings) {
  if (!shim_enter(fd)) return real_tcsetattr(fd, when, settings);
  int result = 0;
  if (shim_fail_locked("tcsetattr", fd)) {
    result = -1;
  } else {
    const tcflag_t c = settings->c_cflag;
    shim.settings = *settings;
    shim_log_locked(shim_now(),
                    "tcsetattr fd=%d when=%s ispeed=%d ospeed=%d csize=%d parity=%s stopbits=%d "
                    "clocal=%d cread=%d crtscts=%d ixon=%d ixoff=%d raw=%d vmin=%d vtime=%d",
                    fd,
                    when == TCSANOW     ? "TCSANOW"
                    : when == TCSADRAIN ? "TCSADRAIN"
                                        : "TCSAFLUSH",
                    shim_speed(cfgetispeed(settings)), shim_speed(cfgetospeed(settings)),
                    shim_csize(c), (c & PARENB) ? ((c & PARODD) ? "odd" : "even") : "none",
                    (c & CSTOPB) ? 2 : 1, (c & CLOCAL) != 0, (c & CREAD) != 0, (c & CRTSCTS) != 0,
                    (settings->c_iflag & IXON) != 0, (settings->c_iflag & IXOFF) != 0,
                    shim_is_raw(settings), settings->c_cc[VMIN], settings->c_cc[VTIME]);
  }
  shim_leave();
  return result;
}

__attribute__((destructor)) static void shim_finish(void) {
  pthread_mutex_lock(&shim_mutex);
  shim_resolve();
  shim_flush_locked();
  pthread_mutex_unlock(&shim_mutex);
}
