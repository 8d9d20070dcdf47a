// The Fathom library linked into the program (Windows), its names prefixed fathom_ by the build
// so that they do not clash with the Gaviota library's.
#include <type_traits>

#include "tablebase/fathom.h"

namespace {
template <typename Pointer>
using Function = std::remove_pointer_t<Pointer>;
}  // namespace

extern "C" {
Function<decltype(FathomLibrary::init)> fathom_tb_init;
Function<decltype(FathomLibrary::probeWdl)> fathom_tb_probe_wdl_impl;
Function<decltype(FathomLibrary::probeRoot)> fathom_tb_probe_root_impl;
Function<decltype(FathomLibrary::rankRootByDtz)> fathom_tb_probe_root_dtz;
Function<decltype(FathomLibrary::rankRootByWdl)> fathom_tb_probe_root_wdl;
extern unsigned fathom_TB_LARGEST;
}

FathomLibrary fathom{fathom_tb_init,           fathom_tb_probe_wdl_impl, fathom_tb_probe_root_impl,
                     fathom_tb_probe_root_dtz, fathom_tb_probe_root_wdl, &fathom_TB_LARGEST};

bool LoadFathom() { return true; }
