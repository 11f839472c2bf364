#include "serial/posix_serial_device.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

#include "support/errno_text.h"
#include "support/realtime_thread.h"

namespace vantrel {
namespace {

// "<path>: [<step>: ]<errno text>[ - <what to do>]"
std::string DescribeFailure(const std::string& path, const char* step, int code) {
  std::string sentence = path + ": ";
  if (step != nullptr) sentence += std::string(step) + ": ";
  sentence += ErrnoText(code);
  switch (code) {
    case EACCES:
    case EPERM:
      sentence +=
          " - add the user to the dialout group (sudo usermod -aG dialout $USER), then log in "
          "again";
      break;
    case EBUSY:
    case EWOULDBLOCK:
      sentence += " - another program holds the port";
      break;
    case ENOTTY:
      sentence += " - not a serial port";
      break;
    default:
      break;
  }
  return sentence;
}

VANTREL_SEND_PATH bool ChangeLines(int fd, unsigned long request, int lines) {
  int result;
  do {
    result = ::ioctl(fd, request, &lines);
  } while (result != 0 && errno == EINTR);
  return result == 0;
}

class PosixSerialDevice final : public SerialDevice {
 public:
  explicit PosixSerialDevice(int fd) : fd_(fd) {}
  ~PosixSerialDevice() override {
    if (fd_ >= 0) ::close(fd_);
  }
  PosixSerialDevice(const PosixSerialDevice&) = delete;
  PosixSerialDevice& operator=(const PosixSerialDevice&) = delete;

  VANTREL_SEND_PATH bool SetDtr(bool on) override { return SetLine(TIOCM_DTR, on); }
  VANTREL_SEND_PATH bool SetRts(bool on) override { return SetLine(TIOCM_RTS, on); }

  // Linux releases the descriptor even when close() reports an error, so a failure is
  // reported once and a second Close() succeeds instead of failing forever.
  bool Close() override {
    if (fd_ < 0) return true;
    const int fd = fd_;
    fd_ = -1;
    return ::close(fd) == 0 || errno == EINTR;
  }

 private:
  VANTREL_SEND_PATH bool SetLine(int line, bool on) {
    return fd_ >= 0 && ChangeLines(fd_, on ? TIOCMBIS : TIOCMBIC, line);
  }

  int fd_;
};

// 4800 baud, 8 data bits, no parity, one stop bit, raw, no hardware or software flow
// control, the modem status lines ignored.
bool Configure(int fd) {
  termios settings{};
  if (::tcgetattr(fd, &settings) != 0) return false;
  ::cfmakeraw(&settings);
  settings.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | CSTOPB | CRTSCTS);
  settings.c_cflag |= CS8 | CLOCAL | CREAD;
  settings.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
  settings.c_cc[VMIN] = 0;
  settings.c_cc[VTIME] = 0;
  if (::cfsetispeed(&settings, B4800) != 0 || ::cfsetospeed(&settings, B4800) != 0) return false;
  return ::tcsetattr(fd, TCSANOW, &settings) == 0;
}

}  // namespace

std::unique_ptr<SerialDevice> PosixDeviceOpener::Open(const std::string& path, std::string& error) {
  error.clear();
  const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    error = DescribeFailure(path, nullptr, errno);
    return nullptr;
  }
  // The device object closes the descriptor on every failure below.
  auto device = std::make_unique<PosixSerialDevice>(fd);
  auto fail = [&](const char* step) -> std::unique_ptr<SerialDevice> {
    error = DescribeFailure(path, step, errno);
    return nullptr;
  };
  // The lock keeps out programs that honour it (and root, whom TIOCEXCL does not stop);
  // TIOCEXCL keeps out every later open() by anyone else.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) return fail(nullptr);
  if (::ioctl(fd, TIOCEXCL) != 0) return fail(nullptr);
  if (::tcflush(fd, TCIOFLUSH) != 0) return fail("cannot purge");
  if (!Configure(fd)) return fail("cannot set 4800 8N1");
  if (!ChangeLines(fd, TIOCMBIC, TIOCM_DTR | TIOCM_RTS)) return fail("cannot clear DTR and RTS");
  return device;
}

}  // namespace vantrel
