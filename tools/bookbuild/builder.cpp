// The book builder: PGN games in, a "qel.book" file out. Every SAN move is resolved against the
// engine's own move generator (legal moves only), and each entry's letter counts in the very book
// order that the engine's lookup walks, so the book is tied to this build's keys and move order.
#include "bookbuild/builder.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "board/attack.h"
#include "board/makemove.h"
#include "board/movegen.h"
#include "board/movetext.h"
#include "board/position.h"
#include "board/setup.h"
#include "book/book.h"

BookTotals bookTotals;

namespace {

constexpr long PROGRESS_EVERY = 10000;
// Below 'A', so it names no move: the letter of the side to move whose moves a token does not hold.
constexpr char NO_LETTER = '-';
// Letters are read as unsigned characters: 'A' + 190 is the last one.
constexpr int LAST_LETTER_INDEX = 255 - 'A';

enum GameResult { WHITE_WINS, BLACK_WINS, DRAWN, UNKNOWN_RESULT };

struct MoveStats {
  uint32_t playCount = 0;
  uint32_t games = 0;
  uint32_t wins = 0;
  uint32_t draws = 0;
  uint32_t losses = 0;
};

struct SideRecord {
  uint32_t games = 0;
  // Every book order the placement came with: castling rights and en passant can change the list.
  std::vector<std::vector<Move>> orders;
  std::map<Move, MoveStats> moves;
};

struct PositionRecord {
  uint32_t indexWord = 0;
  bool collides = false;  // another placement has the same lock word
  SideRecord sides[2];
};

struct Visit {
  uint32_t lock;
  int side;
  Move move;
};

struct Game {
  std::string fen;  // from a FEN tag; empty for the start position
  GameResult tagResult = UNKNOWN_RESULT;
  bool started = false;
  bool inMoveText = false;
  bool boardReady = false;
  bool stopped = false;  // the ply limit was reached, or the game could not go on
  bool skipped = false;  // part of the game could not be used
  int plies = 0;
  std::vector<Visit> visits;
};

std::map<uint32_t, PositionRecord> book;  // by lock word, which sorts the tokens as unsigned keys
BookSettings settings;

// ---- SAN ----------------------------------------------------------------------------------------

struct San {
  Move castling = NO_MOVE;
  int piece = PAWN;
  int fromFile = -1;
  int fromRank = -1;
  int to = -1;
  char promotion = '\0';  // the letter of the coordinate text: 'q', 'n', 'b' or 'r'
};

int PieceOfSanLetter(char letter) {
  switch (letter) {
    case 'N': return KNIGHT;
    case 'B': return BISHOP;
    case 'R': return ROOK;
    case 'Q': return QUEEN;
    case 'K': return KING;
    default: return NO_PIECE;
  }
}

// Reads a SAN move whose check marks and annotations are already gone. Capture marks are not
// needed to find the move and are passed over.
bool ParseSan(std::string text, San& san) {
  if (text == "O-O" || text == "0-0") {
    san.castling = CASTLE_KING_SIDE;
    return true;
  }
  if (text == "O-O-O" || text == "0-0-0") {
    san.castling = CASTLE_QUEEN_SIDE;
    return true;
  }
  if (text.empty()) return false;
  if (const int piece = PieceOfSanLetter(text[0]); piece != NO_PIECE) {
    san.piece = piece;
    text.erase(0, 1);
  }
  char promotion = '\0';
  if (const size_t equals = text.find('='); equals != std::string::npos) {
    if (equals + 2 != text.size()) return false;
    promotion = text[equals + 1];
    text.erase(equals);
  } else if (san.piece == PAWN && !text.empty() && PieceOfSanLetter(text.back()) != NO_PIECE) {
    promotion = text.back();
    text.pop_back();
  }
  if (promotion != '\0') {
    if (san.piece != PAWN || !std::strchr("NBRQ", promotion)) return false;
    san.promotion = char(std::tolower(promotion));
  }
  std::erase_if(text, [](char c) { return c == 'x' || c == ':'; });
  if (text.size() < 2 || text.size() > 4) return false;
  const char file = text[text.size() - 2];
  const char rank = text[text.size() - 1];
  if (file < 'a' || file > 'h' || rank < '1' || rank > '8') return false;
  san.to = (file - 'a') + 8 * (rank - '1');
  for (size_t i = 0; i + 2 < text.size(); i++) {
    if (text[i] >= 'a' && text[i] <= 'h' && san.fromFile < 0)
      san.fromFile = text[i] - 'a';
    else if (text[i] >= '1' && text[i] <= '8' && san.fromRank < 0)
      san.fromRank = text[i] - '1';
    else
      return false;
  }
  return true;
}

bool SanNames(const San& san, Move move) {
  const bool castles = move == CASTLE_KING_SIDE || move == CASTLE_QUEEN_SIDE;
  if (san.castling != NO_MOVE || castles) return move == san.castling;
  const int from = MoveFrom(move);
  return pos.pieceAt[from] == san.piece && MoveTo(move) == san.to &&
         MoveToText(move, pos.rootSide)[4] == san.promotion && (san.fromFile < 0 || FileOf(from) == san.fromFile) &&
         (san.fromRank < 0 || RankOf(from) == san.fromRank);
}

// The one legal move that the SAN text names, NO_MOVE when there is none or more than one.
Move ResolveSan(const std::string& text) {
  San san;
  if (!ParseSan(text, san)) return NO_MOVE;
  MoveEntry list[MAX_LIST_ENTRIES];
  const int entries = GenerateMoves(list, pos.rootSide, 1, pos.rootEpSquare);
  Move found = NO_MOVE;
  for (int i = 0; i < entries - 1; i++) {
    const Move move = list[i].move;
    if (!SanNames(san, move) || !IsLegalMove(move, pos.rootSide)) continue;
    if (found != NO_MOVE) return NO_MOVE;
    found = move;
  }
  return found;
}

// ---- Games --------------------------------------------------------------------------------------

void RecordPosition(Game& game, Move move) {
  const HashKey key = pos.hashKey;
  const auto [place, inserted] = book.try_emplace(key.lock);
  PositionRecord& record = place->second;
  if (inserted)
    record.indexWord = key.index;
  else if (record.indexWord != key.index)
    record.collides = true;
  SideRecord& side = record.sides[pos.rootSide];
  Move order[MAX_LIST_ENTRIES];
  const std::vector<Move> current(order, order + BookOrder(order));
  if (std::find(side.orders.begin(), side.orders.end(), current) == side.orders.end()) side.orders.push_back(current);
  game.visits.push_back(Visit{key.lock, pos.rootSide, move});
}

void StopGame(Game& game, const std::string& file, long number, const std::string& why) {
  std::fprintf(stderr, "qel-book: %s game %ld: %s; the rest of the game is skipped\n", file.c_str(), number,
               why.c_str());
  game.stopped = true;
  game.skipped = true;
}

bool PrepareBoard(Game& game, const std::string& file, long number) {
  const char* fen = game.fen.empty() ? START_FEN : game.fen.c_str();
  const char* reason = nullptr;
  if (!FenFitsBoard(fen, &reason)) {
    StopGame(game, file, number, std::string("FEN refused, ") + reason);
    return false;
  }
  SetupFromFen(fen);
  if (IsInCheck(pos.rootSide ^ 1)) {
    StopGame(game, file, number, "FEN refused, the side not to move is in check");
    return false;
  }
  game.boardReady = true;
  return true;
}

void PlaySan(Game& game, const std::string& san, const std::string& file, long number) {
  if (game.stopped) return;
  if (!game.boardReady && !PrepareBoard(game, file, number)) return;
  if (game.plies >= settings.plies) {
    game.stopped = true;
    return;
  }
  const Move move = ResolveSan(san);
  if (move == NO_MOVE) {
    StopGame(game, file, number, "ply " + std::to_string(game.plies + 1) + " \"" + san + "\" does not resolve");
    return;
  }
  RecordPosition(game, move);
  pos.rootEpSquare = MakeMove(move, pos.rootSide);
  pos.rootSide ^= 1;
  game.plies++;
}

// Each game counts once per position and move, however often it repeated them.
void FinishGame(Game& game, GameResult result) {
  if (!game.started) return;
  bookTotals.gamesRead++;
  if (game.skipped) bookTotals.gamesSkipped++;
  if (bookTotals.gamesRead % PROGRESS_EVERY == 0)
    std::fprintf(stderr, "qel-book: %ld games read\n", bookTotals.gamesRead);
  std::set<std::pair<uint32_t, int>> positionsSeen;
  std::set<std::tuple<uint32_t, int, Move>> movesSeen;
  for (const Visit& visit : game.visits) {
    SideRecord& side = book[visit.lock].sides[visit.side];
    MoveStats& stats = side.moves[visit.move];
    stats.playCount++;
    if (positionsSeen.insert({visit.lock, visit.side}).second) side.games++;
    if (!movesSeen.insert({visit.lock, visit.side, visit.move}).second) continue;
    stats.games++;
    if (result == DRAWN) stats.draws++;
    if (result == WHITE_WINS) (visit.side == WHITE ? stats.wins : stats.losses)++;
    if (result == BLACK_WINS) (visit.side == BLACK ? stats.wins : stats.losses)++;
  }
  game = Game{};
}

bool ReadResult(const std::string& text, GameResult& result) {
  if (text == "1-0")
    result = WHITE_WINS;
  else if (text == "0-1")
    result = BLACK_WINS;
  else if (text == "1/2-1/2")
    result = DRAWN;
  else if (text == "*")
    result = UNKNOWN_RESULT;
  else
    return false;
  return true;
}

// A tag pair; the position is at its '['. Returns where the tag ended.
size_t ReadTag(const std::string& text, size_t at, Game& game) {
  const size_t end = text.find_first_of("]\n", at);
  const size_t close = end == std::string::npos ? text.size() : end;
  const size_t nameEnd = text.find_first_of(" \t\"", at + 1);
  const size_t quote = text.find('"', at);
  if (nameEnd < close && quote < close) {
    const std::string name = text.substr(at + 1, nameEnd - at - 1);
    std::string value;
    size_t i = quote + 1;
    for (; i < text.size() && text[i] != '"' && text[i] != '\n'; i++) {
      if (text[i] == '\\' && i + 1 < text.size()) i++;
      value += text[i];
    }
    if (name == "FEN") game.fen = value;
    if (name == "Result") ReadResult(value, game.tagResult);
    // A ']' inside the quoted value does not end the tag.
    const size_t after = text.find_first_of("]\n", i);
    return after == std::string::npos ? text.size() : after + 1;
  }
  return close + 1;
}

// The move number before a move ("12." or "12...") goes; a bare number is no move either.
std::string WithoutMoveNumber(const std::string& token) {
  size_t digits = 0;
  while (digits < token.size() && token[digits] >= '0' && token[digits] <= '9') digits++;
  if (digits == token.size()) return "";
  size_t start = token[digits] == '.' ? digits : 0;
  while (start < token.size() && token[start] == '.') start++;
  return token.substr(start);
}

std::string WithoutAnnotations(std::string san) {
  while (!san.empty() && std::strchr("+#!?", san.back())) san.pop_back();
  return san;
}

}  // namespace

