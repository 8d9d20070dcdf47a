#include "platform/workerpipes.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "platform/platform.h"
#include "platform/sharedmemory.h"

extern char** environ;

namespace {

constexpr int FOLDER_MAX_LENGTH = 256;
constexpr int PATH_MAX_LENGTH = FOLDER_MAX_LENGTH + 32;
constexpr int MAX_WORKER_INDEX = 32;
// How much nicer than its master a worker runs (weight about a tenth of the master's).
constexpr int WORKER_NICE_STEP = 10;
constexpr int NICEST = 19;

int originalParent = -1;

// The folder of the name this master reserved last; empty when there is none.
char reservedFolder[FOLDER_MAX_LENGTH];

void FolderPath(const char* instance, char (&path)[FOLDER_MAX_LENGTH]) {
  std::snprintf(path, sizeof path, "%s/qel-%s", TemporaryFolder(), instance);
}

void PipePath(const char* instance, int index, char (&path)[PATH_MAX_LENGTH]) {
  char folder[FOLDER_MAX_LENGTH];
  FolderPath(instance, folder);
  std::snprintf(path, sizeof path, "%s/qel-uci%d", folder, index);
}

void WakeUp(int) {}

// Ours alone: a real folder (not a link) of this user with no access for anyone else.
bool FolderIsPrivate(const char* path) {
  struct stat status;
  return lstat(path, &status) == 0 && S_ISDIR(status.st_mode) && status.st_uid == getuid() &&
         (status.st_mode & 077) == 0;
}

// The FIFOs of every worker index in `folder`, with nothing a signal handler must not call.
void RemovePipesIn(const char* folder) {
  char path[PATH_MAX_LENGTH];
  for (int index = 1; index <= MAX_WORKER_INDEX; index++) {
    size_t length = 0;
    for (const char* part : {folder, "/qel-uci"})
      for (; *part != '\0' && length + 1 < sizeof path; part++) path[length++] = *part;
    char digits[4];
    int count = 0;
    for (int rest = index; rest > 0; rest /= 10) digits[count++] = char('0' + rest % 10);
    while (count > 0 && length + 1 < sizeof path) path[length++] = digits[--count];
    path[length] = '\0';
    unlink(path);
  }
}

void ReleaseAtExit() { ReleaseInstanceFolder(); }

}  // namespace

// The instance's name holds an unpredictable number and is first seen in the names of its shared
// tables, which are made after this: nobody can make the folder before it. Made 0700 (a umask
// can only take more away), it is ours alone from the start.
bool ReserveInstanceFolder(const char* instance) {
  if (!IsInstanceName(instance)) return false;
  char folder[FOLDER_MAX_LENGTH];
  FolderPath(instance, folder);
  const bool made = mkdir(folder, 0700) == 0;
  if (!made && errno == EEXIST) return false;
  ReleaseInstanceFolder();
  // Without a temporary folder there are no workers; CreateWorkerPipe tells why.
  if (!made) return true;
  std::memcpy(reservedFolder, folder, sizeof folder);
  static bool registered = false;
  if (!registered) registered = std::atexit(ReleaseAtExit) == 0;
  return true;
}

// Gone already once a chain has started: a folder of that name now would be somebody else's.
void ReleaseInstanceFolder() {
  if (reservedFolder[0] == '\0') return;
  if (FolderIsPrivate(reservedFolder)) {
    RemovePipesIn(reservedFolder);
    rmdir(reservedFolder);
  }
  reservedFolder[0] = '\0';
}

// One that exists is used only when it is ours alone (the master's reserved folder, or the folder
// a worker offers its pipe in again after the one above it died); one that is missing is made
// 0700.
const char* CreateWorkerPipe(const char* instance, int index) {
  if (!IsInstanceName(instance)) return "no instance name";
  char folder[FOLDER_MAX_LENGTH];
  FolderPath(instance, folder);
  if (mkdir(folder, 0700) != 0 && errno != EEXIST) return std::strerror(errno);
  if (!FolderIsPrivate(folder)) return "its pipe folder is not this user's alone";
  char path[PATH_MAX_LENGTH];
  PipePath(instance, index, path);
  unlink(path);  // a stale FIFO of an earlier chain
  return mkfifo(path, 0600) == 0 ? nullptr : std::strerror(errno);
}

