#include <windows.h>

#include "platform/platform.h"

namespace {

void (*cleanupOnEvent)() = nullptr;
HANDLE mainThread = nullptr;

// Runs on a thread of its own that the system starts for the event: the engine's thread is held
// first, so that it never touches the tables once they are released.
BOOL WINAPI EndOnControlEvent(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && event != CTRL_CLOSE_EVENT) return FALSE;
  if (mainThread != nullptr) SuspendThread(mainThread);
  if (cleanupOnEvent) cleanupOnEvent();
  TerminateProcess(GetCurrentProcess(), DWORD(STATUS_CONTROL_C_EXIT));
  return TRUE;
}

}  // namespace

// Writes to a pipe whose reader has gone just fail on Windows; only the console events need a
// handler.
void HandleTerminationSignals(void (*cleanup)()) {
  cleanupOnEvent = cleanup;
  DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &mainThread, THREAD_SUSPEND_RESUME,
                  FALSE, 0);
  SetConsoleCtrlHandler(EndOnControlEvent, TRUE);
}
