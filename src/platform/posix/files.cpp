/*
 * Makes, sweeps and removes temporary folders, and opens and reads data files, through POSIX
 * calls. New folders and the sweep for stale ones both start from TemporaryFolder, so a leftover
 * is found only while TMPDIR leads to the same place as when it was made. A data file is judged by
 * the descriptor already opened, then read by offset.
 */
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstdint>
#include <cstring>

#include "platform/platform.h"

const char PATH_LIST_SEPARATOR = ':';

const char* TemporaryFolder() {
  const char* base = std::getenv("TMPDIR");
  return base != nullptr && base[0] == '/' && std::strlen(base) <= 200 ? base : "/tmp";
}

const char* CreatePrivateFolder(const char* prefix, char* path, int capacity) {
  const int length = std::snprintf(path, size_t(capacity), "%s/%sXXXXXX", TemporaryFolder(), prefix);
  if (length < 0 || length >= capacity) {
    path[0] = '\0';
    return "the path is too long";
  }
  // mkdtemp replaces the six X in place, so `path` holds the real name only after success; on
  // failure it is emptied.
  if (mkdtemp(path) != nullptr) return nullptr;
  path[0] = '\0';
  return std::strerror(errno);
}

// Only a real folder of ours whose name carries the pid of a process that is gone; inside it only
// what such a folder holds (links, FIFOs, files), never a folder below.
void RemoveStaleFolders(const char* prefix) {
  DIR* temporary = opendir(TemporaryFolder());
  if (temporary == nullptr) return;
  const size_t prefixLength = std::strlen(prefix);
  while (const dirent* entry = readdir(temporary)) {
    const char* name = entry->d_name;
    if (std::strncmp(name, prefix, prefixLength) != 0) continue;
    const char* digits = name + prefixLength;
    long long owner = 0;
    int count = 0;
    // At most ten digits are taken, so `owner` cannot overflow; an eleventh then fails the
    // separator test below. After the prefix, "4711-a" gives 4711, while "4711a" is passed over.
    for (; digits[count] >= '0' && digits[count] <= '9' && count < 10; count++)
      owner = owner * 10 + (digits[count] - '0');
    if (count == 0 || (digits[count] != '-' && digits[count] != '_') || owner <= 0 || owner > INT32_MAX) continue;
    if (kill(pid_t(owner), 0) == 0 || errno != ESRCH) continue;  // it runs (or is somebody else's)
    const int folder = openat(dirfd(temporary), name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folder < 0) continue;
    struct stat status;
    // Owner and contents are read from the open descriptor, so a rename in between cannot swap the
    // folder. After fdopendir succeeds, closedir closes `folder` too; otherwise it is closed by
    // hand.
    DIR* inside = fstat(folder, &status) == 0 && status.st_uid == getuid() ? fdopendir(folder) : nullptr;
    if (inside == nullptr) {
      close(folder);
      continue;
    }
    while (const dirent* item = readdir(inside)) {
      struct stat itemStatus;
      // The folder test also passes over "." and "..".
      if (fstatat(folder, item->d_name, &itemStatus, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISDIR(itemStatus.st_mode))
        unlinkat(folder, item->d_name, 0);
    }
    closedir(inside);
    // Fails on a folder that is not empty, so one with a subfolder stays.
    unlinkat(dirfd(temporary), name, AT_REMOVEDIR);
  }
  closedir(temporary);
}

bool ReadFileAt(std::FILE* file, uint64_t offset, void* buffer, size_t bytes) {
  char* into = static_cast<char*>(buffer);
  while (bytes > 0) {
    // pread leaves the file position alone and may deliver less than asked, hence the loop; 0
    // means the file ended early.
    const ssize_t got = pread(fileno(file), into, bytes, off_t(offset));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    into += got;
    offset += uint64_t(got);
    bytes -= size_t(got);
  }
  return true;
}

void RemovePath(const char* path) {
  if (unlink(path) != 0) rmdir(path);
}

bool IsFolder(const char* path) {
  struct stat status;
  return stat(path, &status) == 0 && S_ISDIR(status.st_mode);
}

// The open itself must not wait: without O_NONBLOCK opening a FIFO blocks until a writer comes.
DataFileResult OpenDataFile(const char* path, int64_t maxBytes, std::FILE*& file, DataFileVersion& version) {
  const int descriptor = open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  // Every failed open counts as missing, a denied permission included.
  if (descriptor < 0) return DATA_FILE_MISSING;
  struct stat status;
  if (fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode) || status.st_size > maxBytes ||
      (file = fdopen(descriptor, "r")) == nullptr) {
    close(descriptor);
    return DATA_FILE_REFUSED;
  }
  constexpr int64_t SETTLED_SECONDS = 2;
  version.identity = uint64_t(status.st_dev) * 1000003u ^ uint64_t(status.st_ino);
  version.bytes = status.st_size;
  version.changed = int64_t(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec;
  // Whole seconds are compared: a change at second 100 is unsettled at 102 and settled at 103.
  version.settled = int64_t(time(nullptr)) - int64_t(status.st_mtim.tv_sec) > SETTLED_SECONDS;
  return DATA_FILE_OPENED;
}
