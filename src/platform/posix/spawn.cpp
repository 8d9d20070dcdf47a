/*
 * Starts another copy of the running program with the caller's arguments and lets the caller poll,
 * without blocking, until that copy has ended.
 */
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/platform.h"

extern char** environ;

int SpawnSelf(char* const* arguments) {
  char executable[4096];
  const ssize_t length = readlink("/proc/self/exe", executable, sizeof executable - 1);
  if (length <= 0) return -1;
  executable[length] = '\0';
  int count = 0;
  while (arguments[count] != nullptr && count < SPAWN_ARGUMENTS_MAX) count++;
  if (arguments[count] != nullptr) return -1;
  char* argv[SPAWN_ARGUMENTS_MAX + 2];
  argv[0] = executable;
  // Runs to count inclusive, so the terminating null is copied too; with the path in front, that
  // fills at most SPAWN_ARGUMENTS_MAX + 2 slots.
  for (int i = 0; i <= count; i++) argv[i + 1] = arguments[i];
  pid_t child = -1;
  // Same process group: a signal to the group reaches the copies too.
  const int failed = posix_spawn(&child, executable, nullptr, nullptr, argv, environ);
  return failed ? -1 : int(child);
}

bool SpawnedEnded(int processId, int& exitCode) {
  int status = 0;
  const pid_t result = waitpid(pid_t(processId), &status, WNOHANG);
  if (result == 0) return false;
  // A failed waitpid also counts as ended, with -1; a copy killed by signal 9 gives 137.
  exitCode = result < 0 ? -1 : WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return true;
}
