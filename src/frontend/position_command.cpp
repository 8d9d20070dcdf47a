#include "frontend/position_command.h"

#include <cctype>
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

// Plays the words of the move list; stops at the first word that cannot be played.
void PlayMoves(const char* text) {
  while (*text) {
    while (std::isspace(static_cast<unsigned char>(*text))) text++;
    const char* start = text;
    while (*text && !std::isspace(static_cast<unsigned char>(*text))) text++;
    const int length = int(text - start);
    if (length <= 3) continue;
    char word[MOVE_WORD_MAX + 1];
    Move move = NO_MOVE;
    if (length <= MOVE_WORD_MAX) {
      std::memcpy(word, start, size_t(length));
      word[length] = '\0';
    }
    if (length > MOVE_WORD_MAX || !ParseMoveText(word, pos.rootSide, pos.rootEpSquare, move)) {
      SendLine("info string unknown move %.*s, the moves from it on are ignored", length, start);
      return;
    }
    if (pos.gamePly >= MAX_GAME_PLY) {
      SendLine("info string the game is too long, the moves from %s on are ignored", word);
      return;
    }
    // The set-up refused a position whose king could be taken, and no move into check is
    // played: a king is never captured.
    if (!PlayRootMove(move)) {
      SendLine("info string move %s leaves its king attacked, the moves from it on are ignored", word);
      return;
    }
  }
}

// A refused position leaves none: a "go" must not answer with a move of an earlier one.
void Refuse(const char* reason, const char* text) {
  SendLine("info string position refused, %s: %s", reason, text);
  positionCommand.positionPlayable = false;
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
    PlayMoves(moves + 6);
  }
  NoticeNewGame();
}
