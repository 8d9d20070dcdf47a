#include "search/searchstate.h"

int previousScore;
