// Tile gobs and their facility records. The input is a one-entry tile gob:
// a facility is added to it and removed again, the layout reader takes it as
// a layout gob, and the lookup reads it as the scenery library. Every
// output is a valid one-entry gob whose size follows from the input's.
#include <cstring>

#include "fuzz/support.h"
#include "gsl/gsl.h"
#include "gsl/toolkit/bytes.h"
#include "gsl/toolkit/container.h"
#include "gsl/toolkit/placement.h"
#include "gsl/toolkit/tile_records.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string gob = fuzz::Path("gob"), added = fuzz::Path("added"),
                    removed = fuzz::Path("removed"), lay = fuzz::Path("lay");
  const std::string input(reinterpret_cast<const char*>(data), size);
  const bool valid = gsl::One_Entry_Gob_Fault(input).empty();
  fuzz::Write(gob, input);

  const std::string record = gsl::Facility_Record("hangar_1", "kv9", 1, 2, 3, 4);
  fuzz::Remove(added);
  int result = GSL_Add_Facility_To_Gob(gob.c_str(), added.c_str(), "hangar_1", "kv9", 1, 2, 3, 4);
  fuzz::Check_Refusal(result, gob, input, "GSL_Add_Facility_To_Gob");
  if (result) {
    const std::string out = fuzz::Read(added);
    fuzz::Check(valid, "a malformed tile gob was taken");
    fuzz::Check(gsl::One_Entry_Gob_Fault(out).empty(), "the new tile gob is invalid");
    fuzz::Check(out.size() <= input.size() + record.size(), "the new tile gob grew too much");
    fuzz::Check(out.find(record) != std::string::npos, "the record is not in the new tile gob");

    // Only a tile whose records walk to the end marker takes a record, and
    // taking it out again gives a valid gob without it.
    fuzz::Check(gsl::Find_Facility_Record(input, 64, gsl::Load_U32(&input[16]), 0, "").end_marker,
                "a record was added to a tile whose records do not walk to the end marker");
    result = gsl::Remove_Facility_From_Gob(added, removed, "hangar_1", "kv9");
    fuzz::Check(result == 1, "the record just added cannot be removed");
    const std::string back = fuzz::Read(removed);
    fuzz::Check(gsl::One_Entry_Gob_Fault(back).empty(), "the tile gob after removal is invalid");
    fuzz::Check(back.size() + record.size() == out.size(),
                "the removal cut more or less than the record");
  } else {
    fuzz::Check(!fuzz::Exists(added), "a refused addition wrote its output");
  }

  // Read as a layout gob: at most 500 rows of a name and three numbers.
  fuzz::Remove(lay);
  result = GSL_Gob2Lay(gob.c_str(), lay.c_str());
  if (result) {
    fuzz::Check(valid, "a malformed layout gob was read");
    const std::string text = fuzz::Read(lay);
    fuzz::Check(text.size() <= 64 + 501 * (63 + 3 * 24), "the layout text is too long");
    fuzz::Check(fuzz::No_Zero_Byte(text), "the layout text holds a zero byte");
  } else {
    fuzz::Check(!fuzz::Exists(lay), "a failed conversion wrote its output");
  }

  // Read as the scenery library: a name found fits the buffer.
  fuzz::Write(fuzz::Path("game/Global_Layer/gsl.lib"), input);
  char name[256];
  memset(name, 'x', sizeof name);
  result = GSL_Get_Facility_Name(fuzz::Path("game").c_str(), "kv501", name);
  fuzz::Check(result >= 0 && result < 64, "the name found is too long");
  if (result > 0)
    fuzz::Check(strlen(name) == static_cast<size_t>(result), "name and length differ");
  return 0;
}
