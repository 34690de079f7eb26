#include "gsl/toolkit/lookup.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "gsl/gsl.h"
#include "tests/gsl/facility_records.h"
#include "tests/support/testing.h"

namespace ts = testing_support;
using facility_records::Library;
using facility_records::Record;

TEST(Lookup, ReadsTheNameOfAPlacedFacility) {
  ts::Folder game;
  // The library folder is named in another case than the lookup uses.
  facility_records::Write_Library(
      game, Library(Record("bridge", "") + Record("airbase_triple_1", "kv501") + "\0\0"));
  char name[64] = "untouched";
  EXPECT_EQ(GSL_Get_Facility_Name(game.path().c_str(), "kv501", name), 16);
  EXPECT_STREQ(name, "airbase_triple_1");
  // The game folder without its trailing backslash gets one.
  std::string folder = game.path();
  folder.pop_back();
  EXPECT_EQ(GSL_Get_Facility_Name(folder.c_str(), "kv501", name), 16);
}

TEST(Lookup, FindsTheFirstOccurrenceFollowedByAZeroByte) {
  ts::Folder f;
  const std::string real = Record("airbase_triple_1", "kv501");
  struct Case {
    const char* what;
    std::string data;
    const char* id;
    int64_t expected;  // offset in `data`, or -1
  };
  const Case cases[] = {
      {"plain record", real, "kv501", 48},
      {"longer ID first", Record("x", "kv5010") + real, "kv501", 49 + 48},
      {"ID text inside a name first", std::string("kv501x") + real, "kv501", 6 + 48},
      {"inside a partial match", std::string("kkkv5") + '\0', "kkv5", 1},
      {"ID then end of file", "abckv501", "kv501", -1},
      {"different case", real, "KV501", -1},
      {"empty ID", real, "", -1},
  };
  for (const Case& c : cases) {
    ts::Write(f / "lib", Library(c.data));
    const int64_t expected = c.expected < 0 ? gsl::kNotFound : 64 + c.expected;
    EXPECT_EQ(gsl::Find_Facility_ID(f / "lib", c.id), expected) << c.what;
  }
  // Bytes before offset 64 are never examined.
  std::string early = Library(std::string("kv501") + '\0');
  early.replace(10, 6, std::string("kv501") + '\0');
  ts::Write(f / "lib", early);
  EXPECT_EQ(gsl::Find_Facility_ID(f / "lib", "kv501"), 64);
  ts::Write(f / "lib", std::string(60, 'x') + "kv501" + '\0');
  EXPECT_EQ(gsl::Find_Facility_ID(f / "lib", "kv501"), gsl::kNotFound);
  EXPECT_EQ(gsl::Find_Facility_ID(f / "missing", "kv501"), gsl::kNotFound);
}

TEST(Lookup, FindsAnIdAcrossTheReadBlocks) {
  ts::Folder f;
  // The ID (at filler + 48 after the search start) cut by a block end in
  // every way, for blocks of 64 KiB and 256 KiB; the filler is made of
  // partial matches, which a search must not stumble over.
  std::vector<size_t> fillers;
  for (const size_t block : {size_t{1} << 16, size_t{1} << 18}) {
    for (size_t cut = 0; cut <= 7; ++cut) fillers.push_back(block - 48 - cut);
    fillers.push_back(3 * block + 1);
  }
  for (const size_t filler : fillers) {
    std::string partial;
    while (partial.size() < filler) partial += "kv50kkv5";
    partial.resize(filler);
    ts::Write(f / "lib", Library(partial + Record("airbase_triple_1", "kv501")));
    EXPECT_EQ(gsl::Find_Facility_ID(f / "lib", "kv501"), static_cast<int64_t>(64 + filler + 48))
        << filler;
  }
}

TEST(Lookup, NamesThatCannotBeReadLeaveTheBufferUnchanged) {
  ts::Folder game;
  char name[64];
  const auto Lookup = [&](const std::string& data, const char* id) {
    facility_records::Write_Library(game, Library(data));
    strcpy(name, "untouched");
    return GSL_Get_Facility_Name(game.path().c_str(), id, name);
  };
  EXPECT_EQ(Lookup(Record("airbase_triple_1", "kv501"), "kv502"), 0);
  EXPECT_STREQ(name, "untouched");
  // A name of 63 characters is the longest the 64-byte backward read ends.
  EXPECT_EQ(Lookup(Record(std::string(63, 'n'), "kv501"), "kv501"), 63);
  EXPECT_EQ(std::string(name), std::string(63, 'n'));
  // No zero byte within 64 bytes in front of the ID: nothing is written.
  std::string no_zero = std::string(70, 'n') + Record("x", "kv501").substr(29);
  no_zero[70] = 'n';  // the name length's high byte, so no zero byte ends the name
  EXPECT_EQ(Lookup(no_zero, "kv501"), 0);
  EXPECT_STREQ(name, "untouched");
  strcpy(name, "untouched");
  EXPECT_EQ(GSL_Get_Facility_Name((game / "none\\").c_str(), "kv501", name), 0);
  EXPECT_STREQ(name, "untouched");
  EXPECT_EQ(GSL_Get_Facility_Name(nullptr, "kv501", name), 0);
  EXPECT_EQ(GSL_Get_Facility_Name(game.path().c_str(), "kv501", nullptr), 0);
}

TEST(Lookup, FindsWhatAPlainSearchFindsInBytesFullOfPartialMatches) {
  ts::Folder f;
  std::mt19937 random(7);
  const char alphabet[] = {'k', '\0', 'v', '5', 'x'};
  for (int round = 0; round < 150; ++round) {
    // Up to three read blocks of bytes from two to five letters, the zero
    // byte among them, and an ID of the other letters.
    std::string bytes(random() % (3 << 18), '\0');
    const uint32_t letters = 2 + random() % 4;
    for (char& c : bytes) c = alphabet[random() % letters];
    std::string id(1 + random() % 6, 'k');
    for (char& c : id) c = "kv5"[random() % 3];
    ts::Write(f / "lib", bytes);
    const size_t expected = bytes.size() < 64 ? std::string::npos : bytes.find(id + '\0', 64);
    EXPECT_EQ(gsl::Find_Facility_ID(f / "lib", id),
              expected == std::string::npos ? gsl::kNotFound : static_cast<int64_t>(expected))
        << "round " << round << ", ID " << id;
  }
}
