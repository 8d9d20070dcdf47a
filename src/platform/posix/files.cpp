#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/platform.h"

bool IsFolder(const char* path) {
  struct stat status;
  return stat(path, &status) == 0 && S_ISDIR(status.st_mode);
}

// The open itself must not wait: without O_NONBLOCK opening a FIFO blocks until a writer comes.
DataFileResult OpenDataFile(const char* path, int64_t maxBytes, std::FILE*& file, int64_t& bytes) {
  const int descriptor = open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (descriptor < 0) return DATA_FILE_MISSING;
  struct stat status;
  if (fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode) || status.st_size > maxBytes ||
      (file = fdopen(descriptor, "r")) == nullptr) {
    close(descriptor);
    return DATA_FILE_REFUSED;
  }
  bytes = status.st_size;
  return DATA_FILE_OPENED;
}
