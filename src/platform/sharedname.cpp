// The one place where text from outside (a worker's instance argument) becomes part of a
// shared-memory or pipe name: only a checked instance name does.
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "platform/platform.h"
#include "platform/sharedmemory.h"
#include "platform/workerpipes.h"

namespace {

constexpr int SUFFIX_MAX = 16;

// The decimal digits at the start of `text`; how many there are.
int DigitsAt(const char* text) {
  int length = 0;
  while (text[length] >= '0' && text[length] <= '9') length++;
  return length;
}

bool IsSuffix(const char* text) {
  if (text[0] != '_') return false;
  int length = 1;
  for (; text[length] != '\0'; length++)
    if (!((text[length] >= 'a' && text[length] <= 'z') || text[length] == '_') || length >= SUFFIX_MAX) return false;
  return length > 1;
}

}  // namespace

// The pipe folder comes first: once the tables show the name, anyone could make it.
bool NewInstanceName(char (&name)[INSTANCE_NAME_MAX + 1]) {
  constexpr int TRIES = 8;
  for (int tries = 0; tries < TRIES; tries++) {
    uint64_t number;
    if (!UnpredictableBytes(&number, sizeof number)) return false;
    std::snprintf(name, sizeof name, "%d_%" PRIu64, ProcessId(), number);
    if (ReserveInstanceFolder(name)) return true;
  }
  return false;
}

bool IsInstanceName(const char* text) {
  const int master = DigitsAt(text);
  if (master == 0 || text[master] != '_') return false;
  const int number = DigitsAt(text + master + 1);
  return number > 0 && text[master + 1 + number] == '\0' && master + 1 + number <= INSTANCE_NAME_MAX;
}

int InstanceMaster(const char* instance) {
  const long long master = std::strtoll(instance, nullptr, 10);
  return master > 0 && master <= INT32_MAX ? int(master) : 0;
}

bool SharedMappingName(const char* instance, const char* suffix, char (&name)[SHARED_NAME_MAX]) {
  name[0] = '\0';
  if (!IsInstanceName(instance) || !IsSuffix(suffix)) return false;
  const int length = std::snprintf(name, sizeof name, "qel_%s%s", instance, suffix);
  if (length < 0 || length >= int(sizeof name)) {
    name[0] = '\0';
    return false;
  }
  return true;
}
