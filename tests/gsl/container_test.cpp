#include "gsl/toolkit/container.h"

#include <gtest/gtest.h>

#include "gsl/gsl.h"
#include "gsl/toolkit/geo.h"
#include "tests/support/testing.h"

namespace ts = testing_support;
using ts::U32_At;

namespace {
// The 50 data bytes expected in each gob made by GSL_Create_Empty_Gob. They give the sizes used
// below: a one-entry gob is 64 + 50 = 114 bytes.
const std::string kPlaceholder = ts::Hex(
    "02 00 0000000000000000000000000000000000000000000000000000"
    "06 00 627269646765 0000 000000000000 f1d8ffff 0000");

// Reads up to the first zero byte, so `offset` must lie inside `bytes` and the name must be
// terminated. In a valid container the names are at 36, 68, 100 and so on.
std::string Name_At(const std::string& bytes, size_t offset) {
  return std::string(bytes.c_str() + offset);
}

// A container file built by hand: entries (name, data), data blocks padded
// to 32 bytes in directory order.
std::string Build(const std::vector<std::pair<std::string, std::string>>& entries) {
  std::string dir, data;
  // 24 header bytes, 32 per record and the eight zero bytes come to 32 * (n + 1), so the first
  // block is aligned without further padding: 64 for one entry, 96 for two.
  const uint32_t start = 32 * (static_cast<uint32_t>(entries.size()) + 1);
  // With no entries the data end stays at 32, which is also the size of the file.
  uint32_t end = start;
  for (size_t i = 0; i < entries.size(); ++i) {
    // Padding goes in before each block except the first, so the last block stays unpadded and the
    // data end equals the file size. With data of 40 and 2 bytes, the first block grows to 64, the
    // second starts at 96 + 64 = 160 and the file ends at 162.
    if (i > 0) data.resize((data.size() + 31) & ~size_t{31}, '\0');
    const uint32_t offset = start + static_cast<uint32_t>(data.size());
    data += entries[i].second;
    end = start + static_cast<uint32_t>(data.size());
    std::string entry(32, '\0');
    const uint32_t len = static_cast<uint32_t>(entries[i].second.size());
    // Fields are little-endian, written byte by byte so that the result does not depend on the
    // host. The length is stored twice with the same value; tests that need the two to differ
    // patch one of them afterwards.
    for (int b = 0; b < 4; ++b) {
      entry[b] = static_cast<char>(offset >> (8 * b));
      entry[4 + b] = entry[8 + b] = static_cast<char>(len >> (8 * b));
    }
    // Replaces as many bytes as the name has, so the record stays 32 bytes long. The zeros left
    // after the name terminate it, which requires a name of at most 19 characters.
    entry.replace(12, entries[i].first.size(), entries[i].first);
    dir += entry;
  }
  std::string header = ts::Hex("4253474941423300 64000000");
  // The order fixes the offsets that the tests read and patch: entry count at 12, data end at 16,
  // and the constant 2560 at 20.
  for (uint32_t v : {static_cast<uint32_t>(entries.size()), end, 2560u}) {
    for (int b = 0; b < 4; ++b) header += static_cast<char>(v >> (8 * b));
  }
  return header + dir + std::string(8, '\0') + data;
}
}  // namespace

