// The engine's own pseudo-random numbers: the workers' move order and the book's choice.
#pragma once
#include <cstdint>

// Linear congruential generator: 0..32767.
void SeedRandom(uint32_t seed);
int NextRandom();
