#include "platform/process.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

using platform::Process_State;

// The journal's mark of a process and the debris owner's start time come
// from one probe: both tell this process from one that had its ID before.
TEST(Process, AMarkRunsOnlyAsTheSameProcess) {
  const platform::Process_Mark self = platform::This_Process();
  EXPECT_EQ(self.id, platform::This_Process_Id());
  EXPECT_EQ(platform::State_Of(self), Process_State::kRunning);
  const platform::Process_Probe probe = platform::Probe_Process(self.id);
  EXPECT_TRUE(probe.exists);
  EXPECT_FALSE(probe.ended);
  ASSERT_NE(probe.start, 0u);
  EXPECT_TRUE(platform::Same_Start(probe.start, probe.start));
#ifdef _WIN32
  // Two views of one process's start may differ by a fraction of a second.
  EXPECT_TRUE(platform::Same_Start(probe.start, probe.start + 10000000));
  EXPECT_FALSE(platform::Same_Start(probe.start, probe.start - 60ull * 10000000));
#else
  EXPECT_FALSE(platform::Same_Start(probe.start, probe.start - 1));
#endif
  platform::Process_Mark earlier = self;
  earlier.start = platform::This_Process().start;
  EXPECT_EQ(earlier.start, self.start);
  earlier.start = "1";
  EXPECT_EQ(platform::State_Of(earlier), Process_State::kGone);
  platform::Process_Mark unknown = self;
  unknown.start.clear();  // a mark without a start time: the ID alone decides
  EXPECT_EQ(platform::State_Of(unknown), Process_State::kRunning);
  EXPECT_EQ(platform::State_Of(platform::Process_Mark{}), Process_State::kGone);
  EXPECT_FALSE(platform::Probe_Process(0).exists);
  EXPECT_FALSE(platform::Probe_Process(-5).exists);
}

#ifndef _WIN32
// A process that has ended runs no more, also while it waits to be reaped.
TEST(Process, AnEndedChildIsGoneBeforeAndAfterItIsReaped) {
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) _exit(0);
  platform::Process_Mark mark;
  mark.id = child;
  // A zombie until waited for.
  platform::Process_Probe probe;
  for (int i = 0; i < 500; ++i) {
    probe = platform::Probe_Process(child);
    if (probe.ended) break;
    usleep(2000);
  }
  EXPECT_TRUE(probe.exists);
  EXPECT_TRUE(probe.ended);
  EXPECT_EQ(platform::State_Of(mark), Process_State::kGone);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_FALSE(platform::Probe_Process(child).exists);
  EXPECT_EQ(platform::State_Of(mark), Process_State::kGone);
}
#endif