// Follows one library through three steps with exact sizes: 114 bytes with one entry, 210 with
// two, and 114 again after a removal.
TEST(Container, WorkedExampleCreateAddRemove) {
  ts::Folder f;
  const std::string a = f / "a.gob", b = f / "b.gob";
  ASSERT_EQ(GSL_Create_Empty_Gob("0a1b2.gob", a.c_str()), 1);
  const std::string empty = ts::Read(a);
  ASSERT_EQ(empty.size(), 114u);
  EXPECT_EQ(empty.substr(0, 24), ts::Hex("4253474941423300 64000000 01000000 72000000 000a0000"));
  EXPECT_EQ(U32_At(empty, 24), 64u);
  EXPECT_EQ(U32_At(empty, 28), 50u);
  EXPECT_EQ(U32_At(empty, 32), 50u);
  // The name field is 20 bytes wide; the nine characters are followed by zeros up to its end at
  // 56.
  EXPECT_EQ(empty.substr(36, 20), std::string("0a1b2.gob") + std::string(11, '\0'));
  EXPECT_EQ(empty.substr(56, 8), std::string(8, '\0'));
  EXPECT_EQ(empty.substr(64), kPlaceholder);

  ASSERT_EQ(GSL_Create_Empty_Gob("0a1b3.gob", b.c_str()), 1);
  ASSERT_EQ(GSL_AddGob(b.c_str(), a.c_str()), 1);
  const std::string two = ts::Read(a);
  // The second record moves the first block from 64 to 96, where it ends at 146. Padding takes
  // that to 160, and the new 50-byte block ends at 210.
  ASSERT_EQ(two.size(), 210u);
  EXPECT_EQ(U32_At(two, 12), 2u);
  EXPECT_EQ(U32_At(two, 16), 210u);
  EXPECT_EQ(Name_At(two, 36), "0a1b2.gob");
  EXPECT_EQ(U32_At(two, 24), 96u);
  EXPECT_EQ(Name_At(two, 68), "0a1b3.gob");
  EXPECT_EQ(U32_At(two, 56), 160u);
  // From 88 to 160 lie the eight zero bytes, the first block's 50 bytes and 14 bytes of padding.
  // The old block therefore moved without changing.
  EXPECT_EQ(two.substr(88, 72), empty.substr(56) + std::string(14, '\0'));
  EXPECT_EQ(two.substr(160), kPlaceholder);

  ASSERT_EQ(GSL_RemGob("0a1b2.gob", a.c_str()), 1);
  const std::string back = ts::Read(a);
  // Removal undoes both kinds of growth: the record's 32 bytes go, and the remaining block moves
  // from 160 back to 64, giving 64 + 50 = 114.
  ASSERT_EQ(back.size(), 114u);
  EXPECT_EQ(U32_At(back, 16), 114u);
  EXPECT_EQ(Name_At(back, 36), "0a1b3.gob");
  EXPECT_EQ(back.substr(56), empty.substr(56));
}

// Sorting is by raw byte, so '0' comes before 'A' and 'A' before 'a'. A comparison that ignored
// case would take A0000.gob and a0000.gob for the same name and refuse the second.
TEST(Container, InsertionKeepsTheDirectorySortedByByteValue) {
  ts::Folder f;
  const std::string lib = f / "lib";
  ts::Write(lib, Build({{"0ffff.gob", "A"}, {"a0000.gob", "B"}}));
  ASSERT_EQ(GSL_Create_Empty_Gob("00000.gob", (f / "first").c_str()), 1);
  ASSERT_EQ(GSL_Create_Empty_Gob("A0000.gob", (f / "upper").c_str()), 1);
  ASSERT_EQ(GSL_AddGob((f / "first").c_str(), lib.c_str()), 1);
  ASSERT_EQ(GSL_AddGob((f / "upper").c_str(), lib.c_str()), 1);
  const std::string bytes = ts::Read(lib);
  EXPECT_EQ(Name_At(bytes, 36), "00000.gob");
  EXPECT_EQ(Name_At(bytes, 68), "0ffff.gob");
  EXPECT_EQ(Name_At(bytes, 100), "A0000.gob");
  EXPECT_EQ(Name_At(bytes, 132), "a0000.gob");
  // The first name's data went to the end of the data area, after the others.
  EXPECT_GT(U32_At(bytes, 24), U32_At(bytes, 56));
  // Directory order and data order now differ, so extraction has to follow the record's offset and
  // not the entry's position. The result must equal the original one-entry gob byte for byte.
  ASSERT_EQ(GSL_GetGob("00000.gob", lib.c_str(), (f / "out").c_str()), 1);
  EXPECT_EQ(ts::Read(f / "out"), ts::Read(f / "first"));
}

