// Transposition tables and evaluation caches in this test process's own mappings.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "base/options.h"
#include "board/position.h"
#include "board/setup.h"
#include "engine_process.h"
#include "eval/evalcache.h"
#include "eval/evaluate.h"
#include "search/limits.h"
#include "search/searchstate.h"
#include "search/clockplan.h"
#include "search/sharedtables.h"
#include "search/transtable.h"
#include "tablebase/tablebase.h"
#include "workers/statistics.h"

namespace {

const char* const SUFFIXES[] = {"_bttable", "_wttable", "_bptable", "_wptable", "_share_entry"};

std::string ObjectName(const std::string& instance, const char* suffix) { return "/qel_" + instance + suffix; }

bool ObjectExists(const std::string& instance, const char* suffix) {
  const int fd = shm_open(ObjectName(instance, suffix).c_str(), O_RDONLY, 0);
  if (fd < 0) return false;
  close(fd);
  return true;
}

void SetInstance(const std::string& instance) {
  std::snprintf(context.instanceName, sizeof context.instanceName, "%s", instance.c_str());
}

void At(uint32_t index, uint32_t lock) { pos.hashKey = HashKey{index, lock}; }

TransBucket& BucketAt(int side, uint32_t index) {
  return transTables.transTable[side][index % transTables.transBuckets];
}

bool IsAligned(const void* pointer) { return reinterpret_cast<uintptr_t>(pointer) % 16 == 0; }

constexpr Move MOVE_A = 0x0351;  // some origin/destination codes; the tables do not look inside
constexpr Move MOVE_B = 0x0412;
constexpr Move MOVE_C = 0x40a3c;

TEST(TransTableSizes, FollowTheRequestedKilobytes) {
  struct Case {
    int kb;
    uint32_t buckets;
    uint32_t entries;
  };
  const std::vector<Case> cases = {
      {0, 1455, 3639},   {-7, 1455, 3639},    {255, 1455, 3639},
      {256, 1455, 3639}, {1024, 5824, 14562}, {1048576, 5965231, 14913079},
  };
  for (const Case& c : cases) {
    const TableSizes sizes = TableSizesFor(c.kb);
    EXPECT_EQ(sizes.buckets, c.buckets) << c.kb;
    EXPECT_EQ(sizes.entries, c.entries) << c.kb;
    // Unsigned 32-bit arithmetic agrees up to the largest Hash value.
    const uint32_t kb = uint32_t(c.kb < 256 ? 256 : c.kb);
    EXPECT_EQ(sizes.buckets, kb * 2048u / 360u - 1u) << c.kb;
    EXPECT_EQ(sizes.entries, kb * 1024u / 72u - 1u) << c.kb;
  }
  EXPECT_EQ(TransMappingBytes(1455), 87375u);
  EXPECT_EQ(CacheMappingBytes(3639), 43695u);
}

class TransTableTest : public testing::Test {
 protected:
  void SetUp() override {
    saved = context;
    context.isMaster = true;
    options.debugMode = false;
    ASSERT_TRUE(CreateTables(0));
    instance = context.instanceName;
    transTables.searchId = 1;
    transTables.freshEntries = 0;
  }
  void TearDown() override {
    ReleaseSharedTables();
    context = saved;
  }
  ProcessContext saved;
  std::string instance;
};

TEST_F(TransTableTest, CreationGivesClearedAlignedTables) {
  EXPECT_TRUE(TablesMapped());
  EXPECT_EQ(transTables.transBuckets, 1455u);
  EXPECT_EQ(evalCaches.cacheEntries, 3639u);
  for (const char* suffix : SUFFIXES) EXPECT_TRUE(ObjectExists(instance, suffix)) << suffix;
  for (int side : {WHITE, BLACK}) {
    ASSERT_NE(transTables.transTable[side], nullptr);
    ASSERT_NE(evalCaches.evalCache[side], nullptr);
    EXPECT_TRUE(IsAligned(transTables.transTable[side]));
    EXPECT_TRUE(IsAligned(evalCaches.evalCache[side]));
    for (uint32_t b = 0; b < transTables.transBuckets; b++) {
      const TransBucket& bucket = transTables.transTable[side][b];
      for (const TransEntry* entry : {&bucket.first, &bucket.second}) {
        ASSERT_EQ(entry->lock, 0u);
        ASSERT_EQ(entry->move, NO_MOVE);
        ASSERT_EQ(entry->upper, 30000);
        ASSERT_EQ(entry->lower, -30000);
        ASSERT_EQ(entry->upperDepth, NO_DEPTH);
        ASSERT_EQ(entry->lowerDepth, NO_DEPTH);
        ASSERT_EQ(entry->failLow, 0);
      }
      ASSERT_EQ(bucket.searchId, 0);
    }
  }
  ASSERT_NE(sharedStatistics.shareEntry, nullptr);
  const ShareEntry zero{};
  EXPECT_EQ(std::memcmp(sharedStatistics.shareEntry, &zero, sizeof zero), 0);
}

TEST_F(TransTableTest, FailHighThenFailLowKeepsBothBounds) {
  At(77, 0xabcd1234);
  StoreTrans(WHITE, 120, 6, 100, MOVE_A);  // 120 >= 100: a lower bound
  StoreTrans(WHITE, 40, 3, 50, MOVE_B);    // 40 < 50: an upper bound
  TransProbe probe{};
  ASSERT_TRUE(ProbeTrans(WHITE, probe));
  EXPECT_EQ(probe.move, MOVE_A);
  EXPECT_EQ(probe.lower, 120);
  EXPECT_EQ(probe.lowerDepth, 6);
  EXPECT_EQ(probe.upper, 40);
  EXPECT_EQ(probe.upperDepth, 3);
  EXPECT_EQ(probe.failLow, 1);
  EXPECT_EQ(transTables.freshEntries, 1);  // the second store found the position
  // The table of the other side to move knows nothing of it.
  EXPECT_FALSE(ProbeTrans(BLACK, probe));
}

TEST_F(TransTableTest, FailLowIntoAnEmptySlotRecordsTheMove) {
  At(4242, 0x77);
  StoreTrans(BLACK, -20, 4, 0, MOVE_C);
  TransProbe probe{};
  ASSERT_TRUE(ProbeTrans(BLACK, probe));
  EXPECT_EQ(probe.move, MOVE_C);
  EXPECT_EQ(probe.upper, -20);
  EXPECT_EQ(probe.upperDepth, 4);
  EXPECT_EQ(probe.lower, -30000);
  EXPECT_EQ(probe.lowerDepth, NO_DEPTH);
  EXPECT_EQ(probe.failLow, 1);
  // A fail high afterwards clears failLow and takes its move.
  StoreTrans(BLACK, 60, 2, 50, MOVE_A);
  ASSERT_TRUE(ProbeTrans(BLACK, probe));
  EXPECT_EQ(probe.move, MOVE_A);
  EXPECT_EQ(probe.failLow, 0);
  EXPECT_EQ(probe.upper, -20);
  EXPECT_EQ(probe.upperDepth, 4);
}

// Mate scores are kept relative to the node that stored them: met nearer the root, the same
// position mates sooner counted from the root. Other scores and the missing bounds never move.
TEST_F(TransTableTest, MateScoresCountFromTheStoringNode) {
  At(300, 0x5150);
  StoreTrans(WHITE, 30000 - 9, 4, 0, MOVE_A, 5);  // at ply 5 the side to move mates at ply 9
  EXPECT_EQ(transTables.transTable[WHITE][300].first.lower, 30000 - 9 + 4);
  TransProbe probe{};
  ASSERT_TRUE(ProbeTrans(WHITE, probe, 5));
  EXPECT_EQ(probe.lower, 30000 - 9);
  ASSERT_TRUE(ProbeTrans(WHITE, probe, 3));
  EXPECT_EQ(probe.lower, 30000 - 7);
  EXPECT_EQ(probe.upper, 30000);  // no upper bound, at any ply

  At(301, 0x5151);
  StoreTrans(BLACK, 8 - 30000, 2, 0, MOVE_B, 6);  // at ply 6 the side to move is mated at ply 8
  ASSERT_TRUE(ProbeTrans(BLACK, probe, 2));
  EXPECT_EQ(probe.upper, 4 - 30000);
  EXPECT_EQ(probe.lower, -30000);
  ASSERT_TRUE(ProbeTrans(BLACK, probe, 1));  // the root counts as ply 1
  EXPECT_EQ(probe.upper, 3 - 30000);

  At(302, 0x5152);
  StoreTrans(WHITE, 28999, 3, 0, MOVE_C, 7);
  ASSERT_TRUE(ProbeTrans(WHITE, probe, 2));
  EXPECT_EQ(probe.lower, 28999);
}

// A shallower result for a known position replaces the bound in the master; a worker leaves a
// deeper bound of the same kind in place (and the move that came with it).
TEST_F(TransTableTest, OnlyTheMasterReplacesADeeperBound) {
  struct Case {
    bool isMaster;
    int lower;
    int lowerDepth;
    Move move;
  };
  for (const Case c : {Case{true, 70, 2, MOVE_B}, Case{false, 120, 6, MOVE_A}}) {
    SCOPED_TRACE(c.isMaster ? "master" : "worker");
    ClearTransTables();
    At(313, 0x5151);
    context.isMaster = true;
    StoreTrans(WHITE, 120, 6, 100, MOVE_A);
    StoreTrans(WHITE, 30, 1, 50, MOVE_A);
    context.isMaster = c.isMaster;
    StoreTrans(WHITE, 70, 2, 60, MOVE_B);  // a shallower lower bound
    StoreTrans(WHITE, 40, 5, 50, MOVE_C);  // a deeper upper bound is taken by both
    TransProbe probe{};
    ASSERT_TRUE(ProbeTrans(WHITE, probe));
    EXPECT_EQ(probe.lower, c.lower);
    EXPECT_EQ(probe.lowerDepth, c.lowerDepth);
    EXPECT_EQ(probe.move, c.move);
    EXPECT_EQ(probe.upper, 40);
    EXPECT_EQ(probe.upperDepth, 5);
  }
}

// A position found in the second slot is updated there; the bucket's searchId stays.
TEST_F(TransTableTest, SecondSlotUpdateLeavesTheSearchId) {
  const uint32_t index = 900;
  At(index, 1);
  StoreTrans(WHITE, 10, 3, 0, MOVE_A);
  At(index, 2);
  StoreTrans(WHITE, 10, 1, 0, MOVE_B);
  transTables.searchId = 2;
  StoreTrans(WHITE, -5, 7, 0, MOVE_C);
  const TransBucket& bucket = BucketAt(WHITE, index);
  EXPECT_EQ(bucket.searchId, 1);
  EXPECT_EQ(bucket.second.lock, 2u);
  EXPECT_EQ(bucket.second.upper, -5);
  EXPECT_EQ(bucket.second.upperDepth, 7);
  EXPECT_EQ(bucket.second.lower, 10);
  EXPECT_EQ(bucket.second.lowerDepth, 1);
  EXPECT_EQ(bucket.second.move, MOVE_B);
  EXPECT_EQ(bucket.first.lock, 1u);
}

// Positions 1 and 2 of one search fill the bucket; position 3 goes to the second slot, and the
// second slot's old content first moves up when it is deeper.
TEST_F(TransTableTest, ThirdPositionOfASearchGoesToTheSecondSlot) {
  struct Store {
    int score;
    int depth;
    int beta;
  };
  struct Case {
    const char* name;
    Store first, second, third;
    uint32_t lockUp;    // lock in the first slot afterwards
    uint32_t lockGone;  // the position no longer in the bucket
    int thirdUpperDepth;
  };
  const std::vector<Case> cases = {
      {"deeper lower bound moves up", {50, 2, 0}, {50, 5, 0}, {50, 1, 0}, 2, 1, NO_DEPTH},
      {"shallower second stays out", {50, 5, 0}, {50, 2, 0}, {50, 1, 0}, 1, 2, NO_DEPTH},
      {"deeper upper bound moves up", {-50, 2, 0}, {-50, 5, 0}, {-50, 1, 0}, 2, 1, 1},
      // The third position writes only its lower bound; its upper depth stays that of the content
      // that moved up (the unwritten bound's depth keeps whatever the slot held).
      {"unwritten depth stays", {50, 2, 0}, {-50, 5, 0}, {50, 1, 0}, 2, 1, 5},
  };
  uint32_t index = 100;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    index += 7;
    const Store stores[] = {c.first, c.second, c.third};
    for (uint32_t lock = 1; lock <= 3; lock++) {
      At(index, lock);
      const Store& s = stores[lock - 1];
      StoreTrans(WHITE, s.score, s.depth, s.beta, Move(lock));
    }
    const TransBucket& bucket = BucketAt(WHITE, index);
    EXPECT_EQ(bucket.first.lock, c.lockUp);
    EXPECT_EQ(bucket.first.move, Move(c.lockUp));
    EXPECT_EQ(bucket.searchId, 1);
    EXPECT_EQ(bucket.second.lock, 3u);
    EXPECT_EQ(bucket.second.move, Move(3));
    EXPECT_EQ(bucket.second.upperDepth, c.thirdUpperDepth);
    EXPECT_EQ(bucket.second.failLow, c.third.score < c.third.beta ? 1 : 0);
    TransProbe probe{};
    At(index, c.lockGone);
    EXPECT_FALSE(ProbeTrans(WHITE, probe));
    At(index, 3);
    EXPECT_TRUE(ProbeTrans(WHITE, probe));
  }
  EXPECT_EQ(transTables.freshEntries, int(cases.size()));  // one new first entry per bucket
}

