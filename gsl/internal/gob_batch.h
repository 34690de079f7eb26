// A container under a batch of edits, held as segments of its body so that
// each edit takes time independent of the container's size, and written
// once at the end. Private to the library's container sources: the batch
// editor (container_batch.cpp) and the batch steps (container_steps.cpp).
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "gsl/internal/gob_file.h"
#include "gsl/internal/gob_names.h"
#include "platform/file.h"
#include "platform/stream.h"

namespace gsl {
namespace gob_file {

// Bytes of a file or of a literal text, or zeros: a stretch of bytes that an
// edit writes.
struct Range {
  const platform::File* file = nullptr;  // the bytes come from this file,
  int32_t literal = -1;                  // or from this literal text; else they are zeros
  uint64_t offset = 0;                   // where they start there
  uint64_t length = 0;
};

// A container under a batch of edits, each made as Plan_Remove and Plan_Add
// make it, in time independent of the container's size.
//
// The bytes after the directory (the body) are segments in file order, each
// starting where an entry's data starts (the first one at the gap): a
// removal cuts the entry's block from the front of its segment and an
// addition cuts or pads the end and appends a segment, so no edit moves the
// others; a tree of the segments' lengths gives the position of any of them.
// An entry's offset is the directory's end plus its segment's position, and
// is written only at the end. The directory is the container's as it was
// read (kept sorted where it was sorted) and the names the batch touched, so
// that a name is found by binary search; a directory that was not sorted is
// searched from its start, as Plan_Add and Plan_Remove do.
//
// Each entry costs its 32 bytes as stored, the 4 of its segment's number
// and the 44 of its segment: no allocation of its own.
class Batch_Container {
 public:
  // `entries` are the container's directory, taken over; `body` the bytes
  // after it.
  void Start(const std::string& header, std::vector<Entry> entries,
             const std::vector<Range>& body) {
    header_ = header;
    count_ = static_cast<uint32_t>(entries.size());
    data_end_ = Load_U32(&header_[kDataEndOffset]);
    base_ = count_;
    entries_ = std::move(entries);
    sorted_ = Names_Sorted(entries_);
    if (!sorted_) {
      order_.resize(base_);
      for (uint32_t i = 0; i < base_; ++i) order_[i] = static_cast<int32_t>(i);
    }
    // Room for the additions of a batch of half the entries, so that no
    // vector doubles at the size of a large library (untouched room costs
    // no memory).
    const size_t room = base_ + base_ / 2 + 64;
    segment_of_.reserve(room);
    segments_.reserve(room);
    tree_.reserve(room);
    link_.reserve(room);
    segment_of_.resize(base_);
    // Segments from each entry's data start to the next one's.
    std::vector<uint32_t> by_offset(base_);
    for (uint32_t i = 0; i < base_; ++i) by_offset[i] = i;
    bool in_order = true;
    for (size_t i = 1; i < base_ && in_order; ++i) {
      in_order = entries_[i - 1].Offset() <= entries_[i].Offset();
    }
    if (!in_order) {
      std::sort(by_offset.begin(), by_offset.end(), [&](uint32_t a, uint32_t b) {
        return entries_[a].Offset() < entries_[b].Offset();
      });
    }
    uint64_t body_length = 0;
    for (const Range& range : body) body_length += range.length;
    const uint64_t dir_end = Directory_End();
    uint64_t at = 0;   // where the segment being made starts
    size_t group = 0;  // by_offset[group...] are the entries that start there
    const auto close = [&](size_t group_end, uint64_t end) {
      const uint32_t first = static_cast<uint32_t>(segments_.size());
      Push_Body(body, at, end - at);
      for (; group < group_end; ++group) Join(by_offset[group], first);
      at = end;
    };
    for (size_t k = 0; k < base_; ++k) {
      const uint64_t offset = entries_[by_offset[k]].Offset();
      const uint64_t start = offset < dir_end ? 0 : std::min(offset - dir_end, body_length);
      if (start > at) close(k, start);
    }
    close(base_, body_length);
    // The tree of the segments' lengths, built in one pass.
    for (size_t i = 0; i < segments_.size(); ++i) tree_[i] += segments_[i].length;
    for (size_t i = 1; i <= tree_.size(); ++i) {
      const size_t parent = i + (i & (~i + 1));
      if (parent <= tree_.size()) tree_[parent - 1] += tree_[i - 1];
    }
  }