// The name alone decides: the library's entry holds "xyz" while the added gob holds other data,
// and the addition is still refused instead of replacing it.
TEST(Container, AddingAnExistingNameChangesNothing) {
  ts::Folder f;
  ts::Write(f / "lib", Build({{"0a1b2.gob", "xyz"}}));
  const std::string before = ts::Read(f / "lib");
  ASSERT_EQ(GSL_Create_Empty_Gob("0a1b2.gob", (f / "g").c_str()), 1);
  EXPECT_EQ(GSL_AddGob((f / "g").c_str(), (f / "lib").c_str()), 0);
  EXPECT_EQ(ts::Read(f / "lib"), before);
}

TEST(Container, EmptyContainersTakeEntriesAtOffset64) {
  ts::Folder f;
  ASSERT_EQ(GSL_Create_Empty_Gob("0a1b2.gob", (f / "lib").c_str()), 1);
  ASSERT_EQ(GSL_RemGob("0a1b2.gob", (f / "lib").c_str()), 1);
  const std::string emptied = ts::Read(f / "lib");
  ASSERT_EQ(emptied.size(), 32u);
  EXPECT_EQ(U32_At(emptied, 12), 0u);
  EXPECT_EQ(U32_At(emptied, 16), 32u);  // lowered to the end of the file
  // Both values lie below 64, where the first block must go once the directory has a record.
  // Appending at the stored data end would put the data inside the directory, so an empty
  // container must become an exact copy of the added gob.
  for (const uint32_t data_end : {1u, 32u}) {
    std::string container = emptied;
    container[16] = static_cast<char>(data_end);
    ts::Write(f / "lib", container);
    ASSERT_EQ(GSL_Create_Empty_Gob("0a1b3.gob", (f / "g").c_str()), 1);
    ASSERT_EQ(GSL_AddGob((f / "g").c_str(), (f / "lib").c_str()), 1);
    const std::string one = ts::Read(f / "lib");
    EXPECT_EQ(one, ts::Read(f / "g")) << data_end;
  }
}

TEST(Container, RemovingAMiddleBlockMovesLaterBlocksDown) {
  ts::Folder f;
  const std::string d1(40, '1'), d2(10, '2'), d3(5, '3');
  ts::Write(f / "lib", Build({{"a.gob", d1}, {"b.gob", d2}, {"c.gob", d3}}));
  ASSERT_EQ(GSL_RemGob("b.gob", (f / "lib").c_str()), 1);
  // The blocks start at 128, 192 and 224 before the removal. Dropping one record and b's 32-byte
  // block leaves them at 96 and 160, just as if b.gob had never been added.
  EXPECT_EQ(ts::Read(f / "lib"), Build({{"a.gob", d1}, {"c.gob", d3}}));
  // Removing the last block lowers the data end to the end of the file, which
  // keeps the padding of the block before it.
  ASSERT_EQ(GSL_RemGob("c.gob", (f / "lib").c_str()), 1);
  // The block runs from 64 to 104 and its 24 bytes of padding reach 128. Build would record 104 as
  // the data end, so the field is set to the file size; 128 fits in its lowest byte.
  std::string one = Build({{"a.gob", d1}}) + std::string(24, '\0');
  one[16] = static_cast<char>(one.size());
  EXPECT_EQ(ts::Read(f / "lib"), one);
}

// Entries of every size a copy treats its own way: blocks read a few at a
// time, runs of them copied whole, and entries of megabytes copied by the
// system while the new copy is handed to the disk as it grows.
TEST(Container, EntriesOfAnySizeAreCopiedByteForByte) {
  ts::Folder f;
  std::vector<std::pair<std::string, std::string>> entries;
  const size_t sizes[] = {1, 70000, 300000, 9500000, 200000, 33, 1200000, 17, 5};
  uint32_t seed = 7;
  for (size_t i = 0; i < sizeof sizes / sizeof sizes[0]; ++i) {
    std::string data(sizes[i], '\0');
    for (char& c : data) c = static_cast<char>((seed = seed * 1103515245 + 12345) >> 16);
    entries.push_back({"e" + std::to_string(i) + ".gob", data});
  }
  const auto without = [&](size_t k) {
    auto kept = entries;
    kept.erase(kept.begin() + static_cast<std::ptrdiff_t>(k));
    return kept;
  };
  // Removing the first and the middle entries moves every later block down.
  for (const size_t k : {size_t{0}, size_t{3}, size_t{5}}) {
    ts::Write(f / "lib", Build(entries));
    ASSERT_EQ(GSL_RemGob(entries[k].first.c_str(), (f / "lib").c_str()), 1) << GSL_Last_Error();
    EXPECT_EQ(ts::Read(f / "lib"), Build(without(k))) << entries[k].first;
  }
  // Added as the last entry, the gob's data is copied after the others.
  const auto last = without(entries.size() - 1);
  ts::Write(f / "lib", Build(last));
  ts::Write(f / "one", Build({entries.back()}));
  ASSERT_EQ(GSL_AddGob((f / "one").c_str(), (f / "lib").c_str()), 1) << GSL_Last_Error();
  EXPECT_EQ(ts::Read(f / "lib"), Build(entries));
}

