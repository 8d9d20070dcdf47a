// The score scale and the range of plies that every layer of the engine shares.
#pragma once

constexpr int MAX_PLY = 150;  // per-ply arrays have room for plies 0..MAX_PLY

// Scores are for the side to move; a side mated at ply p scores p - MATE_SCORE.
constexpr int MATE_SCORE = 30000;
constexpr int MATE_BOUND = 29000;      // scores this far from 0 are mates
constexpr int ILLEGAL_SCORE = -32011;  // the side not to move is in check
constexpr int ABORT_SCORE = -32014;    // the search was stopped
