// The command loop: the engine's main loop when idle, and its input poll during a search.
#pragma once

constexpr char ENGINE_NAME[] = "QEL 5 for Morva";
constexpr char ENGINE_AUTHOR[] = "Talvenor";

// Idle (inSearch false) it never returns. In a search it handles at most one pending line.
void CommandLoop(bool inSearch);

// Ends the process after releasing what the instance holds.
[[noreturn]] void EndProcess(int exitCode);
