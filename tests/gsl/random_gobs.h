// Random gob containers and name lists for differential tests: containers
// as the game and our edits leave them (data blocks in any order, leftover
// padding bytes, trailing bytes) and malformed ones (wrong counts, offsets,
// lengths and data ends, names out of order, twice or without terminator,
// cut-off files), all small enough that no edit of them grows large.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace testing_support {

class Random_Gobs {
 public:
  explicit Random_Gobs(uint32_t seed) : engine_(seed) {}

  // 0 .. n-1, the same on every platform.
  uint32_t Below(uint32_t n) { return n == 0 ? 0 : static_cast<uint32_t>(engine_() % n); }
  bool Chance(uint32_t percent) { return Below(100) < percent; }

  // A layout gob name from a pool of `pool` names, so that containers share names.
  std::string Name(uint32_t pool = 12) {
    char name[16];
    snprintf(name, sizeof name, "%6.6x.gob", static_cast<unsigned>(Below(pool) * 7));
    return name;
  }

  // A container of up to `max_entries` entries; malformed in one to three
  // ways when `malformed`.
  std::string Container(uint32_t max_entries, bool malformed) {
    const uint32_t n = Below(max_entries + 1);
    std::vector<std::string> names;
    while (names.size() < n) {
      const std::string name = Name(std::max(12u, 2 * max_entries));
      bool taken = false;
      for (const std::string& existing : names) taken = taken || existing == name;
      if (!taken) names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    // Data blocks in a random order, each at a multiple of 32, the last one
    // unpadded; padding sometimes holds leftover bytes.
    std::vector<uint32_t> order(n);
    for (uint32_t i = 0; i < n; ++i) order[i] = i;
    for (uint32_t i = n; i > 1; --i) std::swap(order[i - 1], order[Below(i)]);
    const uint32_t start = 32 * (n + 1);
    std::string data;
    std::vector<uint32_t> offsets(n), lengths(n);
    for (uint32_t k = 0; k < n; ++k) {
      while (data.size() % 32 != 0) data += Chance(20) ? static_cast<char>(Below(256)) : '\0';
      const uint32_t i = order[k];
      offsets[i] = start + static_cast<uint32_t>(data.size());
      lengths[i] = Below(3) == 0 ? Below(4) : Below(90);
      for (uint32_t b = 0; b < lengths[i]; ++b) data += static_cast<char>(Below(256));
    }
    const uint32_t data_end = start + static_cast<uint32_t>(data.size());
    std::string file = "BSGIAB3";
    file += '\0';
    Put(file, Chance(90) ? 100 : engine_());
    Put(file, n);
    Put(file, data_end);
    Put(file, Chance(90) ? 2560 : engine_());
    for (uint32_t i = 0; i < n; ++i) {
      Put(file, offsets[i]);
      Put(file, lengths[i]);
      Put(file, lengths[i]);
      std::string field = names[i];
      field.resize(20, '\0');
      if (Chance(10)) field[19] = 'x';  // leftovers after the terminator
      file += field;
    }
    file += std::string(8, '\0') + data;
    if (Chance(15)) {
      for (uint32_t b = Below(40); b > 0; --b) file += static_cast<char>(Below(256));
    }
    if (malformed) {
      for (uint32_t m = 1 + Below(3); m > 0; --m) Spoil(file, n);
    }
    return file;
  }

  // A name list: names from `pool`, other names, lines that are not ten
  // characters long, CR LF or LF line ends.
  std::string List(const std::vector<std::string>& pool) {
    std::string list;
    for (uint32_t lines = Below(9); lines > 0; --lines) {
      const uint32_t kind = Below(10);
      if (kind < 6 && !pool.empty()) {
        list += pool[Below(static_cast<uint32_t>(pool.size()))];
      } else if (kind < 8) {
        list += Name();
      } else if (kind == 8) {
        list += Name() + " ";
      } else {
        list += "0000e.gob";
      }
      if (lines > 1 || Chance(70)) list += Chance(50) ? "\r\n" : "\n";
    }
    return list;
  }

 private:
  static void Put(std::string& file, uint32_t value) {
    for (int b = 0; b < 4; ++b) file += static_cast<char>(value >> (8 * b));
  }
  static void Set(std::string& file, size_t at, uint32_t value) {
    for (int b = 0; b < 4 && at + b < file.size(); ++b)
      file[at + b] = static_cast<char>(value >> (8 * b));
  }
  // Near the real value, so that damaged containers stay small.
  uint32_t Near(uint32_t value) {
    const int64_t near = int64_t{value} + Below(100) - 50 + (Chance(10) ? 32 : 0);
    return near < 0 ? 0 : static_cast<uint32_t>(near);
  }

  void Spoil(std::string& file, uint32_t n) {
    const size_t entry = 24 + 32 * static_cast<size_t>(Below(n == 0 ? 1 : n));
    switch (Below(9)) {
      case 0:  // entry count: short of the directory, or far beyond the file
        Set(file, 12, Chance(70) ? n - 1 - Below(2) : n + 1000);
        break;
      case 1:
        Set(file, 16, Below(static_cast<uint32_t>(file.size()) + 100));
        break;  // data end
      case 2:
        Set(file, entry, Below(static_cast<uint32_t>(file.size()) + 100));
        break;  // offset
      case 3:
        Set(file, entry + 4 + 4 * Below(2), Below(150));
        break;  // one length copy
      case 4:   // a name field without terminator
        for (size_t b = 12; b < 32 && entry + b < file.size(); ++b) file[entry + b] = 'n';
        break;
      case 5:  // two entries swapped: names out of order
        if (n >= 2 && file.size() >= 24 + 32 * static_cast<size_t>(n)) {
          const size_t other = 24 + 32 * static_cast<size_t>(Below(n));
          std::string a = file.substr(entry, 32);
          file.replace(entry, 32, file.substr(other, 32));
          file.replace(other, 32, a);
        }
        break;
      case 6:  // a name twice
        if (n >= 2 && file.size() >= entry + 32)
          file.replace(entry + 12, 20, file.substr(24 + 12, 20));
        break;
      case 7:
        file.resize(Below(static_cast<uint32_t>(file.size()) + 1));
        break;  // cut off
      default:
        Set(file, entry + 4, Near(Load(file, entry + 4)));
        break;
    }
  }
  static uint32_t Load(const std::string& file, size_t at) {
    uint32_t value = 0;
    for (int b = 3; b >= 0; --b) {
      value = value << 8 | (at + b < file.size() ? static_cast<unsigned char>(file[at + b]) : 0);
    }
    return value;
  }

  std::mt19937 engine_;
};

}  // namespace testing_support
