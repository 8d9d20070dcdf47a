// The engine's line reader. Input goes through our own buffer so that the in-search poll can
// count what has arrived but not yet been read as a line.
#include "platform/inputsource.h"
#include "platform/platform.h"

namespace {

char inputBuffer[65536];
int bufferStart = 0;
int bufferEnd = 0;
bool inputEnded = false;

// Refills the buffer with one read; false at end of input or on an error.
bool FillBuffer() {
  if (inputEnded) return false;
  bufferStart = 0;
  bufferEnd = ReadSourceBytes(inputBuffer, sizeof inputBuffer);
  if (bufferEnd > 0) return true;
  bufferEnd = 0;
  inputEnded = true;
  return false;
}

}  // namespace

void RestartLineReader() {
  bufferStart = bufferEnd = 0;
  inputEnded = false;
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
  return PendingSourceBytes();
}
