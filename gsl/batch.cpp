// Batch operations over gob containers: merging and splitting whole
// containers, and removing or extracting the entries named in a list.
//
// Each operation is a sequence of entry edits (an extraction, then a
// removal or an addition, per entry). The batch forms hold the destination
// open as a Batch_Destination, apply every edit to it and write it once,
// through the same safe replacement and lock as a single edit; each step fails
// or succeeds, and leaves its reason, as it would on the written file. The
// one-by-one forms write after every entry; they serve when the source and
// the destination are one file, or one of them is a scratch file, since a
// step then reads what the step before it wrote.
#include "gsl/internal/batch.h"

#include <cstring>
#include <functional>

#include "gsl/gsl.h"
#include "gsl/internal/api.h"
#include "gsl/internal/arguments.h"
#include "gsl/toolkit/container.h"
#include "gsl/toolkit/scratch.h"
#include "gsl/toolkit/text_helpers.h"
#include "platform/error.h"
#include "platform/file.h"
#include "platform/link.h"
#include "platform/text.h"

namespace gsl {

namespace {

constexpr size_t kListNameLength = 10;  // a "%6.6x.gob" layout gob name

// Calls `use` with the index of each entry of `source`'s directory that lies
// inside the file, in order, and returns the entry count (0 when the file
// cannot be opened).
int32_t For_Each_Entry(const std::string& source, const std::function<void(uint32_t)>& use) {
  const int32_t count = Read_Entry_Count(source);
  platform::File file = platform::File::Open_Read(source);
  const int64_t size = file.Is_Open() ? file.Size() : 0;
  file.Close();
  // Entries beyond the end of the file have no names to take over.
  for (int64_t i = 0; i < count && gob::kHeaderSize + gob::kEntrySize * (i + 1) <= size; ++i) {
    use(static_cast<uint32_t>(i));
  }
  return count;
}

// The same over the directory that `source` holds open, so that the count,
// the names and the data come from one version of a file that another
// program may replace meanwhile; as For_Each_Entry when it cannot be opened.
int32_t For_Each_Held_Entry(Batch_Source& source, const std::string& path,
                            const std::function<void(uint32_t)>& use) {
  const int32_t count = source.Count(path);
  if (count < 0) return For_Each_Entry(path, use);
  for (int32_t i = 0; i < count; ++i) use(static_cast<uint32_t>(i));
  return count;
}

// Calls `use` with each line of the list that is a 10-character name, until
// it returns false. False when the list cannot be opened.
bool For_Each_Listed_Name(const std::string& list,
                          const std::function<bool(const std::string&)>& use) {
  platform::InStream in = platform::InStream::Open(list);
  if (!in.Is_Open()) return false;
  platform::TextReader reader(in);
  char line[kLineBuffer];
  while (reader.Read_Line(line, kLineReadSize)) {
    Strip_Line_End(line);
    if (strlen(line) == kListNameLength && !use(line)) break;
  }
  return true;
}

// A malformed source or destination is refused before any entry is
// touched; a destination that does not exist is left to the entry steps.
bool Containers_Usable(const std::string& source, const std::string& destination) {
  if (!Check_Container(source)) return false;
  return !platform::Path_Exists(destination) || Check_Container(destination);
}

// True when the steps of a batch would read a file that an earlier step
// wrote: the two containers are one file (by any name, a symbolic link
// included), or one is a scratch file.
bool Aliased(const std::string& a, const std::string& b) {
  return Is_Scratch_Path(a) || Is_Scratch_Path(b) || platform::Same_Target(a, b);
}

// The reason of a list that names no entry: without it the routine would
// fail with no word of why.
int No_Listed_Name(const std::string& list) {
  return platform::Fail(platform::Quoted(list) + " names no entry: it has no line of " +
                        std::to_string(kListNameLength) + " characters");
}

// --- One entry at a time, each edit written ---

int Merge_Steps(const std::string& source, const std::string& destination) {
  const std::string gob0 = Scratch().gob0;
  Step_Failures step;
  const int count = For_Each_Entry(source, [&](uint32_t i) {
    const std::string name = Read_Entry_Name(i, source);
    // A failed entry is not merged; the destination stays as it was.
    if (step(Get_Gob(name, source, gob0))) step(Replace_Entry(name, gob0, destination));
  });
  step.Report();
  return count;
}

// Removes the entry `name` from `container`; an entry the container lacks is
// simply not there to remove, which is no failure.
void Remove_If_There(const std::string& name, const std::string& container) {
  if (!Rem_Gob(name, container) && Lacks_Entry(container, name)) platform::Clear_Error();
}

int Split_Steps(const std::string& source, const std::string& destination) {
  const std::string gob0 = Scratch().gob0;
  Step_Failures step;
  const int count = For_Each_Entry(source, [&](uint32_t i) {
    const std::string name = Read_Entry_Name(i, source);
    if (step(Get_Gob(name, source, gob0))) Remove_If_There(name, destination);
  });
  step.Report();
  return count;
}

int Extract_List_Steps(const std::string& list, const std::string& source,
                       const std::string& destination) {
  const std::string gob0 = Scratch().gob0;
  int result = 0;
  bool first = true;
  const bool opened = For_Each_Listed_Name(list, [&](const std::string& name) {
    if (first) {
      // The first entry makes the destination a one-entry gob.
      result = Get_Gob(name, source, destination);
      first = false;
    } else {
      result = Get_Gob(name, source, gob0);
      if (result) result = Add_Gob(gob0, destination);
    }
    return result != 0;
  });
  if (opened && first) return No_Listed_Name(list);
  return result;
}

// --- The batch forms ---

using Taken = Batch_Source::Taken;

// Containers_Usable for a batch, which opens the containers it checks and
// keeps them open for its steps, so that each is read and checked once. A
// destination that cannot be locked is checked as it stands; its steps then
// fail for the lock.
bool Open_Usable(Batch_Source& source, const std::string& source_path,
                 Batch_Destination& destination, const std::string& destination_path) {
  if (!source.Open(source_path)) return false;
  if (!platform::Path_Exists(destination_path) || destination.Open(destination_path)) return true;
  if (!Check_Container(destination_path)) return false;
  platform::Clear_Error();
  return true;
}

// Remove_If_There in a batch. A container that cannot be edited (held by
// another command, malformed, missing) fails the removal only where it does
// not lack the name, as looked up in `held`, the container as it stands.
void Remove_If_There(const std::string& name, Batch_Destination& container, const std::string& path,
                     Batch_Source& held) {
  if (container.Open(path)) {
    if (!container.Remove(name)) platform::Clear_Error();
  } else if (held.Lacks(path, name)) {
    platform::Clear_Error();
  }
}

int Merge_Batch(const std::string& source_path, const std::string& destination_path) {
  Batch_Source source;
  Batch_Destination destination;
  if (!Open_Usable(source, source_path, destination, destination_path)) return 0;
  Step_Failures step;
  bool failed_before_change = false;
  Batch_Gob gob;
  const int count = For_Each_Held_Entry(source, source_path, [&](uint32_t i) {
    const std::string name = source.Name(source_path, i);
    if (!step(source.Take(source_path, name, gob) == Taken::Done)) return;
    const bool first_change = !destination.Changed();
    const int done = destination.Open(destination_path) && destination.Replace(name, gob);
    if (done && first_change) failed_before_change = step.Failed();
    step(done);
  });
  if (!destination.Write(source) && !failed_before_change) {
    // The first edit that changed the destination is the first that failed.
    step = Step_Failures();
    step(0);
  }
  step.Report();
  return count;
}

int Split_Batch(const std::string& source_path, const std::string& destination_path) {
  Batch_Source source;
  Batch_Destination destination;
  if (!Open_Usable(source, source_path, destination, destination_path)) return 0;
  Batch_Source held;
  Step_Failures step;
  Batch_Gob gob;
  const int count = For_Each_Held_Entry(source, source_path, [&](uint32_t i) {
    const std::string name = source.Name(source_path, i);
    if (!step(source.Take(source_path, name, gob) == Taken::Done)) return;
    Remove_If_There(name, destination, destination_path, held);
  });
  if (!destination.Write(source) && !step.Failed()) step(0);
  step.Report();
  return count;
}

void Split_List_Batch(const std::string& list, const std::string& container_path) {
  Batch_Source none, held;
  Batch_Destination container;
  For_Each_Listed_Name(list, [&](const std::string& name) {
    Remove_If_There(name, container, container_path, held);
    return true;
  });
  container.Write(none);
}

int Extract_List_Batch(const std::string& list, const std::string& source_path,
                       const std::string& destination_path) {
  Batch_Source source;
  Batch_Destination destination;
  int result = 0;
  bool first = true, empty_output = false;
  Batch_Gob gob;
  const bool opened = For_Each_Listed_Name(list, [&](const std::string& name) {
    const Taken taken = source.Take(source_path, name, gob);
    if (first) {
      // The first entry makes the destination a one-entry gob; when the
      // source lacks it, the destination is left as an empty file.
      first = false;
      empty_output = taken == Taken::Missing;
      if (taken != Taken::Done) return false;
      destination.Start_With(destination_path, gob);
      result = 1;
    } else {
      result = taken == Taken::Done && destination.Add(gob);
    }
    return result != 0;
  });
  if (opened && first) return No_Listed_Name(list);
  if (empty_output) {
    const platform::Saved_Error reason = platform::Save_Error();
    auto out = Open_Output(destination_path);
    if (out->Ok()) {
      out->Commit();
      platform::Restore_Error(reason);
    }
    return 0;
  }
  if (!destination.Write(source)) return 0;
  return result;
}

}  // namespace

int Merge(const std::string& source, const std::string& destination) {
  Scratch_Session scratch;
  if (!scratch.Ok()) return 0;
  if (!Aliased(source, destination)) return Merge_Batch(source, destination);
  return Containers_Usable(source, destination) ? Merge_Steps(source, destination) : 0;
}

int Split(const std::string& source, const std::string& destination) {
  Scratch_Session scratch;
  if (!scratch.Ok()) return 0;
  if (!Aliased(source, destination)) return Split_Batch(source, destination);
  return Containers_Usable(source, destination) ? Split_Steps(source, destination) : 0;
}

void Split_List(const std::string& list, const std::string& container) {
  Scratch_Session scratch;
  if (!scratch.Ok()) return;
  // The list is read through one open handle, which keeps the bytes it was
  // opened with whatever the edits write.
  Split_List_Batch(list, container);
}

int Extract_List(const std::string& list, const std::string& source,
                 const std::string& destination) {
  Scratch_Session scratch;
  if (!scratch.Ok()) return 0;
  if (Aliased(source, destination)) return Extract_List_Steps(list, source, destination);
  return Extract_List_Batch(list, source, destination);
}

namespace one_by_one {

int Merge(const std::string& source, const std::string& destination) {
  Scratch_Session scratch;
  if (!scratch.Ok() || !Containers_Usable(source, destination)) return 0;
  return Merge_Steps(source, destination);
}

int Split(const std::string& source, const std::string& destination) {
  Scratch_Session scratch;
  if (!scratch.Ok() || !Containers_Usable(source, destination)) return 0;
  return Split_Steps(source, destination);
}

void Split_List(const std::string& list, const std::string& container) {
  Scratch_Session scratch;
  if (!scratch.Ok()) return;
  For_Each_Listed_Name(list, [&](const std::string& name) {
    Remove_If_There(name, container);
    return true;
  });
}

int Extract_List(const std::string& list, const std::string& source,
                 const std::string& destination) {
  Scratch_Session scratch;
  return scratch.Ok() ? Extract_List_Steps(list, source, destination) : 0;
}

}  // namespace one_by_one

}  // namespace gsl

