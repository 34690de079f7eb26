// The failure reasons of the exported routines.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>

#include "gsl/gsl.h"
#include "platform/encoding.h"
#include "tests/support/testing.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace ts = testing_support;

namespace {
// Copies the text, so that a test can keep one reason while later calls replace it. It reads the
// reason of the thread it runs on.
std::string Reason() {
  return GSL_Last_Error();
}
}  // namespace

TEST(LastError, NamesTheRoutineTheFileAndTheSystemsReason) {
  ts::Folder f;
  const std::string missing = f / "no_such.lib";
  EXPECT_EQ(GSL_GetGob("00000.gob", missing.c_str(), (f / "out.gob").c_str()), 0);
  const std::string reason = Reason();
  EXPECT_EQ(reason.rfind("GSL_GetGob: ", 0), 0u) << reason;
  // The path stands in quotes, followed by a colon, a blank and the system's own text.
  const size_t at = reason.find("\"" + missing + "\": ");
  ASSERT_NE(at, std::string::npos) << reason;
  // The 4 counts the two quotes, the colon and the blank, so a longer reason proves that some
  // system text follows.
  EXPECT_GT(reason.size(), at + missing.size() + 4) << "no system reason: " << reason;
  // Windows ends its message texts with a line end, which must not reach the caller.
  EXPECT_EQ(reason.find('\n'), std::string::npos);
}

// Callers pass their paths in the ANSI code page (on POSIX, bytes) and read
// the reason in it: the path is the file they meant, and the reason names it
// as they gave it.
TEST(LastError, PathsAndTheReasonAreInTheCallersCodePage) {
#ifdef _WIN32
  if (GetACP() != 1252) GTEST_SKIP() << "the name is of the Western code page";
#endif
  ts::Folder f;
  const std::string cafe = f / "caf\xE9";  // é in the Western code page
  ASSERT_EQ(GSL_Create_Empty_Gob("00000.gob", (cafe + ".gob").c_str()), 1) << Reason();
  // The helpers take the platform layer's encoding, so the name is converted here, while the
  // exported routine got the raw bytes.
  EXPECT_TRUE(ts::Exists(platform::From_Ansi(cafe + ".gob")));
  // Only caf\xE9.gob exists, not a folder of that name, so opening a file below it must fail.
  const std::string missing = cafe + "\\none.lib";
  EXPECT_EQ(GSL_GetGob("00000.gob", missing.c_str(), (f / "out.gob").c_str()), 0);
  EXPECT_NE(Reason().find("\"" + missing + "\": "), std::string::npos) << Reason();
  // Extracting the entry of a one-entry container gives a file equal to the container itself.
  EXPECT_EQ(GSL_GetGob("00000.gob", (cafe + ".gob").c_str(), (cafe + ".out").c_str()), 1);
  EXPECT_EQ(ts::Read(platform::From_Ansi(cafe + ".out")),
            ts::Read(platform::From_Ansi(cafe + ".gob")));
}

TEST(LastError, EmptyAfterASuccessAndSetForANullPointer) {
  ts::Folder f;
  EXPECT_EQ(GSL_AddGob(nullptr, "x"), 0);
  EXPECT_NE(Reason().find("GSL_AddGob: "), std::string::npos);
  EXPECT_NE(Reason().find("null pointer"), std::string::npos);
  // The success must clear the reason left by the failed call above, or a caller would read a
  // stale one.
  EXPECT_EQ(GSL_Create_Empty_Gob("00000.gob", (f / "a.gob").c_str()), 1);
  EXPECT_EQ(Reason(), "");
}

// Breaks the replacement of a container at each of its stages in turn. The reason must name the
// stage as well as the underlying error, and the container must keep its old bytes whichever stage
// fails.
TEST(LastError, InjectedFailuresOfTheReplacementAreNamed) {
  ts::Fault_Guard guard;
  ts::Folder f;
  const std::string container = f / "c.gob", gob = f / "g.gob";
  ASSERT_EQ(GSL_Create_Empty_Gob("00000.gob", container.c_str()), 1);
  ASSERT_EQ(GSL_Create_Empty_Gob("00002.gob", gob.c_str()), 1);
  const std::string before = ts::Read(container);
  const struct {
    platform::Op op;
    const char* words;
  } cases[] = {{platform::Op::Create, "cannot create"},
               {platform::Op::Write, "cannot write"},
               {platform::Op::Flush, "cannot flush"},
               {platform::Op::Rename, "cannot rename"}};
  for (const auto& c : cases) {
    platform::Fail_Nth(c.op, 1);
    EXPECT_EQ(GSL_AddGob(gob.c_str(), container.c_str()), 0);
    const std::string reason = Reason();
    EXPECT_NE(reason.find(c.words), std::string::npos) << reason;
    EXPECT_NE(reason.find("injected failure"), std::string::npos) << reason;
    EXPECT_EQ(ts::Read(container), before);
    // Disarmed before the next case, so that one case's failure cannot spill into another.
    platform::Clear_Failure();
  }
}

