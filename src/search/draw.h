// Draws by the fifty-move rule and by repetition, read from the game history.
#pragma once

bool IsDrawByRule(int ply);
