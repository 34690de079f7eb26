// The batch editor of gob containers: a list of entry edits run in order on
// the container as the edits before left it, each refused where the single
// operation would refuse it, and the container written once at the end.
#include <cstring>

#include "gsl/internal/gob_batch.h"
#include "gsl/toolkit/container.h"
#include "gsl/toolkit/scratch.h"
#include "platform/error.h"
#include "platform/file.h"
#include "platform/lock.h"
#include "platform/output.h"

namespace gsl {
namespace gob_file {

// Replace_Entry in a batch: the entry `name` out when the container has it
// (and the name can be an entry's), then `added` with `data` in. The
// addition is checked against the container as the removal would leave it
// before anything changes, so that a refused one changes nothing; 0 then,
// with the reason set.
int Batch_Replace(Batch_Container& b, const std::string& name, const Entry& added,
                  const Range& data, const std::string& path) {
  const int k = name.size() < kNameField ? b.Find(name) : -1;
  const uint32_t data_end = k < 0 ? b.Data_End() : b.Data_End_Without(k);
  const uint64_t dir_end = b.Directory_End() - (k < 0 ? 0 : kEntrySize);
  if (Addition_Refused(data_end, dir_end, b.Holds_Other(added.Name(), k), added, path)) return 0;
  if (k >= 0) b.Remove(k);
  b.Add(added, data);
  return 1;
}

// The body of an opened container: the file after its directory.
std::vector<Range> Body_Of(const Opened& opened) {
  Range body;
  body.file = &opened.file;
  body.offset = opened.container.Directory_End();
  body.length = opened.source.Size() - body.offset;
  return {body};
}

// Writes the batch's container over `path` in one safe replacement, as
// Write_Plan does.
int Write_Batch(Batch_Container& b, const std::string& path,
                std::initializer_list<platform::File*> sources) {
  auto output = Open_Output(path);
  if (!output->Ok()) return 0;
  if (!b.Write_To(output->Out())) return 0;
  for (platform::File* source : sources) source->Close();
  return output->Commit() ? 1 : 0;
}

}  // namespace gob_file

using namespace gob_file;

int Edit_Entries(const std::string& container, const std::vector<Entry_Edit>& edits,
                 std::vector<int>& results, const std::string& spill) {
  return Edit_Entries(container, container, edits, results, spill);
}

int Edit_Entries(const std::string& source, const std::string& destination,
                 const std::vector<Entry_Edit>& edits, std::vector<int>& results,
                 const std::string& spill, std::vector<platform::Saved_Error>* reasons) {
  results.assign(edits.size(), 0);
  if (reasons != nullptr) reasons->assign(edits.size(), platform::Saved_Error());
  const auto fail_all = [&] {
    if (reasons != nullptr) reasons->assign(edits.size(), platform::Save_Error());
    return 0;
  };
  // The destination's edit lock, and what the file is, are taken before
  // anything is read: a container that another program puts there
  // meanwhile is then seen before the rename and not overwritten.
  if (!platform::Lock_For_Edit(destination)) return fail_all();
  Opened opened;
  if (!opened.Open(source)) return fail_all();
  // Every edit works on the container as the edits before it left it; the
  // destination is written once at the end. Each edit is refused where
  // Get_Gob or Replace_Entry would refuse it, and then changes nothing.
  Batch_Container b;
  b.Start(opened.container.header, std::move(opened.container.entries), Body_Of(opened));
  opened.container = Container();
  // The edited entries wait in the spill file rather than in memory.
  platform::File spill_out, spill_in;
  if (!spill.empty() && platform::Delete_File(spill)) {
    spill_out = platform::File::Create_Exclusive(spill);
    if (spill_out.Is_Open()) spill_in = platform::File::Open_Read(spill);
  }
  platform::Clear_Error();
  uint64_t spilled = 0;
  bool changed = false;
  const auto edit_one = [&](const Entry_Edit& edit) {
    if (!Valid_Entry_Name(edit.name.c_str())) return false;
    const int k = b.Find(edit.name);
    std::string gob;
    if (k >= 0) {
      // The entry as Get_Gob writes it.
      const Entry& found = b.At(k);
      if (found.Length() != found.Length2()) {
        return Refuse(source, kValidContainer,
                      "the two lengths of entry " + platform::Quoted(edit.name) + " differ");
      }
      Entry written = found;
      written.Set_Offset(kOneEntryDataOffset);
      gob = One_Entry_Header(kOneEntryDataOffset + found.Length2()) + written.Bytes();
      gob.append(kGapSize, '\0');
      gob += b.Read(k, found.Length2());
    }
    std::string edited;
    if (!edit.edit(k >= 0 ? &gob : nullptr, edited)) return false;
    // Then as Replace_Entry: the edited gob checked, the old entry out and
    // the edited one in.
    Plan edited_plan;
    edited_plan.Add_Bytes(edited);
    Container edited_container;
    const std::string fault = One_Entry_Fault_Of(edited_plan, edited_container);
    if (!fault.empty()) return Refuse("the edited entry " + edit.name, kOneEntryGob, fault);
    const Entry added = edited_container.entries[0];
    if (strnlen(&added.raw[12], kNameField) == kNameField) return false;
    Range data;
    data.length = added.Length();  // inside the gob: it is a valid one
    if (spill_in.Is_Open() &&
        spill_out.Write(edited.data() + kOneEntryDataOffset, static_cast<size_t>(data.length))) {
      data.file = &spill_in;
      data.offset = spilled;
      spilled += data.length;
    } else {
      platform::Clear_Error();
      data.offset = kOneEntryDataOffset;
      data.literal = b.Keep_Literal(std::move(edited));
    }
    return Batch_Replace(b, edit.name, added, data, destination) != 0;
  };
  for (size_t i = 0; i < edits.size(); ++i) {
    if (edit_one(edits[i])) {
      changed = true;
      results[i] = 1;
    } else if (reasons != nullptr) {
      (*reasons)[i] = platform::Save_Error();
    }
    platform::Clear_Error();
  }
  // A destination of its own gets the container even when no edit changed it.
  if (!changed && source == destination) return 1;
  if (Write_Batch(b, destination, {&opened.file, &spill_in})) return 1;
  results.assign(edits.size(), 0);
  return fail_all();
}

}  // namespace gsl
