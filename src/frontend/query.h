// "request position fen": what the transposition tables know about any position.
#pragma once

// Looks the position of the FEN text up in the table of its side to move and, in the master,
// answers with the stored move and bounds or "response position noinformation". Reads only: the
// position on the board and the tables stay as they are.
void AnswerPositionQuery(const char* text);
