#include "tablebase/privatefolder.h"

#include <system_error>

#include "platform/platform.h"

namespace fs = std::filesystem;

bool MakePrivateFolder(const char* kind, std::string& path) {
  std::error_code error;
  path = (fs::temp_directory_path(error) / ("qel-" + std::string(kind) + "-" + std::to_string(ProcessId()))).string();
  if (error) return false;
  fs::remove_all(path, error);  // a stale one of a process that had our id
  if (!fs::create_directory(path, error) || error) return false;
  fs::permissions(path, fs::perms::owner_all, error);
  return !error;
}

bool IsNonEmptyRegularFile(const fs::path& path) {
  std::error_code error;
  const fs::file_status status = fs::status(path, error);
  return !error && fs::is_regular_file(status) && fs::file_size(path, error) > 0 && !error;
}
