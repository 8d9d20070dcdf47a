/*
 * Cuts a byte stream into lines, with the unfinished line kept by the caller between calls.
 */
#include "platform/childlines.h"

#include <cstring>

void TakeLines(const char* data, size_t length, char* pending, size_t& pendingLength, char* lastLine, int capacity) {
  for (size_t i = 0; i < length; i++) {
    if (data[i] != '\n') {
      // One byte stays free for the terminator: capacity 4 keeps "abc" of "abcdef".
      if (pendingLength + 1 < size_t(capacity)) pending[pendingLength++] = data[i];
      continue;
    }
    std::memcpy(lastLine, pending, pendingLength);
    lastLine[pendingLength] = '\0';
    pendingLength = 0;
  }
}
