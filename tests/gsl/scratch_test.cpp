/*
 * Checks where the scratch files of the routines lie and how they are used. Prepare_Scratch works
 * the paths out from the environment and Scratch hands them back, so a test that changes a
 * variable has to prepare again before it looks. Path texts come first, then a folder that is too
 * long and one that is long but usable, the latter by running routines from start to end. The last
 * tests write to the scratch paths themselves and clear them.
 */
#include "gsl/toolkit/scratch.h"

#include <gtest/gtest.h>

#include "gsl/gsl.h"
#include "platform/env.h"
#include "tests/support/testing.h"

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace ts = testing_support;

// TEMP is tried with and without a separator at its end, and both must give the same path. Only
// the path texts are compared; the test writes no file there.
TEST(Scratch, PathsLieInTheTemporaryFolderWithOneSeparator) {
  ts::Temp_Environment_Guard env;
  platform::Set_Environment("TEMP", "D:\\Temp\\");
  ASSERT_TRUE(gsl::Prepare_Scratch());
  EXPECT_EQ(gsl::Scratch().gob0, "D:\\Temp\\kvgob0.tmp");
  platform::Set_Environment("TEMP", "D:\\Temp");
  ASSERT_TRUE(gsl::Prepare_Scratch());
  const gsl::Scratch_Paths p = gsl::Scratch();
  EXPECT_EQ(p.gob0, "D:\\Temp\\kvgob0.tmp");
  EXPECT_EQ(p.gob1, "D:\\Temp\\kvgob1.tmp");
  EXPECT_EQ(p.gob2, "D:\\Temp\\kvgob2.tmp");
  EXPECT_EQ(p.lib, "D:\\Temp\\kvgob0.gsl");
  EXPECT_EQ(p.head, "D:\\Temp\\kvgob0.hed");
  ASSERT_TRUE(gsl::Prepare_Scratch());
  EXPECT_EQ(gsl::Scratch().gob0, p.gob0);  // preparing again gives the same paths
}

TEST(Scratch, TmpStandsInForTempAndTheLastFallbackNamesAUsableFolder) {
  ts::Temp_Environment_Guard env;
  platform::Set_Environment("TEMP", nullptr);
  platform::Set_Environment("TMP", "E:\\tmp");
  ASSERT_TRUE(gsl::Prepare_Scratch());
  EXPECT_EQ(gsl::Scratch().gob0, "E:\\tmp\\kvgob0.tmp");
  platform::Set_Environment("TMP", nullptr);
  ASSERT_TRUE(gsl::Prepare_Scratch());
#ifdef _WIN32
  EXPECT_EQ(gsl::Scratch().gob0, "C:\\kvgob0.tmp");
#else
  // Set before the path is compared, since the machine running the test may have a TMPDIR of its
  // own. The separator added is a backslash even after a Unix folder.
  platform::Set_Environment("TMPDIR", "/var/tmp");
  ASSERT_TRUE(gsl::Prepare_Scratch());
  EXPECT_EQ(gsl::Scratch().gob0, "/var/tmp\\kvgob0.tmp");
  platform::Set_Environment("TMPDIR", nullptr);
  ASSERT_TRUE(gsl::Prepare_Scratch());
  EXPECT_EQ(gsl::Scratch().gob0, "/tmp\\kvgob0.tmp");
#endif
}

// A folder path of exactly `length` characters below `base` (which ends with
// a separator), in names of at most 50 characters.
std::string Folder_Of_Length(const std::string& base, size_t length) {
  // Each round adds 51 characters. With a base of 20 and a length of 340, six rounds add 306 and
  // the last name gets the other 14. The loop always leaves at least one character for that name.
  // The base must not be longer than the length, or the unsigned subtraction wraps round.
  std::string folder = base;
  while (length - folder.size() > 51) folder += std::string(50, 'd') + "\\";
  return folder + std::string(length - folder.size(), 'e');
}

TEST(Scratch, ATemporaryFolderTooLongForTheSystemFailsTheRoutinesWithTheReason) {
  ts::Temp_Environment_Guard env;
#ifdef _WIN32
  // Just over the 32767 characters that Windows allows for an extended path.
  const size_t too_long = 32800;
#else
  // Just over the 4096 bytes of PATH_MAX on Linux.
  const size_t too_long = 4100;
#endif
  const std::string folder = Folder_Of_Length(ts::Temp_Folder(), too_long);
  platform::Set_Environment("TEMP", folder.c_str());
  EXPECT_FALSE(gsl::Prepare_Scratch());
  ts::Folder work;
  // A routine called by itself must report the failure too, before it has made its output.
  EXPECT_EQ(GSL_Create_Empty_Gob("0a1b2.gob", (work / "g.gob").c_str()), 0);
  EXPECT_NE(std::string(GSL_Last_Error()).find("is too long a path for the scratch files"),
            std::string::npos)
      << std::string(GSL_Last_Error()).substr(0, 300);
  EXPECT_FALSE(ts::Exists(work / "g.gob"));
}

