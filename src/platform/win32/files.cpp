#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdint>

#include "platform/platform.h"

bool IsFolder(const char* path) {
  const DWORD attributes = GetFileAttributesA(path);
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// Only a file on disk: a console, a pipe or a device gives another file type.
DataFileResult OpenDataFile(const char* path, int64_t maxBytes, std::FILE*& file, DataFileVersion& version) {
  const HANDLE handle = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return DATA_FILE_MISSING;
  LARGE_INTEGER size;
  BY_HANDLE_FILE_INFORMATION information;
  if (GetFileType(handle) != FILE_TYPE_DISK || !GetFileSizeEx(handle, &size) || size.QuadPart > maxBytes ||
      !GetFileInformationByHandle(handle, &information)) {
    CloseHandle(handle);
    return DATA_FILE_REFUSED;
  }
  const int descriptor = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_RDONLY);
  if (descriptor < 0) {
    CloseHandle(handle);
    return DATA_FILE_REFUSED;
  }
  file = _fdopen(descriptor, "r");
  if (file == nullptr) {
    _close(descriptor);
    return DATA_FILE_REFUSED;
  }
  auto ticks = [](const FILETIME& t) { return int64_t((uint64_t(t.dwHighDateTime) << 32) | t.dwLowDateTime); };
  FILETIME now;
  GetSystemTimeAsFileTime(&now);
  constexpr int64_t SETTLED_TICKS = int64_t(2) * 10000000;  // two seconds in units of 100 ns
  version.identity = (uint64_t(information.dwVolumeSerialNumber) << 32) ^
                     (uint64_t(information.nFileIndexHigh) << 32 | information.nFileIndexLow);
  version.bytes = size.QuadPart;
  version.changed = ticks(information.ftLastWriteTime);
  version.settled = ticks(now) - version.changed > SETTLED_TICKS;
  return DATA_FILE_OPENED;
}

// The Windows program makes no folders of its own: nothing can be left behind.
void RemoveStaleFolders(const char*) {}
