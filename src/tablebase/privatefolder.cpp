/*
 * Prepares the folder and the links through which a probing library sees table files, with
 * failures told by return value, as the filesystem calls fill an error_code instead of throwing.
 */
#include "tablebase/privatefolder.h"

#include <cstring>
#include <system_error>

#include "platform/platform.h"

namespace fs = std::filesystem;

const char* MakePrivateFolder(const char* kind, std::string& path) {
  constexpr int FOLDER_MAX = 256;
  char made[FOLDER_MAX];
  // The pid in the name lets the next engine remove a folder that a killed one left.
  const std::string prefix = "qel-" + std::string(kind) + "-" + std::to_string(ProcessId()) + "-";
  const char* failure = CreatePrivateFolder(prefix.c_str(), made, FOLDER_MAX);
  path = failure == nullptr ? made : "";
  return failure;
}

bool LinkIntoFolder(const fs::path& original, const fs::path& link) {
  std::error_code error;
  // Looks at the link itself, so a dangling one also counts as existing.
  if (fs::exists(fs::symlink_status(link, error))) return false;
  fs::create_symlink(original, link, error);
  if (!error) return true;
  fs::create_hard_link(original, link, error);
  if (!error) return true;
  const uintmax_t bytes = fs::file_size(original, error);
  if (error || bytes > COPIED_TABLE_MAX_BYTES) return false;
  fs::copy_file(original, link, error);
  if (!error) return true;
  // A copy that broke off, as on a full disk, must not stay behind under the table's name.
  fs::remove(link, error);
  return false;
}

bool IsNonEmptyRegularFile(const fs::path& path) {
  std::error_code error;
  const fs::file_status status = fs::status(path, error);
  // On failure file_size returns the largest uintmax_t, which passes the test above 0, hence the
  // second look at error.
  return !error && fs::is_regular_file(status) && fs::file_size(path, error) > 0 && !error;
}

bool EndsWith(const std::string& name, const char* suffix) {
  const size_t length = std::strlen(suffix);
  // A bare ".rtbw" (5 characters, not more than 5) fails here, before the subtraction could wrap
  // for shorter names.
  return name.size() > length && name.compare(name.size() - length, length, suffix) == 0;
}
