// The short-lived child of RunIsolated: this program started again with "--isolated-check OFFSET
// PARTS", OFFSET being where `work` lies in the program's image and PARTS the parts of its state. The parent's state
// comes over the child's standard input, its reports go back over its standard output, which it then turns to NUL for
// whatever else writes there; a job ends it with the parent.
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "platform/childlines.h"
#include "platform/platform.h"

namespace {

constexpr char DONE_LINE[] = "done";
constexpr char CHILD_ARGUMENT[] = "--isolated-check";
constexpr int EXECUTABLE_PATH_MAX = 32768;
constexpr int STATE_PARTS_MAX = 16;

HANDLE reportPipe = INVALID_HANDLE_VALUE;  // in the child: where its reports go

// Each part of the state as it goes over the pipe: where it lies in the image, then its bytes.
struct StateHead {
  uint64_t offset;
  uint64_t bytes;
};

uintptr_t ImageBase() { return reinterpret_cast<uintptr_t>(GetModuleHandleA(nullptr)); }

uintptr_t ImageSize() {
  const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(ImageBase());
  const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(ImageBase() + uintptr_t(dos->e_lfanew));
  return nt->OptionalHeader.SizeOfImage;
}

bool InImage(uintptr_t offset, uintptr_t bytes) { return offset < ImageSize() && bytes <= ImageSize() - offset; }

bool WriteAll(HANDLE handle, const void* data, size_t length) {
  const char* bytes = static_cast<const char*>(data);
  while (length > 0) {
    DWORD written = 0;
    const DWORD chunk = length < 65536 ? DWORD(length) : 65536;
    if (!WriteFile(handle, bytes, chunk, &written, nullptr) || written == 0) return false;
    bytes += written;
    length -= written;
  }
  return true;
}

bool ReadAll(HANDLE handle, void* data, size_t length) {
  char* bytes = static_cast<char*>(data);
  while (length > 0) {
    DWORD got = 0;
    const DWORD chunk = length < 65536 ? DWORD(length) : 65536;
    if (!ReadFile(handle, bytes, chunk, &got, nullptr) || got == 0) return false;
    bytes += got;
    length -= got;
  }
  return true;
}

// A fault ends the child at once: no dialog, no debugger, nothing that would keep it alive.
LONG WINAPI EndOnFault(EXCEPTION_POINTERS* fault) {
  TerminateProcess(GetCurrentProcess(), fault->ExceptionRecord->ExceptionCode);
  return EXCEPTION_EXECUTE_HANDLER;
}

struct Child {
  HANDLE process = nullptr;
  HANDLE job = nullptr;
  HANDLE stateWrite = nullptr;
  HANDLE reportRead = nullptr;
};

void CloseAll(Child& child) {
  for (HANDLE handle : {child.process, child.job, child.stateWrite, child.reportRead})
    if (handle != nullptr) CloseHandle(handle);
  child = Child{};
}

// Starts the child suspended in a job that kills it when the parent goes, with exactly the three
// handles it is meant to have.
bool StartChild(void (*work)(), int stateCount, size_t stateBytes, Child& child) {
  static char executable[EXECUTABLE_PATH_MAX];
  static char commandLine[EXECUTABLE_PATH_MAX + 64];
  const DWORD length = GetModuleFileNameA(nullptr, executable, sizeof executable);
  if (length == 0 || length >= sizeof executable) return false;
  const uintptr_t offset = reinterpret_cast<uintptr_t>(work) - ImageBase();
  std::snprintf(commandLine, sizeof commandLine, "\"%s\" %s %llu %d", executable, CHILD_ARGUMENT,
                static_cast<unsigned long long>(offset), stateCount);

  SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
  HANDLE stateRead = nullptr;
  HANDLE reportWrite = nullptr;
  HANDLE nowhere =
      CreateFileA("NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherited, OPEN_EXISTING, 0, nullptr);
  // The state fits the pipe's buffer: the parent's writes never wait for the child.
  const DWORD stateBuffer = DWORD(stateBytes + 4096);
  bool made = nowhere != INVALID_HANDLE_VALUE && CreatePipe(&stateRead, &child.stateWrite, &inherited, stateBuffer) &&
              CreatePipe(&child.reportRead, &reportWrite, &inherited, 4096) &&
              SetHandleInformation(child.stateWrite, HANDLE_FLAG_INHERIT, 0) &&
              SetHandleInformation(child.reportRead, HANDLE_FLAG_INHERIT, 0);

  HANDLE handles[3] = {stateRead, reportWrite, nowhere};
  SIZE_T attributeBytes = 0;
  InitializeProcThreadAttributeList(nullptr, 1, 0, &attributeBytes);
  alignas(16) static unsigned char attributeSpace[256];
  auto* attributes = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(attributeSpace);
  const bool listed = made && attributeBytes <= sizeof attributeSpace &&
                      InitializeProcThreadAttributeList(attributes, 1, 0, &attributeBytes) &&
                      UpdateProcThreadAttribute(attributes, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles,
                                                sizeof handles, nullptr, nullptr);
  STARTUPINFOEXA startup{};
  startup.StartupInfo.cb = listed ? sizeof startup : sizeof startup.StartupInfo;
  startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  startup.StartupInfo.hStdInput = stateRead;
  startup.StartupInfo.hStdOutput = reportWrite;
  startup.StartupInfo.hStdError = nowhere;
  startup.lpAttributeList = listed ? attributes : nullptr;
  PROCESS_INFORMATION started{};
  const DWORD flags = CREATE_SUSPENDED | CREATE_NO_WINDOW | (listed ? EXTENDED_STARTUPINFO_PRESENT : 0);
  made = made && CreateProcessA(executable, commandLine, nullptr, nullptr, TRUE, flags, nullptr, nullptr,
                                &startup.StartupInfo, &started);
  if (listed) DeleteProcThreadAttributeList(attributes);
  for (HANDLE handle : handles)
    if (handle != nullptr && handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
  if (!made) {
    CloseAll(child);
    return false;
  }
  child.process = started.hProcess;
  child.job = CreateJobObjectA(nullptr, nullptr);
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
  limits.BasicLimitInformation.LimitFlags =
      JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE | JOB_OBJECT_LIMIT_DIE_ON_UNHANDLED_EXCEPTION;
  if (child.job != nullptr) {
    SetInformationJobObject(child.job, JobObjectExtendedLimitInformation, &limits, sizeof limits);
    AssignProcessToJobObject(child.job, child.process);  // where jobs cannot nest, the child runs without
  }
  ResumeThread(started.hThread);
  CloseHandle(started.hThread);
  return true;
}

bool SendState(HANDLE pipe, const IsolatedState* state, int stateCount) {
  for (int part = 0; part < stateCount; part++) {
    const uintptr_t offset = reinterpret_cast<uintptr_t>(state[part].data) - ImageBase();
    const StateHead head{offset, state[part].bytes};
    if (!WriteAll(pipe, &head, sizeof head) || !WriteAll(pipe, state[part].data, state[part].bytes)) return false;
  }
  return true;
}

}  // namespace

void ReportFromChild(const char* line) {
  if (reportPipe == INVALID_HANDLE_VALUE) return;
  WriteAll(reportPipe, line, std::strlen(line));
  WriteAll(reportPipe, "\n", 1);
}

bool RunIsolated(void (*work)(), int quietLimitMs, char* lastLine, int capacity, const IsolatedState* state,
                 int stateCount) {
  lastLine[0] = '\0';
  if (capacity < 2 || stateCount < 0 || stateCount > STATE_PARTS_MAX) return false;
  size_t stateBytes = 0;
  for (int part = 0; part < stateCount; part++) {
    const uintptr_t offset = reinterpret_cast<uintptr_t>(state[part].data) - ImageBase();
    if (!InImage(offset, state[part].bytes)) return false;  // not a global object of the program
    stateBytes += sizeof(StateHead) + state[part].bytes;
  }
  Child child;
  if (!StartChild(work, stateCount, stateBytes, child)) return false;
  const bool sent = SendState(child.stateWrite, state, stateCount);
  CloseHandle(child.stateWrite);
  child.stateWrite = nullptr;
  char pending[256];
  size_t pendingLength = 0;
  ULONGLONG lastHeard = GetTickCount64();
  bool hung = false;
  char data[512];
  DWORD got = 0;
  while (sent) {
    DWORD available = 0;
    // Fails once the child has closed its end (Wine: also while lines of it wait); what is left
    // is read then, up to the end.
    if (!PeekNamedPipe(child.reportRead, nullptr, 0, nullptr, &available, nullptr)) {
      while (ReadFile(child.reportRead, data, sizeof data, &got, nullptr) && got > 0)
        TakeLines(data, got, pending, pendingLength, lastLine, capacity < 256 ? capacity : 256);
      break;
    }
    if (available > 0) {
      if (!ReadFile(child.reportRead, data, sizeof data, &got, nullptr) || got == 0) break;
      TakeLines(data, got, pending, pendingLength, lastLine, capacity < 256 ? capacity : 256);
      lastHeard = GetTickCount64();
      continue;
    }
    hung = GetTickCount64() - lastHeard > ULONGLONG(quietLimitMs);  // silent for too long
    if (hung) break;
    WaitForSingleObject(child.process, 10);
  }
  // A child that closed its end is on its way out; one that hangs, or never got its state, is ended.
  if (hung || !sent || WaitForSingleObject(child.process, DWORD(quietLimitMs)) != WAIT_OBJECT_0)
    TerminateProcess(child.process, 1);
  WaitForSingleObject(child.process, INFINITE);
  CloseAll(child);
  return sent && !hung && std::strcmp(lastLine, DONE_LINE) == 0;
}

bool RunIsolatedChild(int argc, char** argv, int& exitCode) {
  if (argc != 4 || std::strcmp(argv[1], CHILD_ARGUMENT) != 0) return false;
  exitCode = 1;
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
  SetUnhandledExceptionFilter(EndOnFault);
  // A handle of its own: the C library's standard output holds the inherited one, and closes it
  // when it is turned to NUL below.
  if (!DuplicateHandle(GetCurrentProcess(), GetStdHandle(STD_OUTPUT_HANDLE), GetCurrentProcess(), &reportPipe, 0, FALSE,
                       DUPLICATE_SAME_ACCESS))
    return true;
  HANDLE nowhere =
      CreateFileA("NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
  SetStdHandle(STD_OUTPUT_HANDLE, nowhere);
  if (std::freopen("NUL", "w", stdout) == nullptr) return true;
  char* end = nullptr;
  const unsigned long long workOffset = std::strtoull(argv[2], &end, 10);
  if (end == argv[2] || *end != '\0' || !InImage(uintptr_t(workOffset), 1)) return true;
  const long parts = std::strtol(argv[3], &end, 10);
  if (end == argv[3] || *end != '\0' || parts < 0 || parts > STATE_PARTS_MAX) return true;
  HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  for (long part = 0; part < parts; part++) {
    StateHead head;
    if (!ReadAll(input, &head, sizeof head)) return true;
    if (!InImage(uintptr_t(head.offset), uintptr_t(head.bytes))) return true;
    if (!ReadAll(input, reinterpret_cast<void*>(ImageBase() + uintptr_t(head.offset)), size_t(head.bytes))) return true;
  }
  reinterpret_cast<void (*)()>(ImageBase() + uintptr_t(workOffset))();
  ReportFromChild(DONE_LINE);
  exitCode = 0;
  return true;
}

namespace {

struct SideBySideChild {
  Child child;
  bool open = false;  // its report pipe is still read
  ULONGLONG heardMs = 0;
  char pending[256];
  size_t pendingLength = 0;
  char last[256];
};

// Hands each complete line to `onLine` (the last one, "done", only notes the end).
void TakeSideBySideLines(SideBySideChild& running, int slot, const char* data, size_t length,
                         void (*onLine)(int slot, const char* line)) {
  for (size_t i = 0; i < length; i++) {
    if (data[i] != '\n') {
      if (running.pendingLength + 1 < sizeof running.pending) running.pending[running.pendingLength++] = data[i];
      continue;
    }
    running.pending[running.pendingLength] = '\0';
    std::memcpy(running.last, running.pending, running.pendingLength + 1);
    running.pendingLength = 0;
    if (std::strcmp(running.last, DONE_LINE) != 0) onLine(slot, running.last);
  }
}

}  // namespace

void RunIsolatedSideBySide(void (*work)(), int* slotOfChild, int count, int quietLimitMs, int totalLimitMs,
                           void (*onLine)(int slot, const char* line), bool* completed, const IsolatedState* state,
                           int stateCount) {
  static SideBySideChild children[ISOLATED_SIDE_BY_SIDE_MAX];
  if (count > ISOLATED_SIDE_BY_SIDE_MAX) count = ISOLATED_SIDE_BY_SIDE_MAX;
  for (int slot = 0; slot < count; slot++) completed[slot] = false;
  if (stateCount < 0 || stateCount > STATE_PARTS_MAX) return;
  size_t stateBytes = 0;
  for (int part = 0; part < stateCount; part++) {
    const uintptr_t offset = reinterpret_cast<uintptr_t>(state[part].data) - ImageBase();
    if (!InImage(offset, state[part].bytes)) return;  // not a global object of the program
    stateBytes += sizeof(StateHead) + state[part].bytes;
  }
  const ULONGLONG startMs = GetTickCount64();
  for (int slot = 0; slot < count; slot++) {
    SideBySideChild& running = children[slot];
    running = SideBySideChild{};
    running.last[0] = '\0';
    *slotOfChild = slot;  // a part of the state: the child gets its own slot
    if (!StartChild(work, stateCount, stateBytes, running.child)) continue;
    const bool sent = SendState(running.child.stateWrite, state, stateCount);
    CloseHandle(running.child.stateWrite);
    running.child.stateWrite = nullptr;
    if (!sent) TerminateProcess(running.child.process, 1);
    running.open = sent;
    running.heardMs = GetTickCount64();
  }
  char data[512];
  for (;;) {
    bool anyOpen = false;
    bool anyRead = false;
    for (int slot = 0; slot < count; slot++) {
      SideBySideChild& running = children[slot];
      if (!running.open) continue;
      anyOpen = true;
      DWORD available = 0;
      DWORD got = 0;
      // Fails once the child has closed its end; what is left is read then, up to the end.
      if (!PeekNamedPipe(running.child.reportRead, nullptr, 0, nullptr, &available, nullptr)) {
        while (ReadFile(running.child.reportRead, data, sizeof data, &got, nullptr) && got > 0)
          TakeSideBySideLines(running, slot, data, got, onLine);
        running.open = false;
        continue;
      }
      const ULONGLONG nowMs = GetTickCount64();
      if (available > 0) {
        if (!ReadFile(running.child.reportRead, data, sizeof data, &got, nullptr) || got == 0) {
          running.open = false;
          continue;
        }
        TakeSideBySideLines(running, slot, data, got, onLine);
        running.heardMs = nowMs;
        anyRead = true;
        continue;
      }
      // Silent for too long (it hangs), or out of time.
      if (nowMs - running.heardMs > ULONGLONG(quietLimitMs) || nowMs - startMs > ULONGLONG(totalLimitMs)) {
        TerminateProcess(running.child.process, 1);
        running.open = false;
      }
    }
    if (!anyOpen) break;
    if (!anyRead) Sleep(5);
  }
  for (int slot = 0; slot < count; slot++) {
    SideBySideChild& running = children[slot];
    if (running.child.process == nullptr) continue;
    if (WaitForSingleObject(running.child.process, DWORD(quietLimitMs)) != WAIT_OBJECT_0)
      TerminateProcess(running.child.process, 1);
    WaitForSingleObject(running.child.process, INFINITE);
    completed[slot] = std::strcmp(running.last, DONE_LINE) == 0;
    CloseAll(running.child);
  }
}