// Zero bytes stand in only for the padding after the last block; an entry
// that would need them to reach its length is refused, nothing written.
TEST(Container, AnEntryEndingBeyondTheFileIsRefused) {
  ts::Folder f;
  std::string lib = Build({{"a.gob", std::string(100, 'a')}});
  // The record and the data end still say 164 while the file now stops at 134, so the last 30
  // bytes of the entry do not exist.
  lib.resize(lib.size() - 30);
  ts::Write(f / "lib", lib);
  EXPECT_EQ(GSL_GetGob("a.gob", (f / "lib").c_str(), (f / "out").c_str()), 0);
  EXPECT_FALSE(ts::Exists(f / "out"));
  EXPECT_NE(std::string(GSL_Last_Error()).find("beyond the end of the file"), std::string::npos)
      << GSL_Last_Error();
}

TEST(Container, MissingNamesAndUnreadableFiles) {
  ts::Folder f;
  ts::Write(f / "lib", Build({{"a.gob", "x"}}));
  const std::string before = ts::Read(f / "lib");
  // A missing name and an unreadable container both give 0 but differ on disk: the first leaves an
  // empty output file, the second creates none. A caller cannot take the existence of the output
  // as success.
  EXPECT_EQ(GSL_GetGob("b.gob", (f / "lib").c_str(), (f / "out").c_str()), 0);
  EXPECT_TRUE(ts::Exists(f / "out"));
  EXPECT_EQ(ts::Read(f / "out"), "");
  EXPECT_EQ(GSL_RemGob("b.gob", (f / "lib").c_str()), 0);
  EXPECT_EQ(GSL_RemGob("A.gob", (f / "lib").c_str()), 0);  // case matters
  EXPECT_EQ(ts::Read(f / "lib"), before);
  EXPECT_EQ(GSL_GetGob("a.gob", (f / "none").c_str(), (f / "out2").c_str()), 0);
  EXPECT_FALSE(ts::Exists(f / "out2"));
  EXPECT_EQ(GSL_AddGob((f / "none").c_str(), (f / "lib").c_str()), 0);
  EXPECT_EQ(ts::Read(f / "lib"), before);
}

