// A file's hash is XXH3 of its bytes, however it is computed (with AVX2 on
// the processors that have it): the same as the hash of the bytes held in
// memory, and XXH3's published value for a known input.
#include "platform/hash.h"

#include <gtest/gtest.h>

#include <random>

#include "tests/support/testing.h"

namespace ts = testing_support;

namespace {

TEST(Hash, FileHashIsTheBytesHashAtEverySize) {
  ts::Folder folder;
  std::mt19937 random(7);
  // Sizes around XXH3's internal block and stripe lengths, and past the
  // file hash's read block.
  for (const size_t size :
       {size_t{0}, size_t{1}, size_t{16}, size_t{240}, size_t{241}, size_t{1024}, size_t{1025},
        size_t{65536}, size_t{(1 << 20) + 77}, size_t{3 << 20}}) {
    SCOPED_TRACE(size);
    std::string bytes(size, '\0');
    for (char& c : bytes) c = static_cast<char>(random());
    ts::Write(folder / "f", bytes);
    platform::Content_Hash file;
    ASSERT_TRUE(platform::Hash_File(folder / "f", file));
    EXPECT_EQ(file.size, size);
    EXPECT_EQ(file.hash, platform::Hash_Bytes(bytes));
  }
  // XXH3_64bits of the empty input, seed 0.
  EXPECT_EQ(platform::Hex64(platform::Hash_Bytes("")), "2d06800538d394c2");
}

}  // namespace
