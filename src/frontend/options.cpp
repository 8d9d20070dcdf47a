/*
 * Holds the one definition of each global the header declares.
 */
#include "frontend/options.h"

EngineOptions options;
// Static storage starts it at 0, meaning no tablebases.
int tablebasePieces;
ProcessContext context;
