// What a process leaves in a shared folder names its owner, and a later
// process removes it only once that owner is gone.
#include "platform/debris.h"

#include <gtest/gtest.h>

#include "platform/file.h"
#include "platform/lock.h"
#include "platform/path.h"
#include "tests/support/testing.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace ts = testing_support;

namespace {

#ifdef _WIN32
constexpr char kChildVariable[] = "GSL_TEST_DEBRIS_CHILD";
const bool child_role = [] {
  if (GetEnvironmentVariableA(kChildVariable, nullptr, 0) == 0) return false;
  ExitProcess(0);
}();
#endif

// A process that has ended: its ID and start time as they were.
platform::Owner Gone_Process() {
#ifdef _WIN32
  HANDLE child = static_cast<HANDLE>(ts::Start_Self(kChildVariable, "1"));
  EXPECT_NE(child, nullptr);
  platform::Owner owner;
  owner.process = static_cast<long>(GetProcessId(child));
  FILETIME created, exited, kernel, user;
  GetProcessTimes(child, &created, &exited, &kernel, &user);
  owner.start = (static_cast<uint64_t>(created.dwHighDateTime) << 32) | created.dwLowDateTime;
  ts::Wait_Self(child);
  return owner;
#else
  int pipe_ends[2];
  EXPECT_EQ(pipe(pipe_ends), 0);
  const pid_t child = fork();
  if (child == 0) {
    // The child's own view of itself, as it would stamp its names.
    const platform::Owner& me = platform::Current_Owner();
    (void)!write(pipe_ends[1], &me.start, sizeof me.start);
    _exit(0);
  }
  platform::Owner owner;
  owner.process = child;
  EXPECT_EQ(read(pipe_ends[0], &owner.start, sizeof owner.start),
            static_cast<ssize_t>(sizeof owner.start));
  close(pipe_ends[0]);
  close(pipe_ends[1]);
  int status = 0;
  waitpid(child, &status, 0);
  return owner;
#endif
}

std::string Stamp(const platform::Owner& owner, const std::string& prefix) {
  return prefix + std::to_string(owner.process) + "-" + std::to_string(owner.start) + "-";
}

}  // namespace

TEST(Debris, NamesCarryTheirOwner) {
  const platform::Owner& me = platform::Current_Owner();
  EXPECT_NE(me.start, 0u);
  platform::Owner owner;
  size_t after = 0;
  const std::string name = platform::Owner_Stamp(".gsl-") + "7.gsl.lib.tmp";
  ASSERT_TRUE(platform::Read_Owner(name, ".gsl-", owner, after));
  EXPECT_TRUE(owner == me);
  EXPECT_EQ(name.substr(after), "7.gsl.lib.tmp");
  // The older form of a new copy's name, without the start time.
  ASSERT_TRUE(platform::Read_Owner(".gsl-4242-7.data.csv.tmp", ".gsl-", owner, after));
  EXPECT_EQ(owner.process, 4242);
  EXPECT_EQ(owner.start, 0u);
  for (const char* other : {".gsl-x-1.a.tmp", ".gsl--1.a.tmp", "gsl-1-2.a.tmp", ".gsl-12"}) {
    EXPECT_FALSE(platform::Read_Owner(other, ".gsl-", owner, after)) << other;
  }
  EXPECT_TRUE(
      platform::detail::Is_New_Copy_Of(platform::detail::New_Copy_Name("gsl.lib", 3), "gsl.lib"));
  EXPECT_TRUE(platform::detail::Is_New_Copy_Of(".gsl-4242-7.gsl.lib.tmp", "gsl.lib"));
  EXPECT_FALSE(
      platform::detail::Is_New_Copy_Of(platform::detail::New_Copy_Name("gsl.lib", 3), "sl.lib"));
}

TEST(Debris, AnOwnerIsAliveOnlyAsTheSameProcess) {
  EXPECT_TRUE(platform::Alive(platform::Current_Owner()));
  const platform::Owner gone = Gone_Process();
  EXPECT_FALSE(platform::Alive(gone));
  // This process's ID with another start time: a process that had the ID
  // before (on Windows, more than the few seconds by which two views of one
  // process's start may differ).
  platform::Owner earlier = platform::Current_Owner();
#ifdef _WIN32
  earlier.start -= 60ull * 10000000;
#else
  earlier.start -= 1;
#endif
  EXPECT_FALSE(platform::Alive(earlier));
  // A process of the other system, whose start time is of the other kind
  // (under Wine and natively, one temporary folder may be shared): kept.
  platform::Owner foreign = gone;
#ifdef _WIN32
  foreign.start = 12345;  // clock ticks since a Linux boot
#else
  foreign.start = 134432365937152940ull;  // 100 ns units since 1601
#endif
  EXPECT_TRUE(platform::Alive(foreign));
}

TEST(Debris, OnlyWhatGoneProcessesLeftIsRemoved) {
  ts::Folder f;
  const platform::Owner gone = Gone_Process();
  const std::string mine = platform::Owner_Stamp(".gsl-");
  const std::vector<std::string> removed = {
      Stamp(gone, ".gsl-") + "1.gsl.lib.tmp", Stamp(gone, ".gsl-") + "2.other.csv.tmp",
      ".data.csv.gsl-lock",  // no one holds it
  };
  const std::vector<std::string> kept = {
      mine + "1.gsl.lib.tmp",  // a copy being written right now
      ".held.csv.gsl-lock",    // held, below
      "gsl.lib",
      Stamp(gone, "") + "1.gsl.lib.tmp",  // not a name this system gives
      Stamp(gone, ".gsl-") + "1.gsl.lib.tmpx",
  };
  for (const std::string& name : removed) ts::Write(f / name, "debris");
  for (const std::string& name : kept) ts::Write(f / name, "kept");
  // Scratch folders: a gone dry run's with a copy in it, and this process's.
  ts::Make_Folder(f / (Stamp(gone, "gsl-dry-run-") + "0123456789abcdef"));
  ts::Write(f / (Stamp(gone, "gsl-dry-run-") + "0123456789abcdef\\gsl.lib"), "copy");
  std::string own;
  ASSERT_TRUE(platform::Make_Owned_Folder(f.path(), "tarvick-package-", own));
  platform::File_Lock held;
  ASSERT_TRUE(held.Acquire(platform::Native_Path(f / ".held.csv.gsl-lock"), "held"));

  EXPECT_EQ(platform::Remove_Debris(f.path()), 4);
  std::vector<std::string> expected = kept;
  expected.push_back(own.substr(f.path().size(), own.size() - f.path().size() - 1));
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(ts::List(f.path()), expected);
  held.Release();
}

TEST(Debris, AFolderNamedWithoutItsSeparatorIsClearedAsWithIt) {
  // The names found are joined to the folder as the system spells paths: a
  // lock left without a holder goes, and no other file is made on the way.
  ts::Folder f;
  const platform::Owner gone = Gone_Process();
  ts::Write(f / ".data.csv.gsl-lock", "debris");
  ts::Write(f / (Stamp(gone, ".gsl-") + "1.gsl.lib.tmp"), "debris");
  const std::string folder = f.path().substr(0, f.path().size() - 1);
  EXPECT_EQ(platform::Remove_Debris(folder), 2);
  EXPECT_EQ(ts::List(f.path()), std::vector<std::string>{});
}