  int32_t Keep_Literal(std::string bytes) {
    literals_.push_back(std::move(bytes));
    return static_cast<int32_t>(literals_.size() - 1);
  }

  uint32_t Data_End() const { return data_end_; }
  uint64_t Directory_End() const { return kHeaderSize + uint64_t{kEntrySize} * count_; }
  const Entry& At(int slot) const {
    return static_cast<uint32_t>(slot) < base_ ? entries_[slot] : added_[slot - base_];
  }

  // The slot of the first entry named `name`; -1 when there is none.
  int Find(const std::string& name) {
    const Name_Key key = Key_Of(name);
    if (key.length > kNameField) return -1;
    if (!sorted_) {
      for (const int32_t slot : order_) {
        if (Compare(At(slot), key) == 0) return slot;
      }
      return -1;
    }
    const Name_State state = Touch(key);
    if (state.added >= 0) return state.added;
    return state.lo + state.removed < state.hi ? static_cast<int>(state.lo + state.removed) : -1;
  }

  // Whether an entry other than `skip` holds `name` where an addition of the
  // name looks for it (before the first entry whose name compares greater).
  bool Holds_Other(const std::string& name, int skip) {
    const Name_Key key = Key_Of(name);
    if (key.length > kNameField) return false;
    if (!sorted_) {
      for (const int32_t slot : order_) {
        if (slot == skip) continue;
        const int order = Compare(At(slot), key);
        if (order == 0) return true;
        if (order > 0) break;
      }
      return false;
    }
    const Name_State state = Touch(key);
    uint32_t holding = state.hi - state.lo - state.removed + (state.added >= 0 ? 1 : 0);
    if (skip >= 0 && Compare(At(skip), key) == 0) --holding;
    return holding > 0;
  }

  // The data end once the entry of `slot` is removed.
  uint32_t Data_End_Without(int slot) const {
    return Data_End_After_Removal(data_end_, Offset_Of(slot), At(slot).Length());
  }

  // The `n` bytes from the start of the entry's data, zeros beyond the body.
  std::string Read(int slot, uint64_t n) const {
    std::string out;
    out.reserve(static_cast<size_t>(n));
    for (size_t s = Segment_Of(slot); s < segments_.size() && n > 0; ++s) {
      const Segment& segment = segments_[s];
      const uint64_t take = std::min(n, segment.length);
      Append(out, segment, take);
      n -= take;
    }
    out.append(static_cast<size_t>(n), '\0');
    return out;
  }

  // Plan_Remove of the entry of `slot`.
  void Remove(int slot) {
    const Entry removed = At(slot);
    const uint32_t segment = Segment_Of(slot);
    const uint64_t dir_end = Directory_End();
    const uint64_t at = Position(segment);
    const uint32_t length = removed.Length();
    const uint32_t block = (length + 31) & ~31u;
    const uint32_t new_end = Data_End_Without(slot);
    // Up to the data end, and further where the last block reaches beyond it.
    uint64_t copy_end = data_end_;
    const int64_t last = Last_Live(static_cast<int64_t>(segments_.size()) - 1);
    if (last >= 0) {
      copy_end = std::max(copy_end, dir_end + Position(static_cast<size_t>(last)) +
                                        segments_[static_cast<size_t>(last)].reach);
    }
    if (copy_end > dir_end + at + block) {
      Keep(copy_end - dir_end);
      Erase_Front(segment, block);
    } else {
      // Nothing after the block stays but entries of no length right after
      // it, which move down by the block as every later entry does.
      Erase_Front(segment, block);
      Keep(at);
    }
    Leave(slot);
    if (sorted_) {
      Name_State& state = Touch(Key_Of(removed));
      if (static_cast<uint32_t>(slot) < base_) {
        ++state.removed;
      } else {
        state.added = -1;
      }
    } else {
      order_.erase(std::find(order_.begin(), order_.end(), slot));
    }
    --count_;
    data_end_ = new_end;
  }

  // Plan_Add of `added`, whose data, of its length, is `data`; the caller
  // has made sure that Addition_Refused lets it in.
  void Add(const Entry& added, const Range& data) {
    const uint32_t data_offset = (data_end_ + 63) & ~31u;
    Keep(data_offset - kEntrySize - Directory_End());
    const uint32_t length = added.Length();
    Range part = data;
    part.length = length;
    Push_Segment(part);
    const int32_t slot = static_cast<int32_t>(base_ + added_.size());
    added_.push_back(added);
    segment_of_.push_back(0);
    Join(static_cast<uint32_t>(slot), static_cast<uint32_t>(segments_.size() - 1));
    if (sorted_) {
      Touch(Key_Of(added)).added = slot;
    } else {
      const Name_Key key = Key_Of(added);
      auto at = std::find_if(order_.begin(), order_.end(),
                             [&](int32_t s) { return Compare(At(s), key) > 0; });
      order_.insert(at, slot);
    }
    ++count_;
    data_end_ = data_offset + length;
  }

