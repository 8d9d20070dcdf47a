// The static score the Modern search asks for at a node: the scoring alone, of a legal position,
// for the side to move. The search makes its own check test and tablebase probe.
#pragma once

int StaticScore(int side);
