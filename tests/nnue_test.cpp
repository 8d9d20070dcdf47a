// Modern's network: the first-layer sums kept move by move against the board read whole, the
// network file's checks, a fixture network's score, and the plain and AVX2 kernels against each
// other.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "board/attack.h"
#include "board/makemove.h"
#include "eval/nnue/accumulator.h"
#include "eval/nnue/reader.h"
#include "engine_process.h"
#include "test_support.h"

namespace {

// A small generator of the test's own, so that the fixtures never change with the engine's.
struct FixtureRandom {
  uint64_t state;
  int Below(int bound) {
    state = state * 6364136223846793005u + 1442695040888963407u;
    return int((state >> 33) % uint64_t(bound));
  }
  int Between(int low, int high) { return low + Below(high - low + 1); }
};

// A network made from a seed: first-layer weights of a few tenths, output weights within
// ±outLimit (the AVX2 path sums in 32-bit lanes up to ±128, in 64-bit ones beyond).
void MakeFixtureNetwork(Network& net, uint64_t seed, int outLimit) {
  FixtureRandom random{seed};
  for (int16_t& weight : net.ftWeights) weight = int16_t(random.Between(-60, 60));
  for (int16_t& bias : net.ftBias) bias = int16_t(random.Between(-40, 160));
  for (int16_t& weight : net.outWeights) weight = int16_t(random.Between(-outLimit, outLimit));
  net.outBias = int16_t(random.Between(-3000, 3000));
  net.smallOutWeights = outLimit <= 128;
}

std::vector<const NetworkKernels*> KernelsOfThisProcessor() {
  std::vector<const NetworkKernels*> kernels = {&PLAIN_KERNELS};
  if (ProcessorHasAvx2()) kernels.push_back(&AVX2_KERNELS);
  return kernels;
}

// The network in use for one test: a fixture, with the given kernels; the built-in one after it.
class NetworkTest : public testing::Test {
 protected:
  void UseFixture(uint64_t seed, int outLimit, const NetworkKernels* kernels) {
    LoadFen(START_FEN);  // the start-up preparation first, which chooses the built-in network
    MakeFixtureNetwork(network, seed, outLimit);
    networkInUse.active = true;
    networkInUse.builtIn = false;
    networkInUse.kernels = kernels;
  }
  void TearDown() override { UseBuiltInNetwork(); }
};

// The formula of reader.h straight from the board, without the sums or the kernels.
int ReferenceScore(const Network& net, int side) {
  int64_t total = 0;
  for (int half = 0; half < 2; half++) {
    const int viewer = half == 0 ? side : side ^ 1;
    for (int neuron = 0; neuron < NETWORK_HIDDEN; neuron++) {
      int16_t sum = net.ftBias[neuron];
      for (int square = 0; square < 64; square++)
        if (pos.pieceAt[square] != NO_PIECE)
          sum = int16_t(
              sum +
              net.ftWeights[FeatureIndex(viewer, pos.colourAt[square], pos.pieceAt[square], square) * NETWORK_HIDDEN +
                            neuron]);
      const int64_t v = sum < 0 ? 0 : sum > NETWORK_QA ? NETWORK_QA : sum;
      total += v * v * net.outWeights[half * NETWORK_HIDDEN + neuron];
    }
  }
  const int64_t score = (total / NETWORK_QA + net.outBias) * NETWORK_SCALE / (NETWORK_QA * NETWORK_QB);
  return int(std::max<int64_t>(-NETWORK_SCORE_MAX, std::min<int64_t>(NETWORK_SCORE_MAX, score)));
}

// The sums worked out for the current ply equal the board's read whole.
void ExpectSumsOfTheBoard(const std::string& where) {
  static Accumulator fresh;
  RefreshAccumulator(fresh);
  const Accumulator& kept = CurrentAccumulator();
  EXPECT_EQ(std::memcmp(kept.sums, fresh.sums, sizeof fresh.sums), 0) << where;
}

enum WalkStep { QUIET_STEP, CAPTURE_STEP, EN_PASSANT_STEP, PROMOTION_STEP, KING_SIDE_STEP, QUEEN_SIDE_STEP, NULL_STEP };
const char* const STEP_NAMES[] = {
    "quiet", "capture", "en passant", "promotion", "king-side castling", "queen-side castling", "null move"};

WalkStep StepOf(Move move) {
  switch (MoveTypeOf(move)) {
    case CAPTURE: return CAPTURE_STEP;
    case EN_PASSANT: return EN_PASSANT_STEP;
    case CASTLE_KING_SIDE_TYPE: return KING_SIDE_STEP;
    case CASTLE_QUEEN_SIDE_TYPE: return QUEEN_SIDE_STEP;
    case ORDINARY_MOVE:
    case DOUBLE_STEP: return QUIET_STEP;
    default: return PROMOTION_STEP;
  }
}

struct PlayedStep {
  Move move;  // NO_MOVE for a null move
  int side;
  int epSquare;  // the position's before the step
  Snapshot snapshot;
};

// A random walk of up to `length` plies from the loaded position and back, the rarer kinds of move
// chosen first where there are any; the sums are checked at every ply on the way back, and on the
// way out at every ply for even seeds, at about every other one for odd seeds (so that some
// evaluations update over several plies).
void Walk(uint64_t seed, int length, int (&stepsSeen)[7], const std::string& name) {
  FixtureRandom random{seed};
  ResetAccumulators();
  std::vector<PlayedStep> line;
  int side = pos.rootSide;
  int epSquare = pos.rootEpSquare;
  for (int ply = 0; ply < length; ply++) {
    Move legal[MAX_LEGAL_MOVES];
    const int count = ListLegalMoves(side, epSquare, legal);
    std::vector<Move> rare;
    for (int i = 0; i < count; i++)
      if (StepOf(legal[i]) != QUIET_STEP) rare.push_back(legal[i]);
    PlayedStep step{NO_MOVE, side, epSquare, TakeSnapshot()};
    const bool inCheck = IsInCheck(side);
    if (count == 0 || (!inCheck && random.Below(8) == 0)) {
      if (inCheck) break;
      PushNullMove();
      epSquare = 0;
      stepsSeen[NULL_STEP]++;
    } else {
      step.move =
          !rare.empty() && random.Below(2) == 0 ? rare[random.Below(int(rare.size()))] : legal[random.Below(count)];
      stepsSeen[StepOf(step.move)]++;
      PushMoveChanges(step.move, side);
      epSquare = MakeMove(step.move, side);
    }
    line.push_back(step);
    side ^= 1;
    if (seed % 2 == 0 || random.Below(2) == 0) ExpectSumsOfTheBoard(name + " out at ply " + std::to_string(ply + 1));
  }
  while (!line.empty()) {
    const PlayedStep step = line.back();
    line.pop_back();
    if (step.move != NO_MOVE) {
      UnmakeMove(step.move, step.side);
      RestoreSnapshot(step.snapshot);
    }
    PopChanges();
    ExpectSumsOfTheBoard(name + " back at ply " + std::to_string(line.size()));
  }
}

TEST_F(NetworkTest, SumsKeptMoveByMoveEqualTheBoardReadWhole) {
  const char* const fens[] = {
      KIWIPETE_FEN,
      // Promotions with and without captures on both sides, en passant at once.
      "r3k2r/1P4P1/8/3pP3/8/8/1p4p1/R3K2R w KQkq d6 0 1",
      "n1r1k2r/P1P5/8/8/1pP5/8/p1p5/N1R1K2R b KQk c3 0 1",
      // Chess960: both wings, the king or the rook already on its target, king and rook trading
      // squares, in both notations of the rights.
      "rk5r/pppppppp/8/8/8/8/PPPPPPPP/RK5R w KQkq - 0 1",
      "1r4kr/pppppppp/8/8/8/8/PPPPPPPP/1R4KR w HBhb - 0 1",
      "3rk3/pppppppp/8/8/8/8/PPPPPPPP/4KR2 w Fd - 0 1",
      "4k3/pppppppp/8/8/8/8/PPPPPPPP/5KR1 w G - 0 1",
  };
  int stepsSeen[7] = {};
  for (const NetworkKernels* kernels : KernelsOfThisProcessor()) {
    UseFixture(7, 128, kernels);
    for (const char* fen : fens)
      for (uint64_t seed = 1; seed <= 12; seed++) {
        LoadFen(fen);
        Walk(seed, 24, stepsSeen, std::string(fen) + " seed " + std::to_string(seed));
      }
    // A line deeper than the stack: its last record stands for every ply past it.
    LoadFen(KIWIPETE_FEN);
    Walk(99, ACCUMULATOR_PLIES + 12, stepsSeen, "past the stack");
  }
  for (int step = QUIET_STEP; step <= NULL_STEP; step++) EXPECT_GT(stepsSeen[step], 0) << STEP_NAMES[step];
}

// The placement and side to move of a FEN with the colours swapped and the ranks in turn.
std::string MirroredFen(const std::string& fen) {
  std::vector<std::string> ranks(1);
  size_t at = 0;
  for (; fen[at] != ' '; at++) {
    const char c = fen[at];
    if (c == '/')
      ranks.emplace_back();
    else
      ranks.back() += char(std::isupper(c) ? std::tolower(c) : std::toupper(c));
  }
  std::string mirrored;
  for (auto rank = ranks.rbegin(); rank != ranks.rend(); ++rank) mirrored += (mirrored.empty() ? "" : "/") + *rank;
  return mirrored + (fen[at + 1] == 'w' ? " b" : " w") + " - - 0 1";
}

TEST_F(NetworkTest, FixtureNetworkScoresFixedPositions) {
  struct Case {
    const char* fen;
    int outLimit;
    int score;
  };
  const Case cases[] = {
      {START_FEN, 128, -4994},
      {KIWIPETE_FEN, 128, 739},
      {"r3k2r/1P4P1/8/3pP3/8/8/1p4p1/R3K2R b KQkq - 0 1", 128, 858},
      {KIWIPETE_FEN, 300, 9151},
  };
  for (const NetworkKernels* kernels : KernelsOfThisProcessor())
    for (const Case& c : cases) {
      UseFixture(11, c.outLimit, kernels);
      LoadFen(c.fen);
      ResetAccumulators();
      EXPECT_EQ(NetworkScore(pos.rootSide), ReferenceScore(network, pos.rootSide)) << c.fen;
      EXPECT_EQ(NetworkScore(pos.rootSide), c.score) << c.fen << " outLimit " << c.outLimit;
      // The side to move sees the board from its own side: the colours swapped and the board
      // turned upside down, the score stays.
      LoadFen(MirroredFen(c.fen).c_str());
      ResetAccumulators();
      EXPECT_EQ(NetworkScore(pos.rootSide), c.score) << MirroredFen(c.fen);
    }
}

TEST_F(NetworkTest, PlainAndAvx2KernelsGiveTheSameIntegers) {
  if (!ProcessorHasAvx2()) GTEST_SKIP() << "no AVX2 on this processor";
  FixtureRandom random{5};
  for (int round = 0; round < 200; round++) {
    MakeFixtureNetwork(network, uint64_t(round) + 100, round % 2 == 0 ? 128 : 32767);
    // Sums of every kind: below 0, within the clip, above it, at the int16 ends.
    alignas(64) int16_t own[NETWORK_HIDDEN];
    alignas(64) int16_t other[NETWORK_HIDDEN];
    for (int i = 0; i < NETWORK_HIDDEN; i++) {
      own[i] = int16_t(round < 10 ? (round % 3 == 0   ? 32767
                                     : round % 3 == 1 ? -32768
                                                      : NETWORK_QA)
                                  : random.Between(-400, 700));
      other[i] = int16_t(random.Between(-32768, 32767));
    }
    if (round < 4)
      for (int16_t& weight : network.outWeights) weight = int16_t(round % 2 == 0 ? 128 : -32768);
    EXPECT_EQ(PLAIN_KERNELS.outputSum(own, other, network), AVX2_KERNELS.outputSum(own, other, network))
        << "round " << round;
    EXPECT_EQ(NetworkOutput(own, other, network, PLAIN_KERNELS), NetworkOutput(own, other, network, AVX2_KERNELS));

    // The update wraps round as int16 arithmetic does.
    const int16_t* added[2] = {network.ftWeights + random.Below(NETWORK_INPUTS) * NETWORK_HIDDEN, other};
    const int16_t* removed[2] = {network.ftWeights + random.Below(NETWORK_INPUTS) * NETWORK_HIDDEN, own};
    alignas(64) int16_t plain[NETWORK_HIDDEN];
    alignas(64) int16_t fast[NETWORK_HIDDEN];
    PLAIN_KERNELS.update(plain, own, added, 2, removed, 2);
    AVX2_KERNELS.update(fast, own, added, 2, removed, 2);
    EXPECT_EQ(std::memcmp(plain, fast, sizeof plain), 0) << "round " << round;
  }
}

// The file image of a fixture network, and the same with one fault.
std::vector<uint8_t> FixtureImage() {
  static Network net;
  MakeFixtureNetwork(net, 3, 128);
  std::vector<uint8_t> image(NETWORK_FILE_BYTES);
  WriteNetworkImage(net, image.data());
  return image;
}

void PutWord(std::vector<uint8_t>& image, int offset, uint32_t value) {
  for (int i = 0; i < 4; i++) image[offset + i] = uint8_t(value >> (8 * i));
}

std::string WriteFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  return path.string();
}

