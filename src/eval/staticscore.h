// The static score the Modern search asks for at a node: the scoring alone, of a legal position,
// for the side to move. The search makes its own check test and tablebase probe. With a network in
// use, the search resets its sums at the root and pushes and pops them with every move and pass
// (eval/nnue/accumulator.h).
#pragma once

int StaticScore(int side);
