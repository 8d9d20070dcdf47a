// Standard input (or a worker's upstream pipe) and standard output. Input goes through our own buffer so that the in-search poll can
// count what has arrived but not yet been read as a line.
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/platform.h"

namespace {

int inputDescriptor = 0;
char inputBuffer[65536];
int bufferStart = 0;
int bufferEnd = 0;
bool inputEnded = false;

// Refills the buffer with one read; false at end of input or on an error.
bool FillBuffer() {
  if (inputEnded) return false;
  bufferStart = bufferEnd = 0;
  for (;;) {
    const ssize_t got = read(inputDescriptor, inputBuffer, sizeof inputBuffer);
    if (got > 0) {
      bufferEnd = int(got);
      return true;
    }
    if (got < 0 && errno == EINTR) continue;
    inputEnded = true;
    return false;
  }
}

}  // namespace

void ReadInputFrom(int descriptor) { inputDescriptor = descriptor; }

void WriteStandardOutput(const char* data, size_t length) {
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

InputResult ReadInputLine(char* line, int capacity) {
  int length = 0;
  bool tooLong = false;
  for (;;) {
    if (bufferStart == bufferEnd && !FillBuffer()) {
      // A last line without a newline still counts.
      if (length == 0 && !tooLong) return INPUT_ENDED;
      break;
    }
    const char c = inputBuffer[bufferStart++];
    if (c == '\n') break;
    if (length < capacity - 1)
      line[length++] = c;
    else
      tooLong = true;
  }
  if (length > 0 && line[length - 1] == '\r') length--;
  line[length] = '\0';
  return tooLong ? LINE_TOO_LONG : LINE_READ;
}

int PendingInputBytes() {
  if (bufferEnd > bufferStart) return bufferEnd - bufferStart;
  if (inputEnded) return 1;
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
