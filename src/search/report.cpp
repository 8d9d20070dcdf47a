#include "search/report.h"

#include <bit>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "base/options.h"
#include "base/output.h"
#include "board/makemove.h"
#include "board/movegen.h"
#include "board/movestack.h"
#include "board/movetext.h"
#include "board/position.h"
#include "eval/evaluate.h"
#include "platform/platform.h"
#include "search/multipv.h"
#include "search/searchstate.h"
#include "search/transtable.h"
#include "tablebase/syzygy.h"
#include "tablebase/tablebase.h"
#include "workers/statistics.h"

namespace {

constexpr int PV_TEXT_MAX = 1000;
// A new report of the same best move within this time, and without a rise of more than the
// score step, is throttled: the line is not walked and printed anew.
constexpr double REPORT_INTERVAL_MS = 1000;
constexpr int REPORT_SCORE_STEP = 10;
// Bounds are reported only from the iteration after this depth on.
constexpr int QUIET_DEPTH = 5;

// Material for the win/draw/loss model: pawn, knight, bishop, rook, queen; and its range.
constexpr int WDL_MATERIAL[] = {0, 1, 3, 3, 5, 9};
constexpr int WDL_MATERIAL_LOW = 17;
constexpr int WDL_MATERIAL_HIGH = 78;
constexpr double WDL_MATERIAL_SCALE = 58;
constexpr int PER_MILLE = 1000;

WdlModel wdlModel;
double wdlMaterial;  // x of the root position

// The last line shown of the best move: the one shown again, exact, at the end of the search.
struct ShownResult {
  int score;
  int depth;
  char pv[PV_TEXT_MAX + 1];
  bool any;        // a line of this search was shown
  bool afterward;  // a bound was shown after it
};
ShownResult shownResult;

int reportedThisIteration;
double lastReportTime;
char pvText[PV_TEXT_MAX + 1];
int lastReportScore;
uint32_t pvLock[MAX_PLY + 1];

// The n-th word (0 first) of the blank-separated text, or an empty text.
void CopyWord(char* out, const char* text, int n) {
  for (; n > 0 && *text; n--) {
    while (*text && *text != ' ') text++;
    while (*text == ' ') text++;
  }
  int length = 0;
  while (text[length] && text[length] != ' ' && length < MOVE_TEXT_MAX) {
    out[length] = text[length];
    length++;
  }
  out[length] = '\0';
}

void AppendPvMove(Move move, int side) {
  const size_t used = std::strlen(pvText);
  const char* text = MoveToText(move, side);
  if (used + std::strlen(text) + 1 <= PV_TEXT_MAX) {
    std::strcpy(pvText + used, text);
    std::strcat(pvText + used, " ");
  }
}

// En passant square of the position at each ply of the walk.
int pvEpSquare[MAX_PLY + 1];

// A table move is played only if the position really has it: another process may have written
// the entry, or a different position may share its lock word. The root's children are done, so
// their part of the move stack is free.
bool PositionHasMove(int side, int ply, Move move) {
  MoveEntry* list = searchBoard.moveStack + search.moveListStart[2];
  GenerateMoves(list, side, 1, pvEpSquare[ply]);
  return ListContains(list, move);
}

// Counts one extra millisecond, so that it is finite at once.
int64_t NodesPerSecond(int64_t nodes, double now) {
  return int64_t(double(nodes) / ((now - run.searchStart + 1) * 0.001));
}

// The score as the GUI sees it, with its chances when they are shown.
void ScoreText(int score, char* text, int size) {
  ScoreWords(SyzygyRootScore(score), text, size);
  const size_t used = std::strlen(text);
  WdlWords(score, text + used, size - int(used));
}

// One line of the best move with its score and no bound word.
void SendShownResult() {
  char scoreText[48];
  ScoreText(shownResult.score, scoreText, sizeof scoreText);
  const double now = TickCountMs();
  SendLine("info depth %d seldepth %d score %s nodes %" PRId64 " time %d pv %s", shownResult.depth, search.selDepth,
           scoreText, TotalNodes(), int(now - run.searchStart), shownResult.pv);
  shownResult.afterward = false;
}

}  // namespace

