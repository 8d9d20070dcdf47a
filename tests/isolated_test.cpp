// Work in a short-lived child process: a fault, a hang or an exit there costs the engine nothing.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "platform/platform.h"
#include "platform/sharedmemory.h"

namespace {

void Finishes() { ReportFromChild("step 1"); }

void Faults() {
  ReportFromChild("step 1");
  ReportFromChild("step 2");
  raise(SIGSEGV);
}

void Hangs() {
  ReportFromChild("step 1");
  for (;;) pause();
}

// As a library might on an error: the exit handlers of the engine run in the child.
void Exits() {
  ReportFromChild("step 1");
  std::exit(3);
}

TEST(RunIsolated, TellsHowTheChildEndedAndWhereItGot) {
  struct Case {
    const char* name;
    void (*work)();
    bool done;
    const char* last;
  };
  const Case cases[] = {
      {"finishes", Finishes, true, "done"},
      {"faults", Faults, false, "step 2"},
      {"hangs", Hangs, false, "step 1"},
      {"exits", Exits, false, "step 1"},
  };
  for (bool workersStarted : {false, true}) {
    // The worker start lets the system reap children; the result must not depend on it.
    signal(SIGCHLD, workersStarted ? SIG_IGN : SIG_DFL);
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (workersStarted ? ", children reaped by the system" : ""));
      char last[32];
      EXPECT_EQ(RunIsolated(c.work, 300, last, sizeof last), c.done);
      EXPECT_STREQ(last, c.last);
    }
  }
  signal(SIGCHLD, SIG_DFL);
}

// A child that exits normally runs the exit handlers it inherited; the shared names it sees as
// created by it are its parent's, and stay.
SharedMapping mapping;
void ReleaseInChild() {
  ReleaseSharedMapping(mapping);
  std::exit(0);
}

TEST(RunIsolated, AChildLeavesItsParentsSharedNames) {
  const std::string instance = std::to_string(getpid()) + "_1";
  ASSERT_EQ(CreateSharedMapping(instance.c_str(), "_isolated", 4096, mapping), SHARED_DONE);
  char last[32];
  EXPECT_FALSE(RunIsolated(ReleaseInChild, 2000, last, sizeof last));
  SharedMapping again;
  EXPECT_EQ(CreateSharedMapping(instance.c_str(), "_isolated", 4096, again), SHARED_EXISTS);
  ReleaseSharedMapping(mapping);
  EXPECT_EQ(CreateSharedMapping(instance.c_str(), "_isolated", 4096, again), SHARED_DONE);
  ReleaseSharedMapping(again);
}

// Side by side, each slot as one of the cases above; the lines come per slot, the hanging child
// is killed at its quiet limit, and one that would run past the total limit is killed then.
void (*const SLOT_WORK[])() = {Finishes, Faults, Hangs, Exits};
int slotOfChild;
void RunSlotWork() { SLOT_WORK[slotOfChild](); }
std::string slotLines[4];
void TakeSlotLine(int slot, const char* line) { slotLines[slot] += std::string(line) + ";"; }

void Talks() {
  for (int step = 0;; step++) {
    ReportFromChild("step");
    usleep(50000);
  }
}

TEST(RunIsolated, SideBySideChildrenEachEndTheirOwnWay) {
  for (std::string& lines : slotLines) lines.clear();
  bool completed[4];
  RunIsolatedSideBySide(RunSlotWork, &slotOfChild, 4, 300, 10000, TakeSlotLine, completed);
  EXPECT_TRUE(completed[0]);
  EXPECT_FALSE(completed[1]);
  EXPECT_FALSE(completed[2]);
  EXPECT_FALSE(completed[3]);
  EXPECT_EQ(slotLines[0], "step 1;");
  EXPECT_EQ(slotLines[1], "step 1;step 2;");
  EXPECT_EQ(slotLines[2], "step 1;");
  EXPECT_EQ(slotLines[3], "step 1;");
  // Never silent, but never done either: the total limit ends it.
  const double startMs = TickCountMs();
  RunIsolatedSideBySide(
      Talks, &slotOfChild, 2, 300, 500, [](int, const char*) {}, completed);
  EXPECT_FALSE(completed[0]);
  EXPECT_FALSE(completed[1]);
  EXPECT_LT(TickCountMs() - startMs, 5000.0) << "the total limit did not end the children";
}

}  // namespace