TEST(Container, MalformedInputIsRefusedWithNothingWritten) {
  ts::Folder f;
  std::string lib = Build({{"a.gob", "x"}});
  // Nine records would need 24 + 9 * 32 = 312 bytes, but the file has 65.
  lib[12] = 9;  // nine entries claimed: the directory runs past the file
  ts::Write(f / "lib", lib);
  ASSERT_EQ(GSL_Create_Empty_Gob("b.gob", (f / "g").c_str()), 1);
  EXPECT_EQ(GSL_AddGob((f / "g").c_str(), (f / "lib").c_str()), 0);
  EXPECT_EQ(GSL_RemGob("a.gob", (f / "lib").c_str()), 0);
  EXPECT_EQ(GSL_GetGob("a.gob", (f / "lib").c_str(), (f / "out").c_str()), 0);
  EXPECT_FALSE(ts::Exists(f / "out"));
  EXPECT_EQ(ts::Read(f / "lib"), lib);
  ts::Write(f / "short", "BSGIAB3");
  EXPECT_EQ(GSL_RemGob("a.gob", (f / "short").c_str()), 0);

  // Twenty characters would fill the name field and leave no room for the terminating zero, so 19
  // is the longest name accepted.
  const std::string long_name(20, 'n');
  EXPECT_EQ(GSL_Create_Empty_Gob(long_name.c_str(), (f / "n").c_str()), 0);
  EXPECT_EQ(GSL_GetGob(long_name.c_str(), (f / "g").c_str(), (f / "n").c_str()), 0);
  EXPECT_FALSE(ts::Exists(f / "n"));
  EXPECT_EQ(GSL_Create_Empty_Gob(std::string(19, 'n').c_str(), (f / "n").c_str()), 1);
  std::string unterminated = ts::Read(f / "g");
  // Fills all 20 bytes of the name field, so no terminator is left inside it.
  unterminated.replace(36, 20, long_name);
  ts::Write(f / "bad", unterminated);
  // The library is made valid again, so the refusal below can only come from the gob's
  // unterminated name.
  ts::Write(f / "lib", Build({{"a.gob", "x"}}));
  EXPECT_EQ(GSL_AddGob((f / "bad").c_str(), (f / "lib").c_str()), 0);

  EXPECT_EQ(GSL_Create_Empty_Gob(nullptr, (f / "n").c_str()), 0);
  EXPECT_EQ(GSL_GetGob("a.gob", nullptr, nullptr), 0);
  EXPECT_EQ(GSL_AddGob(nullptr, (f / "lib").c_str()), 0);
  EXPECT_EQ(GSL_RemGob("a.gob", nullptr), 0);
}

TEST(Container, EntryCountAndNames) {
  ts::Folder f;
  ts::Write(f / "lib", Build({{"a.gob", "x"}, {"bb.gob", "y"}}));
  // Entry indexes start at 0. A file that cannot be read counts 0 entries, the same answer as for
  // an empty container.
  EXPECT_EQ(gsl::Read_Entry_Count(f / "lib"), 2);
  EXPECT_EQ(gsl::Read_Entry_Count(f / "none"), 0);
  EXPECT_EQ(gsl::Read_First_Entry_Name(f / "lib"), "a.gob");
  EXPECT_EQ(gsl::Read_Entry_Name(1, f / "lib"), "bb.gob");
}

TEST(Container, ReplaceEntryGivesTheBytesOfRemovalThenAddition) {
  ts::Folder f;
  std::string tail_bytes = Build({{"a.gob", std::string(33, 'a')},
                                  {"m.gob", std::string(7, 'm')},
                                  {"z.gob", std::string(64, 'z')}});
  // These bytes lie beyond the recorded data end. The one-step replacement has to treat them
  // exactly as removal followed by addition does.
  tail_bytes += "left over past the data end";
  ts::Write(f / "new", Build({{"m.gob", std::string(90, 'M')}}));
  // Covers a middle entry with short neighbours, a container with leftover bytes at its end, and a
  // sole entry, whose removal passes through an empty container.
  for (const std::string& start : {Build({{"a.gob", "1"}, {"m.gob", "22"}, {"z.gob", "333"}}),
                                   tail_bytes, Build({{"m.gob", "only"}})}) {
    ts::Write(f / "two_step", start);
    ts::Write(f / "one_step", start);
    GSL_RemGob("m.gob", (f / "two_step").c_str());
    ASSERT_EQ(GSL_AddGob((f / "new").c_str(), (f / "two_step").c_str()), 1);
    ASSERT_EQ(gsl::Replace_Entry("m.gob", f / "new", f / "one_step"), 1);
    EXPECT_EQ(ts::To_Hex(ts::Read(f / "one_step")), ts::To_Hex(ts::Read(f / "two_step")));
  }
}

TEST(Container, AFailedReplacementLeavesTheContainerUnchanged) {
  ts::Fault_Guard guard;
  ts::Folder f;
  const std::string start = Build({{"a.gob", "1"}, {"m.gob", "22"}});
  ts::Write(f / "new", Build({{"m.gob", "replaced"}}));
  // Fails the first use of each file operation in turn, so the replacement is interrupted at
  // several stages of writing the new container.
  for (platform::Op op :
       {platform::Op::Create, platform::Op::Write, platform::Op::Flush, platform::Op::Rename}) {
    ts::Write(f / "lib", start);
    platform::Fail_Nth(op, 1);
    EXPECT_EQ(gsl::Replace_Entry("m.gob", f / "new", f / "lib"), 0);
    platform::Clear_Failure();
    EXPECT_EQ(ts::Read(f / "lib"), start);
    // The folder must hold just the two original files, which shows that no partly written
    // temporary file is left after the failure.
    EXPECT_EQ(ts::List(f.path()), (std::vector<std::string>{"lib", "new"}));
  }
}

