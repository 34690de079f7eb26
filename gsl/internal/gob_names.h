// Names of a gob directory as keys of fixed size, compared as strncmp
// compares the 20-byte name fields, and found by binary search: in the
// directory itself when it is sorted, else in an index of it. Private to
// the library's container sources.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "gsl/internal/gob_file.h"

namespace gsl {
namespace gob_file {

// A name as a key of fixed size: its bytes up to its first zero, at most 20,
// then zeros. `head` holds its first 8 bytes as a number whose order is
// theirs, for a name of 8 characters or more; such a name has no zero in
// them, so that the first 8 bytes of a name field decide as strncmp would
// wherever they differ from them.
struct Name_Key {
  char bytes[kNameField] = {};
  uint32_t length = 0;
  uint64_t head = 0;
};

inline uint64_t Load_Big_Endian_64(const char* bytes) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  uint64_t value;
  memcpy(&value, bytes, 8);
  return __builtin_bswap64(value);
#else
  uint64_t value = 0;
  for (int i = 0; i < 8; ++i) value = value << 8 | static_cast<unsigned char>(bytes[i]);
  return value;
#endif
}

// The key of a name field (20 bytes, with or without a terminator), or of a
// name as a C string reads it; a name longer than the field gets a length of
// 21, which no field holds.
inline Name_Key Key_Of_Field(const char* field) {
  Name_Key key;
  key.length = static_cast<uint32_t>(strnlen(field, kNameField));
  memcpy(key.bytes, field, key.length);
  if (key.length >= 8) key.head = Load_Big_Endian_64(key.bytes);
  return key;
}
inline Name_Key Key_Of(const std::string& name) {
  const size_t length = strnlen(name.c_str(), kNameField + 1);
  if (length > kNameField) {
    Name_Key key;
    key.length = kNameField + 1;
    return key;
  }
  return Key_Of_Field(name.c_str());
}
inline Name_Key Key_Of(const Entry& entry) {
  return Key_Of_Field(&entry.raw[12]);
}

// The stored name of `entry` compared with the key as strncmp compares them.
inline int Compare(const Entry& entry, const Name_Key& key) {
  const char* field = &entry.raw[12];
  if (key.length >= 8) {
    const uint64_t head = Load_Big_Endian_64(field);
    if (head != key.head) return head < key.head ? -1 : 1;
    return strncmp(field + 8, key.bytes + 8, kNameField - 8);
  }
  return strncmp(field, key.bytes, kNameField);
}

// Whether the names of `entries` are in ascending order, equal ones side by
// side, as every edit of this library leaves them. Other programs' files may
// hold them in any order; the entry operations then search the directory
// from its start.
inline bool Names_Sorted(const std::vector<Entry>& entries) {
  for (size_t i = 1; i < entries.size(); ++i) {
    if (strncmp(&entries[i - 1].raw[12], &entries[i].raw[12], kNameField) > 0) return false;
  }
  return true;
}

// Whether `a`'s name comes before `b`'s.
inline bool Name_Less(const Entry& a, const Entry& b) {
  return strncmp(&a.raw[12], &b.raw[12], kNameField) < 0;
}

// The first of the positions [low, high), in ascending order of their names,
// whose name does not compare below `key`; `at(i)` gives the entry at
// position i.
template <typename At>
size_t First_Not_Below(size_t low, size_t high, const Name_Key& key, At at) {
  while (low < high) {
    const size_t mid = low + (high - low) / 2;
    if (Compare(at(mid), key) < 0) {
      low = mid + 1;
    } else {
      high = mid;
    }
  }
  return low;
}
// The first whose name compares above `key`.
template <typename At>
size_t First_Above(size_t low, size_t high, const Name_Key& key, At at) {
  while (low < high) {
    const size_t mid = low + (high - low) / 2;
    if (Compare(at(mid), key) <= 0) {
      low = mid + 1;
    } else {
      high = mid;
    }
  }
  return low;
}

// Finds names in a directory as Container::Find does (the first entry of
// that name in directory order), by binary search: in the directory itself
// when it is sorted, else in an index of it sorted once at the first search.
class Name_Index {
 public:
  int Find(const Container& c, const std::string& name) {
    const Name_Key key = Key_Of(name);
    if (key.length > kNameField) return -1;
    if (!built_) {
      built_ = true;
      if (!Names_Sorted(c.entries)) {
        order_.resize(c.entries.size());
        for (uint32_t i = 0; i < order_.size(); ++i) order_[i] = i;
        // Stable: of equal names the first in the directory comes first.
        std::stable_sort(order_.begin(), order_.end(), [&](uint32_t a, uint32_t b) {
          return Name_Less(c.entries[a], c.entries[b]);
        });
      }
    }
    if (order_.empty()) {
      const size_t i = First_Not_Below(0, c.entries.size(), key,
                                       [&](size_t k) -> const Entry& { return c.entries[k]; });
      return i < c.entries.size() && Compare(c.entries[i], key) == 0 ? static_cast<int>(i) : -1;
    }
    const size_t i = First_Not_Below(
        0, order_.size(), key, [&](size_t k) -> const Entry& { return c.entries[order_[k]]; });
    return i < order_.size() && Compare(c.entries[order_[i]], key) == 0
               ? static_cast<int>(order_[i])
               : -1;
  }

 private:
  bool built_ = false;
  std::vector<uint32_t> order_;  // empty while the directory is sorted
};

}  // namespace gob_file
}  // namespace gsl
