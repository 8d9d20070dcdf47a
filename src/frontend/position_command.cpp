#include "frontend/position_command.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "base/options.h"
#include "base/output.h"
#include "board/attack.h"
#include "board/makemove.h"
#include "board/movetext.h"
#include "board/position.h"
#include "board/setup.h"
#include "book/book.h"
#include "search/driver.h"

PositionCommandState positionCommand{999, true};

namespace {

constexpr int MOVE_WORD_MAX = 11;
// The game may grow up to here; the deepest search line needs the rest of the history.
constexpr int MAX_GAME_PLY = GAME_HISTORY_SIZE - MAX_PLY - 2;

// A refused position leaves none: a "go" must not answer with a move of an earlier one.
void Refuse(const char* reason, const char* text) {
  SendLine("info string position refused, %s: %s", reason, text);
  positionCommand.positionPlayable = false;
}

// Plays the words of the move list, read without regard to case (some GUIs send "e7e8Q"). A word
// that names no legal move refuses the whole position: an answer for the position before it
// would often be for the wrong side. False when the position is refused.
bool PlayMoves(const char* text) {
  while (*text) {
    while (std::isspace(static_cast<unsigned char>(*text))) text++;
    const char* start = text;
    while (*text && !std::isspace(static_cast<unsigned char>(*text))) text++;
    const int length = int(text - start);
    if (length <= 3) continue;
    char word[MOVE_WORD_MAX + 1];
    if (length > MOVE_WORD_MAX) {
      std::snprintf(word, sizeof word, "%.*s...", MOVE_WORD_MAX - 3, start);
      Refuse("not a legal move", word);
      return false;
    }
    for (int i = 0; i < length; i++) word[i] = char(std::tolower(static_cast<unsigned char>(start[i])));
    word[length] = '\0';
    Move move = NO_MOVE;
    if (!ParseMoveText(word, pos.rootSide, pos.rootEpSquare, move)) {
      Refuse("not a legal move", word);
      return false;
    }
    if (pos.gamePly >= MAX_GAME_PLY) {
      SendLine("info string the game is too long, the moves from %s on are ignored", word);
      return true;
    }
    // The set-up refused a position whose king could be taken, and no move into check is
    // played: a king is never captured.
    if (!PlayRootMove(move)) {
      Refuse("not a legal move", word);
      return false;
    }
  }
  return true;
}

void NoticeNewGame() {
  const int gamePly = pos.gamePly;
  if (gamePly == 0 || (gamePly != positionCommand.lastGamePly && gamePly != positionCommand.lastGamePly + 2)) {
    ForgetPreviousScore();
    ResetBook(options.ownBook);
  }
  positionCommand.lastGamePly = gamePly;
}

}  // namespace

void HandlePosition(const char* line) {
  const char* fen;
  if (std::strncmp(line, "position startpos", 17) == 0) {
    DebugLine("Setting startpos");
    fen = START_FEN;
  } else if (const char* fenStart = std::strstr(line, "position fen ")) {
    DebugLine("Setting fen: %s", fenStart + 12);
    fen = fenStart + 13;
    const char* reason;
    if (!FenFitsBoard(fen, &reason)) {
      Refuse(reason, fen);
      return;
    }
  } else {
    SendLine("info string position needs startpos or fen: %s", line);
    positionCommand.positionPlayable = false;
    return;
  }
  SetupFromFen(fen);
  // The side that has just moved cannot still be in check.
  if (IsInCheck(pos.rootSide ^ 1)) {
    Refuse("the side not to move is in check", fen);
    return;
  }
  positionCommand.positionPlayable = true;
  if (const char* moves = std::strstr(line, "moves ")) {
    DebugLine("moves are %s", moves + 6);
    if (!PlayMoves(moves + 6)) return;
  }
  NoticeNewGame();
}