namespace {

// Sets the 32-bit field at `offset` of `bytes`.
std::string With_U32(std::string bytes, size_t offset, uint32_t value) {
  // Takes `bytes` by value, so the shared valid container is not altered and calls can be nested
  // to patch several fields. The field is little-endian, as in Build.
  std::string field;
  for (int b = 0; b < 4; ++b) field += static_cast<char>(value >> (8 * b));
  bytes.replace(offset, 4, field);
  return bytes;
}

// Copies the message into a string, so the tests compare text instead of pointers and can search
// it.
std::string Last_Error() {
  return GSL_Last_Error();
}

}  // namespace

// Each malformed container is refused by every routine that reads it, with
// the file byte-identical, nothing else written and the reason naming it.
TEST(Container, MalformedContainersAreRefusedByEveryReader) {
  // The blocks are at 96 to 136 and 160 to 162. The first record has its offset at 24 and lengths
  // at 28 and 32; the second has them at 56, 60 and 64.
  const std::string good = Build({{"a.gob", std::string(40, 'a')}, {"b.gob", "bb"}});
  struct Case {
    const char* what;
    std::string bytes;
    // Part of the expected message, which ties each refusal to the intended check and not to some
    // other fault of the same bytes.
    const char* reason;
  };
  // Each case is built to break one rule. For example, b.gob with both lengths 40 ends at 200:
  // inside the 226-byte file but past the data end of 162. A second length of 70 takes a.gob to
  // 166, past b.gob's start at 160.
  const Case cases[] = {
      {"wrong magic", "XSGIAB3" + good.substr(7), "does not start with"},
      {"count past the file", With_U32(good, 12, 0x10000000), "runs beyond the file"},
      {"data end past the file", With_U32(good, 16, 5000), "beyond the end of the file"},
      {"data end in the directory", With_U32(Build({}), 16, 0), "inside its directory"},
      {"offset in the directory", With_U32(good, 24, 64), "starts inside the directory"},
      {"unaligned offset", With_U32(good, 24, 97), "multiple of 32"},
      {"first length past the file", With_U32(good, 60, 0xFFFFFFF0), "ends beyond the file"},
      {"second length past the file", With_U32(good, 64, 200), "ends beyond the file"},
      {"length past the data end", With_U32(With_U32(good + std::string(64, '\0'), 60, 40), 64, 40),
       "beyond the data end"},
      {"overlapping blocks", With_U32(good, 56, 96), "overlap"},
      // Removing b.gob would leave a's second length pointing past the end.
      {"second length into the next block",
       With_U32(Build({{"a.gob", std::string(40, 'a')}, {"b.gob", std::string(60, 'b')}}), 32, 70),
       "overlap"},
      {"short header", "BSGIAB3", "too short"},
  };
  ts::Folder f;
  const std::string lib = f / "lib", gob = f / "g", out = f / "out", list = f / "list";
  ASSERT_EQ(GSL_Create_Empty_Gob("00000.gob", gob.c_str()), 1);
  // The line has exactly ten characters, the length that list routines accept, so the extraction
  // gets as far as reading the container.
  ts::Write(list, "a.gob00000\n");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ts::Write(lib, c.bytes);
    // The routine has already run when this is entered, since its result is the argument. The
    // lambda then checks what it left behind; `out` must not exist after any of the calls.
    const auto refused = [&](int result) {
      EXPECT_EQ(result, 0);
      EXPECT_NE(Last_Error().find(c.reason), std::string::npos) << Last_Error();
      EXPECT_NE(Last_Error().find(lib), std::string::npos) << Last_Error();
      EXPECT_EQ(ts::Read(lib), c.bytes);
      EXPECT_FALSE(ts::Exists(out));
    };
    refused(GSL_GetGob("a.gob", lib.c_str(), out.c_str()));
    refused(GSL_AddGob(gob.c_str(), lib.c_str()));
    refused(GSL_RemGob("a.gob", lib.c_str()));
    // The damaged container is tried both as destination and as source of a merge, because either
    // one has to be read before anything is written.
    refused(GSL_Merge(gob.c_str(), lib.c_str()));
    refused(GSL_Merge(lib.c_str(), out.c_str()));
    refused(GSL_Split(lib.c_str(), gob.c_str()));
    refused(GSL_Add_Facility(lib.c_str(), "bridge", "x1", 0, 0, 0, 0));
    refused(GSL_Remove_Facility(lib.c_str(), "bridge", "x1", 0, 0));
    refused(GSL_Extract_Layout("a.gob", lib.c_str(), out.c_str()));
    refused(GSL_Extract_List(list.c_str(), lib.c_str(), out.c_str()));
    // As the gob of an addition it is refused as well.
    ts::Write(out + "lib", good);
    ts::Write(gob + "2", c.bytes);
    EXPECT_EQ(GSL_AddGob((gob + "2").c_str(), (out + "lib").c_str()), 0);
    EXPECT_EQ(ts::Read(out + "lib"), good);
    EXPECT_NE(Last_Error().find(gob + "2"), std::string::npos) << Last_Error();
  }
}

