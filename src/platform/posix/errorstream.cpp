// Standard error held back around a library call, for a library that writes false alarms there.
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "platform/platform.h"

namespace {

int savedStream = -1;  // the real standard error while it is caught

void WriteAll(int descriptor, const char* text, size_t length) {
  while (length > 0) {
    const ssize_t written = write(descriptor, text, length);
    if (written <= 0) return;
    text += written;
    length -= size_t(written);
  }
}

}  // namespace

int CatchStandardError() {
  if (savedStream >= 0) return -1;
  std::fflush(stderr);
  const int held = memfd_create("qel-standard-error", MFD_CLOEXEC);
  if (held < 0) return -1;
  savedStream = fcntl(2, F_DUPFD_CLOEXEC, 3);
  if (savedStream < 0 || dup2(held, 2) < 0) {
    if (savedStream >= 0) close(savedStream);
    savedStream = -1;
    close(held);
    return -1;
  }
  return held;
}

void PassOnStandardError(int caught, const char* noise) {
  if (caught < 0 || savedStream < 0) return;
  std::fflush(stderr);
  dup2(savedStream, 2);
  close(savedStream);
  savedStream = -1;
  // Line by line, so that a line of noise never takes a real one with it.
  char line[1024];
  size_t length = 0;
  const size_t noiseLength = std::strlen(noise);
  auto passOn = [&] {
    if (length > 0 && !(length >= noiseLength && std::memcmp(line, noise, noiseLength) == 0)) WriteAll(2, line, length);
    length = 0;
  };
  lseek(caught, 0, SEEK_SET);
  char data[4096];
  for (ssize_t got; (got = read(caught, data, sizeof data)) > 0;)
    for (ssize_t i = 0; i < got; i++) {
      line[length++] = data[i];
      if (data[i] == '\n' || length == sizeof line) passOn();
    }
  passOn();
  close(caught);
}
