// The batch operations against their one-by-one forms, which write the
// destination after every entry: over random containers and lists, well
// formed and malformed, both give the same result, the same reason and the
// same bytes in every file.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>
#ifndef _WIN32
#include <unistd.h>
#endif

#include "gsl/gsl.h"
#include "gsl/internal/api.h"
#include "gsl/internal/batch.h"
#include "platform/folder.h"
#include "platform/link.h"
#include "platform/path.h"
#include "tests/gsl/random_gobs.h"
#include "tests/support/testing.h"

namespace ts = testing_support;

namespace {

// The cases write thousands of files, each pushed to the disk: in a folder
// in memory where the system has one, the test takes seconds, not minutes.
class Case_Folders {
 public:
  Case_Folders() {
#ifndef _WIN32
    if (platform::Is_Folder("/dev/shm") &&
        platform::Make_Unique_Folder("/dev/shm", "gsl-batch-test-", made_)) {
      path_ = made_ + "/";
      return;
    }
#endif
    path_ = fallback_.path();
  }
  ~Case_Folders() {
    if (!made_.empty()) platform::Remove_Tree(made_);
  }
  std::string operator/(const std::string& name) const {
    return path_ + name;
  }

 private:
  ts::Folder fallback_;
  std::string made_, path_;
};

// Under Wine every file written is pushed to the disk, a few milliseconds
// each: fewer cases there, the native builds run them all.
#ifdef _WIN32
constexpr uint32_t kSeeds = 40;
#else
constexpr uint32_t kSeeds = 300;
#endif

// The files of one case, in a folder of their own.
struct Files {
  std::string folder, source, destination, list;
};

Files Place(const std::string& folder, const std::string& source, const std::string* destination,
            const std::string& list) {
  ts::Make_Folder(folder);
  Files files{folder, folder + "src.gob", folder + "dst.gob", folder + "names.txt"};
  ts::Write(files.source, source);
  if (destination != nullptr) ts::Write(files.destination, *destination);
  ts::Write(files.list, list);
  return files;
}

// Everything a run leaves: result, reason (with the folder's name taken
// out) and every file of the folder.
std::string Outcome(int result, const Files& files) {
  std::string reason = GSL_Last_Error();
  // As given, and as the system spells it (the reasons of the locks).
  for (const std::string& folder : {files.folder, platform::Native_Path(files.folder)}) {
    for (size_t at; (at = reason.find(folder)) != std::string::npos;) {
      reason.replace(at, folder.size(), "<folder>");
    }
  }
  std::string out = "result " + std::to_string(result) + "\nreason " + reason + "\n";
  for (const std::string& name : ts::List(files.folder)) {
    out += name + ": " + ts::Read(files.folder + name) + "\n";
  }
  return out;
}

using Routine = std::function<int(const Files&)>;

struct Pair {
  const char* name;
  Routine batch, one_by_one;
};

// The reference runs inside the same boundary as the exported routine, so
// that its reasons are formed the same way.
template <typename Body>
int As_Exported(const char* routine, Body&& body, gsl::Result_Kind kind) {
  return gsl::Exported(routine, std::forward<Body>(body), kind);
}

const Pair kPairs[] = {
    {"merge", [](const Files& f) { return GSL_Merge(f.source.c_str(), f.destination.c_str()); },
     [](const Files& f) {
       return As_Exported(
           "GSL_Merge", [&] { return gsl::one_by_one::Merge(f.source, f.destination); },
           gsl::Result_Kind::Count);
     }},
    {"split", [](const Files& f) { return GSL_Split(f.source.c_str(), f.destination.c_str()); },
     [](const Files& f) {
       return As_Exported(
           "GSL_Split", [&] { return gsl::one_by_one::Split(f.source, f.destination); },
           gsl::Result_Kind::Count);
     }},
    {"split list",
     [](const Files& f) { return GSL_Split_List(f.list.c_str(), f.destination.c_str()); },
     [](const Files& f) {
       return As_Exported(
           "GSL_Split_List",
           [&] {
             gsl::one_by_one::Split_List(f.list, f.destination);
             return 0;
           },
           gsl::Result_Kind::Count);
     }},
    {"extract list",
     [](const Files& f) {
       return GSL_Extract_List(f.list.c_str(), f.source.c_str(), f.destination.c_str());
     },
     [](const Files& f) {
       return As_Exported(
           "GSL_Extract_List",
           [&] { return gsl::one_by_one::Extract_List(f.list, f.source, f.destination); },
           gsl::Result_Kind::Flag);
     }},
};

}  // namespace