void StartBook(const BookSettings& bookSettings) {
  settings = bookSettings;
  book.clear();
  bookTotals = BookTotals{};
}

void ReadGames(const std::string& file, const std::string& text) {
  Game game;
  long number = 0;
  int variationDepth = 0;
  size_t i = text.starts_with("\xEF\xBB\xBF") ? 3 : 0;  // a byte-order mark that some editors write
  auto beginGame = [&] {
    if (!game.started) number++;
    game.started = true;
  };
  auto skipTo = [&](char stop) {
    const size_t end = text.find(stop, i);
    i = end == std::string::npos ? text.size() : end + 1;
  };
  while (i < text.size()) {
    const char c = text[i];
    if (std::isspace(static_cast<unsigned char>(c))) {
      i++;
    } else if (c == '%' && (i == 0 || text[i - 1] == '\n')) {
      skipTo('\n');
    } else if (c == '{') {
      skipTo('}');
    } else if (c == ';') {
      skipTo('\n');
    } else if (c == '(') {
      variationDepth++;
      i++;
    } else if (c == ')') {
      if (variationDepth > 0) variationDepth--;
      i++;
    } else if (variationDepth > 0) {
      i++;
    } else if (c == '[') {
      if (game.inMoveText) FinishGame(game, game.tagResult);
      beginGame();
      i = ReadTag(text, i, game);
    } else {
      const size_t end = std::min(text.find_first_of(" \t\r\n{}()[];$", i + 1), text.size());
      const std::string token = text.substr(i, end - i);
      i = end;
      if (c == '$') continue;  // a numeric annotation glyph
      beginGame();
      game.inMoveText = true;
      GameResult result;
      if (ReadResult(token, result)) {
        FinishGame(game, result);
        continue;
      }
      const std::string san = WithoutAnnotations(WithoutMoveNumber(token));
      if (!san.empty()) PlaySan(game, san, file, number);
    }
  }
  FinishGame(game, game.tagResult);
}