  // Writes the container as the edits left it: header, directory and body.
  // This ends the batch: no edit may follow.
  bool Write_To(platform::OutStream& out) {
    out.Write(Header_With(header_, count_, data_end_));
    // The tree gives way to each segment's position.
    uint64_t position = 0;
    for (size_t s = 0; s < segments_.size(); ++s) {
      tree_[s] = position;
      position += segments_[s].length;
    }
    const uint64_t dir_end = Directory_End();
    const auto put = [&](int32_t slot) {
      Entry entry = At(slot);
      entry.Set_Offset(static_cast<uint32_t>(dir_end + tree_[Segment_Of(slot)]));
      out.Write(entry.raw.data(), kEntrySize);
    };
    if (!sorted_) {
      for (const int32_t slot : order_) put(slot);
    } else {
      std::vector<int32_t> added;
      for (const Touched& touched : touched_) {
        if (touched.state.added >= 0) added.push_back(touched.state.added);
      }
      std::sort(added.begin(), added.end(),
                [&](int32_t a, int32_t b) { return Name_Less(At(a), At(b)); });
      size_t j = 0;
      for (uint32_t i = 0; i < base_; ++i) {
        if (!Live(i)) continue;
        // An added name goes before the first entry whose name is greater.
        while (j < added.size() && Name_Less(At(added[j]), entries_[i])) put(added[j++]);
        put(static_cast<int32_t>(i));
      }
      while (j < added.size()) put(added[j++]);
    }
    return Write_Pieces(
        segments_.size(),
        [&](size_t s) {
          const Segment& segment = segments_[s];
          if (segment.source > 0) {
            return Piece_View{files_[segment.source - 1], nullptr, segment.offset, segment.length};
          }
          if (segment.source < 0) {
            return Piece_View{nullptr, literals_[-segment.source - 1].data(), segment.offset,
                              segment.length};
          }
          return Piece_View{nullptr, nullptr, 0, segment.length};
        },
        out);
  }

 private:
  // Bytes of a file (source > 0, files_[source - 1]), of a literal text
  // (source < 0, literals_[-source - 1]) or zeros (source 0), and the live
  // entries that start there.
  struct Segment {
    uint64_t offset;  // where the bytes start in their file or text
    uint64_t length;
    int32_t source;
    uint32_t live;   // live entries that start here
    uint32_t reach;  // the reach of the live one with a nonzero reach
  };
  // For a sorted directory: the container's entries of a name (slots lo to
  // hi, the first `removed` of them gone) and the one the batch added.
  struct Name_State {
    uint32_t lo = 0, hi = 0, removed = 0;
    int32_t added = -1;
  };
  struct Touched {
    char name[kNameField];  // as in a key
    Name_State state;
  };
  static constexpr uint32_t kGone = 0x80000000u;  // in segment_of_: the entry was removed

  uint32_t Segment_Of(int slot) const { return segment_of_[slot] & ~kGone; }
  bool Live(uint32_t slot) const { return (segment_of_[slot] & kGone) == 0; }
  uint64_t Offset_Of(int slot) const { return Directory_End() + Position(Segment_Of(slot)); }

