#include <gtest/gtest.h>

#include <functional>

#include "gsl/gsl.h"
#include "gsl/toolkit/container.h"
#include "tests/support/testing.h"

namespace ts = testing_support;

namespace {

using Entries = std::vector<std::pair<std::string, std::string>>;

// Writes a container of the entries at `path`, adding them in the given order.
void Make_Container(const ts::Folder& f, const std::string& path, const Entries& entries) {
  ts::Write(path, ts::One_Entry_Gob(entries[0].first, entries[0].second));
  for (size_t i = 1; i < entries.size(); ++i) {
    ts::Write(f / "piece", ts::One_Entry_Gob(entries[i].first, entries[i].second));
    ASSERT_EQ(GSL_AddGob((f / "piece").c_str(), path.c_str()), 1);
  }
}

// The entry `name` of `container` as a one-entry gob; "" when missing.
std::string Entry_Of(const ts::Folder& f, const std::string& container, const std::string& name) {
  const std::string out = f / "entry";
  return GSL_GetGob(name.c_str(), container.c_str(), out.c_str()) == 1 ? ts::Read(out) : "";
}

std::vector<std::string> Names(const std::string& container) {
  std::vector<std::string> names;
  for (int32_t i = 0; i < gsl::Read_Entry_Count(container); ++i) {
    names.push_back(gsl::Read_Entry_Name(static_cast<uint32_t>(i), container));
  }
  return names;
}

// What the destination holds after replacing, one by one, the source's
// entries not listed in `skipped`: removal, then addition, of each.
std::string Merged_By_Hand(const ts::Folder& f, const std::string& source,
                           const std::string& destination, const std::vector<int>& skipped = {}) {
  const std::string copy = f / "by_hand";
  ts::Write(copy, ts::Read(destination));
  const std::vector<std::string> names = Names(source);
  for (size_t i = 0; i < names.size(); ++i) {
    if (std::find(skipped.begin(), skipped.end(), static_cast<int>(i)) != skipped.end()) continue;
    ts::Write(f / "piece", Entry_Of(f, source, names[i]));
    GSL_RemGob(names[i].c_str(), copy.c_str());
    EXPECT_EQ(GSL_AddGob((f / "piece").c_str(), copy.c_str()), 1);
  }
  return ts::Read(copy);
}

}  // namespace

TEST(Batch, MergeReplacesEntriesOfTheSameName) {
  ts::Folder f;
  const std::string src = f / "src", dst = f / "dst";
  Make_Container(f, src, {{"b.gob", "new b"}, {"d.gob", std::string(40, 'd')}, {"a.gob", "a"}});
  Make_Container(f, dst, {{"c.gob", "old c"}, {"b.gob", "old b, longer"}, {"e.gob", "e"}});
  const std::string expected = Merged_By_Hand(f, src, dst);
  EXPECT_EQ(GSL_Merge(src.c_str(), dst.c_str()), 3);
  EXPECT_EQ(ts::To_Hex(ts::Read(dst)), ts::To_Hex(expected));
  EXPECT_EQ(Names(dst), (std::vector<std::string>{"a.gob", "b.gob", "c.gob", "d.gob", "e.gob"}));
  EXPECT_EQ(Entry_Of(f, dst, "b.gob").substr(64), "new b");
  EXPECT_EQ(Entry_Of(f, dst, "c.gob").substr(64), "old c");

  // A destination that does not exist: nothing is written, the count stays.
  EXPECT_EQ(GSL_Merge(src.c_str(), (f / "none").c_str()), 3);
  EXPECT_FALSE(ts::Exists(f / "none"));
  // A source that cannot be opened gives 0.
  const std::string before = ts::Read(dst);
  EXPECT_EQ(GSL_Merge((f / "none").c_str(), dst.c_str()), 0);
  EXPECT_EQ(ts::Read(dst), before);
}

