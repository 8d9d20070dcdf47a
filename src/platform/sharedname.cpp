// The one place where text from outside (a worker's instance argument) becomes part of a
// shared-memory name: only checked decimal digits do.
#include <cstdio>

#include "platform/sharedmemory.h"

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

}  // namespace

bool SharedMappingName(const char* instance, const char* suffix, char (&name)[SHARED_NAME_MAX]) {
  name[0] = '\0';
  if (!IsDecimalName(instance) || !IsSuffix(suffix)) return false;
  const int length = std::snprintf(name, sizeof name, "qel_%s%s", instance, suffix);
  if (length < 0 || length >= int(sizeof name)) {
    name[0] = '\0';
    return false;
  }
  return true;
}
