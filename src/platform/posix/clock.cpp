/*
 * Answers time, process-id and random-byte requests straight from system calls and keeps no state
 * between calls.
 */
#include <sys/random.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>

#include "platform/platform.h"

double TickCountMs() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return double(now.tv_sec) * 1000.0 + double(now.tv_nsec) / 1000000.0;
}

void SleepMs(int milliseconds) {
  timespec wait{milliseconds / 1000, long(milliseconds % 1000) * 1000000L};
  // A signal that cuts the sleep short leaves the unslept time in `wait`, so the next round sleeps
  // only the rest.
  while (nanosleep(&wait, &wait) != 0 && errno == EINTR) {}
}

uint32_t SecondsNow() { return uint32_t(time(nullptr)); }

void ThreadCpuTimes(int64_t& kernel, int64_t& user) {
  rusage usage;
  getrusage(RUSAGE_THREAD, &usage);
  // 2 s and 5 us give 20000000 + 50 = 20000050 units.
  auto hundredNanoseconds = [](const timeval& t) { return int64_t(t.tv_sec) * 10000000 + int64_t(t.tv_usec) * 10; };
  kernel = hundredNanoseconds(usage.ru_stime);
  user = hundredNanoseconds(usage.ru_utime);
}

int ProcessId() { return int(getpid()); }

bool UnpredictableBytes(void* buffer, size_t length) {
  char* bytes = static_cast<char*>(buffer);
  while (length > 0) {
    const ssize_t got = getrandom(bytes, length, 0);
    // One call may deliver fewer bytes than asked, so the loop goes on behind them.
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    bytes += got;
    length -= size_t(got);
  }
  return true;
}