TEST_F(NetworkTest, FileReaderRefusesDamagedFilesAndKeepsTheBuiltInNetwork) {
  struct Case {
    const char* fault;
    void (*damage)(std::vector<uint8_t>&);
    std::string why;  // the start of the reason
  };
  const Case cases[] = {
      {"cut in the header", [](std::vector<uint8_t>& image) { image.resize(20); }, "cut short: 20 bytes"},
      {"cut in the payload", [](std::vector<uint8_t>& image) { image.pop_back(); },
       "cut short: " + std::to_string(NETWORK_FILE_BYTES - 1) + " of"},
      {"a byte too many", [](std::vector<uint8_t>& image) { image.push_back(0); },
       "longer than the " + std::to_string(NETWORK_FILE_BYTES) + " bytes"},
      {"another format word", [](std::vector<uint8_t>& image) { image[7] = '2'; }, "format word \"QELNNUE2\""},
      {"another hidden size", [](std::vector<uint8_t>& image) { PutWord(image, 12, 512); }, "hidden 512"},
      {"another scale", [](std::vector<uint8_t>& image) { PutWord(image, 24, 600); }, "scale 600"},
      {"another payload size", [](std::vector<uint8_t>& image) { PutWord(image, 28, 1000); }, "payload of 1000 bytes"},
      {"a weight changed", [](std::vector<uint8_t>& image) { image[5000] ^= 1; }, "checksum"},
      {"a wrong checksum", [](std::vector<uint8_t>& image) { image[32] ^= 0x80; }, "checksum"},
  };
  TempDirectory folder;
  const std::vector<uint8_t> good = FixtureImage();
  static Network read;
  char why[200];
  ASSERT_TRUE(ReadNetworkImage(good.data(), int64_t(good.size()), read, why, sizeof why)) << why;
  static Network made;
  MakeFixtureNetwork(made, 3, 128);
  EXPECT_EQ(std::memcmp(read.ftWeights, made.ftWeights, sizeof made.ftWeights), 0);
  EXPECT_EQ(std::memcmp(read.outWeights, made.outWeights, sizeof made.outWeights), 0);
  EXPECT_EQ(read.outBias, made.outBias);
  EXPECT_TRUE(read.smallOutWeights);
  const std::string goodPath = WriteFile(folder.path / "good.nnue", good);

  for (const Case& c : cases) {
    std::vector<uint8_t> image = good;
    c.damage(image);
    EXPECT_FALSE(ReadNetworkImage(image.data(), int64_t(image.size()), read, why, sizeof why)) << c.fault;
    EXPECT_TRUE(std::string(why).starts_with(c.why)) << c.fault << ": " << why;
    // From a file, after another network was loaded: the built-in one is in use again.
    ASSERT_TRUE(LoadNetworkFile(goodPath.c_str()).loaded);
    const NetworkLoad load = LoadNetworkFile(WriteFile(folder.path / "bad.nnue", image).c_str());
    EXPECT_FALSE(load.loaded) << c.fault;
    EXPECT_TRUE(std::string(load.why).starts_with(c.why)) << c.fault << ": " << load.why;
    EXPECT_TRUE(networkInUse.builtIn) << c.fault;
    EXPECT_EQ(networkInUse.active, HasBuiltInNetwork()) << c.fault;
  }
  EXPECT_STREQ(LoadNetworkFile((folder.path / "none.nnue").c_str()).why, "no such file");
  EXPECT_STREQ(LoadNetworkFile(folder.path.c_str()).why, "not a regular file");
  const NetworkLoad load = LoadNetworkFile(goodPath.c_str());
  EXPECT_TRUE(load.loaded);
  EXPECT_EQ(load.bytes, NETWORK_FILE_BYTES);
  EXPECT_FALSE(networkInUse.builtIn);
}