TEST_F(TransTableTest, FirstStoreOfANewSearchReplacesTheOldFirstEntry) {
  const uint32_t index = 31;
  At(index, 11);
  StoreTrans(BLACK, 30, 9, 0, MOVE_A);
  At(index, 12);
  StoreTrans(BLACK, 30, 1, 0, MOVE_B);
  EXPECT_EQ(transTables.freshEntries, 1);

  transTables.searchId = 2;  // a new search, after a "go" that zeroed the count
  transTables.freshEntries = 0;
  At(index, 13);
  StoreTrans(BLACK, -30, 2, 0, MOVE_C);
  const TransBucket& bucket = BucketAt(BLACK, index);
  EXPECT_EQ(bucket.first.lock, 13u);  // the deep entry of the old search is replaced
  EXPECT_EQ(bucket.first.upper, -30);
  EXPECT_EQ(bucket.first.lower, -30000);
  EXPECT_EQ(bucket.searchId, 2);
  EXPECT_EQ(bucket.second.lock, 12u);
  EXPECT_EQ(transTables.freshEntries, 1);

  At(index, 14);  // the next position of this search goes to the second slot, not counted
  StoreTrans(BLACK, 30, 1, 0, MOVE_A);
  EXPECT_EQ(bucket.second.lock, 14u);
  EXPECT_EQ(transTables.freshEntries, 1);
}

