#include <dlfcn.h>

#include "platform/platform.h"

// Local: the library's names stay out of the process's global scope, where another library may
// have taken one of them.
void* OpenSharedLibrary(const char* name) { return dlopen(name, RTLD_NOW | RTLD_LOCAL); }

void* SharedLibrarySymbol(void* library, const char* name) { return dlsym(library, name); }
