// The engine's line reader. Input goes through our own buffer so that the in-search poll can
// count what has arrived but not yet been read as a line.
#include <cstring>

#include "platform/inputsource.h"
#include "platform/platform.h"

namespace {

char inputBuffer[65536];
int bufferStart = 0;
int bufferEnd = 0;
bool inputEnded = false;
// A line ended by a CR whose LF (if it has one) has not been read yet: CR LF ends one line.
bool lineFeedMayFollow = false;

// Adds what one read delivers to the buffer, moving what it holds to its start first; false at
// end of input or on an error.
bool FillBuffer() {
  if (inputEnded) return false;
  const int held = bufferEnd - bufferStart;
  std::memmove(inputBuffer, inputBuffer + bufferStart, size_t(held));
  bufferStart = 0;
  bufferEnd = held;
  const int got = ReadSourceBytes(inputBuffer + held, int(sizeof inputBuffer) - held);
  if (got > 0) {
    bufferEnd += got;
    return true;
  }
  inputEnded = true;
  return false;
}

// Whether the buffer holds the end of a line, or is full (a line longer than the buffer is read
// on, so that it is dropped).
bool HoldsWholeLine() {
  const int held = bufferEnd - bufferStart;
  if (held == int(sizeof inputBuffer)) return true;
  return std::memchr(inputBuffer + bufferStart, '\n', size_t(held)) ||
         std::memchr(inputBuffer + bufferStart, '\r', size_t(held));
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

// Only a whole line counts: half a line (a GUI's write cut in two) must not make the search wait
// in the reader for the rest. What is pending at the source reads without blocking.
int PendingInputBytes() {
  for (;;) {
    SkipLineFeedAfterReturn();
    if (bufferEnd > bufferStart && HoldsWholeLine()) return bufferEnd - bufferStart;
    if (inputEnded) return 1;
    if (PendingSourceBytes() == 0) return 0;
    if (!FillBuffer()) return 1;
  }
}
