// What every fuzz target shares: a quiet protocol channel, an empty working folder, and the
// engine's tables built once.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

// Standard output (the UCI channel) goes to /dev/null; the working folder becomes a new empty
// one (no qel.book unless the target writes it), removed when the process exits; the board's
// tables are built.
void PrepareFuzzProcess();

std::string TextOf(const uint8_t* data, size_t size);

// Ends the run as a finding when `holds` is false.
void Expect(bool holds, const char* what);