// 340 is more than the 260 characters of MAX_PATH, the classic limit on Windows, but well within
// the limits of the test above.
TEST(Scratch, ATemporaryFolderOf340CharactersServesTheCompositeRoutines) {
  ts::Temp_Environment_Guard env;
  const std::string folder = Folder_Of_Length(ts::Temp_Folder(), 340);
  ASSERT_EQ(folder.size(), 340u);
  ts::Make_Folder(folder);
  platform::Set_Environment("TEMP", folder.c_str());
  ASSERT_TRUE(gsl::Prepare_Scratch());
  EXPECT_EQ(gsl::Scratch().gob0, folder + "\\kvgob0.tmp");
  // Removing an entry and adding one back go through the scratch files.
  ts::Folder work;
  const std::string gob = ts::One_Entry_Gob("0a1b2.gob", "tile data");
  ts::Write(work / "in.gob", gob);
  ASSERT_EQ(GSL_Create_Empty_Gob("0a1b3.gob", (work / "lib.gob").c_str()), 1) << GSL_Last_Error();
  ASSERT_EQ(GSL_AddGob((work / "in.gob").c_str(), (work / "lib.gob").c_str()), 1)
      << GSL_Last_Error();
  ASSERT_EQ(GSL_Create_Empty_Gob("0a1b4.gob", (work / "copy.gob").c_str()), 1) << GSL_Last_Error();
  // lib.gob holds 0a1b3.gob and the added 0a1b2.gob, and copy.gob has neither, so the count is 2.
  ASSERT_EQ(GSL_Merge((work / "lib.gob").c_str(), (work / "copy.gob").c_str()), 2)
      << GSL_Last_Error();
  ASSERT_EQ(GSL_GetGob("0a1b2.gob", (work / "copy.gob").c_str(), (work / "out.gob").c_str()), 1)
      << GSL_Last_Error();
  // After being added, merged and taken out again, the entry must give the same bytes as the
  // container it came from.
  EXPECT_EQ(ts::Read(work / "out.gob"), gob);
  for (const std::string& name : ts::List(folder)) {
    EXPECT_EQ(name.find("kvgob0"), std::string::npos) << "scratch file left behind: " << name;
  }
}

TEST(Scratch, ClearingDeletesTheFiveFiles) {
  ASSERT_TRUE(gsl::Prepare_Scratch());
  const gsl::Scratch_Paths p = gsl::Scratch();
  // All five are written first, so that their absence afterwards is the work of Clear_Scratch.
  for (const std::string& path : {p.gob0, p.gob1, p.gob2, p.lib, p.head}) ts::Write(path, "x");
  gsl::Clear_Scratch();
  for (const std::string& path : {p.gob0, p.gob1, p.gob2, p.lib, p.head}) {
    EXPECT_FALSE(ts::Exists(path)) << path;
  }
}

#ifndef _WIN32
// A link lies where the first scratch file belongs. Writing there must replace the link with a new
// file and leave the file it points to untouched.
TEST(Scratch, APlantedSymbolicLinkIsNotFollowed) {
  ts::Folder folder;
  ts::Write(folder / "victim", "precious");
  ASSERT_TRUE(gsl::Prepare_Scratch());
  const std::string gob0 = gsl::Scratch().gob0;
  // The system calls below need a forward slash, while gob0 is spelled with a backslash; the
  // folder's closing separator is cut off and replaced.
  const std::string native_gob0 =
      ts::Temp_Folder().substr(0, ts::Temp_Folder().size() - 1) + "/kvgob0.tmp";
  // symlink fails if the name is already taken, for example by a leftover scratch file.
  unlink(native_gob0.c_str());
  const std::string victim = folder.path().substr(0, folder.path().size() - 1) + "/victim";
  ASSERT_EQ(symlink(victim.c_str(), native_gob0.c_str()), 0);
  {
    auto out = gsl::Open_Output(gob0);
    ASSERT_TRUE(out->Ok());
    out->Out().Write("scratch data");
    ASSERT_TRUE(out->Commit());
  }
  EXPECT_EQ(ts::Read(folder / "victim"), "precious");
  struct stat st;
  // lstat looks at the name itself; stat would follow a link and report the regular file behind
  // it, hiding the fault.
  ASSERT_EQ(lstat(native_gob0.c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  // Read and write for the owner alone, as the temporary folder may be shared with other users.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  gsl::Clear_Scratch();
}
#endif
