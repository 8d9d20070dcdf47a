// qel-datagen: training positions for Modern's network from games of Modern against itself.
//
//   qel-datagen --out DIR [--processes N] [--nodes N] [--positions N] [--minutes M]
//               [--random-plies N] [--skip-plies N] [--hash MB] [--chess960]
//               [--syzygy PATH] [--evalfile FILE] [--seed N]
//
// The search is Modern's with the network built into the program (the hand-written evaluation when
// none is), or with the network file of --evalfile ("<internal>": the built-in one).
//
// Every process plays whole games, one search at a time, each move searched to a fixed node count
// (--nodes, default 5000), from the start position (or a random Chess960 start with --chess960)
// after --random-plies random legal plies (default 8). It keeps a position when its side to move is
// not in check, the best move found is quiet (no capture, no promotion), the score is no mate or
// table score and the game is past --skip-plies plies (default 16), and writes the game's positions
// once the game has ended. Process k appends to DIR/data-K.bin (K in two digits), so a second run
// into the same folder adds to what is there; a record cut short by a kill is dropped when the file
// is opened again. The first process prints a progress line on standard error every ten seconds:
// the positions in the folder, those of this run per second, and the time left when --positions
// (a total for this run over all processes) or --minutes limits the run.
//
// Games end by the rules (mate, stalemate, threefold repetition, the fifty-move rule, a lack of
// mating material) or are adjudicated:
//   - by the Syzygy tables of --syzygy as soon as the root of a search is in them (the tables' result
//     under the fifty-move rule);
//   - won when the score has been at least 1000 centipawns for the same side for 8 plies in a row
//     (both sides' searches agree four times each);
//   - drawn after ply 80 when the score has stayed within 10 centipawns for 12 plies in a row, and at
//     ply 500.
//
// Record (32 bytes, little-endian), one per position:
//   bytes  0-7   uint64 occupied: bit s set when square s holds a piece (a1 = 0, b1 = 1, ..., h8 = 63)
//   bytes  8-23  the pieces of the occupied squares in rising square order, two to a byte, the first
//                in the low four bits: colour * 6 + kind (white 0, black 1; pawn 0, knight 1,
//                bishop 2, rook 3, queen 4, king 5); unused nibbles 0
//   bytes 24-25  int16 score: the search's score in centipawns for the side to move
//   byte  26     int8 result of the game for the side to move: 1 won, 0 drawn, -1 lost
//   byte  27     side to move: 0 white, 1 black
//   bytes 28-29  uint16 the game's ply
//   byte  30     the fifty-move counter (plies since the last capture or pawn move, at most 255)
//   byte  31     flags: bit 0 the game began from a Chess960 start
#include <bit>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "base/constants.h"
#include "base/options.h"
#include "board/attack.h"
#include "board/movegen.h"
#include "board/movetext.h"
#include "board/position.h"
#include "board/squareset.h"
#include "eval/nnue/network.h"
#include "frontend/go_command.h"
#include "frontend/position_command.h"
#include "frontend/uci_options.h"
#include "platform/platform.h"
#include "platform/workerpipes.h"
#include "search/searchstate.h"
#include "search/sharedtables.h"
#include "tablebase/syzygy.h"

