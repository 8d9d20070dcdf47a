// Syzygy tables against the 3- and 4-man tables of tests/fixtures/syzygy, with the fathom prober
// of the Debian package for the reference answers.
#include "tablebase/syzygy.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "base/options.h"
#include "board/attack.h"
#include "board/makemove.h"
#include "engine_process.h"
#include "tablebase/tablebase.h"
#include "test_support.h"

namespace {

const std::string TABLES = QEL_FIXTURE_DIR "/syzygy";
const char FATHOM[] = "/usr/games/fathom";
const char GAVIOTA_TABLES[] = "/usr/share/gaviotatb/gtb4";

const char KBN_V_K[] = "8/8/8/8/8/2k5/8/KBN5 w - - 0 1";  // Bc2 and Nb3 give a piece away
// Drawn with Kf5 only: the defending king stays in front of the pawn.
const char KP_V_K_ONE_DRAW[] = "8/8/8/4k3/8/4PK2/8/8 b - - 0 1";
// Four men without a table: the tables answer only after a capture, and only dxc5 wins.
const char KP_V_KP[] = "7k/8/8/2p5/3P4/8/8/K7 w - - 0 1";

// A move as SAN names it without check marks, captures or disambiguation: "Kc2", "e8Q", "c5".
std::string SanKey(std::string san) {
  std::string key;
  for (char c : san)
    if (c != '+' && c != '#' && c != 'x' && c != '=') key += c;
  // A pawn capture names the file it came from first ("dxc5").
  if (key.size() >= 3 && key[0] >= 'a' && key[0] <= 'h' && key[1] >= 'a' && key[1] <= 'h') key.erase(0, 1);
  // Only a piece move can be disambiguated: keep its letter and the last square.
  if (key[0] >= 'A' && key[0] <= 'Z' && key.size() > 3) key = key.substr(0, 1) + key.substr(key.size() - 2);
  return key;
}

// The same key for a move of the loaded position in coordinate notation ("d7d8q").
std::string MoveKey(const std::string& text) {
  static const char LETTERS[] = " PNBRQK";
  const int piece = pos.pieceAt[SquareOf(text.c_str())];
  std::string key = piece == PAWN ? "" : std::string(1, LETTERS[piece]);
  key += text.substr(2, 2);
  if (text.size() == 5) key += char(std::toupper(static_cast<unsigned char>(text[4])));
  return key;
}

std::set<std::string> SanKeys(const std::string& list) {
  std::set<std::string> keys;
  std::stringstream words(list);
  for (std::string word; std::getline(words, word, ',');) {
    word.erase(0, word.find_first_not_of(' '));
    if (!word.empty()) keys.insert(SanKey(word));
  }
  return keys;
}

// What the fathom prober says of a position: its result, the moves by result, the best move
// and, when it ranks by distance to zero, the moves of the best rank.
struct Reference {
  std::string result;  // "Win", "Draw", "Loss", "CursedWin", "BlessedLoss"
  std::set<std::string> winning, drawing, losing, bestRanked;
  std::string firstMove;  // of its line of best play
};

Reference AskFathom(const std::string& fen) {
  Reference reference;
  const std::string command = std::string("timeout 10 ") + FATHOM + " --path=" + TABLES + " '" + fen + "'";
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return reference;
  std::string text;
  char buffer[4096];
  for (size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) text.append(buffer, got);
  pclose(pipe);
  std::smatch match;
  auto tag = [&](const char* name) {
    return std::regex_search(text, match, std::regex(std::string("\\[") + name + " \"([^\"]*)\"\\]")) ? match[1].str()
                                                                                                      : "";
  };
  reference.result = tag("WDL");
  reference.winning = SanKeys(tag("WinningMoves"));
  reference.drawing = SanKeys(tag("DrawingMoves"));
  reference.losing = SanKeys(tag("LosingMoves"));
  if (std::regex_search(text, match, std::regex("\n[0-9]+\\.(\\.\\.)? ([^ \n]+)")))
    reference.firstMove = SanKey(match[2]);
  // The ranks of the distance-to-zero probe come first: "Ka2 rank = 1000 score=31744".
  const size_t dtz = text.find("moves returned from DTZ probe");
  const size_t wdl = text.find("moves returned from WDL probe");
  if (dtz == std::string::npos || wdl == std::string::npos) return reference;
  std::stringstream lines(text.substr(dtz, wdl - dtz));
  const std::regex rankLine("(\\S+) rank = (-?[0-9]+) .*");
  int bestRank = -100000;
  for (std::string line; std::getline(lines, line);) {
    if (!std::regex_match(line, match, rankLine)) continue;
    const int rank = std::stoi(match[2]);
    if (rank > bestRank) reference.bestRanked.clear();
    if (rank >= bestRank) {
      bestRank = rank;
      reference.bestRanked.insert(SanKey(match[1]));
    }
  }
  return reference;
}

// The moves the tables' result allows: the winning ones of a win, the drawing ones of a draw.
const std::set<std::string>& KeepingMoves(const Reference& reference) {
  return reference.result == "Win"    ? reference.winning
         : reference.result == "Draw" ? reference.drawing
                                      : reference.losing;
}

class SyzygyTest : public testing::Test {
 protected:
  void SetUp() override {
    if (!std::filesystem::exists(FATHOM)) GTEST_SKIP() << "the fathom prober is not installed";
  }
};

// An engine with the fixture tables in use, under the search named.
EngineProcess StartWithTables(const std::string& search = "Classic") {
  EngineProcess engine = StartEngineWithoutBook();
  Exchange(engine, {"setoption name SyzygyPath value " + TABLES, "setoption name Search value " + search});
  return engine;
}

// The lines of one search up to its best move.
std::vector<std::string> Search(EngineProcess& engine, const std::string& position, const std::string& go) {
  SendToEngine(engine, "position " + position);
  SendToEngine(engine, go);
  return ReadUntilPrefix(engine, "bestmove", 30000);
}

std::string BestMove(const std::vector<std::string>& lines) { return lines.empty() ? "" : BestMoveOf(lines.back()); }

// The score of the last full line before the best move: "cp 24999", "mate 3".
std::string LastScore(const std::vector<std::string>& lines) {
  std::string score;
  const std::regex line("info score (cp -?[0-9]+|mate -?[0-9]+)  .*pv .*");
  std::smatch match;
  for (const std::string& text : lines)
    if (std::regex_match(text, match, line)) score = match[1];
  return score;
}

int LastTbHits(const std::vector<std::string>& lines) {
  int hits = -1;
  std::smatch match;
  for (const std::string& text : lines)
    if (std::regex_search(text, match, std::regex("tbhits ([0-9]+)"))) hits = std::stoi(match[1]);
  return hits;
}

// ---- The probe inside the search.

class SyzygyProbe : public testing::Test {
 protected:
  void SetUp() override {
    LoadFen(KBN_V_K);
    snprintf(options.syzygyPath, sizeof options.syzygyPath, "%s", TABLES.c_str());
    options.syzygyProbeDepth = 1;
    options.syzygyProbeLimit = SYZYGY_MEN_MAX;
    options.syzygy50MoveRule = true;
    InitSyzygy();
    ASSERT_EQ(options.syzygyMen, 4);
  }
  void TearDown() override {
    options.syzygyPath[0] = '\0';
    InitSyzygy();
  }
  static SyzygyAnswer Probe(const char* fen, int depth = 1) {
    LoadFen(fen);
    return ProbeSyzygy(pos.rootSide, 3, depth, pos.rootEpSquare);
  }
};

TEST_F(SyzygyProbe, WinsDrawsAndLossesAsBoundsBelowEveryMate) {
  const struct {
    const char* fen;
    int score;
    SyzygyBound bound;
  } CASES[] = {
      {"8/8/8/4k3/8/8/8/3QK3 w - - 0 1", TABLE_WIN_SCORE - 3, TABLE_LOWER},
      {"8/8/8/4k3/8/8/8/3QK3 b - - 0 1", 3 - TABLE_WIN_SCORE, TABLE_UPPER},
      {KP_V_K_ONE_DRAW, 0, TABLE_EXACT},
      {"8/8/3k4/8/8/3K4/3P4/8 w - - 0 1", TABLE_WIN_SCORE - 3, TABLE_LOWER},
      {KBN_V_K, TABLE_WIN_SCORE - 3, TABLE_LOWER},
      {"8/8/8/8/8/2k5/8/KB6 w - - 0 1", 0, TABLE_EXACT},  // a lone bishop
      // Not probed: a castling right, a fifty-move counter above 0, five men.
      {"8/8/8/4k3/8/8/8/4K2R w K - 0 1", 0, NO_TABLE_ANSWER},
      {"8/8/8/4k3/8/8/8/5KR1 w G - 0 1", 0, NO_TABLE_ANSWER},  // Chess960
      {"8/8/8/4k3/8/8/8/3QK3 w - - 1 1", 0, NO_TABLE_ANSWER},
      {"8/8/8/4k3/8/8/8/2RQK3 w - - 0 1", 0, NO_TABLE_ANSWER},
      // Without the table (KQvKR, KPvKP) no answer, unless a capture wins.
      {"8/8/8/4k3/8/8/r7/3QK3 w - - 0 1", 0, NO_TABLE_ANSWER},
      {KP_V_KP, TABLE_WIN_SCORE - 3, TABLE_LOWER},
  };
  ResetTablebaseProbes();
  int hits = 0;
  for (const auto& c : CASES) {
    SCOPED_TRACE(c.fen);
    const SyzygyAnswer answer = Probe(c.fen);
    EXPECT_EQ(answer.bound, c.bound);
    if (c.bound != NO_TABLE_ANSWER) {
      EXPECT_EQ(answer.score, c.score);
      hits++;
    }
  }
  EXPECT_EQ(TablebaseProbes(), hits);
}

TEST_F(SyzygyProbe, KeepsToProbeDepthAndProbeLimit) {
  options.syzygyProbeDepth = 3;
  EXPECT_EQ(Probe(KBN_V_K, 2).bound, NO_TABLE_ANSWER);
  EXPECT_EQ(Probe(KBN_V_K, 3).bound, TABLE_LOWER);
  options.syzygyProbeLimit = 3;
  EXPECT_EQ(Probe(KBN_V_K, 3).bound, NO_TABLE_ANSWER);
  EXPECT_EQ(Probe(KP_V_K_ONE_DRAW, 3).bound, TABLE_EXACT);
  options.syzygyProbeLimit = 0;
  EXPECT_EQ(Probe(KP_V_K_ONE_DRAW, 3).bound, NO_TABLE_ANSWER);
}

// ---- The root.

TEST_F(SyzygyTest, RootMoveKeepsTheTablesResult) {
  const struct {
    const char* fen;
    const char* result;
  } CASES[] = {
      {KBN_V_K, "Win"},
      {KP_V_K_ONE_DRAW, "Draw"},
      {"8/8/3k4/8/8/3K4/3P4/8 w - - 0 1", "Win"},  // Kc4, Kd4 or Ke4; the others draw
      {"3k4/8/8/8/8/8/3P4/3K4 w - - 0 1", "Win"},  // a king move; the pawn moves draw
      {"8/3P4/8/8/8/k7/8/K7 w - - 0 1", "Win"},    // d8=N and d8=B draw
  };
  for (const char* search : {"Classic", "Modern"}) {
    EngineProcess engine = StartWithTables(search);
    for (const auto& c : CASES) {
      SCOPED_TRACE(std::string(search) + " " + c.fen);
      const Reference reference = AskFathom(c.fen);
      ASSERT_EQ(reference.result, c.result);
      const std::string move = BestMove(Search(engine, std::string("fen ") + c.fen, "go depth 8"));
      ASSERT_FALSE(move.empty());
      LoadFen(c.fen);
      EXPECT_EQ(KeepingMoves(reference).count(MoveKey(move)), 1u) << move;
    }
    Quit(engine);
  }
}

TEST_F(SyzygyTest, RootRankingHonoursSearchMovesAndMultiPv) {
  EngineProcess engine = StartWithTables();
  // Of the three allowed moves only Ka2 keeps the win.
  EXPECT_EQ(BestMove(Search(engine, std::string("fen ") + KBN_V_K, "go depth 6 searchmoves b1c2 c1b3 a1a2")), "a1a2");
  // Every line shows a winning move.
  Exchange(engine, {"setoption name MultiPV value 3"});
  const std::vector<std::string> lines = Search(engine, std::string("fen ") + KBN_V_K, "go depth 6");
  const Reference reference = AskFathom(KBN_V_K);
  LoadFen(KBN_V_K);
  int lineCount = 0;
  const std::regex multiPvLine("info score cp 24999 multipv [123] depth 6 .* pv ([a-h][1-8][a-h][1-8]).*");
  std::smatch match;
  for (const std::string& line : lines)
    if (std::regex_match(line, match, multiPvLine)) {
      lineCount++;
      EXPECT_EQ(reference.winning.count(MoveKey(match[1])), 1u) << line;
    }
  EXPECT_EQ(lineCount, 3);
  Quit(engine);
}

// A table win shows as a large centipawn score, never as a mate; one that the fifty-move rule
// spoils as a draw, unless the rule is off. A Gaviota mate distance beats both.
TEST_F(SyzygyTest, ScoresOfATableWin) {
  const std::string cursedWin = "fen 8/8/8/8/8/2k5/8/KBN5 w - - 60 40";
  const std::string longMate = "fen 8/8/8/4k3/8/8/8/R3K3 w - - 0 1";
  EngineProcess engine = StartWithTables();
  std::vector<std::string> lines = Search(engine, std::string("fen ") + KBN_V_K, "go depth 8");
  EXPECT_EQ(LastScore(lines), "cp 24999");
  for (const std::string& line : lines) EXPECT_EQ(line.find("mate"), std::string::npos) << line;

  lines = Search(engine, cursedWin, "go depth 8");
  EXPECT_EQ(LastScore(lines), "cp 1");
  const Reference reference = AskFathom(cursedWin.substr(4));
  ASSERT_EQ(reference.result, "CursedWin");
  LoadFen(cursedWin.c_str() + 4);
  EXPECT_EQ(reference.bestRanked.count(MoveKey(BestMove(lines))), 1u) << BestMove(lines);
  Exchange(engine, {"setoption name Syzygy50MoveRule value false"});
  EXPECT_EQ(LastScore(Search(engine, cursedWin, "go depth 8")), "cp 24999");
  Exchange(engine, {"setoption name Syzygy50MoveRule value true"});

  EXPECT_EQ(LastScore(Search(engine, longMate, "go depth 6")), "cp 24999");
  if (std::filesystem::exists(GAVIOTA_TABLES)) {
    Exchange(engine, {std::string("setoption name NalimovPath value ") + GAVIOTA_TABLES});
    EXPECT_TRUE(std::regex_match(LastScore(Search(engine, longMate, "go depth 6")), std::regex("mate [0-9]+")));
  }
  Quit(engine);
}

TEST_F(SyzygyTest, TbHitsCountTheProbesAfterCaptures) {
  for (const int threads : {1, 2}) {
    SCOPED_TRACE(threads);
    EngineProcess engine = StartEngineWithoutBook();
    Exchange(engine, {"setoption name Threads value " + std::to_string(threads)});
    const std::string position = std::string("fen ") + KP_V_KP;
    EXPECT_EQ(LastTbHits(Search(engine, position, "go depth 8")), 0);
    Exchange(engine, {"setoption name SyzygyPath value " + TABLES});
    const std::vector<std::string> lines = Search(engine, position, "go depth 8");
    EXPECT_GT(LastTbHits(lines), 0);
    // The table win shows through the capture.
    EXPECT_EQ(BestMove(lines), "d4c5");
    EXPECT_EQ(LastScore(lines).rfind("cp 24", 0), 0u) << LastScore(lines);
    Quit(engine);
  }
}

// ---- Games against the tables' best defence.

// The side to move and the en passant square of a game loaded from its start and moves.
struct Game {
  int side;
  int epSquare;
};

Game LoadGame(const std::string& start, const std::vector<std::string>& moves) {
  LoadFen(start.c_str());
  Game game{pos.rootSide, pos.rootEpSquare};
  for (const std::string& move : moves) {
    Move code = NO_MOVE;
    ParseMoveText(move.c_str(), game.side, game.epSquare, code);
    game.epSquare = MakeMove(code, game.side);
    game.side ^= 1;
  }
  return game;
}

// The FEN of the loaded game, without castling rights or en passant square; the move number
// leaves room for any fifty-move counter.
std::string CurrentFen(const Game& game) {
  static const char LETTERS[] = " pnbrqk";
  std::string fen;
  for (int rank = 7; rank >= 0; rank--) {
    int empty = 0;
    for (int file = 0; file < 8; file++) {
      const int square = 8 * rank + file;
      if (pos.pieceAt[square] == NO_PIECE) {
        empty++;
        continue;
      }
      if (empty) fen += char('0' + empty);
      empty = 0;
      const char letter = LETTERS[pos.pieceAt[square]];
      fen += pos.colourAt[square] == WHITE ? char(std::toupper(letter)) : letter;
    }
    if (empty) fen += char('0' + empty);
    if (rank > 0) fen += '/';
  }
  return fen + (game.side == WHITE ? " w" : " b") + " - - " + std::to_string(pos.gamePly - pos.lastIrreversiblePly) +
         " 100";
}

// The legal move of the loaded game with this key, empty when there is no single one.
std::string MoveOfKey(const Game& game, const std::string& key) {
  Move legal[MAX_LEGAL_MOVES];
  const int count = ListLegalMoves(game.side, game.epSquare, legal);
  std::string found;
  for (int i = 0; i < count; i++) {
    const std::string text = MoveToText(legal[i], game.side);
    if (MoveKey(text) != key) continue;
    if (!found.empty()) return "";
    found = text;
  }
  return found;
}

std::string PositionLine(const std::string& start, const std::vector<std::string>& moves) {
  std::string line = "fen " + start + " moves";
  for (const std::string& move : moves) line += " " + move;
  return line;
}

struct GameEnd {
  bool mated;       // the defender
  int plies;        // played
  int maxCounter;   // the highest fifty-move counter on the way
  std::string why;  // of a game that went wrong
};

// The engine plays the side to move of `start` with `go`, fathom the other side's best defence.
GameEnd PlayAgainstDefence(EngineProcess& engine, const std::string& start, const std::string& go, int maxPlies) {
  std::vector<std::string> moves;
  GameEnd end{false, 0, 0, ""};
  const int engineSide = LoadGame(start, moves).side;
  for (; end.plies < maxPlies; end.plies++) {
    const Game game = LoadGame(start, moves);
    Move legal[MAX_LEGAL_MOVES];
    if (ListLegalMoves(game.side, game.epSquare, legal) == 0) {
      end.mated = game.side != engineSide && IsInCheck(game.side);
      return end;
    }
    const int counter = pos.gamePly - pos.lastIrreversiblePly;
    end.maxCounter = std::max(end.maxCounter, counter);
    if (counter >= 100) return end;
    const std::string move = game.side == engineSide ? BestMove(Search(engine, PositionLine(start, moves), go))
                                                     : MoveOfKey(game, AskFathom(CurrentFen(game)).firstMove);
    if (move.empty()) {
      end.why = "no move at ply " + std::to_string(end.plies);
      return end;
    }
    moves.push_back(move);
  }
  return end;
}

TEST_F(SyzygyTest, WonEndingsAreMatedWithinTheFiftyMoveRule) {
  const char* const WINS[] = {
      KBN_V_K, "8/8/8/4k3/8/8/8/R3K3 w - - 0 1",
      "8/8/3k4/8/8/3K4/3P4/8 w - - 0 1",  // promotes first
  };
  for (const char* search : {"Classic", "Modern"}) {
    EngineProcess engine = StartWithTables(search);
    for (const char* fen : WINS) {
      SCOPED_TRACE(std::string(search) + " " + fen);
      const GameEnd end = PlayAgainstDefence(engine, fen, "go depth 8", 200);
      EXPECT_TRUE(end.mated) << end.why << " after " << end.plies << " plies";
      EXPECT_LT(end.maxCounter, 100);
    }
    Quit(engine);
  }
}

TEST_F(SyzygyTest, DrawnEndingIsNeverLost) {
  EngineProcess engine = StartWithTables();
  std::vector<std::string> moves;
  // The engine defends; after each of its moves the tables still call it a draw.
  const std::string start = KP_V_K_ONE_DRAW;
  for (int ply = 0; ply < 40; ply++) {
    const Game game = LoadGame(start, moves);
    Move legal[MAX_LEGAL_MOVES];
    if (ListLegalMoves(game.side, game.epSquare, legal) == 0) break;
    std::string move;
    if (ply % 2 == 0) {
      move = BestMove(Search(engine, PositionLine(start, moves), "go depth 8"));
    } else {
      const Reference reference = AskFathom(CurrentFen(game));
      if (reference.result.empty()) break;  // king against king: no table
      ASSERT_EQ(reference.result, "Draw") << CurrentFen(game);
      move = MoveOfKey(game, reference.firstMove);
    }
    ASSERT_FALSE(move.empty()) << "ply " << ply;
    moves.push_back(move);
  }
  Quit(engine);
}

// ---- The folder.

TEST_F(SyzygyTest, SettingThePathTellsWhatWasFound) {
  EngineProcess engine = StartEngineWithoutBook();
  EXPECT_EQ(Exchange(engine, {"setoption name SyzygyPath value " + TABLES}),
            std::vector<std::string>{
                "info string Syzygy found 6 win/draw/loss and 6 distance-to-zero tables of up to 4 men"});
  // Folders joined by ':'; a name found twice counts once.
  EXPECT_EQ(Exchange(engine, {"setoption name SyzygyPath value /nowhere:" + TABLES + ":" + TABLES}),
            (std::vector<std::string>{
                "info string SyzygyPath folder /nowhere does not exist",
                "info string Syzygy found 6 win/draw/loss and 6 distance-to-zero tables of up to 4 men"}));
  EXPECT_EQ(Exchange(engine, {"setoption name SyzygyPath value <empty>"}),
            std::vector<std::string>{"info string Syzygy tables off"});
  // No value names nothing: the line is ignored.
  EXPECT_EQ(Exchange(engine, {"setoption name SyzygyPath value"}), std::vector<std::string>{});
  EXPECT_EQ(Exchange(engine, {"setoption name SyzygyPath value /nowhere"}),
            (std::vector<std::string>{"info string SyzygyPath folder /nowhere does not exist",
                                      "info string Syzygy tables off, none found in /nowhere"}));
  // Off again, the search takes nothing from the tables.
  EXPECT_EQ(LastTbHits(Search(engine, std::string("fen ") + KP_V_KP, "go depth 6")), 0);
  Quit(engine);
}

TEST_F(SyzygyTest, DamagedFolderNeverCrashesOrHangs) {
  TempDirectory folder;
  namespace fs = std::filesystem;
  for (const char* name : {"KQvK.rtbz", "KRvK.rtbz", "KPvK.rtbz", "KPvK.rtbw", "KBNvK.rtbw", "KBNvK.rtbz"})
    fs::copy_file(TABLES + "/" + name, folder.path / name);
  // Cut short, a FIFO, empty, a folder, and garbage behind a sound head and size.
  fs::resize_file(folder.path / "KPvK.rtbw", 1000);
  ASSERT_EQ(mkfifo((folder.path / "KRvK.rtbw").c_str(), 0600), 0);
  std::ofstream(folder.path / "KQvK.rtbw").close();
  fs::create_directory(folder.path / "KNvK.rtbw");
  {
    std::fstream garbage(folder.path / "KBNvK.rtbz", std::ios::in | std::ios::out | std::ios::binary);
    garbage.seekp(4);
    for (int i = 0; i < 4096; i++) garbage.put(char(0xFF));
  }
  // The cut file fails the size test, the garbage the check in the helper process. The
  // distance-to-zero tables without a usable win/draw/loss table of their men do not count: the
  // library never reads them.
  EngineProcess engine = StartEngineWithoutBook();
  EXPECT_EQ(Exchange(engine, {"setoption name SyzygyPath value " + folder.path.string()}),
            (std::vector<std::string>{
                "info string Syzygy table " + (folder.path / "KPvK.rtbw").string() + " is damaged and left out",
                "info string Syzygy table " + (folder.path / "KBNvK.rtbz").string() + " is damaged and left out",
                "info string Syzygy found 1 win/draw/loss and 0 distance-to-zero tables of up to 4 men"}));
  for (const char* fen : {KBN_V_K, "8/8/8/4k3/8/8/8/3QK3 w - - 0 1", KP_V_K_ONE_DRAW}) {
    SCOPED_TRACE(fen);
    EXPECT_TRUE(std::regex_match(BestMove(Search(engine, std::string("fen ") + fen, "go depth 8")),
                                 std::regex("[a-h][1-8][a-h][1-8]")));
  }
  Quit(engine);
}

}  // namespace