void UseWdlModel(const WdlModel& model) {
  wdlModel = model;
  int material = 0;
  for (int side : {WHITE, BLACK})
    for (int kind = PAWN; kind <= QUEEN; kind++)
      material += WDL_MATERIAL[kind] * std::popcount(pos.kindSquares[side][kind]);
  if (material < WDL_MATERIAL_LOW) material = WDL_MATERIAL_LOW;
  if (material > WDL_MATERIAL_HIGH) material = WDL_MATERIAL_HIGH;
  wdlMaterial = material / WDL_MATERIAL_SCALE;
}

void WdlWords(int score, char* text, int size) {
  if (size > 0) text[0] = '\0';
  if (!options.showWdl) return;
  const int shown = SyzygyRootScore(score);
  int win;
  int loss;
  // A table's win (the tables' scores lie between every evaluation and the mates) or a mate.
  if (shown >= TABLE_WIN_SCORE - MAX_PLY || shown <= -(TABLE_WIN_SCORE - MAX_PLY)) {
    win = shown > 0 ? PER_MILLE : 0;
    loss = PER_MILLE - win;
  } else if (SyzygyRootRanked()) {
    win = loss = 0;  // the tables' draw, or a win the fifty-move rule spoils
  } else {
    const double a = std::fmax(wdlModel.a0 + wdlModel.a1 * wdlMaterial, 0);
    const double b = std::fmax(wdlModel.b0 + wdlModel.b1 * wdlMaterial, 1);
    win = int(std::lround(PER_MILLE / (1 + std::exp((a - shown) / b))));
    loss = int(std::lround(PER_MILLE / (1 + std::exp((a + shown) / b))));
    if (win + loss > PER_MILLE) loss = PER_MILLE - win;
  }
  std::snprintf(text, size_t(size), " wdl %d %d %d", win, PER_MILLE - win - loss, loss);
}

void ScoreWords(int score, char* text, int size) {
  if (score > -MATE_BOUND && score < MATE_BOUND)
    std::snprintf(text, size_t(size), "cp %d", score);
  else if (score >= MATE_BOUND)
    std::snprintf(text, size_t(size), "mate %d", (MATE_SCORE - score) / 2);
  else
    std::snprintf(text, size_t(size), "mate -%d", (score + MATE_SCORE) / 2);
}

int64_t TotalNodes() {
  int64_t total = search.nodeCount;
  for (int64_t workerNodes : sharedStatistics.shareEntry->nodeCounts) total += workerNodes;
  return total;
}

void WalkPv(int ply, int side, bool print) {
  if (ply == 1) {
    // A silent walk keeps the text, which a throttled report prints again.
    if (print) pvText[0] = '\0';
    pvEpSquare[1] = searchBoard.epSquare[0];
  }
  if (ply >= MAX_PLY) return;
  TransProbe probe = EMPTY_PROBE;
  if (!ProbeTrans(side, probe, ply) || probe.lowerDepth == NO_DEPTH) return;
  // A line that repeats a pair of moves ends.
  if (ply >= 6 && searchBoard.pvMove[ply - 1] == searchBoard.pvMove[ply - 5] &&
      searchBoard.pvMove[ply - 2] == searchBoard.pvMove[ply - 6])
    return;
  searchBoard.pvMove[ply] = probe.move;
  if (probe.move == NO_MOVE || !PositionHasMove(side, ply, probe.move)) {
    searchBoard.pvMove[ply] = NO_MOVE;
    return;
  }
  if (print) AppendPvMove(probe.move, side);
  pvLock[ply] = pos.hashKey.lock;
  const Snapshot snapshot = TakeSnapshot();
  pvEpSquare[ply + 1] = MakeMove(probe.move, side);
  bool known = false;
  for (int earlier = 1; earlier <= ply; earlier++) known = known || pvLock[earlier] == pos.hashKey.lock;
  if (known)
    searchBoard.pvMove[ply] = NO_MOVE;
  else
    WalkPv(ply + 1, side ^ 1, print);
  UnmakeMove(probe.move, side);
  RestoreSnapshot(snapshot);
}