int ConnectToWorker(const char* instance, int index, int timeoutMs) {
  char path[PATH_MAX_LENGTH];
  PipePath(instance, index, path);
  // A non-blocking open for writing fails until the reader is there (and, for a worker that
  // joins the chain again, until it has made its FIFO).
  for (int waited = 0; waited <= timeoutMs; waited += 10) {
    const int descriptor = open(path, O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (descriptor >= 0) {
      // Left non-blocking: WriteToPipe waits for room itself, within its limit.
      unlink(path);
      return descriptor;
    }
    if (errno != ENXIO && errno != ENOENT) break;
    SleepMs(10);
  }
  unlink(path);
  return -1;
}

int ConnectToUpstream(const char* instance, int index, bool (*upstreamGone)()) {
  char path[PATH_MAX_LENGTH];
  PipePath(instance, index, path);
  // The blocking open returns once the upstream process has opened the write end; an alarm
  // breaks it off every second to look whether that process is still there.
  struct sigaction wake {};
  wake.sa_handler = WakeUp;
  sigaction(SIGALRM, &wake, nullptr);
  for (;;) {
    alarm(1);
    const int descriptor = open(path, O_RDONLY | O_CLOEXEC);
    alarm(0);
    if (descriptor >= 0) return descriptor;
    if (upstreamGone()) return -1;
    if (errno == ENOENT) SleepMs(50);
  }
}

void RemoveWorkerPipes(const char* instance) {
  if (!IsInstanceName(instance)) return;
  char folder[FOLDER_MAX_LENGTH];
  FolderPath(instance, folder);
  RemovePipesIn(folder);
  rmdir(folder);
}

int SpawnWorker(int index, const char* instance) {
  char indexText[16];
  std::snprintf(indexText, sizeof indexText, "%d", index);
  char executable[4096];
  const ssize_t length = readlink("/proc/self/exe", executable, sizeof executable - 1);
  if (length <= 0) return -1;
  executable[length] = '\0';
  char* arguments[] = {executable, indexText, const_cast<char*>(instance), nullptr};

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  for (int stream = 0; stream <= 2; stream++)
    posix_spawn_file_actions_addopen(&actions, stream, "/dev/null", stream == 0 ? O_RDONLY : O_WRONLY, 0);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  // A process group of its own keeps the terminal's signals away. Not a session of its own: the
  // system would then schedule each worker as a group beside the master's, and the master would
  // get but a share of the processors among its own workers, whatever their priority.
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
  posix_spawnattr_setpgroup(&attributes, 0);
  // Ended workers are reaped by the system, so none is left as a zombie.
  signal(SIGCHLD, SIG_IGN);
  pid_t worker = -1;
  const int failed = posix_spawn(&worker, executable, &actions, &attributes, arguments, environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  return failed ? -1 : int(worker);
}

void EndProcessOf(int processId) { kill(pid_t(processId), SIGKILL); }

void LowerWorkerPriority(const char* instance) {
  errno = 0;
  int nice = getpriority(PRIO_PROCESS, id_t(InstanceMaster(instance)));
  if (errno != 0) nice = getpriority(PRIO_PROCESS, 0);  // the master has gone: the worker quits soon
  nice = nice + WORKER_NICE_STEP < NICEST ? nice + WORKER_NICE_STEP : NICEST;
  setpriority(PRIO_PROCESS, 0, nice);
}

void RememberParent() { originalParent = int(getppid()); }

bool ParentEnded() { return int(getppid()) != originalParent; }

bool ProcessRunning(int processId) {
  if (processId <= 0 || (kill(pid_t(processId), 0) != 0 && errno != EPERM)) return false;
  char path[64];
  std::snprintf(path, sizeof path, "/proc/%d/stat", processId);
  FILE* file = std::fopen(path, "r");
  if (file == nullptr) return true;  // no /proc: the signal test has to do
  char text[512] = "";
  const size_t length = std::fread(text, 1, sizeof text - 1, file);
  std::fclose(file);
  text[length] = '\0';
  const char* end = std::strrchr(text, ')');
  return end == nullptr || (end[1] == ' ' && end[2] != 'Z' && end[2] != 'X');
}

int OfferUpstreamPipe(const char* instance, int index, bool (*upstreamGone)()) {
  if (CreateWorkerPipe(instance, index) != nullptr) return -1;
  const int pipe = ConnectToUpstream(instance, index, upstreamGone);
  RemoveWorkerPipes(instance);
  return pipe;
}

bool AwaitReaderGone(int pipe, int timeoutMs) {
  if (pipe < 0) return true;
  // The write end of a pipe without a reader reports an error; nothing else wakes this poll.
  pollfd end{pipe, 0, 0};
  for (;;) {
    const int ready = poll(&end, 1, timeoutMs);
    if (ready > 0) return true;
    if (ready == 0 || errno != EINTR) return false;
  }
}

PipeWriteResult WriteToPipe(int pipe, const char* data, int length, int limitMs) {
  const double deadline = TickCountMs() + limitMs;
  while (length > 0) {
    const ssize_t written = write(pipe, data, size_t(length));
    if (written >= 0) {
      data += written;
      length -= int(written);
      continue;
    }
    if (errno == EINTR) continue;
    if (errno != EAGAIN) return PIPE_READER_GONE;
    const double left = deadline - TickCountMs();
    if (left <= 0) return PIPE_STAYED_FULL;
    pollfd room{pipe, POLLOUT, 0};
    poll(&room, 1, int(left) + 1);
  }
  return PIPE_WRITTEN;
}

void ClosePipe(int pipe) {
  if (pipe >= 0) close(pipe);
}