// The network built into the program, if there is one, passes the reader's checks.
TEST(BuiltInNetwork, IsNoneOrReadsCleanly) {
  UseBuiltInNetwork();
  EXPECT_EQ(networkInUse.active, HasBuiltInNetwork());
  EXPECT_TRUE(networkInUse.builtIn);
}

TEST(EvalFileOption, SaysWhatItLoadedOrWhyNot) {
  TempDirectory folder;
  std::vector<uint8_t> image = FixtureImage();
  const std::string good = WriteFile(folder.path / "good.nnue", image);
  image.resize(1000);
  const std::string cut = WriteFile(folder.path / "cut.nnue", image);
  EngineProcess engine = StartUciEngine();
  EXPECT_EQ(Exchange(engine, {"setoption name EvalFile value " + good}),
            std::vector<std::string>{"info string EvalFile " + good + " loaded: " + std::to_string(NETWORK_FILE_BYTES) +
                                     " bytes"});
  const std::vector<std::string> refused = Exchange(engine, {"setoption name evalfile value " + cut});
  ASSERT_EQ(refused.size(), 1u);
  EXPECT_TRUE(refused[0].starts_with("info string EvalFile " + cut + " refused: cut short: 1000 of " +
                                     std::to_string(NETWORK_FILE_BYTES) + " bytes; "))
      << refused[0];
  const std::vector<std::string> internal = Exchange(engine, {"setoption name EvalFile value <internal>"});
  ASSERT_EQ(internal.size(), 1u);
  EXPECT_TRUE(internal[0].starts_with("info string EvalFile <internal>: ")) << internal[0];
  Quit(engine);
}

}  // namespace

