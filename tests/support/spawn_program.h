// Starts another program with exactly the environment given, for the tests and benches that
// run the real program. Free of GoogleTest.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

namespace vantrel {

// Starts arguments[0] with `arguments` and `environment`, its standard input from /dev/null;
// `redirect` adds where its standard output and error go. The child's pid, or -1.
inline pid_t SpawnProgram(std::vector<std::string> arguments, std::vector<std::string> environment,
                          const std::function<void(posix_spawn_file_actions_t&)>& redirect) {
  std::vector<char*> argp;
  for (std::string& argument : arguments)
    argp.push_back(argument.data());
  argp.push_back(nullptr);
  std::vector<char*> envp;
  for (std::string& entry : environment)
    envp.push_back(entry.data());
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  redirect(actions);
  pid_t pid = -1;
  if (posix_spawn(&pid, argp[0], &actions, nullptr, argp.data(), envp.data()) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

}  // namespace vantrel