TEST(Batch, EachBatchWritesItsDestinationOnceOrNotAtAll) {
  ts::Fault_Guard guard;
  ts::Folder f;
  const std::string src = f / "src", dst = f / "dst", list = f / "list";
  Make_Container(f, src, {{"00000a.gob", "new a"}, {"00000b.gob", "new b"}, {"00000c.gob", "c"}});
  Make_Container(f, dst, {{"00000b.gob", "old b"}, {"00000z.gob", "z"}, {"00000c.gob", "c"}});
  ts::Write(list, "00000c.gob\n00000b.gob\n");
  const std::string source = ts::Read(src), start = ts::Read(dst);
  const struct {
    const char* name;
    std::function<int()> run;
    int result;
  } batches[] = {
      {"merge", [&] { return GSL_Merge(src.c_str(), dst.c_str()); }, 3},
      {"split", [&] { return GSL_Split(src.c_str(), dst.c_str()); }, 3},
      {"split list", [&] { return GSL_Split_List(list.c_str(), dst.c_str()); }, 0},
      {"extract list", [&] { return GSL_Extract_List(list.c_str(), src.c_str(), dst.c_str()); }, 1},
  };
  for (const auto& batch : batches) {
    // A second rename would fail: the batch makes only one.
    ts::Write(dst, start);
    platform::Fail_Nth(platform::Op::Rename, 2);
    EXPECT_EQ(batch.run(), batch.result) << batch.name;
    EXPECT_STREQ(GSL_Last_Error(), "") << batch.name;
    const std::string done = ts::Read(dst);
    EXPECT_NE(done, start) << batch.name;
    // When its one rename fails, the destination is as it was, the result
    // is what the batch gives, and the reason names the failure.
    ts::Write(dst, start);
    platform::Fail_Nth(platform::Op::Rename, 1);
    EXPECT_EQ(batch.run(), batch.name == std::string("extract list") ? 0 : batch.result);
    EXPECT_NE(std::string(GSL_Last_Error()).find("cannot rename"), std::string::npos)
        << batch.name << ": " << GSL_Last_Error();
    EXPECT_EQ(ts::Read(dst), start) << batch.name;
    EXPECT_EQ(ts::Read(src), source) << batch.name;
    platform::Clear_Failure();
  }
}

TEST(Batch, SplitRemovesTheSourcesEntries) {
  ts::Folder f;
  const std::string src = f / "src", dst = f / "dst";
  Make_Container(f, dst, {{"a.gob", "a"}, {"b.gob", "bb"}, {"c.gob", "ccc"}});
  const std::string copy = ts::Read(dst);
  ts::Write(src, copy);
  EXPECT_EQ(GSL_Split(src.c_str(), dst.c_str()), 3);
  const std::string emptied = ts::Read(dst);
  EXPECT_EQ(ts::U32_At(emptied, 12), 0u);
  EXPECT_EQ(emptied.size(), 32u);
  EXPECT_EQ(ts::Read(src), copy);  // the source is unchanged

  Make_Container(f, dst, {{"a.gob", "a"}, {"b.gob", "bb"}, {"c.gob", "ccc"}});
  Make_Container(f, src, {{"c.gob", "other"}, {"x.gob", "x"}, {"a.gob", "a"}});
  EXPECT_EQ(GSL_Split(src.c_str(), dst.c_str()), 3);
  // x.gob, the last, is not in the destination: not there to remove, no failure.
  EXPECT_STREQ(GSL_Last_Error(), "");
  EXPECT_EQ(Names(dst), std::vector<std::string>{"b.gob"});
  EXPECT_EQ(Entry_Of(f, dst, "b.gob").substr(64), "bb");
  EXPECT_EQ(GSL_Split((f / "none").c_str(), dst.c_str()), 0);
  // A destination that does not exist is a failure of every removal.
  EXPECT_EQ(GSL_Split(src.c_str(), (f / "none").c_str()), 3);
  EXPECT_NE(std::string(GSL_Last_Error()).find("none"), std::string::npos) << GSL_Last_Error();
}

TEST(Batch, SplitListTakesOnlyLinesOfTenCharacters) {
  ts::Folder f;
  const std::string lib = f / "lib";
  Make_Container(f, lib,
                 {{"000000.gob", "0"},
                  {"000002.gob", "2"},
                  {"000004.gob", "4"},
                  {"00006.gob", "6"},
                  {"000008.gob", "8"}});
  // CR LF and LF line ends; an 11-character line (trailing blank), a
  // 9-character tile name, an empty line, a name in another case, a name
  // the container lacks, and a last line without a line end.
  ts::Write(f / "list",
            "000000.gob\r\n000002.gob \n00006.gob\r\n\r\n000004.GOB\nffffff.gob\n000008.gob");
  EXPECT_EQ(GSL_Split_List((f / "list").c_str(), lib.c_str()), 0);
  EXPECT_EQ(Names(lib), (std::vector<std::string>{"000002.gob", "000004.gob", "00006.gob"}));
  ts::Write(f / "absent", "000002.gob\nffffff.gob\n");
  EXPECT_EQ(GSL_Split_List((f / "absent").c_str(), lib.c_str()), 0);
  EXPECT_STREQ(GSL_Last_Error(), "");  // a listed name the container lacks is no failure
  EXPECT_EQ(Names(lib), (std::vector<std::string>{"000004.gob", "00006.gob"}));
  const std::string before = ts::Read(lib);
  EXPECT_EQ(GSL_Split_List((f / "none").c_str(), lib.c_str()), 0);
  EXPECT_EQ(ts::Read(lib), before);
}