void ReportRootMove(Move move, int side, int score) {
  run.stopChecksOn = 1;
  // A worker reports nothing, nor does the master the lines beyond MultiPV that a level searches.
  if (!context.isMaster || root.lineIndex > options.multiPv) {
    WalkPv(1, side, false);
    root.bestMove = move;
    return;
  }
  const double now = TickCountMs();
  const bool throttled = reportedThisIteration && move == root.bestMove && now - lastReportTime < REPORT_INTERVAL_MS &&
                         score <= lastReportScore + REPORT_SCORE_STEP;
  if (!throttled) {
    reportedThisIteration = 1;
    lastReportScore = score;
    WalkPv(1, side, true);
    if (root.lineIndex == 1) {
      std::snprintf(root.bestMoveText, sizeof root.bestMoveText, "%s", MoveToText(move, side));
      CopyWord(root.ponderMoveText, pvText, 1);
    }
  }
  const int64_t nodes = TotalNodes();
  const int elapsed = int(now - run.searchStart);
  char scoreText[48];
  ScoreText(score, scoreText, sizeof scoreText);
  if (options.multiPv > 1) {
    std::snprintf(preparedLine.score, sizeof preparedLine.score, "%s", scoreText);
    std::snprintf(preparedLine.details, sizeof preparedLine.details,
                  "depth %d seldepth %d nodes %" PRId64 " time %d pv %s", progress.iterationDepth, search.selDepth,
                  nodes, elapsed, pvText);
    CopyWord(preparedLine.firstMove, pvText, 0);
    preparedLine.iteration = progress.iterationDepth;
  } else {
    // Two blanks before the tail, three after a mate against the side to move.
    SendLine("info score %s%sdepth %d seldepth %d nodes %" PRId64 " time %d pv %s", scoreText,
             score <= -MATE_BOUND ? "   " : "  ", progress.iterationDepth, search.selDepth, nodes, elapsed, pvText);
    if (root.lineIndex == 1) {
      shownResult = ShownResult{score, progress.iterationDepth, "", true, false};
      std::snprintf(shownResult.pv, sizeof shownResult.pv, "%s", pvText);
    }
  }
  lastReportTime = now;
  WalkPv(1, side, false);
  root.bestMove = move;
}

void ReportCurrentMove(Move move, int side, int number) {
  SendLine("info currmove %s currmovenumber %d", MoveToText(move, side), number);
}

// A null-window result is a bound, and the line says which: the score is at least it after a
// fail high, at most it after a fail low.
void ReportBound(int score, BoundKind bound) {
  if (progress.iterationDepth <= QUIET_DEPTH || score == ABORT_SCORE || root.lineIndex > options.multiPv) return;
  char scoreText[48];
  ScoreText(score, scoreText, sizeof scoreText);
  const char* boundWord = bound == FAIL_HIGH ? "lowerbound" : "upperbound";
  // With several lines a GUI files the bound under the line it belongs to.
  if (options.multiPv > 1)
    SendLine("info score %s %s multipv %d", scoreText, boundWord, root.lineIndex);
  else
    SendLine("info score %s %s", scoreText, boundWord);
  shownResult.afterward = true;
}

void ReportIterationEnd(int score) {
  if (!context.isMaster || options.multiPv > 1 || !shownResult.any) return;
  shownResult.score = score;
  shownResult.depth = progress.iterationDepth;
  SendShownResult();
}

void ReportSearchEnd() {
  if (!context.isMaster || options.multiPv > 1 || !shownResult.any || !shownResult.afterward) return;
  // Not when the move played is another one (a level's choice).
  char firstMove[MOVE_TEXT_MAX + 1];
  CopyWord(firstMove, shownResult.pv, 0);
  if (std::strcmp(firstMove, root.bestMoveText) == 0) SendShownResult();
}

void ReportProgress(double now) {
  const int64_t nodes = TotalNodes();
  SendLine("info nodes %" PRId64 " nps %" PRId64 " hashfull %d tbhits %d", nodes, NodesPerSecond(nodes, now),
           HashFull(), TablebaseProbes());
}

void ReportTotals() {
  const double now = TickCountMs();
  const int64_t nodes = TotalNodes();
  SendLine("info nodes %" PRId64 " time %d nps %" PRId64 " hashfull %d tbhits %d", nodes, int(now - run.searchStart),
           NodesPerSecond(nodes, now), HashFull(), TablebaseProbes());
}

void StartReports() {
  lastReportTime = 0;
  shownResult.any = shownResult.afterward = false;
}

void StartIterationReports() { reportedThisIteration = 0; }

void StartLineReport() { preparedLine.iteration = 0; }

// Only a line that prepared its report prints one: a line that began while MultiPV was 1 has
// printed its reports as they came.
void SendLineReport() {
  if (preparedLine.iteration) ShowPreparedLine(root.lineIndex);
}