TEST(BatchOneByOne, SameResultReasonAndBytesOnRandomContainers) {
  Case_Folders f;
  const auto scratch_files = [] {
    std::vector<std::string> names = ts::List(ts::Temp_Folder());
    names.erase(std::remove_if(names.begin(), names.end(),
                               [](const std::string& n) { return n.find(".lck") != n.npos; }),
                names.end());
    return names;
  };
  const std::vector<std::string> temp_before = scratch_files();
  int case_number = 0;
  for (uint32_t seed = 1; seed <= kSeeds; ++seed) {
    ts::Random_Gobs random(seed);
    // Mostly small containers, some of a few dozen entries; a third of the
    // cases damaged.
    const uint32_t size = random.Chance(15) ? 40 : 6;
    const bool damaged = random.Chance(35);
    const std::string source = random.Container(size, damaged && random.Chance(50));
    const std::string destination = random.Chance(20)
                                        ? source  // a copy: splitting it empties the destination
                                        : random.Container(size, damaged && random.Chance(60));
    std::vector<std::string> pool;
    for (int i = 0; i < 8; ++i) pool.push_back(random.Name(std::max(12u, 2 * size)));
    const std::string list = random.List(pool);
    const bool missing_destination = random.Chance(8);
    for (const Pair& pair : kPairs) {
      const std::string at = f / ("case" + std::to_string(++case_number));
      const std::string* dst = missing_destination ? nullptr : &destination;
      const Files batch = Place(at + "_batch\\", source, dst, list);
      const Files reference = Place(at + "_steps\\", source, dst, list);
      const std::string got = Outcome(pair.batch(batch), batch);
      const std::string expected = Outcome(pair.one_by_one(reference), reference);
      ASSERT_EQ(got, expected) << pair.name << ", seed " << seed;
      platform::Remove_Tree(batch.folder);
      platform::Remove_Tree(reference.folder);
    }
  }
  EXPECT_EQ(scratch_files(), temp_before);  // no scratch file left
}

TEST(BatchOneByOne, OneFileAsSourceAndDestination) {
  // Each step then reads what the one before wrote; the batch gives way to
  // the one-by-one steps and so gives the same bytes, by whatever name the
  // destination reaches the source (but the list extraction, which refuses).
  struct Alias {
    const char* name;
    std::function<std::string(const Files&)> make;  // the destination's path
  };
  const std::vector<Alias> aliases = {
      {"same path", [](const Files& f) { return f.source; }},
      {"hard link",
       [](const Files& f) {
         EXPECT_TRUE(platform::Hard_Link(f.source, f.destination));
         return f.destination;
       }},
#ifndef _WIN32
      {"symbolic link",
       [](const Files& f) {
         EXPECT_EQ(symlink("src.gob", platform::Native_Path(f.destination).c_str()), 0);
         return f.destination;
       }},
      {"other case", [](const Files& f) { return f.folder + "SRC.GOB"; }},
#endif
  };
  Case_Folders f;
  for (uint32_t seed = 1; seed <= kSeeds / 20; ++seed) {
    ts::Random_Gobs random(seed);
    const std::string container = random.Container(6, random.Chance(30));
    const std::string list = random.List({});
    for (const Alias& alias : aliases) {
      for (const Pair& pair : kPairs) {
        const std::string at = f / ("seed" + std::to_string(seed) + alias.name + pair.name);
        Files batch = Place(at + "_batch\\", container, nullptr, list);
        Files reference = Place(at + "_steps\\", container, nullptr, list);
        batch.destination = alias.make(batch);
        reference.destination = alias.make(reference);
        if (std::string(pair.name) == "extract list") {
          // Its output is no edit of its source: writing it over the source
          // would destroy the container it reads, so the call is refused.
          const std::string before = ts::Read(batch.source);
          EXPECT_EQ(pair.batch(batch), 0);
          EXPECT_EQ(GSL_Last_Error_Code(), GSL_ERROR_CONFLICT) << GSL_Last_Error();
          EXPECT_EQ(ts::Read(batch.source), before);
          platform::Remove_Tree(batch.folder);
          platform::Remove_Tree(reference.folder);
          continue;
        }
        const std::string got = Outcome(pair.batch(batch), batch);
        ASSERT_EQ(got, Outcome(pair.one_by_one(reference), reference))
            << pair.name << " through " << alias.name << ", seed " << seed;
        platform::Remove_Tree(batch.folder);
        platform::Remove_Tree(reference.folder);
      }
    }
  }
}