// ---- Writing ------------------------------------------------------------------------------------

namespace {

// The letter index of the move, valid in every book order the position came with; -1 when the
// orders disagree on it or it is past the last letter.
int LetterIndex(const SideRecord& side, Move move) {
  const std::vector<Move>& first = side.orders.front();
  const int index = int(std::find(first.begin(), first.end(), move) - first.begin());
  if (index >= int(first.size()) || index > LAST_LETTER_INDEX) return -1;
  for (const std::vector<Move>& order : side.orders)
    if (int(order.size()) <= index || order[size_t(index)] != move) return -1;
  return index;
}

struct Written {
  int letterIndex;
  MoveStats stats;
};

// The counts are scaled down together when the games do not fit their field, so that the result
// score keeps its meaning.
void WriteEntry(std::FILE* out, int side, const Written& entry) {
  MoveStats stats = entry.stats;
  const uint32_t divisor = (stats.games + BOOK_GAMES_MAX - 1) / BOOK_GAMES_MAX;
  if (divisor > 1) {
    stats.games /= divisor;
    stats.wins /= divisor;
    stats.draws /= divisor;
    stats.losses /= divisor;
  }
  const char letter = char('A' + entry.letterIndex);
  const int preference = ResultScore(int(stats.games), int(stats.wins), int(stats.draws));
  std::fprintf(out, "%c%c%04X%02X%05X%05X%05X%05X", side == WHITE ? letter : NO_LETTER,
               side == BLACK ? letter : NO_LETTER, std::min(stats.playCount, BOOK_PLAY_COUNT_MAX), unsigned(preference),
               stats.games, stats.wins, stats.draws, stats.losses);
}

}  // namespace

