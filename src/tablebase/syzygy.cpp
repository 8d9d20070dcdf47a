#include "tablebase/syzygy.h"

#include <bit>
#include <initializer_list>

#include "base/constants.h"
#include "base/options.h"
#include "base/output.h"
#include "board/movegen.h"
#include "board/position.h"
#include "platform/platform.h"
#include "tablebase/fathom.h"
#include "tablebase/syzygyfolder.h"
#include "tablebase/tablebase.h"

static_assert(TABLE_WIN_SCORE - MAX_PLY > 0 && TABLE_WIN_SCORE < MATE_BOUND - MAX_PLY);

namespace {

// The library's ranks of root moves: above 0 wins, 0 draws, below 0 losses. Under the fifty-move
// rule a win ranks at least WON_RANK, a cursed win (one the rule spoils) between 0 and it.
constexpr int NO_RANK = -100000;
constexpr int WON_RANK = 900;

TbRootMoves rootMoves;  // about 100 KB: never on the stack
bool rootRanked = false;
int keptRank = NO_RANK;

struct Bitboards {
  uint64_t white, black, kings, queens, rooks, bishops, knights, pawns;
};

Bitboards BoardBitboards() {
  auto both = [](int kind) { return pos.kindSquares[WHITE][kind] | pos.kindSquares[BLACK][kind]; };
  return Bitboards{pos.sideSquares[WHITE], pos.sideSquares[BLACK], both(KING), both(QUEEN), both(ROOK),
                   both(BISHOP),           both(KNIGHT),           both(PAWN)};
}

int MenOnBoard() { return std::popcount(OccupiedSquares()); }

// A castling right of the set-up whose king and rook have not left their squares since, on any
// files (Chess960).
bool CastlingRightsRemain() {
  for (int side = WHITE; side <= BLACK; side++)
    for (const CastlingPath& path : pos.castling.paths[side])
      if (path.granted && pos.movedCount[pos.castling.king[side]] == 0 && pos.movedCount[path.rookFrom] == 0)
        return true;
  return false;
}

int FiftyMoveCounter() { return pos.gamePly - pos.lastIrreversiblePly; }

// Whether a position of the game repeated since the last capture or pawn move: the tables' ranks
// then ask for the quickest way to zero.
bool RepeatedSinceZeroing() {
  const int first = pos.lastIrreversiblePly;
  for (int later = pos.gamePly; later - 4 >= first; later--) {
    const uint32_t lock = later == pos.gamePly ? pos.hashKey.lock : pos.gameHistory[later].lock;
    if (lock == 0) continue;
    for (int earlier = later - 4; earlier >= first; earlier -= 2)
      if (pos.gameHistory[earlier].lock == lock) return true;
  }
  return false;
}

unsigned LibraryPromotion(Move move) {
  switch (MoveTypeOf(move)) {
    case PROMOTE_QUEEN:
    case CAPTURE_PROMOTE_QUEEN: return TB_PROMOTES_QUEEN;
    case PROMOTE_ROOK:
    case CAPTURE_PROMOTE_ROOK: return TB_PROMOTES_ROOK;
    case PROMOTE_BISHOP:
    case CAPTURE_PROMOTE_BISHOP: return TB_PROMOTES_BISHOP;
    case PROMOTE_KNIGHT:
    case CAPTURE_PROMOTE_KNIGHT: return TB_PROMOTES_KNIGHT;
    default: return TB_PROMOTES_NONE;
  }
}

// The library's rank of an engine move at the root, NO_RANK when it has none.
int RankOf(Move move) {
  const unsigned promotion = LibraryPromotion(move);
  for (unsigned i = 0; i < rootMoves.size && i < TB_MAX_MOVES; i++) {
    const TbMove tableMove = rootMoves.moves[i].move;
    if (int(TB_MOVE_FROM(tableMove)) == MoveFrom(move) && int(TB_MOVE_TO(tableMove)) == MoveTo(move) &&
        TB_MOVE_PROMOTES(tableMove) == promotion)
      return rootMoves.moves[i].tbRank;
  }
  return NO_RANK;
}

bool PositionFitsTables() {
  return options.syzygyMen > 0 && MenOnBoard() <= options.syzygyMen && !CastlingRightsRemain();
}

}  // namespace

namespace {

// The library writes "munmap: " and a stale error text after every unmap that worked (the
// tables of the path before): noise for the GUI's log, held back; anything else it says goes on.
bool InitLibrary(const char* folder) {
  const int caught = CatchStandardError();
  const bool done = fathom.init(folder);
  PassOnStandardError(caught, "munmap: ");
  return done;
}

}  // namespace

