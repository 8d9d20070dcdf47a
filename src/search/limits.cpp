/*
 * Defines the shared search limits, which start zeroed as a static object.
 */
#include "search/limits.h"

SearchLimits limits;
