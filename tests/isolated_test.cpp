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

}  // namespace
