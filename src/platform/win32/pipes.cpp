#include "platform/win32/pipes.h"

#include "platform/workerpipes.h"

namespace {

// A process holds its upstream pipe, the pipe to its own worker, and a tool's silent input.
constexpr int PIPE_SLOTS = 8;

struct PipeSlot {
  HANDLE handle = INVALID_HANDLE_VALUE;
  HANDLE writeDone = nullptr;  // the event of an overlapped handle's writes; nullptr otherwise
};

PipeSlot slots[PIPE_SLOTS];

PipeSlot* SlotOf(int pipe) {
  if (pipe < 0 || pipe >= PIPE_SLOTS || slots[pipe].handle == INVALID_HANDLE_VALUE) return nullptr;
  return &slots[pipe];
}

}  // namespace

int KeepPipe(HANDLE handle, bool overlapped) {
  for (int pipe = 0; pipe < PIPE_SLOTS; pipe++) {
    if (slots[pipe].handle != INVALID_HANDLE_VALUE) continue;
    HANDLE writeDone = overlapped ? CreateEventA(nullptr, TRUE, FALSE, nullptr) : nullptr;
    if (overlapped && writeDone == nullptr) break;
    slots[pipe] = PipeSlot{handle, writeDone};
    return pipe;
  }
  CloseHandle(handle);
  return -1;
}

HANDLE PipeHandle(int pipe) {
  const PipeSlot* slot = SlotOf(pipe);
  return slot ? slot->handle : INVALID_HANDLE_VALUE;
}

PipeWriteResult WriteToPipe(int pipe, const char* data, int length, int limitMs) {
  const PipeSlot* slot = SlotOf(pipe);
  if (slot == nullptr) return PIPE_READER_GONE;
  const ULONGLONG deadline = GetTickCount64() + ULONGLONG(limitMs);
  while (length > 0) {
    DWORD written = 0;
    BOOL done;
    if (slot->writeDone != nullptr) {
      // The pipe to a worker was made for a connection with a time-out, hence overlapped: each
      // write waits for its own completion, as long as the limit allows.
      OVERLAPPED write{};
      write.hEvent = slot->writeDone;
      done = WriteFile(slot->handle, data, DWORD(length), nullptr, &write);
      if (!done && GetLastError() == ERROR_IO_PENDING) {
        const ULONGLONG now = GetTickCount64();
        const DWORD left = now < deadline ? DWORD(deadline - now) : 0;
        if (WaitForSingleObject(write.hEvent, left) != WAIT_OBJECT_0) {
          CancelIo(slot->handle);
          GetOverlappedResult(slot->handle, &write, &written, TRUE);
          return PIPE_STAYED_FULL;
        }
        done = TRUE;
      }
      if (done) done = GetOverlappedResult(slot->handle, &write, &written, TRUE);
    } else {
      done = WriteFile(slot->handle, data, DWORD(length), &written, nullptr);
    }
    if (!done) return PIPE_READER_GONE;
    data += written;
    length -= int(written);
  }
  return PIPE_WRITTEN;
}

// A closed write end leaves the lines already written for the reader, which then sees the end;
// DisconnectNamedPipe would throw them away ("quit" among them).
void ClosePipe(int pipe) {
  PipeSlot* slot = SlotOf(pipe);
  if (slot == nullptr) return;
  CloseHandle(slot->handle);
  if (slot->writeDone != nullptr) CloseHandle(slot->writeDone);
  *slot = PipeSlot{};
}