// Alone, the Modern search stores as it did with two bounds: the same entries, store by store.
TEST_F(TransTableTest, ModernResultsAloneStoreAsTheirBounds) {
  struct Step {
    uint32_t lock;
    int score;
    int depth;
    TransBound bound;
    Move move;
  };
  const Step steps[] = {{5, 40, 6, EXACT_SCORE, MOVE_A},  {5, 90, 3, LOWER_BOUND, MOVE_B},
                        {6, -10, 2, UPPER_BOUND, MOVE_C}, {7, 25, 9, EXACT_SCORE, MOVE_B},
                        {5, 12, 1, UPPER_BOUND, MOVE_A},  {6, 28990, 4, LOWER_BOUND, MOVE_A}};
  for (const bool worker : {false, true}) {
    SCOPED_TRACE(worker);
    context.isMaster = !worker;
    for (const Step& step : steps) {
      At(500, step.lock);
      StoreModernTrans(WHITE, step.score, step.depth, step.bound, step.move, 3, false);
      At(600, step.lock);
      if (step.bound != LOWER_BOUND) StoreTrans(WHITE, step.score, step.depth, step.score + 1, step.move, 3);
      if (step.bound != UPPER_BOUND) StoreTrans(WHITE, step.score, step.depth, step.score, step.move, 3);
      EXPECT_EQ(std::memcmp(&BucketAt(WHITE, 500), &BucketAt(WHITE, 600), sizeof(TransBucket)), 0) << step.lock;
    }
  }
}