TEST(Batch, ExtractListBuildsASortedContainer) {
  ts::Folder f;
  const std::string src = f / "src", dst = f / "dst";
  Make_Container(f, src,
                 {{"00000a.gob", "aaaa"},
                  {"00000b.gob", std::string(33, 'b')},
                  {"00000c.gob", "c"},
                  {"00000d.gob", "d"}});
  ts::Write(dst, "an old file in the way");
  ts::Write(f / "list", "00000c.gob\r\n00000a.gob\r\n\r\n0000b.gob\n00000b.gob\n");
  EXPECT_EQ(GSL_Extract_List((f / "list").c_str(), src.c_str(), dst.c_str()), 1);
  EXPECT_EQ(Names(dst), (std::vector<std::string>{"00000a.gob", "00000b.gob", "00000c.gob"}));
  // Built as the first entry's gob with the others added in list order.
  ts::Write(f / "expected", Entry_Of(f, src, "00000c.gob"));
  for (const char* name : {"00000a.gob", "00000b.gob"}) {
    ts::Write(f / "piece", Entry_Of(f, src, name));
    ASSERT_EQ(GSL_AddGob((f / "piece").c_str(), (f / "expected").c_str()), 1);
  }
  EXPECT_EQ(ts::To_Hex(ts::Read(dst)), ts::To_Hex(ts::Read(f / "expected")));
}

TEST(Batch, ExtractListStopsAtTheFirstFailure) {
  ts::Folder f;
  const std::string src = f / "src", dst = f / "dst";
  Make_Container(f, src, {{"00000a.gob", "a"}, {"00000b.gob", "b"}});
  struct Case {
    const char* list;
    int result;
    std::vector<std::string> names;  // of the destination afterwards
  };
  const Case cases[] = {
      {"00000a.gob\n00000b.gob\n00000a.gob\n", 0, {"00000a.gob", "00000b.gob"}},  // twice
      {"00000a.gob\nffffff.gob\n00000b.gob\n", 0, {"00000a.gob"}},  // missing later name
  };
  for (const Case& c : cases) {
    ts::Write(f / "list", c.list);
    EXPECT_EQ(GSL_Extract_List((f / "list").c_str(), src.c_str(), dst.c_str()), c.result) << c.list;
    EXPECT_EQ(Names(dst), c.names) << c.list;
  }
  // A missing first name leaves an empty destination.
  ts::Write(f / "list", "ffffff.gob\n00000a.gob\n");
  EXPECT_EQ(GSL_Extract_List((f / "list").c_str(), src.c_str(), dst.c_str()), 0);
  EXPECT_TRUE(ts::Exists(dst));
  EXPECT_EQ(ts::Read(dst), "");
  // No name in the list, or no list: the destination is left alone.
  ts::Write(dst, "untouched");
  ts::Write(f / "list", "short\n00000a.gob \n");
  EXPECT_EQ(GSL_Extract_List((f / "list").c_str(), src.c_str(), dst.c_str()), 0);
  EXPECT_EQ(
      std::string(GSL_Last_Error()),
      "GSL_Extract_List: \"" + f / "list" + "\" names no entry: it has no line of 10 characters");
  EXPECT_EQ(GSL_Extract_List((f / "none").c_str(), src.c_str(), dst.c_str()), 0);
  EXPECT_EQ(ts::Read(dst), "untouched");
}

TEST(Batch, NullArguments) {
  EXPECT_EQ(GSL_Merge(nullptr, "x"), 0);
  EXPECT_EQ(GSL_Split("x", nullptr), 0);
  EXPECT_EQ(GSL_Split_List(nullptr, "x"), 0);
  EXPECT_EQ(GSL_Extract_List("x", "y", nullptr), 0);
}