namespace {

constexpr int RECORD_BYTES = 32;
constexpr int MAX_PROCESSES = 64;
constexpr int MAX_GAME_PLIES = 500;
constexpr int DECISIVE_SCORE = 1000;
constexpr int DECISIVE_RUN = 8;
constexpr int DRAW_SCORE = 10;
constexpr int DRAW_RUN = 12;
constexpr int DRAW_RUN_FROM_PLY = 80;
constexpr int KEPT_SCORE_MAX = 20000;  // above: a mate or a table score
constexpr int PROGRESS_INTERVAL_MS = 10000;

struct Settings {
  std::string outFolder;
  int processes = 1;
  int nodes = 5000;
  int64_t positions = 0;  // 0: no limit
  double minutes = 0;     // 0: no limit
  int randomPlies = 8;
  int skipPlies = 16;
  int hashMb = 16;
  bool chess960 = false;
  std::string syzygyPath;
  std::string evalFile;
  uint64_t seed = 0;
  int worker = -1;  // the copy's index; -1 in the process that starts them
};

struct Record {
  uint8_t bytes[RECORD_BYTES];
};

// A small generator of our own for the random plies and starts (splitmix64).
struct Generator {
  uint64_t state;
};

uint64_t NextNumber(Generator& generator) {
  uint64_t z = (generator.state += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

int Below(Generator& generator, int bound) { return int(NextNumber(generator) % uint64_t(bound)); }

void Usage() {
  std::fprintf(stderr,
               "usage: qel-datagen --out DIR [--processes N] [--nodes N] [--positions N] [--minutes M]\n"
               "                   [--random-plies N] [--skip-plies N] [--hash MB] [--chess960]\n"
               "                   [--syzygy PATH] [--evalfile FILE] [--seed N]\n");
}

bool ReadSettings(int argc, char** argv, Settings& settings) {
  for (int i = 1; i < argc; i++) {
    const std::string name = argv[i];
    if (name == "--chess960") {
      settings.chess960 = true;
      continue;
    }
    if (i + 1 >= argc) {
      std::fprintf(stderr, "qel-datagen: %s needs a value\n", name.c_str());
      return false;
    }
    const char* value = argv[++i];
    if (name == "--out" || name == "--syzygy" || name == "--evalfile") {
      (name == "--out" ? settings.outFolder : name == "--syzygy" ? settings.syzygyPath : settings.evalFile) = value;
      continue;
    }
    char* end = nullptr;
    if (name == "--minutes")
      settings.minutes = std::strtod(value, &end);
    else {
      const long long number = std::strtoll(value, &end, 10);
      if (name == "--processes" && number >= 1 && number <= MAX_PROCESSES)
        settings.processes = int(number);
      else if (name == "--nodes" && number >= 1 && number <= 100000000)
        settings.nodes = int(number);
      else if (name == "--positions" && number >= 0)
        settings.positions = number;
      else if (name == "--random-plies" && number >= 0 && number <= 40)
        settings.randomPlies = int(number);
      else if (name == "--skip-plies" && number >= 0 && number <= 400)
        settings.skipPlies = int(number);
      else if (name == "--hash" && number >= 1 && number <= 1024)
        settings.hashMb = int(number);
      else if (name == "--seed" && number >= 0)
        settings.seed = uint64_t(number);
      else if (name == "--worker" && number >= 0 && number < MAX_PROCESSES)
        settings.worker = int(number);
      else {
        std::fprintf(stderr, "qel-datagen: %s %s is not understood\n", name.c_str(), value);
        return false;
      }
    }
    if (end == nullptr || *end != '\0' || end == value) {
      std::fprintf(stderr, "qel-datagen: %s %s is not a number\n", name.c_str(), value);
      return false;
    }
  }
  if (settings.outFolder.empty()) {
    Usage();
    return false;
  }
  return true;
}

std::string DataPath(const Settings& settings, int index) {
  char name[32];
  std::snprintf(name, sizeof name, "data-%02d.bin", index);
  return settings.outFolder + "/" + name;
}

int64_t PositionsInFolder(const Settings& settings) {
  int64_t total = 0;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(settings.outFolder, error)) {
    const std::string name = entry.path().filename().string();
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ".bin") == 0) {
      std::error_code sizeError;
      const auto bytes = entry.file_size(sizeError);
      if (!sizeError) total += int64_t(bytes / RECORD_BYTES);
    }
  }
  return total;
}

// A Chess960 start: bishops on squares of both colours, the king between the rooks, in
// Shredder-FEN (the rooks' files name the castling rights).
std::string Chess960Fen(Generator& generator) {
  char rank[8];
  std::memset(rank, 0, sizeof rank);
  rank[2 * Below(generator, 4)] = 'b';
  rank[2 * Below(generator, 4) + 1] = 'b';
  auto placeOnFree = [&](char piece, int nth) {
    for (int file = 0; file < 8; file++)
      if (rank[file] == 0 && nth-- == 0) {
        rank[file] = piece;
        return;
      }
  };
  placeOnFree('q', Below(generator, 6));
  placeOnFree('n', Below(generator, 5));
  placeOnFree('n', Below(generator, 4));
  placeOnFree('r', 0);
  placeOnFree('k', 0);
  placeOnFree('r', 0);
  std::string black(rank, 8), white = black, rights;
  for (char& piece : white) piece = char(piece - 'a' + 'A');
  for (int file = 7; file >= 0; file--)
    if (rank[file] == 'r') rights += char('A' + file);
  for (int file = 7; file >= 0; file--)
    if (rank[file] == 'r') rights += char('a' + file);
  return black + "/pppppppp/8/8/8/8/PPPPPPPP/" + white + " w " + rights + " - 0 1";
}

