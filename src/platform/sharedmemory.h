// Named shared memory of an instance, "qel_<instance>_<suffix>": a POSIX shared-memory object
// "/qel_..." mapped with MAP_SHARED, or a page-file-backed Windows file mapping of that name.
#pragma once
#include <cstddef>

// An instance is named "<id>_<number>": its master's process id and an unpredictable number, both
// decimal, so that nobody can take its names in advance.
constexpr int INSTANCE_NAME_MAX = 31;
// Room for "/qel_" + an instance name + the longest suffix + terminator.
constexpr int SHARED_NAME_MAX = 64;

struct SharedMapping {
  void* view = nullptr;    // nullptr when nothing is mapped
  size_t size = 0;         // bytes mapped
  bool owned = false;      // created by this process
  void* object = nullptr;  // the mapping object that keeps the name alive, where the system has one
  int creator = 0;         // the creating process: a forked child that exits leaves the name alone
  char name[SHARED_NAME_MAX] = "";
};

enum SharedResult { SHARED_DONE, SHARED_EXISTS, SHARED_FAILED };

// A fresh name for an instance of this process, its pipe folder reserved (ReserveInstanceFolder);
// false when the system gives no unpredictable number or every name tried had its folder taken.
bool NewInstanceName(char (&name)[INSTANCE_NAME_MAX + 1]);

// Whether text from outside is an instance name: decimal digits, '_', decimal digits, no longer
// than INSTANCE_NAME_MAX.
bool IsInstanceName(const char* text);

// The process id of the instance's master.
int InstanceMaster(const char* instance);

// Writes "qel_<instance>_<suffix>" into `name`. False, with `name` empty, unless the instance
// name is one (IsInstanceName) and the suffix is a lower-case word beginning with '_'.
bool SharedMappingName(const char* instance, const char* suffix, char (&name)[SHARED_NAME_MAX]);

// Creates the named object (only this user may open it), gives it `size` bytes of backing store
// and maps it whole, read/write and shared. SHARED_EXISTS when the name already exists (on
// Windows: still exists after up to two seconds, the time given to the processes that hold it to
// quit); on every failure nothing stays mapped or named, and ReportSystemError tells the cause.
SharedResult CreateSharedMapping(const char* instance, const char* suffix, size_t size, SharedMapping& mapping);

// Opens an existing object by name and maps it whole (its size from the object); a worker's way.
bool OpenSharedMapping(const char* instance, const char* suffix, SharedMapping& mapping);

// Unmaps the view; when this process created the object it also gives up the name. Harmless on
// a mapping that holds nothing.
void ReleaseSharedMapping(SharedMapping& mapping);

// Removes a name (stale or not); false when it could not be removed. A Windows name goes with
// the last process that holds its object and can never be removed, nor be stale.
bool UnlinkSharedName(const char* instance, const char* suffix);

// Writes `text` and then the system's text for the last failure, with a newline, to standard
// error (the channel of the table set-up's failure reports).
void ReportSystemError(const char* text);
