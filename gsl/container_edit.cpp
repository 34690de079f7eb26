// Gob container entry operations, one at a time. An edit never patches the
// container in place: it describes the new container as a plan (literal
// bytes, zero runs and ranges of existing files), writes the plan once to a
// temporary file beside the container and renames that over it.
#include <algorithm>
#include <cstring>
#include <optional>

#include "gsl/internal/gob_file.h"
#include "gsl/toolkit/container.h"
#include "gsl/toolkit/scratch.h"
#include "platform/error.h"
#include "platform/lock.h"
#include "platform/output.h"

namespace gsl {
namespace gob_file {

// The data end after removing the entry `k`: the removed block is the last
// of the data area when it ends at the data end, which then drops by its
// unpadded length.
uint32_t Data_End_After_Removal(uint32_t data_end, uint64_t offset, uint32_t length) {
  const uint32_t block = (length + 31) & ~31u;
  const bool last_block = offset + length == data_end;
  return data_end - (last_block ? length : block) - kEntrySize;
}

// Why an addition of `added` to `c` fails, with the reason set; false when
// it does not: its data end lies inside its directory, or it holds the name
// already (`holds_name`).
bool Addition_Refused(uint32_t data_end, uint64_t dir_end, bool holds_name, const Entry& added,
                      const std::string& path) {
  const uint32_t data_offset = (data_end + 63) & ~31u;
  if (uint64_t{data_offset} < dir_end + kEntrySize) {
    return !platform::Fail(platform::Quoted(path) + ": its data end lies inside its directory");
  }
  if (holds_name) {
    return !platform::Fail(
        platform::Error_Kind::Conflict,
        platform::Quoted(path) + " already holds an entry " + platform::Quoted(added.Name()));
  }
  return false;
}

// Writes `plan` over `path` in one safe replacement; `sources` are closed
// before the rename, so that no open handle keeps the old file in use.
int Write_Plan(const Plan& plan, const std::string& path,
               std::initializer_list<platform::File*> sources) {
  auto output = Open_Output(path);
  if (!output->Ok()) return 0;
  if (!plan.Write_To(output->Out())) return 0;
  for (platform::File* source : sources) source->Close();
  return output->Commit() ? 1 : 0;
}

namespace {

// The container without the entry `name`; nothing when it has no such entry.
std::optional<Plan> Plan_Remove(const Plan& source, const Container& c, const std::string& name) {
  const int k = c.Find(name);
  if (k < 0) return std::nullopt;
  const uint32_t removed_offset = c.entries[k].Offset();
  const uint32_t length = c.entries[k].Length();
  const uint32_t block = (length + 31) & ~31u;
  Plan plan;
  const uint32_t new_end = Data_End_After_Removal(c.data_end, removed_offset, length);
  plan.Add_Bytes(Header_With(c.header, c.count - 1, new_end));
  std::string directory;
  directory.reserve(static_cast<size_t>(kEntrySize) * c.count);
  for (uint32_t i = 0; i < c.count; ++i) {
    if (static_cast<int>(i) == k) continue;
    Entry entry = c.entries[i];
    uint32_t offset = entry.Offset();
    if (offset > removed_offset) offset -= block;
    entry.Set_Offset(offset - kEntrySize);
    directory.append(entry.raw.data(), kEntrySize);
  }
  plan.Add_Bytes(std::move(directory));
  const uint64_t dir_end = c.Directory_End();
  // Up to the data end, and further where a later entry's data reaches
  // beyond it (a data end lowered by a whole block in an earlier removal).
  uint64_t copy_end = c.data_end;
  for (const Entry& entry : c.entries) {
    copy_end = std::max<uint64_t>(copy_end, uint64_t{entry.Offset()} + Reach(entry));
  }
  const uint64_t after = uint64_t{removed_offset} + block;
  if (removed_offset > dir_end) plan.Add_Slice(source, dir_end, removed_offset - dir_end);
  if (copy_end > after) plan.Add_Slice(source, after, copy_end - after);
  return plan;
}

// Whether the directory holds `name` before its first entry whose name
// compares greater: where an addition of the name would look for it.
bool Holds_Before_Greater(const Container& c, const std::string& name) {
  for (const Entry& entry : c.entries) {
    const int order = entry.Compare_Name(name);
    if (order == 0) return true;
    if (order > 0) break;
  }
  return false;
}

// The container with the entry of a one-entry gob added; nothing when the
// container already holds its name or its data end lies inside its directory.
std::optional<Plan> Plan_Add(const Plan& source, const Container& c, const Entry& added,
                             const Plan& gob, const std::string& path) {
  const std::string name = added.Name();
  const uint32_t data_offset = (c.data_end + 63) & ~31u;
  const uint64_t dir_end = c.Directory_End();
  if (Addition_Refused(c.data_end, dir_end, Holds_Before_Greater(c, name), added, path)) {
    return std::nullopt;
  }
  Entry placed = added;
  placed.Set_Offset(data_offset);
  std::string directory;
  directory.reserve(static_cast<size_t>(kEntrySize) * (c.entries.size() + 1));
  bool inserted = false;
  for (const Entry& existing : c.entries) {
    if (!inserted && existing.Compare_Name(name) > 0) {
      directory.append(placed.raw.data(), kEntrySize);
      inserted = true;
    }
    Entry moved = existing;
    moved.Set_Offset(existing.Offset() + kEntrySize);
    directory.append(moved.raw.data(), kEntrySize);
  }
  if (!inserted) directory.append(placed.raw.data(), kEntrySize);
  Plan plan;
  plan.Add_Bytes(Header_With(c.header, c.count + 1, data_offset + added.Length()));
  plan.Add_Bytes(std::move(directory));
  plan.Add_Slice(source, dir_end, data_offset - kEntrySize - dir_end);
  plan.Add_Slice(gob, kOneEntryDataOffset, added.Length());
  return plan;
}

// What an addition reads: the gob file and its entry, and the container.
struct Addition : Opened {
  Opened gob;
  Entry added{};
  bool Open(const std::string& gob_path, const std::string& container_path) {
    if (!Prepare_Scratch()) return false;
    if (!gob.Open(gob_path, true)) return false;
    added = gob.container.entries[0];
    if (strnlen(&added.raw[12], kNameField) == kNameField) {
      return Refuse(gob_path, kOneEntryGob, "its entry's name has no terminating zero");
    }
    return Opened::Open(container_path);
  }
};

}  // namespace
}  // namespace gob_file

using namespace gob_file;

int Get_Gob(const std::string& name, const std::string& container, const std::string& output) {
  if (!Valid_Entry_Name(name.c_str())) return 0;
  Opened opened;
  if (!opened.Open(container)) return 0;
  const Container& c = opened.container;
  platform::File& file = opened.file;
  const int k = c.Find(name);
  // An entry whose lengths differ would give a gob that no addition takes.
  if (k >= 0 && c.entries[k].Length() != c.entries[k].Length2()) {
    return Refuse(container, kValidContainer,
                  "the two lengths of entry " + platform::Quoted(name) + " differ");
  }
  auto out = Open_Output(output);
  if (!out->Ok()) return 0;
  if (k < 0) {
    out->Commit();  // the output is left as an empty file
    return platform::Fail(platform::Error_Kind::Not_Found,
                          platform::Quoted(container) + " has no entry " + platform::Quoted(name));
  }
  const Entry& found = c.entries[k];
  const uint32_t length = found.Length2();
  Entry written = found;
  written.Set_Offset(kOneEntryDataOffset);
  Plan plan;
  plan.Add_Bytes(One_Entry_Header(kOneEntryDataOffset + length));
  plan.Add_Bytes(written.Bytes());
  plan.Add_Zeros(kGapSize);
  plan.Add_File_Range(file, found.Offset(), length);
  if (!plan.Write_To(out->Out())) return 0;
  file.Close();
  return out->Commit() ? 1 : 0;
}

int Add_Gob(const std::string& gob_path, const std::string& container) {
  if (!platform::Lock_For_Edit(container)) return 0;
  Addition a;
  if (!a.Open(gob_path, container)) return 0;
  const std::optional<Plan> plan =
      Plan_Add(a.source, a.container, a.added, a.gob.source, container);
  if (!plan) return 0;
  return Write_Plan(*plan, container, {&a.gob.file, &a.file});
}

int Rem_Gob(const std::string& name, const std::string& container) {
  if (!Prepare_Scratch() || !Valid_Entry_Name(name.c_str())) return 0;
  if (!platform::Lock_For_Edit(container)) return 0;
  Opened opened;
  if (!opened.Open(container)) return 0;
  const std::optional<Plan> plan = Plan_Remove(opened.source, opened.container, name);
  if (!plan) {
    return platform::Fail(platform::Error_Kind::Not_Found,
                          platform::Quoted(container) + " has no entry " + platform::Quoted(name));
  }
  return Write_Plan(*plan, container, {&opened.file});
}

int Replace_Entry(const std::string& old_name, const std::string& gob_path,
                  const std::string& container) {
  if (!platform::Lock_For_Edit(container)) return 0;
  Addition a;
  if (!a.Open(gob_path, container)) return 0;
  std::optional<Plan> removed;
  // An old name that cannot be an entry's is simply not there to remove.
  if (old_name.size() < kNameField) removed = Plan_Remove(a.source, a.container, old_name);
  const Plan& base = removed ? *removed : a.source;
  Container after_removal;
  if (!Parse(base, after_removal)) return 0;
  const std::optional<Plan> plan = Plan_Add(base, after_removal, a.added, a.gob.source, container);
  if (!plan) return 0;
  return Write_Plan(*plan, container, {&a.gob.file, &a.file});
}

}  // namespace gsl
