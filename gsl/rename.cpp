// Facility rename: the name in the facility's placement record of the
// scenery library is overwritten with a new name of the same length, and the
// name columns of the facility's global layer table rows are rewritten. The
// record has no room for a name of another length, so such a name is refused.
#include <cstdint>
#include <string>

#include "gsl/gsl.h"
#include "gsl/internal/api.h"
#include "gsl/internal/line_edit.h"
#include "gsl/toolkit/container.h"
#include "gsl/toolkit/global_layer.h"
#include "gsl/toolkit/lookup.h"
#include "gsl/toolkit/qclocations.h"
#include "gsl/toolkit/scratch.h"
#include "gsl/toolkit/text_helpers.h"
#include "platform/error.h"
#include "platform/file.h"
#include "platform/lock.h"
#include "platform/path.h"
#include "platform/replace.h"

namespace gsl {

namespace {

// Puts a copy of the library with `name` over the bytes at `offset` in its
// place, in one safe replacement; the length of the library is unchanged.
bool Write_Name(const std::string& library, int64_t offset, const std::string& name) {
  platform::File file = platform::File::Open_Read(library);
  if (!file.Is_Open()) return false;
  const int64_t size = file.Size();
  const int64_t after = offset + static_cast<int64_t>(name.size());
  if (size < after) {
    return platform::Fail(platform::Quoted(library) + " ended before the facility name");
  }
  auto out = Open_Output(library);
  if (!out->Ok()) return false;
  out->Out().Copy_Exactly(file, 0, static_cast<uint64_t>(offset));
  out->Out().Write(name);
  out->Out().Copy_Exactly(file, after, static_cast<uint64_t>(size - after));
  if (!out->Out().Ok()) return false;
  file.Close();  // no open handle keeps the old library in use at the rename
  return out->Commit();
}

// `line` with its first three columns (up to the third comma, or up to its
// line end when it has fewer) replaced by `columns`.
std::string With_Name_Columns(const std::string& line, const std::string& columns) {
  int commas = 0;
  for (size_t i = 0; i < line.size(); ++i) {
    if (line[i] == ',' && ++commas == 3) return columns + line.substr(i);
  }
  const bool ended = !line.empty() && line.back() == '\n';
  return ended ? columns + "\n" : columns;
}

enum class Table_Result { No_Rows, Rewritten, Failed };

// Rewrites the name columns of every row holding the ID key.
Table_Result Rename_Rows(const std::string& table, const std::string& id,
                         const std::string& new_name) {
  const std::string key = Id_Key(id);
  const std::string columns = Name_Columns(new_name);
  Line_Edit edit(table);
  if (!edit.Ok()) return Table_Result::Failed;
  int rows = 0;
  std::string line;
  while (edit.Next(line)) {
    if (Contains(line, key)) {
      edit.Write(With_Name_Columns(line, columns));
      ++rows;
    } else {
      edit.Write(line);
    }
  }
  if (rows == 0) return Table_Result::No_Rows;
  return edit.Replace() ? Table_Result::Rewritten : Table_Result::Failed;
}

int Modify_Facility_Name(const std::string& game_folder, const std::string& id,
                         const std::string& new_name) {
  if (id.size() > kMaxIdLength || new_name.size() > kMaxFacilityNameLength) {
    return platform::Fail(
        platform::Error_Kind::Invalid_Value,
        id.size() > kMaxIdLength
            ? "the facility ID is longer than " + std::to_string(kMaxIdLength) + " characters"
            : "the new facility name is longer than " + std::to_string(kMaxFacilityNameLength) +
                  " characters");
  }
  Scratch_Session scratch;
  if (!scratch.Ok()) return 0;
  const std::string folder = platform::With_Trailing_Separator(game_folder);
  const std::string library = Facility_Library_Path(game_folder);
  const std::string table = folder + "Global_layer\\global_layer.csv";
  // The record is found first and overwritten later: one edit of each file.
  if (!platform::Lock_For_Edit(library) || !platform::Lock_For_Edit(table)) return 0;
  // The table and the name are checked first too, so that a refusal leaves
  // the library untouched.
  if (!Check_Container(library) || !Check_Text_File(table)) return 0;
  if (!Value_Fits(new_name, kNotInCsvColumn, "the new facility name",
                  "a row of " + platform::Quoted(table))) {
    return 0;
  }
  const int64_t at = Find_Facility_ID(library, id);
  if (at == kNotFound) {
    return platform::Fail(
        platform::Error_Kind::Not_Found,
        platform::Quoted(library) + " holds no facility with the ID " + platform::Quoted(id));
  }
  std::string old_name;
  if (!Read_Facility_Name(library, at, old_name)) {
    return platform::Fail(platform::Quoted(library) + ": the facility name before the ID " +
                          platform::Quoted(id) + " has no zero byte in front of it");
  }
  if (old_name.size() != new_name.size()) {
    return platform::Fail(platform::Error_Kind::Invalid_Value,
                          "the new name has " + std::to_string(new_name.size()) +
                              " characters and the name of " + platform::Quoted(id) + " " +
                              std::to_string(old_name.size()) +
                              ": its record has room for a name of that length only");
  }
  // The name ends just before the two bytes of the ID length.
  const int64_t name_at = at - 2 - static_cast<int64_t>(new_name.size());
  if (!Write_Name(library, name_at, new_name)) return 0;
  if (Rename_Rows(table, id, new_name) == Table_Result::Failed) {
    Write_Name(library, name_at, old_name);  // the library and the table stay in step
    return 0;
  }
  return 1;
}

}  // namespace

}  // namespace gsl

extern "C" {

GSL_API int GSL_Modify_Facility_Name(const char* game_folder, const char* id,
                                     const char* new_name) {
  if (!gsl::All_Given(game_folder, id, new_name))
    return gsl::Null_Argument("GSL_Modify_Facility_Name");
  return gsl::Exported("GSL_Modify_Facility_Name", [&] {
    return gsl::Modify_Facility_Name(gsl::Caller_Path(game_folder), id, new_name);
  });
}

}  // extern "C"