// Beside other processes a helper's result never replaces a deeper one of the position, nor an
// exact score with a bound of the same depth; the master's always does. An exact score is one
// write of both bounds and the move.
TEST_F(TransTableTest, SharedModernResultsKeepDeeperAndExactOnes) {
  struct Write {
    int score;
    int depth;
    TransBound bound;
    Move move;
  };
  struct Case {
    const char* what;
    Write first;
    Write second;
    int lower, lowerDepth, upper, upperDepth;
    Move move;
  };
  const Case cases[] = {
      {"exact alone", {40, 6, EXACT_SCORE, MOVE_A}, {40, 6, EXACT_SCORE, MOVE_A}, 40, 6, 40, 6, MOVE_A},
      {"shallower lower bound", {40, 6, EXACT_SCORE, MOVE_A}, {90, 4, LOWER_BOUND, MOVE_B}, 40, 6, 40, 6, MOVE_A},
      {"bound of the exact depth", {40, 6, EXACT_SCORE, MOVE_A}, {10, 6, UPPER_BOUND, MOVE_B}, 40, 6, 40, 6, MOVE_A},
      {"exact of the same depth", {40, 6, EXACT_SCORE, MOVE_A}, {35, 6, EXACT_SCORE, MOVE_B}, 35, 6, 35, 6, MOVE_B},
      {"deeper lower bound", {40, 6, EXACT_SCORE, MOVE_A}, {70, 7, LOWER_BOUND, MOVE_B}, 70, 7, 40, 6, MOVE_B},
      {"deeper upper kept", {-5, 8, UPPER_BOUND, MOVE_C}, {20, 5, EXACT_SCORE, MOVE_B}, 20, 5, -5, 8, MOVE_B},
      {"deeper lower kept", {60, 8, LOWER_BOUND, MOVE_C}, {20, 5, EXACT_SCORE, MOVE_B}, 60, 8, 20, 5, MOVE_C},
  };
  context.isMaster = false;
  uint32_t lock = 100;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    At(700, ++lock);
    for (const Write& write : {c.first, c.second})
      StoreModernTrans(BLACK, write.score, write.depth, write.bound, write.move, 2, true);
    TransProbe probe{};
    ASSERT_TRUE(ProbeTrans(BLACK, probe, 2));
    EXPECT_EQ(probe.lower, c.lower);
    EXPECT_EQ(probe.lowerDepth, c.lowerDepth);
    EXPECT_EQ(probe.upper, c.upper);
    EXPECT_EQ(probe.upperDepth, c.upperDepth);
    EXPECT_EQ(probe.move, c.move);
  }
  context.isMaster = true;
  At(700, ++lock);
  StoreModernTrans(BLACK, 40, 6, EXACT_SCORE, MOVE_A, 2, true);
  StoreModernTrans(BLACK, 90, 4, LOWER_BOUND, MOVE_B, 2, true);
  TransProbe probe{};
  ASSERT_TRUE(ProbeTrans(BLACK, probe, 2));
  EXPECT_EQ(probe.lower, 90);
  EXPECT_EQ(probe.lowerDepth, 4);
  EXPECT_EQ(probe.move, MOVE_B);
  EXPECT_EQ(probe.upper, 40);
}

