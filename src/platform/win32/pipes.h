// The handles behind the pipe numbers that the engine holds.
#pragma once
#include <windows.h>

// Keeps the handle under a number of its own; -1, with the handle closed, when every slot is
// taken. A handle opened for overlapped use gets an event for its writes.
int KeepPipe(HANDLE handle, bool overlapped);

// INVALID_HANDLE_VALUE for a number that holds nothing.
HANDLE PipeHandle(int pipe);
