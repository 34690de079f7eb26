// The failure reasons of the exported routines.
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "gsl/gsl.h"
#include "tests/support/testing.h"

namespace ts = testing_support;

namespace {
// Copying the text into a std::string keeps it intact when a later library call sets or clears the
// reason, which the thread test relies on when it compares two readings.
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
  const size_t at = reason.find("\"" + missing + "\": ");
  ASSERT_NE(at, std::string::npos) << reason;
  // The 4 counts the two quotes, the colon and the blank around the path, so the check passes if
  // at least one more character follows them.
  EXPECT_GT(reason.size(), at + missing.size() + 4) << "no system reason: " << reason;
  EXPECT_EQ(reason.find('\n'), std::string::npos);
}

TEST(LastError, EmptyAfterASuccessAndSetForANullPointer) {
  ts::Folder f;
  EXPECT_EQ(GSL_AddGob(nullptr, "x"), 0);
  EXPECT_NE(Reason().find("GSL_AddGob: "), std::string::npos);
  EXPECT_NE(Reason().find("null pointer"), std::string::npos);
  // A successful call clears the reason left by the failed one, so a caller has to read it before
  // making another call.
  EXPECT_EQ(GSL_Create_Empty_Gob("00000.gob", (f / "a.gob").c_str()), 1);
  EXPECT_EQ(Reason(), "");
}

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
    // These words tie the reason to the failure armed above, so a genuine disk error at the same
    // step would not pass for it.
    EXPECT_NE(reason.find("injected failure"), std::string::npos) << reason;
    EXPECT_EQ(ts::Read(container), before);
    platform::Clear_Failure();
  }
}

TEST(LastError, BelongsToTheCallingThread) {
  ts::Folder f;
  EXPECT_EQ(GSL_RemGob("00000.gob", (f / "missing.lib").c_str()), 0);
  const std::string mine = Reason();
  std::string theirs = "unset";
  std::thread other([&] {
    // This reading comes before the thread's own call, so it must not show the main thread's
    // failure. The successful call after it would clear a shared reason, and the last check would
    // then notice.
    theirs = Reason();
    GSL_Create_Empty_Gob("00000.gob", (f / "b.gob").c_str());
  });
  other.join();
  EXPECT_EQ(theirs, "");
  EXPECT_EQ(Reason(), mine);
}

TEST(LastError, ACountingRoutineNamesTheStepThatFailed) {
  ts::Folder f;
  ts::Make_Folder(f / "global_layer");
  // No scenery library and no quick-combat file: only the table row succeeds.
  ts::Write(f / "global_layer\\global_layer.csv", "a,b\r\n");
  const std::string fac = f / "rec.fac";
  ts::Write(fac,
            "Great Britain\nTarvick\nTarvick\nkv501\n\nairbase_triple_1\n1\n1\n54.625\n-5.8625\n"
            "0\n0\nCFS3Europe\n");
  // The result counts the steps that succeeded, so 1 here still goes with a reason for a step that
  // failed.
  EXPECT_EQ(GSL_Add_FAC(f.path().c_str(), fac.c_str()), 1);
  const std::string reason = Reason();
  EXPECT_EQ(reason.rfind("GSL_Add_FAC: ", 0), 0u) << reason;
  EXPECT_NE(reason.find("gsl.lib"), std::string::npos) << reason;
}
