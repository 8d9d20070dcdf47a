#include "base/options.h"

EngineOptions options;
int tablebasePieces;
ProcessContext context;
