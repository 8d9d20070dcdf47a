// Named pipes "\\.\pipe\qel-<instance>-<index>", one client each, and the detached worker start.
#include "platform/workerpipes.h"

#include <windows.h>
#include <tlhelp32.h>

#include <cstdio>

#include "platform/win32/pipes.h"

namespace {

constexpr int MAX_WORKER_INDEX = 32;
constexpr int PIPE_NAME_MAX = 64;
constexpr DWORD PIPE_BUFFER_BYTES = 65536;
constexpr DWORD PIPE_DEFAULT_TIMEOUT_MS = 1000;
constexpr DWORD UPSTREAM_WAIT_MS = 1000;
constexpr int EXECUTABLE_PATH_MAX = 32768;

// Created pipes that no worker has connected to yet, by worker index.
HANDLE listening[MAX_WORKER_INDEX + 1];

// The worker started last, until it connects or is ended.
HANDLE spawnedProcess = nullptr;
DWORD spawnedProcessId = 0;

HANDLE parentProcess = nullptr;

void PipeName(const char* instance, int index, char (&name)[PIPE_NAME_MAX]) {
  std::snprintf(name, sizeof name, "\\\\.\\pipe\\qel-%s-%d", instance, index);
}

bool IsWorkerIndex(int index) { return index >= 1 && index <= MAX_WORKER_INDEX; }

void StopListening(int index) {
  if (listening[index] != nullptr) CloseHandle(listening[index]);
  listening[index] = nullptr;
}

void ForgetSpawnedProcess() {
  if (spawnedProcess != nullptr) CloseHandle(spawnedProcess);
  spawnedProcess = nullptr;
  spawnedProcessId = 0;
}

DWORD ParentProcessId() {
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return 0;
  const DWORD self = GetCurrentProcessId();
  DWORD parent = 0;
  PROCESSENTRY32 entry{};
  entry.dwSize = sizeof entry;
  for (BOOL more = Process32First(snapshot, &entry); more; more = Process32Next(snapshot, &entry))
    if (entry.th32ProcessID == self) parent = entry.th32ParentProcessID;
  CloseHandle(snapshot);
  return parent;
}

}  // namespace

// One instance and the first-instance flag: the name cannot be taken over, and no second
// client can connect in the worker's place; remote clients are refused.
const char* CreateWorkerPipe(const char* instance, int index) {
  if (!IsWorkerIndex(index)) return "no worker index";
  StopListening(index);
  char name[PIPE_NAME_MAX];
  PipeName(instance, index, name);
  HANDLE pipe = CreateNamedPipeA(name, PIPE_ACCESS_OUTBOUND | FILE_FLAG_FIRST_PIPE_INSTANCE | FILE_FLAG_OVERLAPPED,
                                 PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS, 1,
                                 PIPE_BUFFER_BYTES, PIPE_BUFFER_BYTES, PIPE_DEFAULT_TIMEOUT_MS, nullptr);
  if (pipe == INVALID_HANDLE_VALUE) return "its pipe cannot be created";
  listening[index] = pipe;
  return nullptr;
}

int ConnectToWorker(const char*, int index, int timeoutMs) {
  if (!IsWorkerIndex(index) || listening[index] == nullptr) return -1;
  HANDLE pipe = listening[index];
  listening[index] = nullptr;
  OVERLAPPED connect{};
  connect.hEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  bool connected = false;
  if (connect.hEvent != nullptr) {
    if (ConnectNamedPipe(pipe, &connect)) {
      connected = true;
    } else if (GetLastError() == ERROR_PIPE_CONNECTED) {
      connected = true;  // the worker was quicker than this call
    } else if (GetLastError() == ERROR_IO_PENDING) {
      DWORD unused = 0;
      if (WaitForSingleObject(connect.hEvent, DWORD(timeoutMs)) == WAIT_OBJECT_0)
        connected = GetOverlappedResult(pipe, &connect, &unused, FALSE) != 0;
      if (!connected) {
        CancelIo(pipe);
        GetOverlappedResult(pipe, &connect, &unused, TRUE);
      }
    }
    CloseHandle(connect.hEvent);
  }
  if (!connected) {
    CloseHandle(pipe);
    return -1;
  }
  ForgetSpawnedProcess();
  return KeepPipe(pipe, true);
}

// The upstream process creates the pipe before it starts this one, so the pipe is there unless
// that process has given up or gone.
int ConnectToUpstream(const char* instance, int index, bool (*upstreamGone)()) {
  char name[PIPE_NAME_MAX];
  PipeName(instance, index, name);
  for (;;) {
    if (WaitNamedPipeA(name, UPSTREAM_WAIT_MS)) {
      HANDLE pipe = CreateFileA(name, GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
      if (pipe != INVALID_HANDLE_VALUE) return KeepPipe(pipe, false);
    }
    const bool missing = GetLastError() == ERROR_FILE_NOT_FOUND;
    if (upstreamGone()) return -1;
    if (missing) Sleep(50);  // WaitNamedPipeA returns at once for a name that is not there
  }
}

// A named pipe needs no folder; the first-instance flag keeps another process from taking it.
bool ReserveInstanceFolder(const char*) { return true; }
void ReleaseInstanceFolder() {}

void RemoveWorkerPipes(const char*) {
  for (int index = 1; index <= MAX_WORKER_INDEX; index++) StopListening(index);
}

int SpawnWorker(int index, const char* instance) {
  static char executable[EXECUTABLE_PATH_MAX];
  static char commandLine[EXECUTABLE_PATH_MAX + 64];
  const DWORD length = GetModuleFileNameA(nullptr, executable, sizeof executable);
  if (length == 0 || length >= sizeof executable) return -1;
  std::snprintf(commandLine, sizeof commandLine, "\"%s\" %d %s", executable, index, instance);
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION started{};
  // No console and no inherited handles: the worker holds nothing of the GUI's. Below normal
  // priority: the master must keep its clock when its workers crowd the processors.
  if (!CreateProcessA(executable, commandLine, nullptr, nullptr, FALSE, DETACHED_PROCESS | BELOW_NORMAL_PRIORITY_CLASS,
                      nullptr, nullptr, &startup, &started))
    return -1;
  CloseHandle(started.hThread);
  ForgetSpawnedProcess();
  spawnedProcess = started.hProcess;
  spawnedProcessId = started.dwProcessId;
  return int(started.dwProcessId);
}

// Only the worker this process started and still holds: a process id alone may name another
// process by now.
void EndProcessOf(int processId) {
  if (spawnedProcess == nullptr || DWORD(processId) != spawnedProcessId) return;
  TerminateProcess(spawnedProcess, 1);
  ForgetSpawnedProcess();
}

// The priority class was set at the start.
void LowerWorkerPriority(const char*) {}

void RememberParent() {
  const DWORD parent = ParentProcessId();
  if (parent != 0) parentProcess = OpenProcess(SYNCHRONIZE, FALSE, parent);
}

bool ParentEnded() { return parentProcess == nullptr || WaitForSingleObject(parentProcess, 0) != WAIT_TIMEOUT; }

// A worker's pipe is served by the process above it; a worker cannot serve it itself.
int OfferUpstreamPipe(const char*, int, bool (*)()) { return -1; }

bool ProcessRunning(int processId) {
  HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, DWORD(processId));
  if (process == nullptr) return GetLastError() == ERROR_ACCESS_DENIED;
  const bool running = WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
  CloseHandle(process);
  return running;
}

bool AwaitReaderGone(int, int) { return false; }