namespace {

// A container of `n` entries named "%6.6x.gob" (every third number, so that
// other names fall between them), of up to `max_data` bytes each, written
// straight as bytes: data blocks in a random order, padding that sometimes
// holds leftover bytes.
std::string Large_Container(uint32_t n, uint32_t first_name, uint32_t max_data, uint32_t seed) {
  ts::Random_Gobs random(seed);
  std::vector<uint32_t> order(n);
  for (uint32_t i = 0; i < n; ++i) order[i] = i;
  for (uint32_t i = n; i > 1; --i) std::swap(order[i - 1], order[random.Below(i)]);
  const uint32_t start = 32 * (n + 1);
  std::string data;
  std::vector<uint32_t> offsets(n), lengths(n);
  for (uint32_t k = 0; k < n; ++k) {
    while (data.size() % 32 != 0) data += random.Chance(10) ? 'p' : '\0';
    const uint32_t i = order[k];
    offsets[i] = start + static_cast<uint32_t>(data.size());
    lengths[i] = random.Below(max_data + 1);
    for (uint32_t b = 0; b < lengths[i]; ++b) data += static_cast<char>(random.Below(256));
  }
  std::string file("BSGIAB3", 8);
  const auto put = [&](uint32_t v) {
    for (int b = 0; b < 4; ++b) file += static_cast<char>(v >> (8 * b));
  };
  put(100);
  put(n);
  put(start + static_cast<uint32_t>(data.size()));
  put(2560);
  for (uint32_t i = 0; i < n; ++i) {
    put(offsets[i]);
    put(lengths[i]);
    put(lengths[i]);
    char name[20] = {};
    snprintf(name, sizeof name, "%6.6x.gob", static_cast<unsigned>(first_name + 3 * i));
    file.append(name, sizeof name);
  }
  return file + std::string(8, '\0') + data;
}

}  // namespace

struct BatchOneByOneSweep : ts::Sweep_Part {};

