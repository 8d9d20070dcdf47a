// What a short-lived helper process answers its parent: lines, of which the last complete one counts.
#pragma once
#include <cstddef>

// Keeps the last complete line of what has arrived in `lastLine`; the part of a line still under
// way waits in `pending`; a line that does not fit `capacity` is cut.
void TakeLines(const char* data, size_t length, char* pending, size_t& pendingLength, char* lastLine, int capacity);
