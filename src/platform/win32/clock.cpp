// rand_s: the C library's access to the system's source of unpredictable numbers.
#define _CRT_RAND_S
#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <ctime>

#include "platform/platform.h"

double TickCountMs() { return double(GetTickCount64()); }

void SleepMs(int milliseconds) { Sleep(DWORD(milliseconds)); }

uint32_t SecondsNow() { return uint32_t(std::time(nullptr)); }

void ThreadCpuTimes(int64_t& kernel, int64_t& user) {
  FILETIME created, exited, kernelTime, userTime;
  // Both outputs are set on either path: a failed query gives zero for each.
  if (!GetThreadTimes(GetCurrentThread(), &created, &exited, &kernelTime, &userTime)) {
    kernel = user = 0;
    return;
  }
  // Both already in units of 100 ns.
  auto ticks = [](const FILETIME& t) { return int64_t((uint64_t(t.dwHighDateTime) << 32) | t.dwLowDateTime); };
  kernel = ticks(kernelTime);
  user = ticks(userTime);
}

int ProcessId() { return int(GetCurrentProcessId()); }

// Fills the buffer from successive rand_s numbers. After false, the bytes copied before the
// failure stay in it, so its content counts only after true; a zero length succeeds at once.
bool UnpredictableBytes(void* buffer, size_t length) {
  char* bytes = static_cast<char*>(buffer);
  while (length > 0) {
    unsigned int number;
    if (rand_s(&number) != 0) return false;
    // The last number may be used in part: a length of 10 takes 4, 4 and then 2 bytes.
    const size_t taken = length < sizeof number ? length : sizeof number;
    std::memcpy(bytes, &number, taken);
    bytes += taken;
    length -= taken;
  }
  return true;
}