// Modern searches with the network that EvalFile loaded: a network whose score is +400 for the
// side to move whatever the position gives ±400 at every depth; a fixture network plays every
// kind of move to the end of its search (the check builds test the sums at every evaluation).
TEST(EvalFileOption, ModernSearchesWithTheNetworkLoaded) {
  TempDirectory folder;
  static Network constant;
  MakeFixtureNetwork(constant, 9, 128);
  std::fill(std::begin(constant.outWeights), std::end(constant.outWeights), int16_t(0));
  constant.outBias = NETWORK_QA * NETWORK_QB;
  std::vector<uint8_t> image(NETWORK_FILE_BYTES);
  WriteNetworkImage(constant, image.data());
  const std::string constantPath = WriteFile(folder.path / "constant.nnue", image);
  const std::string fixturePath = WriteFile(folder.path / "fixture.nnue", FixtureImage());

  EngineProcess engine = StartEngineWithoutBook();
  Exchange(engine, {"setoption name Search value Modern", "setoption name EvalFile value " + constantPath});
  SendToEngine(engine, "position startpos moves e2e4");
  SendToEngine(engine, "go depth 5");
  const std::vector<std::string> lines = ReadUntilPrefix(engine, "bestmove", 20000);
  ASSERT_TRUE(!lines.empty() && lines.back().starts_with("bestmove"));
  int depthLines = 0;
  for (const std::string& line : lines)
    if (line.starts_with("info score cp") && line.find(" depth ") != std::string::npos) {
      depthLines++;
      EXPECT_TRUE(line.starts_with("info score cp 400 ") || line.starts_with("info score cp -400 ")) << line;
    }
  EXPECT_GT(depthLines, 0);

  Exchange(engine, {"setoption name EvalFile value " + fixturePath, "setoption name UCI_Chess960 value true"});
  const char* const fens[] = {
      KIWIPETE_FEN,
      "r3k2r/1P4P1/8/3pP3/8/8/1p4p1/R3K2R w KQkq d6 0 1",
      "1r4kr/pppp1ppp/8/4p3/8/8/PPPP1PPP/1R4KR w HBhb - 0 1",
  };
  for (const char* fen : fens) {
    SendToEngine(engine, std::string("position fen ") + fen);
    SendToEngine(engine, "go depth 6");
    const std::vector<std::string> answer = ReadUntilPrefix(engine, "bestmove", 30000);
    EXPECT_TRUE(!answer.empty() && answer.back().starts_with("bestmove ")) << fen;
  }
  Quit(engine);
}