// A placement reached with both sides to move has one key: the side with more games keeps it.
bool WriteBook(const std::string& path) {
  std::FILE* out = std::fopen(path.c_str(), "w");
  if (out == nullptr) return false;
  for (const auto& [lock, record] : book) {
    if (record.collides) {
      bookTotals.collisions++;
      continue;
    }
    const int side = record.sides[WHITE].games >= record.sides[BLACK].games ? WHITE : BLACK;
    const SideRecord& kept = record.sides[side];
    std::vector<Written> entries;
    for (const auto& [move, stats] : kept.moves) {
      const int letterIndex = stats.games >= uint32_t(settings.minGames) ? LetterIndex(kept, move) : -1;
      if (letterIndex >= 0) entries.push_back(Written{letterIndex, stats});
    }
    if (entries.empty()) continue;
    std::sort(entries.begin(), entries.end(), [](const Written& a, const Written& b) {
      return std::tie(b.stats.playCount, b.stats.games, a.letterIndex) <
             std::tie(a.stats.playCount, a.stats.games, b.letterIndex);
    });
    if (entries.size() > size_t(BOOK_ENTRIES_MAX)) entries.resize(size_t(BOOK_ENTRIES_MAX));
    std::fprintf(out, "%08X", lock);
    for (const Written& entry : entries) WriteEntry(out, side, entry);
    std::fputc('\n', out);
    bookTotals.positions++;
    bookTotals.entries += long(entries.size());
  }
  const bool written = !std::ferror(out);
  return std::fclose(out) == 0 && written;
}
