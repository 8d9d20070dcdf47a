/*
 * Gives each process its own search and root state, zeroed at start-up.
 */
#include "search/searchstate.h"

SearchCounters search;
RootState root;