TEST_P(BatchOneByOneSweep, SameBytesForLargeLibrariesAndLargeBatches) {
  // A library of 65,536 entries with a batch of a few hundred, and a
  // library of 2,000 with a batch of 10,000: each edit of the one-by-one
  // path rewrites the whole container, so these are the sizes that path can
  // check in seconds. The lists name entries of the library, of the pack and
  // neither, and lines that are no names.
  struct Size {
    uint32_t library, pack, listed;
  };
  Case_Folders f;
  int case_number = 0;
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define GSL_SANITIZED 1
#endif
#elif defined(__SANITIZE_ADDRESS__)
#define GSL_SANITIZED 1
#endif
#if defined(_WIN32) || defined(GSL_SANITIZED)
  // Every write reaches the disk under Wine, and every byte is checked under
  // the sanitizers: the native build runs the full sizes.
  const Size sizes[] = {{8192, 100, 100}, {500, 2000, 2000}};
#else
  const Size sizes[] = {{65536, 300, 300}, {2000, 10000, 10000}};
#endif
  for (const Size size : sizes) {
    const std::string library = Large_Container(size.library, 0, 24, size.library);
    // The pack's names start inside the library's and run beyond it.
    const std::string pack = Large_Container(size.pack, 3 * size.library / 2, 16, size.pack);
    std::string list;
    ts::Random_Gobs random(size.listed);
    for (uint32_t i = 0; i < size.listed; ++i) {
      char name[16];
      snprintf(name, sizeof name, "%6.6x.gob", random.Below(3 * (size.library + size.pack)));
      list += random.Chance(3) ? "no name\r\n" : std::string(name) + "\r\n";
    }
    for (const Pair& pair : kPairs) {
      if (!Mine(++case_number)) continue;
      const std::string at = f / ("large" + std::to_string(case_number));
      const Files batch = Place(at + "_batch\\", pack, &library, list);
      const Files reference = Place(at + "_steps\\", pack, &library, list);
      const std::string got = Outcome(pair.batch(batch), batch);
      ASSERT_EQ(got, Outcome(pair.one_by_one(reference), reference))
          << pair.name << ", library of " << size.library;
      platform::Remove_Tree(batch.folder);
      platform::Remove_Tree(reference.folder);
    }
  }
}
INSTANTIATE_TEST_SUITE_P(Parts, BatchOneByOneSweep, ts::Sweep_Parts());

TEST(BatchOneByOne, SameBytesForEntriesOfMegabytes) {
  // Blocks from a few bytes to over a megabyte, in a random order: the
  // batch copies runs of them whole and the long ones by the system.
  Case_Folders f;
  int case_number = 0;
  for (const uint32_t seed : {1u, 2u, 3u}) {
    const std::string library = Large_Container(12, 0, 1500000, seed);
    const std::string pack = Large_Container(8, 18, 700000, seed + 10);
    std::string list;
    for (uint32_t i = 0; i < 40; i += 3 + seed) {
      char name[16];
      snprintf(name, sizeof name, "%6.6x.gob", i);
      list += std::string(name) + "\r\n";
    }
    for (const Pair& pair : kPairs) {
      const std::string at = f / ("megabytes" + std::to_string(++case_number));
      const Files batch = Place(at + "_batch\\", pack, &library, list);
      const Files reference = Place(at + "_steps\\", pack, &library, list);
      const std::string got = Outcome(pair.batch(batch), batch);
      ASSERT_EQ(got, Outcome(pair.one_by_one(reference), reference))
          << pair.name << ", seed " << seed;
      platform::Remove_Tree(batch.folder);
      platform::Remove_Tree(reference.folder);
    }
  }
}

TEST(BatchOneByOne, ADestinationHeldByACutShortCommand) {
  // A snapshot beside the destination keeps every edit of it out: the batch
  // checks such a destination as it stands and then fails its steps for
  // the hold, as the steps one by one do; a malformed one is refused.
  Case_Folders f;
  int case_number = 0;
  for (uint32_t seed = 1; seed <= 12; ++seed) {
    ts::Random_Gobs random(seed);
    const std::string source = random.Container(6, false);
    const std::string destination = random.Container(6, seed % 3 == 0);
    const std::string list = random.List({});
    for (const Pair& pair : kPairs) {
      const std::string at = f / ("held" + std::to_string(++case_number));
      const Files batch = Place(at + "_batch\\", source, &destination, list);
      const Files reference = Place(at + "_steps\\", source, &destination, list);
      ts::Write(batch.folder + "dst.gob.n1.tarvick-snapshot", "");
      ts::Write(reference.folder + "dst.gob.n1.tarvick-snapshot", "");
      const std::string got = Outcome(pair.batch(batch), batch);
      ASSERT_EQ(got, Outcome(pair.one_by_one(reference), reference))
          << pair.name << ", seed " << seed;
      platform::Remove_Tree(batch.folder);
      platform::Remove_Tree(reference.folder);
    }
  }
}
