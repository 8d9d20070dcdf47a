#include "platform/sharedmemory.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

constexpr int INSTANCE_DIGITS_MAX = 11;
constexpr int SUFFIX_MAX = 16;

bool IsDecimalName(const char* text) {
  int length = 0;
  for (; text[length] != '\0'; length++)
    if (text[length] < '0' || text[length] > '9' || length >= INSTANCE_DIGITS_MAX) return false;
  return length > 0;
}

bool IsSuffix(const char* text) {
  if (text[0] != '_') return false;
  int length = 1;
  for (; text[length] != '\0'; length++)
    if (!((text[length] >= 'a' && text[length] <= 'z') || text[length] == '_') || length >= SUFFIX_MAX) return false;
  return length > 1;
}

// Maps the whole object of `fd` and closes the descriptor, which the mapping does not need.
bool MapWhole(int fd, size_t size, SharedMapping& mapping) {
  void* view = size > 0 ? mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0) : MAP_FAILED;
  const int error = size > 0 ? errno : EINVAL;
  close(fd);
  if (view == MAP_FAILED) {
    errno = error;
    return false;
  }
  mapping.view = view;
  mapping.size = size;
  return true;
}

}  // namespace

bool SharedMappingName(const char* instance, const char* suffix, char (&name)[SHARED_NAME_MAX]) {
  name[0] = '\0';
  if (!IsDecimalName(instance) || !IsSuffix(suffix)) return false;
  const int length = std::snprintf(name, sizeof name, "/qel_%s%s", instance, suffix);
  if (length < 0 || length >= int(sizeof name)) {
    name[0] = '\0';
    return false;
  }
  return true;
}

SharedResult CreateSharedMapping(const char* instance, const char* suffix, size_t size, SharedMapping& mapping) {
  mapping = SharedMapping{};
  char name[SHARED_NAME_MAX];
  if (!SharedMappingName(instance, suffix, name)) {
    errno = EINVAL;
    return SHARED_FAILED;
  }
  const int fd = shm_open(name, O_RDWR | O_CREAT | O_EXCL, 0600);
  if (fd < 0) return errno == EEXIST ? SHARED_EXISTS : SHARED_FAILED;
  // ftruncate alone leaves a sparse object that can run out of room when first written (and then
  // kills the process with SIGBUS); posix_fallocate claims the memory now or reports ENOSPC.
  int error = 0;
  if (ftruncate(fd, off_t(size)) != 0)
    error = errno;
  else if (const int result = posix_fallocate(fd, 0, off_t(size)); result != 0)
    error = result;
  if (error == 0 && MapWhole(fd, size, mapping)) {
    mapping.owned = true;
    std::memcpy(mapping.name, name, sizeof name);
    return SHARED_DONE;
  }
  if (error != 0) {
    close(fd);
  } else {
    error = errno;
  }
  shm_unlink(name);
  mapping = SharedMapping{};
  errno = error;
  return SHARED_FAILED;
}

bool OpenSharedMapping(const char* instance, const char* suffix, SharedMapping& mapping) {
  mapping = SharedMapping{};
  char name[SHARED_NAME_MAX];
  if (!SharedMappingName(instance, suffix, name)) {
    errno = EINVAL;
    return false;
  }
  const int fd = shm_open(name, O_RDWR, 0);
  if (fd < 0) return false;
  struct stat status;
  if (fstat(fd, &status) != 0) {
    const int error = errno;
    close(fd);
    errno = error;
    return false;
  }
  if (!MapWhole(fd, size_t(status.st_size), mapping)) return false;
  std::memcpy(mapping.name, name, sizeof name);
  return true;
}

void ReleaseSharedMapping(SharedMapping& mapping) {
  if (mapping.view != nullptr) munmap(mapping.view, mapping.size);
  if (mapping.owned) shm_unlink(mapping.name);
  mapping = SharedMapping{};
}

bool UnlinkSharedName(const char* instance, const char* suffix) {
  char name[SHARED_NAME_MAX];
  return SharedMappingName(instance, suffix, name) && shm_unlink(name) == 0;
}

void ReportSystemError(const char* text) {
  const char* reason = std::strerror(errno);
  std::fprintf(stderr, "%s%s\n", text, reason);
  std::fflush(stderr);
}
