#include "platform/lock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "gsl/gsl.h"
#include "gsl/internal/api.h"
#include "platform/debris.h"
#include "platform/env.h"
#include "platform/error.h"
#include "platform/file.h"
#include "platform/path.h"
#include "platform/replace.h"
#include "tests/support/testing.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace ts = testing_support;

namespace {
// Whether another open file of the lock file could take the lock right now.
bool Lock_Is_Free(const std::string& native) {
  intptr_t handle = -1;
  const platform::detail::Lock_Attempt attempt = platform::detail::Try_Lock(native, handle);
  if (attempt == platform::detail::Lock_Attempt::Locked) platform::detail::Unlock(handle, native);
  return attempt == platform::detail::Lock_Attempt::Locked;
}

std::string Native(const std::string& path) {
  return platform::Native_Path(path);
}

// Shortens the wait for a lock for one test.
struct Short_Wait {
  explicit Short_Wait(int ms) { platform::Set_Lock_Wait_Ms(ms); }
  ~Short_Wait() { platform::Set_Lock_Wait_Ms(30000); }
};

// A small library of one tile, and a tile gob to add to it.
void Make_Library(const ts::Folder& f) {
  ASSERT_EQ(GSL_Create_Empty_Gob("00000.gob", (f / "gsl.lib").c_str()), 1);
  ASSERT_EQ(GSL_Create_Empty_Gob("00002.gob", (f / "tile.gob").c_str()), 1);
}
}  // namespace

TEST(LibraryLock, HeldAcrossOpenFilesAndGoneAtTheEnd) {
  const std::string native = Native(gsl::Lock_Path());
  {
    platform::Library_Lock lock(gsl::Lock_Path());
    ASSERT_TRUE(lock.Held());
    EXPECT_FALSE(Lock_Is_Free(native));  // another process could not take it
    {
      platform::Library_Lock nested(gsl::Lock_Path());  // a nested call does not wait
      EXPECT_TRUE(nested.Held());
    }
    EXPECT_FALSE(Lock_Is_Free(native));
  }
  EXPECT_TRUE(Lock_Is_Free(native));
  EXPECT_TRUE(ts::List(ts::Temp_Folder()).empty());  // no lock file stays behind
}

