#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <initializer_list>

#include "platform/platform.h"

namespace {

constexpr char DONE_LINE[] = "done";

int reportDescriptor = -1;  // in the child: the write end of its report pipe

void WriteAll(int descriptor, const char* text, size_t length) {
  while (length > 0) {
    const ssize_t written = write(descriptor, text, length);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;
    text += written;
    length -= size_t(written);
  }
}

// The child must die of its own faults: the parent's handlers would remove the instance's shared
// names and pipes, which the parent still uses. Nothing of it may reach the protocol channel. It
// ends with its parent, even when it hangs: the system kills it then.
[[noreturn]] void RunChild(void (*work)(), pid_t parent) {
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (getppid() != parent) _exit(1);  // the parent died before the line above
  for (int signalNumber : {SIGSEGV, SIGBUS, SIGFPE, SIGABRT, SIGILL, SIGINT, SIGTERM, SIGHUP})
    signal(signalNumber, SIG_DFL);
  const int nowhere = open("/dev/null", O_WRONLY);
  if (nowhere >= 0) dup2(nowhere, 1);
  work();
  ReportFromChild(DONE_LINE);
  _exit(0);
}

// Keeps the last complete line of what has arrived; a line that does not fit is cut.
void TakeLines(const char* data, size_t length, char* pending, size_t& pendingLength, char* lastLine, int capacity) {
  for (size_t i = 0; i < length; i++) {
    if (data[i] != '\n') {
      if (pendingLength + 1 < size_t(capacity)) pending[pendingLength++] = data[i];
      continue;
    }
    std::memcpy(lastLine, pending, pendingLength);
    lastLine[pendingLength] = '\0';
    pendingLength = 0;
  }
}

}  // namespace

void ReportFromChild(const char* line) {
  if (reportDescriptor < 0) return;
  WriteAll(reportDescriptor, line, std::strlen(line));
  WriteAll(reportDescriptor, "\n", 1);
}

// The forked child has the parent's memory, `state` among it.
bool RunIsolated(void (*work)(), int quietLimitMs, char* lastLine, int capacity, const IsolatedState*, int) {
  lastLine[0] = '\0';
  int report[2];
  if (capacity < 2 || pipe(report) != 0) return false;
  const pid_t parent = getpid();
  const pid_t child = fork();
  if (child < 0) {
    close(report[0]);
    close(report[1]);
    return false;
  }
  if (child == 0) {
    close(report[0]);
    reportDescriptor = report[1];
    RunChild(work, parent);
  }
  close(report[1]);
  char pending[256];
  size_t pendingLength = 0;
  for (;;) {
    pollfd ready{report[0], POLLIN, 0};
    const int polled = poll(&ready, 1, quietLimitMs);
    if (polled < 0 && errno == EINTR) continue;
    if (polled <= 0) {
      kill(child, SIGKILL);  // silent for too long: it hangs
      break;
    }
    char data[512];
    const ssize_t got = read(report[0], data, sizeof data);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    TakeLines(data, size_t(got), pending, pendingLength, lastLine, capacity < 256 ? capacity : 256);
  }
  close(report[0]);
  // Reaped here, or by the system when the worker start has set SIGCHLD to be ignored.
  while (waitpid(child, nullptr, 0) < 0 && errno == EINTR) {}
  return std::strcmp(lastLine, DONE_LINE) == 0;
}

bool RunIsolatedChild(int, char**, int&) { return false; }