// A failure on this thread must be invisible to a new one, and a success there must not clear the
// reason kept here.
TEST(LastError, BelongsToTheCallingThread) {
  ts::Folder f;
  EXPECT_EQ(GSL_RemGob("00000.gob", (f / "missing.lib").c_str()), 0);
  const std::string mine = Reason();
  std::string theirs = "unset";
  std::thread other([&] {
    theirs = Reason();
    GSL_Create_Empty_Gob("00000.gob", (f / "b.gob").c_str());
  });
  // The strings are shared by reference, so they may be compared only after the join.
  other.join();
  EXPECT_EQ(theirs, "");
  EXPECT_EQ(Reason(), mine);
}

// The routine returns how many of its steps succeeded, so a result above 0 can still come with a
// reason. A caller that tests only for nonzero would miss the steps that failed.
TEST(LastError, ACountingRoutineNamesTheStepThatFailed) {
  ts::Folder f;
  ts::Make_Folder(f / "global_layer");
  // No scenery library and no quick-combat file: only the table row succeeds.
  ts::Write(f / "global_layer\\global_layer.csv", "a,b\r\n");
  const std::string fac = f / "rec.fac";
  ts::Write(fac,
            "Great Britain\nTarvick\nTarvick\nkv501\n\nairbase_triple_1\n1\n1\n54.625\n-5.8625\n"
            "0\n0\nCFS3Europe\n");
  // The 1 stands for the table row; the reason tells of the missing gsl.lib.
  EXPECT_EQ(GSL_Add_FAC(f.path().c_str(), fac.c_str()), 1);
  const std::string reason = Reason();
  EXPECT_EQ(reason.rfind("GSL_Add_FAC: ", 0), 0u) << reason;
  EXPECT_NE(reason.find("gsl.lib"), std::string::npos) << reason;
}

// Every failure carries a kind beside its reason, for callers that act on
// it; the kind of a system call's failure comes from its own error code.
TEST(LastError, EachFailureHasItsKind) {
  ts::Folder f;
  const std::string lib = f / "gsl.lib", gob = f / "g.gob", ro = f / "ro.lib";
  ASSERT_EQ(GSL_Create_Empty_Gob("00000.gob", lib.c_str()), 1);
  EXPECT_EQ(GSL_Last_Error_Code(), GSL_ERROR_NONE);
  ASSERT_EQ(GSL_Create_Empty_Gob("00002.gob", gob.c_str()), 1);
  ts::Write(f / "junk.lib", "not a container");
  // The copy is made before the attribute is set, since a read-only file could not be written
  // afterwards.
  ts::Write(ro, ts::Read(lib));
  ts::Set_Read_Only(ro, true);
  // Each case has one cause. The name of 22 characters exceeds the 20-byte name field, so it is a
  // bad value rather than a missing entry. Adding lib to itself meets its own 00000.gob. The
  // read-only copy holds no 00002.gob, so a conflict cannot hide the permission failure.
  const struct {
    const char* what;
    std::function<int()> call;
    int kind;
  } cases[] = {
      {"missing file", [&] { return GSL_RemGob("00000.gob", (f / "none.lib").c_str()); },
       GSL_ERROR_NOT_FOUND},
      {"missing entry", [&] { return GSL_RemGob("00001.gob", lib.c_str()); }, GSL_ERROR_NOT_FOUND},
      {"malformed input", [&] { return GSL_RemGob("00000.gob", (f / "junk.lib").c_str()); },
       GSL_ERROR_MALFORMED},
      {"value out of range", [&] { return GSL_RemGob("a_name_of_twenty_chars", lib.c_str()); },
       GSL_ERROR_INVALID_VALUE},
      {"null pointer", [&] { return GSL_RemGob(nullptr, lib.c_str()); }, GSL_ERROR_INVALID_VALUE},
      {"entry already there", [&] { return GSL_AddGob(lib.c_str(), lib.c_str()); },
       GSL_ERROR_CONFLICT},
      {"read-only file", [&] { return GSL_AddGob(gob.c_str(), ro.c_str()); },
       GSL_ERROR_NO_PERMISSION},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.call(), 0) << c.what;
    EXPECT_EQ(GSL_Last_Error_Code(), c.kind) << c.what << ": " << Reason();
    EXPECT_NE(Reason(), "") << c.what;
  }
  // Windows refuses to delete a read-only file, so the attribute is cleared before the folder goes
  // out of use.
  ts::Set_Read_Only(ro, false);
}