void InitSyzygy() {
  options.syzygyMen = 0;
  rootRanked = false;
  SyzygyTableCount count{};
  if (!LoadFathom()) {
    if (options.syzygyPath[0]) SendLine("info string Syzygy tables need the Fathom library (libfathom.so.1)");
    return;
  }
  const char* folder = GatherSyzygyTables(options.syzygyPath, count);
  // Without a usable table the library is pointed at the empty private folder, which lets go of
  // the tables of an earlier path.
  const bool registered = folder != nullptr && InitLibrary(folder);
  RemoveRetiredSyzygyLinks();
  // Every table left is mapped now: the links are not needed any more.
  if (registered && options.syzygyPath[0] != '\0' && count.winDrawLoss > 0) MapGatheredTables();
  RemoveSyzygyLinks();
  if (!registered) {
    SendLine("info string Syzygy tables cannot be used");
    return;
  }
  if (options.syzygyPath[0] == '\0') {
    SendLine("info string Syzygy tables off");
    return;
  }
  options.syzygyMen = int(*fathom.largest) < SYZYGY_MEN_MAX ? int(*fathom.largest) : SYZYGY_MEN_MAX;
  if (options.syzygyMen == 0 || count.winDrawLoss == 0) {
    options.syzygyMen = 0;
    SendLine("info string Syzygy tables off, none found in %s", options.syzygyPath);
    return;
  }
  SendLine("info string Syzygy found %d win/draw/loss and %d distance-to-zero tables of up to %d men",
           count.winDrawLoss, count.distanceToZero, options.syzygyMen);
}

SyzygyAnswer ProbeSyzygy(int side, int ply, int depth, int epSquare) {
  const SyzygyAnswer none{0, NO_TABLE_ANSWER};
  if (depth < options.syzygyProbeDepth || FiftyMoveCounter() != 0) return none;
  const int men = MenOnBoard();
  if (men > options.syzygyProbeLimit || !PositionFitsTables()) return none;
  const Bitboards b = BoardBitboards();
  const unsigned result = fathom.probeWdl(b.white, b.black, b.kings, b.queens, b.rooks, b.bishops, b.knights, b.pawns,
                                          unsigned(epSquare), side == WHITE);
  if (result == TB_RESULT_FAILED) return none;
  CountTablebaseHit();
  const int win = TABLE_WIN_SCORE - ply;
  switch (result) {
    case TB_WIN: return {win, TABLE_LOWER};
    case TB_LOSS: return {-win, TABLE_UPPER};
    case TB_CURSED_WIN: return options.syzygy50MoveRule ? SyzygyAnswer{1, TABLE_EXACT} : SyzygyAnswer{win, TABLE_LOWER};
    case TB_BLESSED_LOSS:
      return options.syzygy50MoveRule ? SyzygyAnswer{-1, TABLE_EXACT} : SyzygyAnswer{-win, TABLE_UPPER};
    default: return {0, TABLE_EXACT};
  }
}

void RankSyzygyRoot(int side, int epSquare, bool (*allowed)(Move move, int side)) {
  rootRanked = false;
  if (MenOnBoard() > options.syzygyProbeLimit || !PositionFitsTables()) return;
  const Bitboards b = BoardBitboards();
  const unsigned counter = unsigned(FiftyMoveCounter());
  const unsigned ep = unsigned(epSquare);
  const bool white = side == WHITE;
  const bool ranked =
      fathom.rankRootByDtz(b.white, b.black, b.kings, b.queens, b.rooks, b.bishops, b.knights, b.pawns, counter, 0, ep,
                           white, RepeatedSinceZeroing(), options.syzygy50MoveRule, &rootMoves) ||
      fathom.rankRootByWdl(b.white, b.black, b.kings, b.queens, b.rooks, b.bishops, b.knights, b.pawns, counter, 0, ep,
                           white, options.syzygy50MoveRule, &rootMoves);
  if (!ranked || rootMoves.size == 0) return;
  keptRank = NO_RANK;
  Move legal[MAX_LEGAL_MOVES];
  const int count = ListLegalMoves(side, epSquare, legal);
  for (int i = 0; i < count; i++) {
    const int rank = RankOf(legal[i]);
    if (allowed(legal[i], side) && rank > keptRank) keptRank = rank;
  }
  // A move the library does not know would leave the root without a rank to keep.
  for (int i = 0; i < count; i++)
    if (RankOf(legal[i]) == NO_RANK) return;
  rootRanked = keptRank != NO_RANK;
}

bool SyzygyRootRanked() { return rootRanked; }

bool SyzygyRootKeeps(Move move) { return !rootRanked || RankOf(move) == keptRank; }

int SyzygyRootScore(int searchScore) {
  if (!rootRanked || searchScore >= MATE_BOUND || searchScore <= -MATE_BOUND) return searchScore;
  const int win = TABLE_WIN_SCORE - 1;
  const int spoiled = options.syzygy50MoveRule ? 1 : win;  // a cursed win
  if (keptRank >= WON_RANK) return win;
  if (keptRank > 0) return spoiled;
  if (keptRank <= -WON_RANK) return -win;
  if (keptRank < 0) return -spoiled;
  return 0;
}
