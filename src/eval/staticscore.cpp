#include "eval/staticscore.h"

#include "eval/evaluate.h"
#include "eval/nnue/accumulator.h"

// The network where one is in use (the search keeps its sums with every move), else by hand.
int StaticScore(int side) { return networkInUse.active ? NetworkScore(side) : HandWrittenScore(side); }
