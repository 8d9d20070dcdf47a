// Page-file-backed named file mappings. A name lives as long as some process holds its object,
// so nothing of an instance outlives its processes, whichever way they end.
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "platform/sharedmemory.h"

namespace {

// A name still held by the workers of an earlier chain goes once the last of them has quit.
constexpr int NAME_RELEASE_WAIT_MS = 2000;
constexpr int NAME_RELEASE_STEP_MS = 20;

// Keeps the last error across the calls that clean up after a failure.
void CloseKeepingError(HANDLE handle) {
  const DWORD error = GetLastError();
  CloseHandle(handle);
  SetLastError(error);
}

}  // namespace

SharedResult CreateSharedMapping(const char* instance, const char* suffix, size_t size, SharedMapping& mapping) {
  mapping = SharedMapping{};
  char name[SHARED_NAME_MAX];
  if (!SharedMappingName(instance, suffix, name) || size == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return SHARED_FAILED;
  }
  // The default security of the creating user; the whole size is committed now, so that a
  // shortage shows here and not at the first write.
  const uint64_t bytes = size;
  HANDLE object = nullptr;
  for (int waited = 0;; waited += NAME_RELEASE_STEP_MS) {
    object = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, DWORD(bytes >> 32),
                                DWORD(bytes & 0xFFFFFFFFu), name);
    if (object == nullptr) return SHARED_FAILED;
    if (GetLastError() != ERROR_ALREADY_EXISTS) break;
    CloseKeepingError(object);
    if (waited >= NAME_RELEASE_WAIT_MS) return SHARED_EXISTS;
    Sleep(NAME_RELEASE_STEP_MS);
  }
  void* view = MapViewOfFile(object, FILE_MAP_ALL_ACCESS, 0, 0, 0);
  if (view == nullptr) {
    CloseKeepingError(object);
    return SHARED_FAILED;
  }
  mapping.view = view;
  mapping.size = size;
  mapping.owned = true;
  mapping.object = object;
  std::memcpy(mapping.name, name, sizeof name);
  return SHARED_DONE;
}

bool OpenSharedMapping(const char* instance, const char* suffix, SharedMapping& mapping) {
  mapping = SharedMapping{};
  char name[SHARED_NAME_MAX];
  if (!SharedMappingName(instance, suffix, name)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  HANDLE object = OpenFileMappingA(FILE_MAP_ALL_ACCESS, FALSE, name);
  if (object == nullptr) return false;
  void* view = MapViewOfFile(object, FILE_MAP_ALL_ACCESS, 0, 0, 0);
  MEMORY_BASIC_INFORMATION region{};
  if (view == nullptr || VirtualQuery(view, &region, sizeof region) == 0) {
    if (view != nullptr) UnmapViewOfFile(view);
    CloseKeepingError(object);
    return false;
  }
  // The view's size in whole pages: the object's size rounded up, all of it readable.
  mapping.view = view;
  mapping.size = region.RegionSize;
  mapping.object = object;
  std::memcpy(mapping.name, name, sizeof name);
  return true;
}

void ReleaseSharedMapping(SharedMapping& mapping) {
  if (mapping.view != nullptr) UnmapViewOfFile(mapping.view);
  if (mapping.object != nullptr) CloseHandle(mapping.object);
  mapping = SharedMapping{};
}

// Another process holds the object, so the name stays; the error is the one that showed it.
bool UnlinkSharedName(const char*, const char*) {
  SetLastError(ERROR_ALREADY_EXISTS);
  return false;
}

void ReportSystemError(const char* text) {
  const DWORD error = GetLastError();
  char reason[256] = "";
  DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0, reason,
                                sizeof reason, nullptr);
  while (length > 0 && (reason[length - 1] == '\n' || reason[length - 1] == '\r')) reason[--length] = '\0';
  if (length == 0) std::snprintf(reason, sizeof reason, "error %lu", static_cast<unsigned long>(error));
  std::fprintf(stderr, "%s%s\n", text, reason);
  std::fflush(stderr);
}
