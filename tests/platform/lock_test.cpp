#include "platform/lock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "gsl/gsl.h"
#include "gsl/internal/api.h"
#include "platform/file.h"
#include "tests/support/testing.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <errno.h>
#include <sys/file.h>
#include <unistd.h>
#endif

namespace ts = testing_support;

namespace {
// Whether another open file of the lock file can take the lock right now.
bool Lock_Is_Free(const std::string& path) {
  platform::File other = platform::File::Open_Lock(path);
  EXPECT_TRUE(other.Is_Open());
#ifdef _WIN32
  OVERLAPPED at = {};
  HANDLE h = reinterpret_cast<HANDLE>(other.Native_Handle());
  if (!LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) {
    return false;
  }
  UnlockFileEx(h, 0, 1, 0, &at);
  return true;
#else
  const int fd = static_cast<int>(other.Native_Handle());
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) return false;
  flock(fd, LOCK_UN);
  return true;
#endif
}
}  // namespace

TEST(LibraryLock, HeldAcrossOpenFilesAndReleasedAtTheEnd) {
  const std::string path = gsl::Lock_Path();
  {
    platform::Library_Lock lock(path);
    ASSERT_TRUE(lock.Held());
    EXPECT_FALSE(Lock_Is_Free(path));  // another process could not take it
    {
      platform::Library_Lock nested(path);  // a nested call does not wait
      EXPECT_TRUE(nested.Held());
    }
    EXPECT_FALSE(Lock_Is_Free(path));
  }
  EXPECT_TRUE(Lock_Is_Free(path));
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

#ifndef _WIN32
TEST(LibraryLock, APlantedSymbolicLinkIsRefused) {
  ts::Folder f;
  const std::string path = gsl::Lock_Path();
  const std::string native =
      ts::Temp_Folder().substr(0, ts::Temp_Folder().size() - 1) + "/kvgob.lck";
  unlink(native.c_str());
  const std::string target = f.path().substr(0, f.path().size() - 1) + "/elsewhere";
  ASSERT_EQ(symlink(target.c_str(), native.c_str()), 0);
  EXPECT_EQ(GSL_Create_Empty_Gob("0a1b2.gob", (f / "g.gob").c_str()), 0);
  EXPECT_FALSE(ts::Exists(f / "elsewhere"));
  unlink(native.c_str());
  EXPECT_EQ(GSL_Create_Empty_Gob("0a1b2.gob", (f / "g.gob").c_str()), 1);
}
#endif
