// The engine's line reader. Input goes through our own buffer so that the in-search poll can
// count what has arrived but not yet been read as a line.
#include "platform/inputsource.h"
#include "platform/platform.h"

namespace {

char inputBuffer[65536];
int bufferStart = 0;
int bufferEnd = 0;
bool inputEnded = false;
// A line ended by a CR whose LF (if it has one) has not been read yet: CR LF ends one line.
bool lineFeedMayFollow = false;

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

// Passes over the LF of a CR LF once it is in the buffer.
void SkipLineFeedAfterReturn() {
  if (!lineFeedMayFollow || bufferStart == bufferEnd) return;
  lineFeedMayFollow = false;
  if (inputBuffer[bufferStart] == '\n') bufferStart++;
}

}  // namespace

void RestartLineReader() {
  bufferStart = bufferEnd = 0;
  inputEnded = lineFeedMayFollow = false;
}

// A line ends at LF, at CR LF or at a lone CR, as the GUIs of every system send them.
InputResult ReadInputLine(char* line, int capacity) {
  int length = 0;
  bool tooLong = false;
  for (;;) {
    if (bufferStart == bufferEnd && !FillBuffer()) {
      // A last line without a newline still counts.
      if (length == 0 && !tooLong) return INPUT_ENDED;
      break;
    }
    SkipLineFeedAfterReturn();
    if (bufferStart == bufferEnd) continue;
    const char c = inputBuffer[bufferStart++];
    if (c == '\n') break;
    if (c == '\r') {
      lineFeedMayFollow = true;
      SkipLineFeedAfterReturn();
      break;
    }
    if (length < capacity - 1)
      line[length++] = c;
    else
      tooLong = true;
  }
  line[length] = '\0';
  return tooLong ? LINE_TOO_LONG : LINE_READ;
}

int PendingInputBytes() {
  if (bufferEnd > bufferStart) return bufferEnd - bufferStart;
  if (inputEnded) return 1;
  const int pending = PendingSourceBytes();
  if (pending == 0 || !lineFeedMayFollow) return pending;
  // The LF of the last line's CR LF is no new line: read it (what is pending reads without
  // blocking) and count what follows it.
  if (!FillBuffer()) return 1;
  SkipLineFeedAfterReturn();
  return bufferEnd - bufferStart;
}