TEST(LibraryLock, ExportedRoutinesNestAndThreadsTakeTurns) {
  ts::Folder f;
  EXPECT_EQ(
      gsl::Exported("test",
                    [&] { return GSL_Create_Empty_Gob("0a1b2.gob", (f / "nested.gob").c_str()); }),
      1);
  std::atomic<int> inside{0}, overlaps{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      const std::string lib = f / ("lib" + std::to_string(t));
      const std::string gob = f / ("gob" + std::to_string(t));
      for (int i = 0; i < 20; ++i) {
        gsl::Exported("test", [&] {
          if (inside++ > 0) ++overlaps;
          GSL_Create_Empty_Gob("00000.gob", lib.c_str());
          GSL_Create_Empty_Gob("00002.gob", gob.c_str());
          const int added = GSL_AddGob(gob.c_str(), lib.c_str());
          --inside;
          return added;
        });
      }
      EXPECT_EQ(ts::Read(lib).size(), 210u);
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(overlaps, 0);
}

// The scratch files have fixed names that every process of the temporary
// folder shares: a routine that started before its temporary folder existed
// writes none of them without the folder's lock.
TEST(LibraryLock, ScratchFilesOfARoutineThatStartedWithoutItsTemporaryFolderAreLockedToo) {
  ts::Temp_Environment_Guard env;
  ts::Folder f;
  const std::string temp = f / "temp";
  platform::Set_Environment("TEMP", temp.c_str());
  const std::string native = Native(gsl::Lock_Path());
  const int result = gsl::Exported("test", [&] {
    EXPECT_FALSE(gsl::Prepare_Scratch());  // still missing
    EXPECT_NE(platform::Error().find(temp), std::string::npos) << platform::Error();
    EXPECT_EQ(platform::Error_Kind_Of_Last(), platform::Error_Kind::Not_Found) << platform::Error();
    ts::Make_Folder(temp);  // made meanwhile, by another program or by Windows
    if (!gsl::Prepare_Scratch()) return 0;
    EXPECT_FALSE(Lock_Is_Free(native));  // no other process gets in now
    return GSL_Create_Empty_Gob("0a1b2.gob", (f / "g.gob").c_str());
  });
  EXPECT_EQ(result, 1) << platform::Error();
  EXPECT_TRUE(Lock_Is_Free(native));
  EXPECT_TRUE(ts::List(temp).empty());
}

TEST(EditLock, HeldBesideTheFileUntilTheRoutineEndsAndWaitedForWithABound) {
  ts::Folder f;
  Make_Library(f);
  const std::string lock_file = platform::detail::Lock_File_Of(Native(f / "gsl.lib"));
  const std::string before = ts::Read(f / "gsl.lib");
  Short_Wait wait(200);
  std::atomic<bool> taken{false}, done{false};
  std::thread holder([&] {
    gsl::Exported("test", [&] {
      EXPECT_TRUE(platform::Lock_For_Edit(f / "gsl.lib"));
      EXPECT_TRUE(platform::Lock_For_Edit(f / "gsl.lib"));  // once per routine
      taken = true;
      while (!done) std::this_thread::sleep_for(std::chrono::milliseconds(5));
      return 1;
    });
  });
  while (!taken) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_FALSE(Lock_Is_Free(lock_file));
  // A replacement outside any routine (another thread, as another process
  // would) waits for the lock, and gives up after the bound with a reason.
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(platform::Replace_File(f / "gsl.lib", "other"));
  const auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_GE(waited, std::chrono::milliseconds(200));
  EXPECT_EQ(platform::Error_Kind_Of_Last(), platform::Error_Kind::Busy) << platform::Error();
  // The reason gives the time waited, as measured, not the bound.
  const std::string& reason = platform::Error();
  const size_t at = reason.find(" was not let go in the ");
  ASSERT_NE(at, std::string::npos) << reason;
  const double said = std::stod(reason.substr(at + 23));
  const double measured =
      std::chrono::duration_cast<std::chrono::milliseconds>(waited).count() / 1000.0;
  EXPECT_GE(said, 0.2) << reason;
  EXPECT_LE(said, measured + 0.05) << reason;
  EXPECT_EQ(ts::Read(f / "gsl.lib"), before);
  done = true;
  holder.join();
  EXPECT_FALSE(ts::Exists(f / ("." + std::string("gsl.lib.gsl-lock"))));
  EXPECT_TRUE(platform::Replace_File(f / "gsl.lib", "other"));
  EXPECT_EQ(ts::List(f.path()), (std::vector<std::string>{"gsl.lib", "tile.gob"}));
}

TEST(EditLock, ACopyLeftByAKilledEditGoesWithTheNextEditOfItsFileOnly) {
  ts::Folder f;
  ts::Write(f / "data.csv", "old");
  const std::vector<std::string> left = {".gsl-4242-7.data.csv.tmp", ".gsl-1-0.data.csv.tmp"};
  const std::vector<std::string> kept = {".gsl-4242-7.other.csv.tmp", ".gsl-1-0.data.csv.tmp.x",
                                         ".gsl-x-0.data.csv.tmp", "data.csv.tmp",
                                         ".gsl-1-2.xdata.csv.tmp"};
  for (const std::string& name : left) ts::Write(f / name, "debris");
  for (const std::string& name : kept) ts::Write(f / name, "someone's");
  ts::Write(f / ".data.csv.gsl-lock", "");  // the lock file of a killed edit
  EXPECT_TRUE(platform::Replace_File(f / "data.csv", "new"));
  std::vector<std::string> expected = kept;
  expected.push_back("data.csv");
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(ts::List(f.path()), expected);
}

namespace {
#ifdef _WIN32
constexpr char kHoldVariable[] = "GSL_TEST_HOLD_EDIT_LOCK";

// The child's part, run as the test program starts when the variable names
// a file: holds that file's edit lock inside a routine, says so with a file
// "<path>.ready", and waits to be ended.
const bool child_role = [] {
  char path[MAX_PATH];
  const DWORD n = GetEnvironmentVariableA(kHoldVariable, path, sizeof path);
  if (n == 0 || n >= sizeof path) return false;
  gsl::Exported("holder", [&] {
    if (!platform::Lock_For_Edit(path)) ExitProcess(3);
    platform::File::Create(std::string(path) + ".ready");
    Sleep(INFINITE);
    return 0;
  });
  ExitProcess(4);
}();
#endif

// Another process that holds the edit lock of `path` inside a routine, with
// the temporary folder `temp`, until it is ended: this test program started
// again on Windows, a forked child on POSIX, where it can also be stopped
// (as Ctrl-Z or a debugger stops it).
class Holder {
 public:
  Holder(const std::string& path, const std::string& temp, bool stopped) : path_(path) {
#ifdef _WIN32
    EXPECT_FALSE(stopped);
    const std::string own_temp = ts::Temp_Folder();
    platform::Set_Environment("TEMP", temp.c_str());
    child_ = ts::Start_Self(kHoldVariable, path);
    platform::Set_Environment("TEMP", own_temp.c_str());
    if (child_ == nullptr) return;
    for (int i = 0; i < 3000 && !ts::Exists(path + ".ready"); ++i) Sleep(10);
    started_ = ts::Exists(path + ".ready");
#else
    int ready[2];
    if (pipe(ready) != 0) return;
    child_ = fork();
    if (child_ == 0) {
      close(ready[0]);
      platform::Set_Environment("TEMP", temp.c_str());
      gsl::Exported("holder", [&] {
        if (!platform::Lock_For_Edit(path)) _exit(3);
        if (write(ready[1], "x", 1) != 1) _exit(4);
        if (stopped) raise(SIGSTOP);
        for (;;) pause();
        return 0;
      });
      _exit(5);
    }
    close(ready[1]);
    char c;
    started_ = child_ > 0 && read(ready[0], &c, 1) == 1;
    close(ready[0]);
#endif
  }
  ~Holder() {
    End();
  }
  bool Started() const {
    return started_;
  }
  // Kills it: its lock file stays, but its lock dies with it.
  void End() {
#ifdef _WIN32
    if (child_ == nullptr) return;
    TerminateProcess(child_, 9);
    WaitForSingleObject(child_, INFINITE);
    CloseHandle(child_);
    child_ = nullptr;
    platform::Delete_File(path_ + ".ready");
#else
    if (child_ <= 0) return;
    kill(child_, SIGKILL);
    int status;
    waitpid(child_, &status, 0);
    child_ = -1;
#endif
  }

 private:
  std::string path_;
  bool started_ = false;
#ifdef _WIN32
  HANDLE child_ = nullptr;
#else
  pid_t child_ = -1;
#endif
};

// The holders' states to try: running, and on POSIX stopped too.
const bool kStopped[] = {
    false,
#ifndef _WIN32
    true,
#endif
};
}  // namespace

TEST(EditLock, ProcessesWithOtherTempFoldersWaitAndADeadHolderNeverBlocks) {
  ts::Folder f;
  Make_Library(f);
  ts::Make_Folder(f / "other-temp");
  const std::string before = ts::Read(f / "gsl.lib");
  Short_Wait wait(300);
  for (const bool stopped : kStopped) {
    SCOPED_TRACE(stopped ? "a stopped holder" : "a running holder");
    Holder holder(f / "gsl.lib", f / "other-temp", stopped);
    ASSERT_TRUE(holder.Started());
    EXPECT_EQ(GSL_AddGob((f / "tile.gob").c_str(), (f / "gsl.lib").c_str()), 0);
    EXPECT_EQ(GSL_Last_Error_Code(), GSL_ERROR_BUSY) << GSL_Last_Error();
    EXPECT_EQ(ts::Read(f / "gsl.lib"), before);
    holder.End();
    EXPECT_TRUE(ts::Exists(f / ".gsl.lib.gsl-lock"));
  }
  EXPECT_EQ(GSL_AddGob((f / "tile.gob").c_str(), (f / "gsl.lib").c_str()), 1) << GSL_Last_Error();
  EXPECT_EQ(ts::List(f.path()), (std::vector<std::string>{"gsl.lib", "other-temp", "tile.gob"}));
}

#ifndef _WIN32

TEST(EditLock, AnEditMadeWhileTheLockFileWasDeletedIsNeverOverwritten) {
  ts::Folder f;
  ts::Write(f / "table.csv", "old");
  int go[2], ready[2];
  ASSERT_EQ(pipe(go), 0);
  ASSERT_EQ(pipe(ready), 0);
  const pid_t child = fork();
  if (child == 0) {
    bool refused = false;
    gsl::Exported("slow editor", [&] {
      char c;
      const bool locked = platform::Lock_For_Edit(f / "table.csv");  // read the old file here
      if (!locked || write(ready[1], "x", 1) != 1 || read(go[0], &c, 1) != 1) _exit(3);
      refused = !platform::Replace_File(f / "table.csv", "slow") &&
                platform::Error_Kind_Of_Last() == platform::Error_Kind::Conflict;
      return 0;
    });
    _exit(refused ? 0 : 1);
  }
  char c;
  ASSERT_EQ(read(ready[0], &c, 1), 1);
  // Someone deletes the lock file while it is held, and edits the file.
  ASSERT_EQ(unlink(Native(f / ".table.csv.gsl-lock").c_str()), 0);
  EXPECT_TRUE(platform::Replace_File(f / "table.csv", "fast"));
  ASSERT_EQ(write(go[1], "x", 1), 1);
  int status;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(ts::Read(f / "table.csv"), "fast");
  EXPECT_EQ(ts::List(f.path()), std::vector<std::string>{"table.csv"});
}

TEST(LibraryLock, NothingIsPutInPlaceOnceTheScratchLockFileIsDeleted) {
  ts::Folder f;
  ts::Write(f / "table.csv", "old");
  const int result = gsl::Exported("test", [&] {
    // Another program of the same TEMP could now get in and write this
    // routine's scratch files.
    EXPECT_EQ(unlink(Native(gsl::Lock_Path()).c_str()), 0);
    return platform::Replace_File(f / "table.csv", "new") ? 1 : 0;
  });
  EXPECT_EQ(result, 0);
  EXPECT_EQ(platform::Error_Kind_Of_Last(), platform::Error_Kind::Conflict) << platform::Error();
  EXPECT_NE(platform::Error().find("scratch folder's lock was deleted"), std::string::npos)
      << platform::Error();
  EXPECT_EQ(ts::Read(f / "table.csv"), "old");
  EXPECT_EQ(GSL_Create_Empty_Gob("00000.gob", (f / "next.gob").c_str()), 1);  // a new lock
}

// Whatever stands at a lock path, the scratch folder's or a file's, the
// routines work, follow nothing and leave the planted thing's target alone.
TEST(Locks, NothingPlantedAtALockPathStopsARoutineOrIsFollowed) {
  enum Kind { Link_To_Missing, Link_To_File, Fifo, Empty_Folder, Full_Folder, Foreign_File };
  for (const Kind kind :
       {Link_To_Missing, Link_To_File, Fifo, Empty_Folder, Full_Folder, Foreign_File}) {
    SCOPED_TRACE(kind);
    ts::Folder f;
    Make_Library(f);
    ts::Write(f / "victim", "precious");
    const std::string scratch_lock = Native(gsl::Lock_Path());
    const std::string edit_lock = platform::detail::Lock_File_Of(Native(f / "gsl.lib"));
    for (const std::string& at : {scratch_lock, edit_lock}) {
      switch (kind) {
        case Link_To_Missing:
          ASSERT_EQ(symlink(Native(f / "created-through-link").c_str(), at.c_str()), 0);
          break;
        case Link_To_File:
          ASSERT_EQ(symlink(Native(f / "victim").c_str(), at.c_str()), 0);
          break;
        case Fifo:
          ASSERT_EQ(mkfifo(at.c_str(), 0600), 0);
          break;
        case Empty_Folder:
          ASSERT_EQ(mkdir(at.c_str(), 0700), 0);
          break;
        case Full_Folder:
          ASSERT_EQ(mkdir(at.c_str(), 0700), 0);
          ts::Write(at + "/inside", "x");
          break;
        case Foreign_File:
          ts::Write(at, "");
          ASSERT_EQ(chown(at.c_str(), 12345, 12345), 0);
          ASSERT_EQ(chmod(at.c_str(), 0), 0);
          break;
      }
    }
    EXPECT_EQ(GSL_AddGob((f / "tile.gob").c_str(), (f / "gsl.lib").c_str()), 1) << GSL_Last_Error();
    EXPECT_EQ(ts::Read(f / "gsl.lib").size(), 210u);
    EXPECT_EQ(ts::Read(f / "victim"), "precious");
    EXPECT_FALSE(ts::Exists(f / "created-through-link"));
    for (const std::string& at : {scratch_lock, edit_lock}) {
      struct stat st;
      if (kind == Empty_Folder || kind == Full_Folder) {
        EXPECT_EQ(lstat(at.c_str(), &st), 0);  // not ours to remove; the folder was locked
        if (kind == Full_Folder) unlink((at + "/inside").c_str());
        rmdir(at.c_str());
      } else {
        EXPECT_NE(lstat(at.c_str(), &st), 0) << at;
      }
    }
  }
}
#endif