// The cases of the report: one wrong entry length in a 114-byte library, and
// a data end below the last entry's block.
TEST(Container, WrongLengthsAndDataEndsWriteNothing) {
  ts::Folder f;
  const std::string lib = f / "lib", gob = f / "gob";
  // Named from the same coordinates as the facility added below, so the damaged record belongs to
  // the tile that the addition is for.
  const std::string tile = gsl::Tile_Gob_Name(51.5, -0.1);
  ASSERT_EQ(GSL_Create_Empty_Gob(tile.c_str(), lib.c_str()), 1);
  const std::string wrong = With_U32(ts::Read(lib), 28, 0xFFFFFF00);
  ts::Write(lib, wrong);
  EXPECT_EQ(GSL_Add_Facility(lib.c_str(), "airbase", "kv1", 51.5, -0.1, 10, 0), 0);
  EXPECT_EQ(ts::Read(lib), wrong);
  EXPECT_EQ(GSL_RemGob(tile.c_str(), lib.c_str()), 0);
  EXPECT_EQ(ts::Read(lib), wrong);
  EXPECT_EQ(GSL_GetGob(tile.c_str(), lib.c_str(), gob.c_str()), 0);
  EXPECT_FALSE(ts::Exists(gob));

  // A gob whose entry is not at 64, or whose lengths differ, is no
  // one-entry gob: adding it would take the wrong bytes.
  ts::Write(lib, Build({{"a.gob", "x"}}));
  const std::string one = ts::One_Entry_Gob("b.gob", std::string(40, 'b'));
  // The first gob has lengths 39 and 40; the second places its entry at 96 instead of 64.
  for (const std::string& bad : {With_U32(one, 28, 39), With_U32(With_U32(one, 16, 120), 24, 96)}) {
    ts::Write(gob, bad);
    EXPECT_EQ(GSL_AddGob(gob.c_str(), lib.c_str()), 0);
    EXPECT_NE(Last_Error().find("one-entry gob"), std::string::npos) << Last_Error();
  }
  EXPECT_EQ(ts::Read(lib), Build({{"a.gob", "x"}}));
}

