/*
 * Gives a fuzz target a temporary working folder of its own, removed at exit, and the engine's
 * tables, and turns a failed check into an abort that the fuzzer reports.
 */
#include "fuzz_support.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "search/startup.h"

namespace {

// A writable array, because mkdtemp puts the real name over the X's, and RemoveFolder later
// deletes by that name.
char folder[] = "/tmp/qel-fuzz-XXXXXX";

void RemoveFolder() {
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
}

}  // namespace

void PrepareFuzzProcess() {
  const int devNull = open("/dev/null", O_WRONLY);
  if (devNull >= 0) dup2(devNull, 1);
  if (mkdtemp(folder) == nullptr || chdir(folder) != 0) std::abort();
  std::atexit(RemoveFolder);
  InitTables();
}

std::string TextOf(const uint8_t* data, size_t size) { return std::string(reinterpret_cast<const char*>(data), size); }

void Expect(bool holds, const char* what) {
  if (holds) return;
  std::fprintf(stderr, "fuzz finding: %s\n", what);
  std::abort();
}
