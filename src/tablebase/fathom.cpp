/*
 * Opens the shared library once and fills the global pointer table by symbol name; callers may use
 * those pointers only after LoadFathom has returned true.
 */
#include "tablebase/fathom.h"

#include "platform/platform.h"

FathomLibrary fathom;

namespace {

constexpr char LIBRARY_NAME[] = "libfathom.so.1";

template <typename Pointer>
bool Find(void* library, const char* name, Pointer& pointer) {
  pointer = reinterpret_cast<Pointer>(SharedLibrarySymbol(library, name));
  return pointer != nullptr;
}

}  // namespace

bool LoadFathom() {
  static int loaded = -1;  // -1 not tried yet
  if (loaded >= 0) return loaded == 1;
  void* library = OpenSharedLibrary(LIBRARY_NAME);
  // The chain stops at the first missing name, leaving later pointers null; a failure is
  // remembered too, so no later call retries.
  loaded = library && Find(library, "tb_init", fathom.init) && Find(library, "tb_probe_wdl_impl", fathom.probeWdl) &&
           Find(library, "tb_probe_root_impl", fathom.probeRoot) &&
           Find(library, "tb_probe_root_dtz", fathom.rankRootByDtz) &&
           Find(library, "tb_probe_root_wdl", fathom.rankRootByWdl) && Find(library, "TB_LARGEST", fathom.largest);
  return loaded == 1;
}
