// The input a GUI sends while the engine searches: both searches look at it now and then.
#pragma once

// Handles at most one line of input that waits while the engine searches: the front end's
// command loop registers it at start-up. Tools that search without a GUI register none.
void SetSearchInputHandler(void (*handler)());
void PollInput();
