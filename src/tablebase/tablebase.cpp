#include "tablebase/tablebase.h"

#include <gtb-probe.h>

#include <cstddef>
#include <cstdlib>

#include "base/options.h"
#include "board/position.h"
#include "tablebase/syzygyfolder.h"
#include "tablebase/tablefolder.h"

namespace {

int probes = 0;

// Our own account of the library, so that nothing reaches it before it is set up.
bool libraryOn = false;  // tb_init has run and tb_done has not run since
bool cacheOn = false;    // tbcache_init has run
int registeredMen = 0;   // largest number of men of the tables registered now
int registeredTables = 0;
const char** registeredPaths = nullptr;

constexpr int NO_VALUE = 32767;  // "no answer" on the library-side value scale
constexpr size_t DEFAULT_CACHE_KB = 64;
// Share of the cache (in 128ths) that the library gives its win/draw/loss cache; only
// distance-to-mate probes are made, so all of it goes to the distance-to-mate cache.
constexpr int WDL_FRACTION = 0;

// The links stay as long as the library is on: it holds only a few tables open at a time (4 on
// Windows, 32 on Linux) and opens the others again by name.
void ShutLibrary() {
  if (libraryOn) tb_done();
  if (registeredPaths) registeredPaths = tbpaths_done(registeredPaths);
  RemoveGatheredTables();
  libraryOn = false;
  registeredMen = 0;
  registeredTables = 0;
}

int MenOfAvailability(unsigned bits) {
  if (bits & (16u | 32u)) return 5;
  if (bits & (4u | 8u)) return 4;
  if (bits & (1u | 2u)) return 3;
  return 0;
}

// The en passant square to hand over: epSquare when a pawn of `side` stands beside it to take
// there, else none.
unsigned EnPassantSquare(int side, int epSquare) {
  if (epSquare == 0) return tb_NOSQUARE;
  const int towardsA = side == WHITE ? epSquare - 9 : epSquare + 7;
  const int towardsH = side == WHITE ? epSquare - 7 : epSquare + 9;
  auto ownPawn = [side](int square) { return pos.pieceAt[square] == PAWN && pos.colourAt[square] == side; };
  const int file = FileOf(epSquare);
  if ((file > 0 && ownPawn(towardsA)) || (file < 7 && ownPawn(towardsH))) return unsigned(epSquare);
  return tb_NOSQUARE;
}

// The men of one colour, from the highest piece-list slot down to the king, ended by the library's
// end marks; returns their number.
int ListMen(int colour, unsigned squares[SLOTS_PER_SIDE + 1], unsigned char pieces[SLOTS_PER_SIDE + 1]) {
  int count = 0;
  for (int slot = pos.slotCount[colour] - 1; slot >= 0; slot--) {
    const int square = pos.pieceSquare[colour][slot];
    if (square == CAPTURED_SQUARE) continue;
    squares[count] = unsigned(square);
    pieces[count] = static_cast<unsigned char>(pos.pieceAt[square]);
    count++;
  }
  squares[count] = tb_NOSQUARE;
  pieces[count] = tb_NOPIECE;
  return count;
}

int CountMen(int colour, int& pawns) {
  int men = 0;
  pawns = 0;
  for (int slot = 0; slot < pos.slotCount[colour]; slot++) {
    const int square = pos.pieceSquare[colour][slot];
    if (square == CAPTURED_SQUARE) continue;
    men++;
    if (pos.pieceAt[square] == PAWN) pawns++;
  }
  return men;
}

}  // namespace

int InitTablebases(int cacheKb) {
  // Shut first: the tables are checked in child processes that must not share the open files.
  ShutLibrary();
  static bool shutAtExit = false;
  if (!shutAtExit) {
    shutAtExit = true;
    std::atexit(ShutLibrary);  // the library lets go of the files, then the links go
  }
  int scheme;
  int tables;
  const char* folder = GatherTables(options.nalimovPath, scheme, tables);
  if (folder == nullptr) return 0;
  const char** paths = tbpaths_add(tbpaths_init(), folder);
  if (!paths) {
    RemoveGatheredTables();
    return 0;
  }
  // Verbosity 0: the library must not write to standard output, the protocol channel.
  tb_init(0, scheme, paths);
  libraryOn = true;
  registeredPaths = paths;

  const int men = MenOfAvailability(tb_availability());
  if (men == 0) {
    ShutLibrary();
    return 0;
  }

  const size_t bytes = (cacheKb > 0 ? size_t(cacheKb) : DEFAULT_CACHE_KB) * 1024;
  const bool cached = cacheOn ? tbcache_restart(bytes, WDL_FRACTION) : tbcache_init(bytes, WDL_FRACTION);
  // The library reports success even when its allocation failed; only tbcache_is_on tells.
  if (!cached || !tbcache_is_on()) std::exit(1);
  cacheOn = true;
  registeredMen = men;
  registeredTables = tables;
  return men;
}

void RemoveTablebaseLinks() {
  RemoveGatheredTables();
  RemoveSyzygyLinks();
}

int TablebaseCount() { return registeredTables; }

int TablebaseProbes() { return probes; }
void ResetTablebaseProbes() { probes = 0; }
void CountTablebaseHit() { probes += 1; }

int ProbeTablebase(int side, int epSquare) {
  probes += 1;
  if (!libraryOn || options.tablebasePieces == 0 || registeredMen == 0) return TABLEBASE_NO_VALUE;

  const unsigned ep = EnPassantSquare(side, epSquare);
  unsigned squares[2][SLOTS_PER_SIDE + 1];
  unsigned char pieces[2][SLOTS_PER_SIDE + 1];
  const int men = ListMen(WHITE, squares[WHITE], pieces[WHITE]) + ListMen(BLACK, squares[BLACK], pieces[BLACK]);
  // More men than any registered table holds: no table to ask.
  if (men > registeredMen) return TABLEBASE_NO_VALUE;

  unsigned info = tb_UNKNOWN;
  unsigned plies = 0;
  int v = NO_VALUE;
  if (tb_probe_hard(unsigned(side), ep, tb_NOCASTLE, squares[WHITE], squares[BLACK], pieces[WHITE], pieces[BLACK],
                    &info, &plies)) {
    if (info == tb_DRAW) {
      v = 0;
    } else if (info == tb_WMATE || info == tb_BMATE) {
      const bool wins = (info == tb_WMATE) == (side == WHITE);
      unsigned moves = wins ? (plies + 1) / 2 : plies / 2;
      if (moves > 32766) moves = 32766;  // the value keeps its sign
      v = wins ? NO_VALUE - int(moves) : -NO_VALUE + int(moves);
    }
  }

  if (v == NO_VALUE) return TABLEBASE_NO_VALUE;
  if (v > 0) return 2 * v - 35534;
  if (v < 0) return 2 * v + 35534;
  return 0;
}

bool RootInTablebases(int side, int epSquare) {
  if (options.tablebasePieces == 0 || !options.useNalimov) return false;
  int pawns[2];
  const int men = CountMen(WHITE, pawns[WHITE]) + CountMen(BLACK, pawns[BLACK]);
  return pawns[WHITE] < 3 && pawns[BLACK] < 3 && men <= options.tablebasePieces &&
         ProbeTablebase(side, epSquare) != TABLEBASE_NO_VALUE;
}
