#include "platform/sharedmemory.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

// The POSIX object of a mapping name: "/qel_<instance>_<suffix>".
bool ObjectName(const char* instance, const char* suffix, char (&name)[SHARED_NAME_MAX]) {
  char portable[SHARED_NAME_MAX];
  if (!SharedMappingName(instance, suffix, portable)) return false;
  return std::snprintf(name, sizeof name, "/%s", portable) < int(sizeof name);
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
  // Tables of several megabytes are probed at random: huge pages spare the processor most of its
  // address translations. Only a hint: where the system keeps shared memory in small pages, the
  // mapping stays as it is.
  constexpr size_t HUGE_PAGE_BYTES = size_t(2) << 20;
  if (size >= HUGE_PAGE_BYTES) madvise(view, size, MADV_HUGEPAGE);
  mapping.view = view;
  mapping.size = size;
  return true;
}

}  // namespace

SharedResult CreateSharedMapping(const char* instance, const char* suffix, size_t size, SharedMapping& mapping) {
  mapping = SharedMapping{};
  char name[SHARED_NAME_MAX];
  if (!ObjectName(instance, suffix, name)) {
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
    mapping.creator = getpid();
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
  if (!ObjectName(instance, suffix, name)) {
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
  if (mapping.owned && mapping.creator == getpid()) shm_unlink(mapping.name);
  mapping = SharedMapping{};
}

bool UnlinkSharedName(const char* instance, const char* suffix) {
  char name[SHARED_NAME_MAX];
  return ObjectName(instance, suffix, name) && shm_unlink(name) == 0;
}

void ReportSystemError(const char* text) {
  const char* reason = std::strerror(errno);
  std::fprintf(stderr, "%s%s\n", text, reason);
  std::fflush(stderr);
}
