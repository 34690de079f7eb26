// Zip archives made byte by byte for the archive tests: an entry's local
// header and central directory record, derived from its data and then open to
// a test's changes; the small package as such an archive; and the fixture that
// installs an archive over a copy of the demo game.
#pragma once

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "package/install.h"
#include "package/package.h"
#include "tests/package/package_fixtures.h"
#include "tests/support/testing.h"

namespace zip_testing {

namespace ts = testing_support;
namespace pf = package_fixtures;

// One entry as it goes into the archive: the fields of its local header and
// of its central directory record, derived from its data and then open to a
// test case's changes.
struct Header {
  uint16_t version = 20, flags = 0, method = 8;
  uint32_t crc = 0, packed = 0, size = 0;
  std::string name, extra;
};

struct Entry {
  Header local, central;
  uint16_t made_by = 0x031E;  // Unix, format 3.0
  uint16_t disk = 0;
  uint32_t external = 0100644u << 16;
  std::string data;    // what it unpacks to
  std::string packed;  // what the archive holds
  bool descriptor = false, descriptor_signature = true;
  std::string descriptor_override;  // written in place of the descriptor when set
  std::string after;                // bytes after its data (and descriptor)
  int64_t offset = -1;              // the central directory's offset, when set
};

struct Archive {
  std::vector<Entry> entries;
  std::string before;      // bytes before the first entry
  std::string before_end;  // between the central directory and the end record
  std::string comment, after_end;
  uint16_t disk = 0, directory_disk = 0;
  int count_here = -1, count_total = -1;  // the true count unless set
  bool zip64_locator = false;
};

inline std::string Deflated(const std::string& data) {
  z_stream z{};
  EXPECT_EQ(deflateInit2(&z, 9, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY), Z_OK);
  std::string out(deflateBound(&z, static_cast<uLong>(data.size())), '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = reinterpret_cast<Bytef*>(&out[0]);
  z.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

inline uint32_t Crc(const std::string& data) {
  return static_cast<uint32_t>(
      crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
}

inline Entry Make_Entry(const std::string& name, const std::string& data, uint16_t method = 8) {
  Entry e;
  e.data = data;
  e.packed = method == 8 ? Deflated(data) : data;
  Header h;
  h.method = method;
  h.name = name;
  h.crc = Crc(data);
  h.size = static_cast<uint32_t>(data.size());
  h.packed = static_cast<uint32_t>(e.packed.size());
  e.local = e.central = h;
  if (!name.empty() && name.back() == '/') e.external = (040755u << 16) | 0x10;
  return e;
}

inline Entry Make_Folder(const std::string& name) {
  return Make_Entry(name, "", 0);
}

inline void U16(std::string& out, uint32_t v) {
  out += static_cast<char>(v & 0xFF);
  out += static_cast<char>((v >> 8) & 0xFF);
}
inline void U32(std::string& out, uint32_t v) {
  U16(out, v & 0xFFFF);
  U16(out, v >> 16);
}

inline std::string Bytes(const Archive& a) {
  std::string out = a.before;
  std::vector<uint32_t> offsets;
  for (const Entry& e : a.entries) {
    offsets.push_back(e.offset >= 0 ? static_cast<uint32_t>(e.offset)
                                    : static_cast<uint32_t>(out.size()));
    const Header& h = e.local;
    U32(out, 0x04034b50);
    U16(out, h.version);
    U16(out, h.flags);
    U16(out, h.method);
    U32(out, 0x5A210000);  // 2025-01-01 00:00
    U32(out, h.crc);
    U32(out, h.packed);
    U32(out, h.size);
    U16(out, static_cast<uint32_t>(h.name.size()));
    U16(out, static_cast<uint32_t>(h.extra.size()));
    out += h.name + h.extra + e.packed;
    if (!e.descriptor_override.empty()) {
      out += e.descriptor_override;
    } else if (e.descriptor) {
      if (e.descriptor_signature) U32(out, 0x08074b50);
      U32(out, e.central.crc);
      U32(out, e.central.packed);
      U32(out, e.central.size);
    }
    out += e.after;
  }
  const size_t directory = out.size();
  for (size_t i = 0; i < a.entries.size(); ++i) {
    const Entry& e = a.entries[i];
    const Header& h = e.central;
    U32(out, 0x02014b50);
    U16(out, e.made_by);
    U16(out, h.version);
    U16(out, h.flags);
    U16(out, h.method);
    U32(out, 0x5A210000);
    U32(out, h.crc);
    U32(out, h.packed);
    U32(out, h.size);
    U16(out, static_cast<uint32_t>(h.name.size()));
    U16(out, static_cast<uint32_t>(h.extra.size()));
    U16(out, 0);  // comment
    U16(out, e.disk);
    U16(out, 0);  // internal attributes
    U32(out, e.external);
    U32(out, offsets[i]);
    out += h.name + h.extra;
  }
  const size_t directory_size = out.size() - directory;
  out += a.before_end;
  if (a.zip64_locator) {
    U32(out, 0x07064b50);
    U32(out, 0);
    U32(out, 0);
    U32(out, 0);
    U32(out, 1);
  }
  const uint32_t count = static_cast<uint32_t>(a.entries.size());
  U32(out, 0x06054b50);
  U16(out, a.disk);
  U16(out, a.directory_disk);
  U16(out, a.count_here >= 0 ? static_cast<uint32_t>(a.count_here) : count);
  U16(out, a.count_total >= 0 ? static_cast<uint32_t>(a.count_total) : count);
  U32(out, static_cast<uint32_t>(directory_size));
  U32(out, static_cast<uint32_t>(directory));
  U16(out, static_cast<uint32_t>(a.comment.size()));
  return out + a.comment + a.after_end;
}

// The small package as an archive; `folder` ("" or "small/") holds it.
inline Archive Small_Archive(const std::string& folder = "") {
  const pf::Small_Package p;
  Archive a;
  if (!folder.empty()) a.entries.push_back(Make_Folder(folder));
  a.entries.push_back(Make_Entry(folder + "package.ini", p.ini));
  a.entries.push_back(Make_Entry(folder + "vik.fac", p.fac, 0));
  a.entries.push_back(Make_Folder(folder + "Facilities/"));
  a.entries.push_back(Make_Entry(folder + "Facilities/port_vik_1.xml", p.xml));
  return a;
}

// Entry `i` of the small archive (without a folder): 0 package.ini,
// 1 vik.fac, 2 Facilities/, 3 Facilities/port_vik_1.xml.
inline Entry& At(Archive& a, size_t i) {
  return a.entries[i];
}

inline void Rename(Entry& e, const std::string& name) {
  e.local.name = e.central.name = name;
}

class Zip_Archives : public testing::Test {
 protected:
  void SetUp() override {
    pf::Copy_Tree(pf::Source("demo\\game"), work / "game");
    before = pf::Snapshot(work / "game");
  }
  // Installs the archive with these bytes; it must be refused with a reason
  // that names it (and the entry, when given) and holds `reason`, leaving
  // the game folder and the temporary folder as they were.
  void Expect_Refused(const std::string& bytes, const char* entry, const std::string& reason) {
    const std::string zip = work / "package.zip";
    ts::Write(zip, bytes);
    const std::string error = Refusal(zip);
    const std::string named = "\"" + zip + "\"";
    EXPECT_EQ(error.rfind(named, 0), 0u) << error;
    const std::string expected =
        (entry != nullptr ? ": entry \"" + std::string(entry) + "\": " : "") + reason;
    EXPECT_NE(error.find(expected, named.size()), std::string::npos) << error;
  }
  // Loading and installing the package refuse it with one reason, and leave
  // the game folder and the temporary folder as they were; the reason.
  std::string Refusal(const std::string& package) {
    package::Package loaded;
    std::string error;
    EXPECT_FALSE(package::Load_Package(package, loaded, error));
    const package::Outcome outcome = pf::Install_Folder(work / "game", package, false);
    EXPECT_FALSE(outcome.ok);
    EXPECT_EQ(outcome.message, error);
    EXPECT_TRUE(pf::Snapshot(work / "game") == before);
    EXPECT_EQ(ts::List(ts::Temp_Folder()), std::vector<std::string>());
    return error;
  }
  ts::Folder work;
  std::map<std::string, std::string> before;
};

}  // namespace zip_testing
