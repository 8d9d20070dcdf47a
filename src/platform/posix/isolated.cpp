#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <initializer_list>

#include "platform/childlines.h"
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
// names and pipes, which the parent still uses. Nothing of it may reach the protocol channel, nor
// the GUI's log on standard error: what a library says about a file it fails on, the parent
// tells in its own words. It ends with its parent, even when it hangs: the system kills it then.
[[noreturn]] void RunChild(void (*work)(), pid_t parent) {
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (getppid() != parent) _exit(1);  // the parent died before the line above
  for (int signalNumber : {SIGSEGV, SIGBUS, SIGFPE, SIGABRT, SIGILL, SIGINT, SIGTERM, SIGHUP})
    signal(signalNumber, SIG_DFL);
  const int nowhere = open("/dev/null", O_WRONLY);
  if (nowhere >= 0) {
    dup2(nowhere, 1);
    dup2(nowhere, 2);
  }
  work();
  ReportFromChild(DONE_LINE);
  _exit(0);
}

// Starts a child with a report pipe; its pid, or -1 (with nothing left open).
pid_t StartChild(void (*work)(), int& reportPipe) {
  int report[2];
  if (pipe(report) != 0) return -1;
  const pid_t parent = getpid();
  const pid_t child = fork();
  if (child < 0) {
    close(report[0]);
    close(report[1]);
    return -1;
  }
  if (child == 0) {
    close(report[0]);
    reportDescriptor = report[1];
    RunChild(work, parent);
  }
  close(report[1]);
  reportPipe = report[0];
  return child;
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

// The forked children have the parent's memory, `state` among it.
void RunIsolatedSideBySide(void (*work)(), int* slotOfChild, int count, int quietLimitMs, int totalLimitMs,
                           void (*onLine)(int slot, const char* line), bool* completed, const IsolatedState*, int) {
  constexpr int LINE_MAX = 256;
  struct Child {
    pid_t process = -1;
    int pipe = -1;
    double heardMs = 0;
    char pending[LINE_MAX];
    size_t pendingLength = 0;
    char last[LINE_MAX];
  };
  static Child children[ISOLATED_SIDE_BY_SIDE_MAX];
  if (count > ISOLATED_SIDE_BY_SIDE_MAX) count = ISOLATED_SIDE_BY_SIDE_MAX;
  const double startMs = TickCountMs();
  for (int slot = 0; slot < count; slot++) {
    Child& child = children[slot];
    child = Child{};
    completed[slot] = false;
    *slotOfChild = slot;
    child.process = StartChild(work, child.pipe);
    child.heardMs = startMs;
    child.last[0] = '\0';
  }
  for (;;) {
    pollfd ready[ISOLATED_SIDE_BY_SIDE_MAX];
    int slots[ISOLATED_SIDE_BY_SIDE_MAX];
    int open = 0;
    const double nowMs = TickCountMs();
    double waitMs = startMs + totalLimitMs - nowMs;
    for (int slot = 0; slot < count; slot++) {
      Child& child = children[slot];
      if (child.pipe < 0) continue;
      const double quietLeft = child.heardMs + quietLimitMs - nowMs;
      if (quietLeft <= 0 || nowMs >= startMs + totalLimitMs) {
        kill(child.process, SIGKILL);  // silent for too long (it hangs), or out of time
        close(child.pipe);
        child.pipe = -1;
        continue;
      }
      if (quietLeft < waitMs) waitMs = quietLeft;
      ready[open] = pollfd{child.pipe, POLLIN, 0};
      slots[open++] = slot;
    }
    if (open == 0) break;
    const int polled = poll(ready, nfds_t(open), int(waitMs) + 1);
    if (polled < 0 && errno != EINTR) break;
    for (int i = 0; i < open && polled > 0; i++) {
      if (ready[i].revents == 0) continue;
      Child& child = children[slots[i]];
      char data[512];
      const ssize_t got = read(child.pipe, data, sizeof data);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) {
        close(child.pipe);
        child.pipe = -1;
        continue;
      }
      child.heardMs = TickCountMs();
      for (ssize_t k = 0; k < got; k++) {
        if (data[k] != '\n') {
          if (child.pendingLength + 1 < sizeof child.pending) child.pending[child.pendingLength++] = data[k];
          continue;
        }
        child.pending[child.pendingLength] = '\0';
        std::memcpy(child.last, child.pending, child.pendingLength + 1);
        child.pendingLength = 0;
        if (std::strcmp(child.last, DONE_LINE) != 0) onLine(slots[i], child.last);
      }
    }
  }
  for (int slot = 0; slot < count; slot++) {
    Child& child = children[slot];
    if (child.pipe >= 0) close(child.pipe);
    if (child.process > 0)
      while (waitpid(child.process, nullptr, 0) < 0 && errno == EINTR) {}
    completed[slot] = child.process > 0 && std::strcmp(child.last, DONE_LINE) == 0;
  }
}
bool RunIsolatedChild(int, char**, int&) { return false; }