// A data end lowered by the whole last block when it was removed (as older
// tools did) leaves the block before it reaching past the data end; such a
// library is still edited, and every edit keeps every entry's bytes.
TEST(Container, ADataEndLoweredByAWholeBlockIsStillEdited) {
  ts::Folder f;
  const std::string lib = f / "lib", out = f / "out";
  const std::string a(40, 'a');
  // What removing a 3-byte last block c.gob by its whole block left behind.
  const std::string bytes = With_U32(Build({{"a.gob", a}}) + std::string(24, '\0'), 16, 99);
  ts::Write(lib, bytes);
  ASSERT_EQ(GSL_Create_Empty_Gob("b.gob", (f / "g").c_str()), 1);
  ASSERT_EQ(GSL_Create_Empty_Gob("c.gob", (f / "h").c_str()), 1);
  // c.gob is added before b.gob, so the second addition inserts a record in the middle of the
  // directory while its data goes last. New data placed at 99 would overwrite the last five bytes
  // of a.gob.
  ASSERT_EQ(GSL_AddGob((f / "h").c_str(), lib.c_str()), 1);
  ASSERT_EQ(GSL_AddGob((f / "g").c_str(), lib.c_str()), 1);
  EXPECT_EQ(gsl::Container_Fault(ts::Read(lib)), "");
  ASSERT_EQ(GSL_RemGob("c.gob", lib.c_str()), 1);
  EXPECT_EQ(gsl::Container_Fault(ts::Read(lib)), "");
  ASSERT_EQ(GSL_GetGob("a.gob", lib.c_str(), out.c_str()), 1);
  EXPECT_EQ(ts::Read(out), ts::One_Entry_Gob("a.gob", a));
  ASSERT_EQ(GSL_GetGob("b.gob", lib.c_str(), out.c_str()), 1);
  EXPECT_EQ(ts::Read(out), ts::Read(f / "g"));
}

// Every byte of the header and directory of a three-entry container set to
// 0x00 and 0xFF and each of its bits flipped: every routine either refuses,
// with the file byte-identical and a reason, or leaves a valid container no
// larger than its inputs allow.
struct ContainerSweep : ts::Sweep_Part {};

TEST_P(ContainerSweep, SweepOfMalformedHeadersAndDirectories) {
  const std::string good =
      Build({{"00001.gob", std::string(50, '1')}, {"00002.gob", "22"}, {"00003.gob", "3"}});
  ts::Folder f;
  const std::string lib = f / "lib", gob = f / "gob", out = f / "out";
  ASSERT_EQ(GSL_Create_Empty_Gob("00000.gob", gob.c_str()), 1);
  const std::string added = ts::Read(gob);
  const size_t head = 24 + 3 * 32;
  int refusals = 0, edits = 0;
  for (size_t at = 0; at < head; ++at) {
    if (!Mine(static_cast<long long>(at))) continue;
    std::vector<char> values = {'\0', '\xFF'};
    for (int bit = 0; bit < 8; ++bit) values.push_back(static_cast<char>(good[at] ^ (1 << bit)));
    for (const char value : values) {
      std::string bytes = good;
      bytes[at] = value;
      if (bytes == good) continue;
      SCOPED_TRACE("byte " + std::to_string(at) + " = " + ts::To_Hex(std::string(1, value)));
      const bool valid = gsl::Container_Fault(bytes).empty();
      const auto check = [&](int result, const std::string& written, uint64_t bound) {
        const std::string now = ts::Read(written);
        if (result == 0) {
          ++refusals;
          EXPECT_NE(Last_Error(), "");
          if (written == lib) {
            EXPECT_EQ(now, bytes);
          }
        } else {
          ++edits;
          EXPECT_TRUE(valid) << gsl::Container_Fault(bytes);
          EXPECT_EQ(gsl::Container_Fault(now), "");
          EXPECT_LE(now.size(), bound);
        }
      };
      ts::Write(lib, bytes);
      check(GSL_AddGob(gob.c_str(), lib.c_str()), lib, bytes.size() + 63 + added.size());
      ts::Write(lib, bytes);
      check(GSL_RemGob("00002.gob", lib.c_str()), lib, bytes.size());
      ts::Write(lib, bytes);
      check(GSL_GetGob("00001.gob", lib.c_str(), out.c_str()), out, bytes.size() + 64);
      if (!valid) {
        EXPECT_EQ(ts::Read(lib), bytes);
      }
    }
  }
  // Both outcomes occur: the sweep does not pass by refusing everything.
  EXPECT_GT(refusals, 0);
  EXPECT_GT(edits, 0);
}
INSTANTIATE_TEST_SUITE_P(Parts, ContainerSweep, ts::Sweep_Parts());