Record PackPosition(int score, bool chess960) {
  Record record;
  std::memset(record.bytes, 0, sizeof record.bytes);
  uint64_t occupied = 0;
  int count = 0;
  for (int square = 0; square < 64; square++) {
    if (pos.pieceAt[square] == NO_PIECE) continue;
    occupied |= uint64_t(1) << square;
    const int code = pos.colourAt[square] * 6 + (pos.pieceAt[square] - PAWN);
    if (count < 32) record.bytes[8 + count / 2] |= uint8_t(code << (4 * (count & 1)));
    count++;
  }
  for (int i = 0; i < 8; i++) record.bytes[i] = uint8_t(occupied >> (8 * i));
  const int16_t clamped = int16_t(score > 32000 ? 32000 : score < -32000 ? -32000 : score);
  record.bytes[24] = uint8_t(uint16_t(clamped) & 0xFF);
  record.bytes[25] = uint8_t(uint16_t(clamped) >> 8);
  record.bytes[27] = uint8_t(pos.rootSide);
  const int ply = pos.gamePly < 65535 ? pos.gamePly : 65535;
  record.bytes[28] = uint8_t(ply & 0xFF);
  record.bytes[29] = uint8_t(ply >> 8);
  const int fifty = pos.gamePly - pos.lastIrreversiblePly;
  record.bytes[30] = uint8_t(fifty < 0 ? 0 : fifty > 255 ? 255 : fifty);
  record.bytes[31] = chess960 ? 1 : 0;
  return record;
}

bool LacksMatingMaterial() {
  const int men = std::popcount(OccupiedSquares());
  if (men == 2) return true;
  if (men != 3) return false;
  for (int side = WHITE; side <= BLACK; side++)
    if (pos.kindSquares[side][KNIGHT] || pos.kindSquares[side][BISHOP]) return true;
  return false;
}

uint64_t PositionKey() { return (uint64_t(pos.hashKey.index) << 32) | pos.hashKey.lock; }

struct GameTally {
  int64_t games = 0, whiteWins = 0, draws = 0, blackWins = 0, positions = 0;
};

// Plays one game and appends its kept positions to `out`. False when the game could not be set up
// (the engine refused a position: a fault of this tool).
bool PlayGame(const Settings& settings, Generator& generator, std::FILE* out, GameTally& tally) {
  ReleaseSharedTables();
  if (!CreateTables(settings.hashMb * 1024)) return false;
  const std::string fen =
      settings.chess960 ? Chess960Fen(generator) : "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";
  std::string line = "position fen " + fen + " moves";
  std::vector<uint64_t> keys;
  std::vector<Record> kept;
  int whiteResult = 2;  // 1, 0, -1 once known
  int decisiveRun = 0, decisiveSide = 0, drawRun = 0;
  char goLine[64];
  std::snprintf(goLine, sizeof goLine, "go nodes %d", settings.nodes);

  for (int ply = 0; whiteResult == 2; ply++) {
    HandlePosition(line.c_str());
    if (!positionCommand.positionPlayable) {
      std::fprintf(stderr, "qel-datagen: the engine refused %s\n", line.c_str());
      return false;
    }
    const int side = pos.rootSide;
    const int sign = side == WHITE ? 1 : -1;
    Move legal[MAX_LEGAL_MOVES];
    const int legalCount = ListLegalMoves(side, pos.rootEpSquare, legal);
    const bool inCheck = IsInCheck(side);
    if (legalCount == 0) {
      if (ply < settings.randomPlies) return true;  // a start that ends at once: try another
      whiteResult = inCheck ? -sign : 0;
      break;
    }
    keys.push_back(PositionKey());
    int repeats = 0;
    for (size_t i = 0; i + 1 < keys.size(); i++) repeats += keys[i] == keys.back();
    if (repeats >= 2 || pos.gamePly - pos.lastIrreversiblePly >= 100 || LacksMatingMaterial() ||
        ply >= MAX_GAME_PLIES) {
      whiteResult = 0;
      break;
    }
    if (ply < settings.randomPlies) {
      line += " ";
      line += MoveToText(legal[Below(generator, legalCount)], side);
      continue;
    }
    HandleGo(goLine);
    const int score = root.currentScore;
    if (root.bestMove == NO_MOVE) break;
    const int tableScore = SyzygyRootScore(MATE_BOUND - 1);
    if (tableScore != MATE_BOUND - 1) {
      whiteResult = tableScore > 1 ? sign : tableScore < -1 ? -sign : 0;
      break;
    }
    if (!inCheck && root.bestMove < FIRST_LOUD_MOVE && ply >= settings.skipPlies && score < KEPT_SCORE_MAX &&
        score > -KEPT_SCORE_MAX)
      kept.push_back(PackPosition(score, settings.chess960));

    const int whiteScore = score * sign;
    if (whiteScore >= DECISIVE_SCORE || whiteScore <= -DECISIVE_SCORE) {
      const int leader = whiteScore > 0 ? 1 : -1;
      decisiveRun = leader == decisiveSide ? decisiveRun + 1 : 1;
      decisiveSide = leader;
    } else {
      decisiveRun = 0;
      decisiveSide = 0;
    }
    drawRun = ply >= DRAW_RUN_FROM_PLY && whiteScore <= DRAW_SCORE && whiteScore >= -DRAW_SCORE ? drawRun + 1 : 0;
    if (decisiveRun >= DECISIVE_RUN)
      whiteResult = decisiveSide;
    else if (drawRun >= DRAW_RUN)
      whiteResult = 0;
    line += " ";
    line += root.bestMoveText;
  }
  if (whiteResult == 2) return true;  // no move from the search: nothing to learn from the game

  for (Record& record : kept) {
    const int sideToMove = record.bytes[27];
    record.bytes[26] = uint8_t(int8_t(sideToMove == WHITE ? whiteResult : -whiteResult));
  }
  if (!kept.empty() && std::fwrite(kept.data(), RECORD_BYTES, kept.size(), out) != kept.size()) {
    std::fprintf(stderr, "qel-datagen: cannot write the data file\n");
    return false;
  }
  std::fflush(out);
  tally.games++;
  tally.positions += int64_t(kept.size());
  (whiteResult > 0 ? tally.whiteWins : whiteResult < 0 ? tally.blackWins : tally.draws)++;
  return true;
}