// A new position of the search goes to the second slot; the first keeps the more valuable of the
// two, an exact score counting as two plies deeper than a bound.
TEST_F(TransTableTest, SharedModernBucketsKeepTheExactScore) {
  const TransBucket& bucket = BucketAt(WHITE, 800);
  At(800, 1);
  StoreModernTrans(WHITE, 15, 5, EXACT_SCORE, MOVE_A, 1, true);
  At(800, 2);
  StoreModernTrans(WHITE, 50, 6, LOWER_BOUND, MOVE_B, 1, true);
  At(800, 3);
  StoreModernTrans(WHITE, 50, 2, LOWER_BOUND, MOVE_C, 1, true);
  EXPECT_EQ(bucket.first.lock, 1u);
  EXPECT_EQ(bucket.second.lock, 3u);
  At(800, 4);
  StoreModernTrans(WHITE, 50, 8, UPPER_BOUND, MOVE_C, 1, true);
  At(800, 5);
  StoreModernTrans(WHITE, 50, 1, UPPER_BOUND, MOVE_C, 1, true);
  EXPECT_EQ(bucket.first.lock, 4u);  // eight plies beat an exact score of five
  EXPECT_EQ(bucket.second.lock, 5u);
}

TEST_F(TransTableTest, ProbeAfterClearingMisses) {
  for (uint32_t lock = 1; lock <= 40; lock++) {
    At(lock * 13, lock);
    StoreTrans(lock % 2 ? WHITE : BLACK, 5, 3, 0, MOVE_A);
  }
  ClearTransTables();
  for (uint32_t lock = 1; lock <= 40; lock++) {
    At(lock * 13, lock);
    TransProbe probe{MOVE_B, 7, 8, 1, 2, 1};
    EXPECT_FALSE(ProbeTrans(lock % 2 ? WHITE : BLACK, probe));
    EXPECT_EQ(probe.upperDepth, NO_DEPTH);
    EXPECT_EQ(probe.lowerDepth, NO_DEPTH);
    EXPECT_EQ(probe.failLow, 0);
    // The other outputs stay as the caller left them.
    EXPECT_EQ(probe.move, MOVE_B);
    EXPECT_EQ(probe.upper, 7);
    EXPECT_EQ(probe.lower, 8);
    EXPECT_EQ(BucketAt(lock % 2 ? WHITE : BLACK, lock * 13).searchId, 0);
  }
}

