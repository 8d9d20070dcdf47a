#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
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
  if (mkdtemp(path) != nullptr) return nullptr;
  path[0] = '\0';
  return std::strerror(errno);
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
  version.settled = int64_t(time(nullptr)) - int64_t(status.st_mtim.tv_sec) > SETTLED_SECONDS;
  return DATA_FILE_OPENED;
}