bool SetEngineOption(const std::string& line) {
  if (!NamesOption(line.c_str())) {
    std::fprintf(stderr, "qel-datagen: the engine does not take \"%s\"\n", line.c_str());
    return false;
  }
  SetOption(line.c_str());
  return true;
}

int RunWorker(const Settings& settings) {
  SilenceEngineOutput();
  RememberParent();
  options.search = MODERN_SEARCH;
  options.ownBook = false;
  options.chess960 = settings.chess960;
  if (!CreateTables(settings.hashMb * 1024)) return 1;
  if (!settings.syzygyPath.empty()) {
    if (!SetEngineOption("setoption name SyzygyPath value " + settings.syzygyPath)) return 1;
    if (options.syzygyMen == 0) {
      std::fprintf(stderr, "qel-datagen: no Syzygy tables in %s\n", settings.syzygyPath.c_str());
      return 1;
    }
  }
  if (!settings.evalFile.empty()) {
    if (!SetEngineOption("setoption name EvalFile value " + settings.evalFile)) return 1;
    // A refused file leaves the built-in network in use: data from it would pass for the file's.
    if (settings.evalFile != "<internal>" && (!networkInUse.active || networkInUse.builtIn)) {
      std::fprintf(stderr, "qel-datagen: the engine refused the network %s\n", settings.evalFile.c_str());
      return 1;
    }
  }

  const std::string path = DataPath(settings, settings.worker);
  std::error_code error;
  const auto bytes = std::filesystem::file_size(path, error);
  if (!error && bytes % RECORD_BYTES != 0) std::filesystem::resize_file(path, bytes - bytes % RECORD_BYTES, error);
  std::FILE* out = std::fopen(path.c_str(), "ab");
  if (out == nullptr) {
    std::fprintf(stderr, "qel-datagen: cannot open %s\n", path.c_str());
    return 1;
  }
  Generator generator{settings.seed};
  if (settings.seed == 0 && !UnpredictableBytes(&generator.state, sizeof generator.state))
    generator.state = uint64_t(SecondsNow()) * 1000003u + uint64_t(ProcessId());
  generator.state += uint64_t(settings.worker) * 0x632BE59BD9B4E019ull;

  const int64_t quota = settings.positions > 0 ? (settings.positions + settings.processes - 1) / settings.processes : 0;
  const double endMs = settings.minutes > 0 ? TickCountMs() + settings.minutes * 60000.0 : 0;
  GameTally tally;
  while ((quota == 0 || tally.positions < quota) && (endMs == 0 || TickCountMs() < endMs) && !ParentEnded()) {
    if (!PlayGame(settings, generator, out, tally)) {
      std::fclose(out);
      return 1;
    }
    if (tally.games % 500 == 0 && tally.games > 0)
      std::fprintf(stderr,
                   "worker %d: games %" PRId64 " (white %" PRId64 ", draws %" PRId64 ", black %" PRId64
                   "), positions %" PRId64 "\n",
                   settings.worker, tally.games, tally.whiteWins, tally.draws, tally.blackWins, tally.positions);
  }
  std::fclose(out);
  ReleaseSharedTables();
  std::fprintf(stderr,
               "worker %d done: games %" PRId64 " (white %" PRId64 ", draws %" PRId64 ", black %" PRId64
               "), positions %" PRId64 "\n",
               settings.worker, tally.games, tally.whiteWins, tally.draws, tally.blackWins, tally.positions);
  return 0;
}