TEST_F(TransTableTest, EvalCacheSlotsPerSideAndClearing) {
  At(5000, 0x99);
  EvalCacheEntry& white = EvalCacheSlot(WHITE);
  EvalCacheEntry& black = EvalCacheSlot(BLACK);
  EXPECT_EQ(&white, &evalCaches.evalCache[WHITE][5000 % 3639]);
  EXPECT_EQ(&black, &evalCaches.evalCache[BLACK][5000 % 3639]);
  white = EvalCacheEntry{0x99, 123, 1};
  black = EvalCacheEntry{0x99, -4, 0};
  ClearEvalCaches();
  EXPECT_EQ(white.lock, 0u);
  EXPECT_EQ(black.lock, 0u);
  EXPECT_EQ(white.score, 123);  // only the locks are cleared
}

TEST_F(TransTableTest, HashFullCountsAllProcesses) {
  transTables.freshEntries = 291;
  sharedStatistics.shareEntry->filledEntries[1] = 291;
  EXPECT_EQ(HashFull(), 200);  // 582 × 1000 / 2910
  sharedStatistics.shareEntry->filledEntries[31] = 2000000000;
  sharedStatistics.shareEntry->filledEntries[30] = 2000000000;  // summed in 64 bits
  EXPECT_EQ(HashFull(), 1000);                                  // per mille, whatever the workers count
}

// A second "uci" finds this process's own mappings: they stay, with their contents.
TEST_F(TransTableTest, RepeatedSetUpKeepsTheMappedTables) {
  At(64, 0x5150);
  StoreTrans(WHITE, 70, 4, 0, MOVE_A);
  TransBucket* const table = transTables.transTable[WHITE];
  ASSERT_TRUE(CreateTables(0));
  EXPECT_EQ(transTables.transTable[WHITE], table);
  TransProbe probe{};
  EXPECT_TRUE(ProbeTrans(WHITE, probe));

  // After a Hash change the tables are larger; a repeated "uci" then indexes within them with the
  // minimum sizes, never beyond what is mapped.
  ReleaseSharedTables();
  ASSERT_TRUE(CreateTables(1024));
  EXPECT_EQ(transTables.transBuckets, 5824u);
  EXPECT_EQ(BucketNumber(100000), 100000u % 5824);
  TransBucket* const larger = transTables.transTable[BLACK];
  ASSERT_TRUE(CreateTables(0));
  EXPECT_EQ(transTables.transTable[BLACK], larger);
  EXPECT_EQ(transTables.transBuckets, 1455u);
  EXPECT_EQ(evalCaches.cacheEntries, 3639u);
  // The positions' places follow the sizes in force.
  EXPECT_EQ(BucketNumber(100000), 100000u % 1455);
  EXPECT_EQ(CacheEntryNumber(100000), 100000u % 3639);
}

void ExpectNothingMapped() {
  EXPECT_FALSE(TablesMapped());
  EXPECT_EQ(transTables.transBuckets, 0u);
  EXPECT_EQ(evalCaches.cacheEntries, 0u);
  EXPECT_EQ(sharedStatistics.shareEntry, nullptr);
  // Nothing probes memory that is not there.
  At(12345, 0);
  TransProbe probe{};
  EXPECT_FALSE(ProbeTrans(WHITE, probe));
  EXPECT_EQ(probe.lowerDepth, NO_DEPTH);
  StoreTrans(WHITE, 1, 1, 0, MOVE_A);
  EXPECT_NE(EvalCacheSlot(BLACK).lock, pos.hashKey.lock);
  ClearTransTables();
  ClearEvalCaches();
  EXPECT_EQ(HashFull(), 0);
}

