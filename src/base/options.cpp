/*
 * Defines the one options object and the one process context, both starting at defaults.
 */
#include "base/options.h"

EngineOptions options;
ProcessContext context;