  static uint64_t Hash(const char* name) {
    uint64_t a = 0, b = 0;
    uint32_t c = 0;
    memcpy(&a, name, 8);
    memcpy(&b, name + 8, 8);
    memcpy(&c, name + 16, 4);
    uint64_t h = (a * 0x9E3779B97F4A7C15u) ^ (b * 0xC2B2AE3D27D4EB4Fu) ^ (c * 0x165667B19E3779F9u);
    return h ^ (h >> 29);
  }
  // The place in table_ of the name `key`: its own, or the empty one where
  // it would go.
  size_t Place_Of(const Name_Key& key) const {
    const size_t mask = table_.size() - 1;
    for (size_t i = Hash(key.bytes) & mask;; i = (i + 1) & mask) {
      const uint32_t held = table_[i];
      if (held == 0 || memcmp(touched_[held - 1].name, key.bytes, kNameField) == 0) return i;
    }
  }
  // The state of a name the batch has not touched: the container's entries of it.
  Name_State Base_State_Of(const Name_Key& key) const {
    const auto at = [&](size_t k) -> const Entry& { return entries_[k]; };
    Name_State state;
    state.lo = static_cast<uint32_t>(First_Not_Below(0, base_, key, at));
    // Names are mostly unique: the entry after the first is looked at before
    // the rest is searched.
    uint32_t hi = state.lo;
    if (hi < base_ && Compare(entries_[hi], key) == 0) {
      ++hi;
      if (hi < base_ && Compare(entries_[hi], key) == 0) {
        hi = static_cast<uint32_t>(First_Above(hi + 1, base_, key, at));
      }
    }
    state.hi = hi;
    return state;
  }
  // The state of the name, kept from its first look-up on.
  Name_State& Touch(const Name_Key& key) {
    if (4 * (touched_.size() + 1) > 3 * table_.size()) {
      // Grown to twice the size, or made at the first touch.
      std::vector<uint32_t> table(table_.empty() ? 64 : 2 * table_.size(), 0);
      table_.swap(table);
      const size_t mask = table_.size() - 1;
      for (uint32_t t = 0; t < touched_.size(); ++t) {
        size_t i = Hash(touched_[t].name) & mask;
        while (table_[i] != 0) i = (i + 1) & mask;
        table_[i] = t + 1;
      }
    }
    const size_t place = Place_Of(key);
    if (table_[place] != 0) return touched_[table_[place] - 1].state;
    Touched touched;
    memcpy(touched.name, key.bytes, kNameField);
    touched.state = Base_State_Of(key);
    touched_.push_back(touched);
    table_[place] = static_cast<uint32_t>(touched_.size());
    return touched_.back().state;
  }

  // The position of segment `s` in the body.
  uint64_t Position(size_t s) const {
    uint64_t sum = 0;
    for (size_t i = s; i > 0; i -= i & (~i + 1)) sum += tree_[i - 1];
    return sum;
  }
  void Grow(size_t s, uint64_t delta) {  // delta may wrap: a decrease
    for (size_t i = s + 1; i <= tree_.size(); i += i & (~i + 1)) tree_[i - 1] += delta;
    body_length_ += delta;
  }

  int32_t Source_Of(const Range& range) {
    if (range.file != nullptr) {
      for (size_t i = 0; i < files_.size(); ++i) {
        if (files_[i] == range.file) return static_cast<int32_t>(i + 1);
      }
      files_.push_back(range.file);
      return static_cast<int32_t>(files_.size());
    }
    return range.literal >= 0 ? -(range.literal + 1) : 0;
  }
  // A segment of the bytes of `range`; made during Start, where the tree is
  // built at the end, or appended to the tree.
  void Push_Segment(const Range& range, bool starting = false) {
    segments_.push_back(Segment{range.offset, range.length, Source_Of(range), 0, 0});
    const size_t i = segments_.size();  // its place in the tree, from 1
    if (starting) {
      tree_.push_back(0);
    } else {
      tree_.push_back(range.length + Position(i - 1) - Position(i - (i & (~i + 1))));
    }
    link_.push_back(static_cast<int32_t>(i) - 2);
    body_length_ += range.length;
  }
  void Pop_Segment() {
    body_length_ -= segments_.back().length;
    segments_.pop_back();
    tree_.pop_back();
    link_.pop_back();
  }

  // Adds the bytes [at, at + n) of `body` as segments, one per range of
  // `body` they touch, and at least one.
  void Push_Body(const std::vector<Range>& body, uint64_t at, uint64_t n) {
    const size_t before = segments_.size();
    uint64_t start = 0;
    for (const Range& range : body) {
      if (n == 0) break;
      const uint64_t end = start + range.length;
      if (at < end) {
        const uint64_t take = std::min(end - at, n);
        Range part = range;
        if (part.file != nullptr || part.literal >= 0) part.offset += at - start;
        part.length = take;
        Push_Segment(part, true);
        at += take;
        n -= take;
      }
      start = end;
    }
    if (segments_.size() == before) Push_Segment(Range{}, true);
  }

  void Join(uint32_t slot, uint32_t segment) {
    segment_of_[slot] = segment;
    Segment& s = segments_[segment];
    ++s.live;
    const uint32_t reach = Reach(At(static_cast<int>(slot)));
    if (reach > 0) s.reach = reach;
  }
  void Leave(int slot) {
    Segment& segment = segments_[Segment_Of(slot)];
    segment_of_[slot] |= kGone;
    --segment.live;
    if (Reach(At(slot)) > 0) segment.reach = 0;
  }