// Every set-up takes a fresh name, the master's process id and an unpredictable number, and only
// such a name (text from a worker's command line) ever forms the name of an object.
TEST_F(TransTableTest, EachSetUpTakesAFreshUnpredictableName) {
  const std::string prefix = std::to_string(getpid()) + "_";
  EXPECT_EQ(instance.rfind(prefix, 0), 0u);
  ReleaseSharedTables();
  ExpectNothingMapped();
  for (const char* suffix : SUFFIXES) EXPECT_FALSE(ObjectExists(instance, suffix)) << suffix;
  ASSERT_TRUE(CreateTables(0));
  const std::string next = context.instanceName;
  EXPECT_EQ(next.rfind(prefix, 0), 0u);
  EXPECT_NE(next, instance);
  for (const char* suffix : SUFFIXES) EXPECT_TRUE(ObjectExists(next, suffix)) << suffix;
  EXPECT_EQ(InstanceMaster(next.c_str()), getpid());

  struct Case {
    const char* name;
    bool valid;
  };
  const Case cases[] = {{"123_4567", true}, {"1_18446744073709551615", true},
                        {"", false},        {"123", false},
                        {"123_", false},    {"_123", false},
                        {"12a_3", false},   {"1_2_3", false},
                        {"../1_2", false},  {"1 _2", false},
                        {"-5_1", false},    {"1234567890_123456789012345678901", false}};
  for (const Case& c : cases) {
    char name[SHARED_NAME_MAX];
    EXPECT_EQ(IsInstanceName(c.name), c.valid) << c.name;
    EXPECT_EQ(SharedMappingName(c.name, "_bttable", name), c.valid) << c.name;
  }
}

// A worker maps the master's objects; here the test creates them itself.
class AttachTest : public testing::Test {
 protected:
  struct Object {
    std::string name;
    void* view = nullptr;
    size_t size = 0;
  };

