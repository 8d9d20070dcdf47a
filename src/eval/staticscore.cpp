#include "eval/staticscore.h"

#include "eval/evaluate.h"

int StaticScore(int side) { return HandWrittenScore(side); }