  // The last segment at or before `s` where a live entry starts; -1 when
  // none. Segments without one never get one again, so they are skipped
  // for good.
  int64_t Last_Live(int64_t s) {
    int64_t found = s;
    while (found >= 0 && segments_[static_cast<size_t>(found)].live == 0) {
      found = link_[static_cast<size_t>(found)];
    }
    while (s >= 0 && segments_[static_cast<size_t>(s)].live == 0 &&
           link_[static_cast<size_t>(s)] != found) {
      const int64_t next = link_[static_cast<size_t>(s)];
      link_[static_cast<size_t>(s)] = static_cast<int32_t>(found);
      s = next;
    }
    return found;
  }

  // Cuts the body to its first `n` bytes, or pads it with zeros to `n`. An
  // entry of no length that starts beyond `n` then starts at `n`: where the
  // edits that cut the body leave it.
  void Keep(uint64_t n) {
    if (n > body_length_) {
      Range zeros;
      zeros.length = n - body_length_;
      Push_Segment(zeros);
      return;
    }
    uint64_t excess = body_length_ - n;
    for (size_t s = segments_.size(); excess > 0 && s-- > 0;) {
      const uint64_t cut = std::min(excess, segments_[s].length);
      segments_[s].length -= cut;
      Grow(s, ~cut + 1);
      excess -= cut;
    }
    while (segments_.size() > 1 && segments_.back().live == 0 && segments_.back().length == 0) {
      Pop_Segment();
    }
  }
  // Takes `n` bytes out of the body from the start of segment `s` on.
  void Erase_Front(size_t s, uint64_t n) {
    for (; n > 0 && s < segments_.size(); ++s) {
      const uint64_t cut = std::min(n, segments_[s].length);
      segments_[s].length -= cut;
      if (segments_[s].source != 0) segments_[s].offset += cut;
      Grow(s, ~cut + 1);
      n -= cut;
    }
  }

  // The first `n` bytes of `segment`.
  void Append(std::string& out, const Segment& segment, uint64_t n) const {
    const size_t at = out.size();
    if (segment.source > 0) {
      out.resize(at + static_cast<size_t>(n));
      const size_t got =
          files_[segment.source - 1]->Read_At(static_cast<int64_t>(segment.offset), &out[at], n);
      if (got < n) memset(&out[at + got], 0, static_cast<size_t>(n) - got);
    } else if (segment.source < 0) {
      out.append(literals_[-segment.source - 1].data() + segment.offset, static_cast<size_t>(n));
    } else {
      out.append(static_cast<size_t>(n), '\0');
    }
  }

  std::string header_;
  uint32_t count_ = 0;
  uint32_t data_end_ = 0;
  std::vector<Entry> entries_;        // the container's, in directory order
  std::vector<Entry> added_;          // the batch's additions, slots from base_ on
  std::vector<uint32_t> segment_of_;  // each slot's segment, and kGone
  uint32_t base_ = 0;
  bool sorted_ = true;
  std::vector<Touched> touched_;  // sorted: the names the batch looked up,
  std::vector<uint32_t> table_;   // found through this table (0 free, else 1 + index)
  std::vector<int32_t> order_;    // not sorted: live slots in order
  std::vector<Segment> segments_;
  std::vector<uint64_t> tree_;  // a Fenwick tree of the segments' lengths
  std::vector<int32_t> link_;   // for Last_Live
  uint64_t body_length_ = 0;
  std::vector<const platform::File*> files_;
  std::vector<std::string> literals_;
};

// Replace_Entry in a batch: the entry `name` out when the container has it
// (and the name can be an entry's), then `added` with `data` in. The
// addition is checked against the container as the removal would leave it
// before anything changes, so that a refused one changes nothing; 0 then,
// with the reason set.
int Batch_Replace(Batch_Container& b, const std::string& name, const Entry& added,
                  const Range& data, const std::string& path);

// The body of an opened container: the file after its directory.
std::vector<Range> Body_Of(const Opened& opened);

// Writes the batch's container over `path` in one safe replacement, as
// Write_Plan does.
int Write_Batch(Batch_Container& b, const std::string& path,
                std::initializer_list<platform::File*> sources);

}  // namespace gob_file
}  // namespace gsl