  void SetUp() override {
    saved = context;
    instance = std::to_string(getpid()) + "_7";
    SetInstance(instance);
    context.isMaster = false;
    options.debugMode = false;
    transTables.searchId = 7;
  }
  void TearDown() override {
    ReleaseSharedTables();
    for (Object& object : objects) {
      if (object.view) munmap(object.view, object.size);
      shm_unlink(object.name.c_str());
    }
    context = saved;
  }
  // Creates the five objects with the sizes of Hash 0, `shrink` bytes short for one suffix;
  // `skip` is left out. Filled with a byte pattern that a clearing overwrites.
  void CreateObjects(const char* shrunk = nullptr, size_t shrink = 0, const char* skip = nullptr) {
    const size_t sizes[] = {87375, 87375, 43695, 43695, SHARE_ENTRY_BYTES};
    for (int i = 0; i < 5; i++) {
      if (skip && std::strcmp(skip, SUFFIXES[i]) == 0) continue;
      Object object;
      object.name = ObjectName(instance, SUFFIXES[i]);
      object.size = sizes[i] - (shrunk && std::strcmp(shrunk, SUFFIXES[i]) == 0 ? shrink : 0);
      const int fd = shm_open(object.name.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
      ASSERT_GE(fd, 0) << object.name;
      ASSERT_EQ(ftruncate(fd, off_t(object.size)), 0);
      object.view = mmap(nullptr, object.size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
      close(fd);
      ASSERT_NE(object.view, MAP_FAILED);
      std::memset(object.view, 0xa5, object.size);
      objects.push_back(object);
    }
  }
  template <typename T>
  T* Usable(int i) {
    return reinterpret_cast<T*>((reinterpret_cast<uintptr_t>(objects[i].view) + 15) & ~uintptr_t(15));
  }

  ProcessContext saved;
  std::string instance;
  std::vector<Object> objects;
};

TEST_F(AttachTest, MapsTheObjectsByNameAndPreparesTheEngine) {
  CreateObjects();
  // In a worker the set-up only computes the sizes.
  ASSERT_TRUE(CreateTables(0));
  EXPECT_FALSE(TablesMapped());
  EXPECT_EQ(transTables.transBuckets, 0u);

  // The position set up stays, with its side to move and en passant square.
  SetupFromFen("rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1");
  progress.rootScore = 55;
  root.previousScore = 66;
  clockPlan.maxDepth = 4;
  limits.nodeLimit = 1000;
  ASSERT_TRUE(AttachTables());
  EXPECT_EQ(transTables.transBuckets, 1455u);
  EXPECT_EQ(evalCaches.cacheEntries, 3639u);
  EXPECT_EQ(pos.rootSide, BLACK);
  EXPECT_EQ(pos.rootEpSquare, 20);
  EXPECT_EQ(pos.pieceAt[28], PAWN);
  EXPECT_EQ(pos.lastIrreversiblePly, pos.gamePly);
  EXPECT_EQ(progress.rootScore, 0);
  EXPECT_EQ(root.previousScore, 0);
  EXPECT_EQ(clockPlan.maxDepth, 99);
  EXPECT_EQ(limits.nodeLimit, 0);
  // Counted from the set-up on, as in the master, so that all processes agree on the search.
  EXPECT_EQ(transTables.searchId, 0);

  // The tables are the test's objects, cleared through the worker's views.
  const TransBucket* white = Usable<TransBucket>(1);
  const TransBucket* black = Usable<TransBucket>(0);
  EXPECT_EQ(white[1454].second.lock, 0u);
  EXPECT_EQ(white[1454].second.lowerDepth, NO_DEPTH);
  EXPECT_EQ(black[0].first.upper, 30000);
  EXPECT_EQ(Usable<EvalCacheEntry>(3)[3638].lock, 0u);
  EXPECT_EQ(Usable<EvalCacheEntry>(2)[0].lock, 0u);
  ASSERT_NE(sharedStatistics.shareEntry, nullptr);
  sharedStatistics.shareEntry->cpuLoad[5] = 777;
  int32_t load;
  std::memcpy(&load, static_cast<char*>(objects[4].view) + 384 + 5 * 4, sizeof load);
  EXPECT_EQ(load, 777);

  transTables.searchId = 1;  // a search has begun: cleared first entries (searchId 0) are old
  At(1455 + 3, 0xbeef);
  StoreTrans(WHITE, 10, 2, 0, MOVE_A);
  EXPECT_EQ(white[3].first.lock, 0xbeefu);
  EXPECT_EQ(white[3].first.move, MOVE_A);
  EvalCacheSlot(BLACK).score = 321;
  EXPECT_EQ(Usable<EvalCacheEntry>(2)[(1455 + 3) % 3639].score, 321);

  // A worker unmaps but leaves the names to their creator.
  ReleaseSharedTables();
  EXPECT_FALSE(TablesMapped());
  for (const char* suffix : SUFFIXES) EXPECT_TRUE(ObjectExists(instance, suffix)) << suffix;
}

TEST_F(AttachTest, MissingOrUndersizedObjectsAttachNothing) {
  struct Case {
    const char* name;
    const char* shrunk;
    size_t shrink;
    const char* skip;
  };
  const std::vector<Case> cases = {
      {"share block missing", nullptr, 0, "_share_entry"},
      {"white cache missing", nullptr, 0, "_wptable"},
      {"black table too small", "_bttable", 1, nullptr},
      {"white cache too small", "_wptable", 12, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CreateObjects(c.shrunk, c.shrink, c.skip);
    ASSERT_TRUE(CreateTables(0));
    EXPECT_FALSE(AttachTables());
    EXPECT_FALSE(TablesMapped());
    EXPECT_EQ(transTables.transBuckets, 0u);
    EXPECT_EQ(evalCaches.cacheEntries, 0u);
    TearDown();
    objects.clear();
    SetUp();
  }
}

// Every exit through std::exit removes the names, also the tablebase's when its cache cannot be
// had.
void CreateThenExit(bool throughExit) {
  context.isMaster = true;
  if (!CreateTables(0)) _exit(9);
  if (!throughExit) _exit(3);  // no exit handlers: the names stay
  const rlim_t room = rlim_t(8) << 30;
  const rlimit limit{room, room};
  setrlimit(RLIMIT_AS, &limit);
  std::snprintf(options.nalimovPath, sizeof options.nalimovPath, "%s", "/usr/share/gaviotatb/gtb4");
  InitTablebases(2147483647);
  _exit(8);
}

// The objects in /dev/shm of instances whose master has ended (others may run beside the test).
std::set<std::string> DeadInstanceObjects() {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator("/dev/shm")) {
    const std::string name = entry.path().filename().string();
    if (name.rfind("qel_", 0) == 0 && kill(InstanceMaster(name.c_str() + 4), 0) != 0) names.insert(name);
  }
  return names;
}

TEST(SharedTablesExit, FailedTablebaseCacheRemovesTheNames) {
  if (!ADDRESS_SPACE_LIMITS_HOLD) GTEST_SKIP() << NO_ADDRESS_SPACE_LIMIT;
  const std::set<std::string> before = DeadInstanceObjects();
  EXPECT_EXIT(CreateThenExit(false), testing::ExitedWithCode(3), "");
  // The check sees names that stay: without exit handlers they do.
  std::set<std::string> left = DeadInstanceObjects();
  for (const std::string& name : before) left.erase(name);
  EXPECT_EQ(left.size(), 5u);
  for (const std::string& name : left) shm_unlink(("/" + name).c_str());

  EXPECT_EXIT(CreateThenExit(true), testing::ExitedWithCode(1), "");
  EXPECT_EQ(DeadInstanceObjects(), before);
}

}  // namespace
