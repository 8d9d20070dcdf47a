// Standard input (or a worker's upstream pipe) and standard output on file descriptors.
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/inputsource.h"
#include "platform/platform.h"

namespace {

int inputDescriptor = 0;
bool outputSilenced = false;

}  // namespace

void ReadInputFrom(int pipe) {
  inputDescriptor = pipe;
  RestartLineReader();
}

void WriteStandardOutput(const char* data, size_t length) {
  if (outputSilenced) return;
  while (length > 0) {
    const ssize_t written = write(1, data, length);
    if (written < 0) {
      if (errno == EINTR) continue;
      return;  // the GUI has gone; nothing more to tell it
    }
    data += written;
    length -= size_t(written);
  }
}

void SilenceEngineOutput() { outputSilenced = true; }

int ReadSourceBytes(char* buffer, int capacity) {
  for (;;) {
    const ssize_t got = read(inputDescriptor, buffer, size_t(capacity));
    if (got > 0) return int(got);
    if (got < 0 && errno == EINTR) continue;
    return 0;
  }
}

int PendingSourceBytes() {
  pollfd input{inputDescriptor, POLLIN, 0};
  const int ready = poll(&input, 1, 0);
  if (ready < 0) return 1;
  if (ready == 0) return 0;
  if (input.revents & (POLLHUP | POLLERR | POLLNVAL)) return 1;
  int available = 0;
  if (ioctl(inputDescriptor, FIONREAD, &available) < 0) return 1;
  // Readable with nothing to count is end of input on some kinds of descriptor.
  return available > 0 ? available : 1;
}
