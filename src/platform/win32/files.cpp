/*
 * Opens data files with a size limit and a version stamp, and makes folders that only the current
 * user can enter. CreatePrivateFolder joins the cached temporary folder, a prefix and random
 * digits, and applies the access list from PrivateSecurity at creation, so the folder is never
 * open to others in between. TemporaryFolder and ReasonOfLastError return static buffers that the
 * caller must not free.
 */
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#include <sddl.h>

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "platform/platform.h"

bool IsFolder(const char* path) {
  const DWORD attributes = GetFileAttributesA(path);
  // INVALID_FILE_ATTRIBUTES has every bit set, so without the first test a missing path would pass
  // as a folder.
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// Only a file on disk: a console, a pipe or a device gives another file type.
DataFileResult OpenDataFile(const char* path, int64_t maxBytes, std::FILE*& file, DataFileVersion& version) {
  // Sharing for writing lets the open succeed while another program is writing the file. Any
  // failure here, denied access included, is reported as missing, and so is a folder, which this
  // call cannot open without backup semantics.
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
  // On success the descriptor owns the handle, and after _fdopen the stream owns both. Each
  // failure path therefore closes just the outermost owner; closing the handle as well would close
  // it twice.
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
  // A file written three seconds ago is 30,000,000 ticks old and counts as settled; one written
  // exactly two seconds ago, or stamped in the future, does not.
  version.settled = ticks(now) - version.changed > SETTLED_TICKS;
  return DATA_FILE_OPENED;
}

// Not yet: telling a folder of this user from another's takes its access list here.
void RemoveStaleFolders(const char*) {}
const char PATH_LIST_SEPARATOR = ';';

const char* TemporaryFolder() {
  static char folder[MAX_PATH + 1];
  if (folder[0] != '\0') return folder;
  constexpr DWORD LONGEST = 200;
  char found[MAX_PATH + 1];
  const DWORD length = GetTempPathA(sizeof found, found);
  // The limit leaves room for names appended to the folder. A failure is not cached, so the next
  // call asks the system again.
  if (length == 0 || length > LONGEST) return "";
  std::memcpy(folder, found, length + 1);
  if (length > 1 && (folder[length - 1] == '\\' || folder[length - 1] == '/')) folder[length - 1] = '\0';
  return folder;
}

namespace {

// "D:P(A;OICI;FA;;;<SID>)": full access for this user and for nobody else, inherited by what
// the folder holds, and no access inherited from the folder above.
bool PrivateSecurity(SECURITY_ATTRIBUTES& attributes) {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return false;
  // The SID lies in this same buffer behind the TOKEN_USER that points to it, so the buffer must
  // last until the SID has been turned into text.
  alignas(TOKEN_USER) unsigned char user[256];
  DWORD length = 0;
  const bool known = GetTokenInformation(token, TokenUser, user, sizeof user, &length) != 0;
  CloseHandle(token);
  char* sid = nullptr;
  if (!known || !ConvertSidToStringSidA(reinterpret_cast<TOKEN_USER*>(user)->User.Sid, &sid)) return false;
  char descriptor[256];
  const int written = std::snprintf(descriptor, sizeof descriptor, "D:P(A;OICI;FA;;;%s)", sid);
  LocalFree(sid);
  PSECURITY_DESCRIPTOR made = nullptr;
  if (written <= 0 || written >= int(sizeof descriptor) ||
      !ConvertStringSecurityDescriptorToSecurityDescriptorA(descriptor, SDDL_REVISION_1, &made, nullptr))
    return false;
  // The caller now owns the descriptor and must release it with LocalFree; after a false return
  // there is nothing to release.
  attributes = SECURITY_ATTRIBUTES{sizeof attributes, made, FALSE};
  return true;
}

const char* ReasonOfLastError() {
  static char reason[256];
  // Read first, because any later system call may replace the error code.
  const DWORD error = GetLastError();
  DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0, reason,
                                sizeof reason, nullptr);
  while (length > 0 && (reason[length - 1] == '\n' || reason[length - 1] == '\r' || reason[length - 1] == '.'))
    reason[--length] = '\0';
  if (length == 0) std::snprintf(reason, sizeof reason, "error %lu", static_cast<unsigned long>(error));
  return reason;
}

}  // namespace

const char* CreatePrivateFolder(const char* prefix, char* path, int capacity) {
  path[0] = '\0';
  const char* base = TemporaryFolder();
  if (base[0] == '\0') return "there is no temporary folder";
  SECURITY_ATTRIBUTES attributes;
  if (!PrivateSecurity(attributes)) return ReasonOfLastError();
  constexpr int ATTEMPTS = 8;
  const char* failure = "no name is free";
  for (int attempt = 0; attempt < ATTEMPTS; attempt++) {
    unsigned char random[6];
    if (!UnpredictableBytes(random, sizeof random)) {
      failure = "no unpredictable name";
      break;
    }
    const int length = std::snprintf(path, size_t(capacity), "%s\\%s%02x%02x%02x%02x%02x%02x", base, prefix, random[0],
                                     random[1], random[2], random[3], random[4], random[5]);
    if (length < 0 || length >= capacity) {
      failure = "the path is too long";
      break;
    }
    if (CreateDirectoryA(path, &attributes)) {
      LocalFree(attributes.lpSecurityDescriptor);
      return nullptr;
    }
    // Only a taken name is worth another draw. The reason is fetched before LocalFree below can
    // change the last error.
    if (GetLastError() != ERROR_ALREADY_EXISTS) {
      failure = ReasonOfLastError();
      break;
    }
  }
  LocalFree(attributes.lpSecurityDescriptor);
  path[0] = '\0';
  return failure;
}

void RemovePath(const char* path) {
  // DeleteFileA fails on a folder, which then goes to RemoveDirectoryA; that removes it only when
  // it is empty.
  if (!DeleteFileA(path)) RemoveDirectoryA(path);
}

bool ReadFileAt(std::FILE* file, uint64_t offset, void* buffer, size_t bytes) {
  // Zero bytes succeed without moving the file position; a read cut short by the end of the file
  // counts as failure.
  return bytes == 0 || (_fseeki64(file, int64_t(offset), SEEK_SET) == 0 && std::fread(buffer, 1, bytes, file) == bytes);
}

// The library's unmap on Windows reports only failures: nothing to hold back.
int CatchStandardError() { return -1; }
void PassOnStandardError(int, const char*) {}
