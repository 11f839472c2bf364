// A stand-in reset program for the tests. It records what it was started with and what it
// reads from its terminal, each read with its CLOCK_MONOTONIC time in microseconds:
//
//   key_recorder <record file> [exit-now | <arguments>...]
//
// The record file gets "cwd <directory>", "tty <0|1>", one "arg <text>" line per argument,
// then one "read <microseconds> <bytes, escaped>" line per read, and "end" when it stops
// (a line "exit" was read, its terminal closed, nothing came for 3 s, or 30 s passed).
// With "exit-now" it records its start and ends at once.
#include <poll.h>
#include <time.h>
#include <unistd.h>

#include <climits>
#include <cstdint>
#include <cstdio>
#include <string>

namespace {

int64_t NowMicroseconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * 1'000'000 + now.tv_nsec / 1000;
}

std::string Escaped(const char* bytes, size_t count) {
  std::string text;
  for (size_t i = 0; i < count; ++i) {
    const auto c = static_cast<unsigned char>(bytes[i]);
    if (c == '\\') {
      text += "\\\\";
    } else if (c < 32 || c > 126) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02x", c);
      text += hex;
    } else {
      text.push_back(static_cast<char>(c));
    }
  }
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  FILE* record = std::fopen(argv[1], "w");
  if (record == nullptr) return 2;
  char directory[PATH_MAX];
  std::fprintf(record, "cwd %s\n", getcwd(directory, sizeof directory) ? directory : "?");
  std::fprintf(record, "tty %d\n", isatty(STDIN_FILENO) ? 1 : 0);
  for (int i = 2; i < argc; ++i)
    std::fprintf(record, "arg %s\n", argv[i]);
  std::fflush(record);
  if (argc > 2 && std::string(argv[2]) == "exit-now") {
    std::fprintf(record, "end\n");
    std::fclose(record);
    return 0;
  }

  const int64_t started = NowMicroseconds();
  std::string line;
  for (;;) {
    pollfd entry{STDIN_FILENO, POLLIN, 0};
    if (poll(&entry, 1, 3000) <= 0) break;
    char buffer[512];
    const ssize_t count = read(STDIN_FILENO, buffer, sizeof buffer);
    if (count <= 0) break;
    std::fprintf(record, "read %lld %s\n", static_cast<long long>(NowMicroseconds()),
                 Escaped(buffer, static_cast<size_t>(count)).c_str());
    std::fflush(record);
    line.append(buffer, static_cast<size_t>(count));
    if (line.find("exit\n") != std::string::npos || line.find("exit\r") != std::string::npos) break;
    if (NowMicroseconds() - started > 30'000'000) break;
  }
  std::fprintf(record, "end\n");
  std::fclose(record);
  return 0;
}
