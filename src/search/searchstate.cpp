/*
 * Defines the search's shared state, which starts out all zero.
 */
#include "search/searchstate.h"

SearchCounters search;
SearchRun run;
RootState root;
