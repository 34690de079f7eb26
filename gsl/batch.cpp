// Batch operations over gob containers: merging and splitting whole
// containers, and removing or extracting the entries named in a list.
#include <cstring>
#include <functional>

#include "gsl/gsl.h"
#include "gsl/internal/api.h"
#include "gsl/internal/container.h"
#include "gsl/internal/scratch.h"
#include "gsl/internal/text_helpers.h"
#include "platform/file.h"
#include "platform/text.h"

namespace gsl {

namespace {

constexpr size_t kListNameLength = 10;  // a "%6.6x.gob" layout gob name

// Calls `use` with the name of each entry of `source`'s directory, in order,
// and returns the entry count (0 when the file cannot be opened).
int32_t For_Each_Entry_Name(const std::string& source,
                            const std::function<void(const std::string&)>& use) {
  const int32_t count = Read_Entry_Count(source);
  platform::File file = platform::File::Open_Read(source);
  const int64_t size = file.Is_Open() ? file.Size() : 0;
  file.Close();
  // Entries beyond the end of the file have no names to take over.
  for (int64_t i = 0; i < count && gob::kHeaderSize + gob::kEntrySize * (i + 1) <= size; ++i) {
    use(Read_Entry_Name(static_cast<uint32_t>(i), source));
  }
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

int Merge(const std::string& source, const std::string& destination) {
  Scratch_Session scratch;
  if (!scratch.Ok() || !Containers_Usable(source, destination)) return 0;
  const std::string gob0 = Scratch().gob0;
  Step_Failures step;
  const int count = For_Each_Entry_Name(source, [&](const std::string& name) {
    // A failed entry is not merged; the destination stays as it was.
    if (step(Get_Gob(name, source, gob0))) step(Replace_Entry(name, gob0, destination));
  });
  step.Report();
  return count;
}

int Split(const std::string& source, const std::string& destination) {
  Scratch_Session scratch;
  if (!scratch.Ok() || !Containers_Usable(source, destination)) return 0;
  const std::string gob0 = Scratch().gob0;
  Step_Failures step;
  const int count = For_Each_Entry_Name(source, [&](const std::string& name) {
    // An entry the destination lacks is simply not there to remove.
    if (step(Get_Gob(name, source, gob0))) Rem_Gob(name, destination);
  });
  step.Report();
  return count;
}

void Split_List(const std::string& list, const std::string& container) {
  Scratch_Session scratch;
  if (!scratch.Ok()) return;
  For_Each_Listed_Name(list, [&](const std::string& name) {
    Rem_Gob(name, container);
    return true;
  });
}

int Extract_List(const std::string& list, const std::string& source,
                 const std::string& destination) {
  Scratch_Session scratch;
  if (!scratch.Ok()) return 0;
  const std::string gob0 = Scratch().gob0;
  int result = 0;
  bool first = true;
  For_Each_Listed_Name(list, [&](const std::string& name) {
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
  return result;
}

}  // namespace

}  // namespace gsl

extern "C" {

GSL_API int GSL_Merge(const char* source_path, const char* destination_path) {
  if (!gsl::All_Given(source_path, destination_path)) return gsl::Null_Argument("GSL_Merge");
  return gsl::Exported(
      "GSL_Merge", [&] { return gsl::Merge(source_path, destination_path); },
      gsl::Result_Kind::Count);
}

GSL_API int GSL_Split(const char* source_path, const char* destination_path) {
  if (!gsl::All_Given(source_path, destination_path)) return gsl::Null_Argument("GSL_Split");
  return gsl::Exported(
      "GSL_Split", [&] { return gsl::Split(source_path, destination_path); },
      gsl::Result_Kind::Count);
}

GSL_API int GSL_Extract_List(const char* list_path, const char* source_path,
                             const char* destination_path) {
  if (!gsl::All_Given(list_path, source_path, destination_path))
    return gsl::Null_Argument("GSL_Extract_List");
  return gsl::Exported("GSL_Extract_List",
                       [&] { return gsl::Extract_List(list_path, source_path, destination_path); });
}

}  // extern "C"

GSL_API int GSL_Split_List(const char* list_path, const char* container_path) {
  if (!gsl::All_Given(list_path, container_path)) return gsl::Null_Argument("GSL_Split_List");
  return gsl::Exported(
      "GSL_Split_List",
      [&] {
        gsl::Split_List(list_path, container_path);
        return 0;
      },
      gsl::Result_Kind::Count);
}