void PrintProgress(const Settings& settings, int64_t before, double startMs) {
  const int64_t now = PositionsInFolder(settings);
  const double seconds = (TickCountMs() - startMs) / 1000.0;
  const double rate = seconds > 0 ? double(now - before) / seconds : 0;
  char left[64] = "until stopped";
  double leftSeconds = -1;
  if (settings.positions > 0 && rate > 0) leftSeconds = double(settings.positions - (now - before)) / rate;
  if (settings.minutes > 0) {
    const double byClock = settings.minutes * 60 - seconds;
    leftSeconds = leftSeconds < 0 || byClock < leftSeconds ? byClock : leftSeconds;
  }
  if (leftSeconds >= 0) {
    const int whole = int(leftSeconds);
    std::snprintf(left, sizeof left, "%d:%02d:%02d left", whole / 3600, whole / 60 % 60, whole % 60);
  }
  std::fprintf(stderr, "positions %" PRId64 " (%" PRId64 " this run), %.0f/s, %s\n", now, now - before, rate, left);
}

// Starts the copies and reports their progress until all have ended.
int RunProcesses(int argc, char** argv, const Settings& settings) {
  std::error_code error;
  std::filesystem::create_directories(settings.outFolder, error);
  if (!std::filesystem::is_directory(settings.outFolder)) {
    std::fprintf(stderr, "qel-datagen: cannot make the folder %s\n", settings.outFolder.c_str());
    return 1;
  }
  if (argc + 2 > SPAWN_ARGUMENTS_MAX) {
    std::fprintf(stderr, "qel-datagen: too many arguments\n");
    return 1;
  }
  const int64_t before = PositionsInFolder(settings);
  const double startMs = TickCountMs();
  std::fprintf(stderr, "qel-datagen: %d processes, %d nodes a move, %" PRId64 " positions in %s\n", settings.processes,
               settings.nodes, before, settings.outFolder.c_str());
  std::vector<int> children;
  for (int k = 0; k < settings.processes; k++) {
    char index[16];
    std::snprintf(index, sizeof index, "%d", k);
    std::vector<char*> arguments(argv + 1, argv + argc);
    arguments.push_back(const_cast<char*>("--worker"));
    arguments.push_back(index);
    arguments.push_back(nullptr);
    const int child = SpawnSelf(arguments.data());
    if (child < 0) {
      std::fprintf(stderr, "qel-datagen: cannot start process %d\n", k);
      continue;
    }
    children.push_back(child);
  }
  int failures = settings.processes - int(children.size());
  double nextReport = startMs + PROGRESS_INTERVAL_MS;
  while (!children.empty()) {
    SleepMs(200);
    for (size_t i = 0; i < children.size();) {
      int exitCode = 0;
      if (SpawnedEnded(children[i], exitCode)) {
        failures += exitCode != 0;
        children.erase(children.begin() + long(i));
      } else {
        i++;
      }
    }
    if (TickCountMs() >= nextReport) {
      PrintProgress(settings, before, startMs);
      nextReport += PROGRESS_INTERVAL_MS;
    }
  }
  PrintProgress(settings, before, startMs);
  return failures == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  Settings settings;
  if (!ReadSettings(argc, argv, settings)) return 2;
  return settings.worker >= 0 ? RunWorker(settings) : RunProcesses(argc, argv, settings);
}