extern "C" {

GSL_API int GSL_Merge(const char* source_path, const char* destination_path) {
  if (!gsl::All_Given(source_path, destination_path)) return gsl::Null_Argument("GSL_Merge");
  return gsl::Exported(
      "GSL_Merge",
      [&] { return gsl::Merge(gsl::Caller_Path(source_path), gsl::Caller_Path(destination_path)); },
      gsl::Result_Kind::Count);
}

GSL_API int GSL_Split(const char* source_path, const char* destination_path) {
  if (!gsl::All_Given(source_path, destination_path)) return gsl::Null_Argument("GSL_Split");
  return gsl::Exported(
      "GSL_Split",
      [&] { return gsl::Split(gsl::Caller_Path(source_path), gsl::Caller_Path(destination_path)); },
      gsl::Result_Kind::Count);
}

GSL_API int GSL_Extract_List(const char* list_path, const char* source_path,
                             const char* destination_path) {
  if (!gsl::All_Given(list_path, source_path, destination_path))
    return gsl::Null_Argument("GSL_Extract_List");
  return gsl::Exported("GSL_Extract_List", [&] {
    const std::string list = gsl::Caller_Path(list_path), source = gsl::Caller_Path(source_path);
    const std::string destination = gsl::Caller_Path(destination_path);
    if (!gsl::Output_Is_Not_Input(destination, {list, source})) return 0;
    return gsl::Extract_List(list, source, destination);
  });
}

}  // extern "C"

GSL_API int GSL_Split_List(const char* list_path, const char* container_path) {
  if (!gsl::All_Given(list_path, container_path)) return gsl::Null_Argument("GSL_Split_List");
  return gsl::Exported(
      "GSL_Split_List",
      [&] {
        gsl::Split_List(gsl::Caller_Path(list_path), gsl::Caller_Path(container_path));
        return 0;
      },
      gsl::Result_Kind::Count);
}
