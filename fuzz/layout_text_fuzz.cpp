// Layout text. The input is a layout text file: it becomes a layout gob,
// a mission and a mission head, and the gob goes back to layout text and to
// a gob again with the same objects.
#include "fuzz/support.h"
#include "gsl/gsl.h"
#include "gsl/toolkit/container.h"
#include "gsl/toolkit/layout.h"
#include "gsl/toolkit/object_records.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text = fuzz::Path("in.lay"), gob = fuzz::Path("g.gob"),
                    back = fuzz::Path("back.lay"), again = fuzz::Path("again.gob"),
                    mission = fuzz::Path("m.mis");
  const std::string input(reinterpret_cast<const char*>(data), size);
  fuzz::Write(text, input);

  fuzz::Remove(gob);
  int result = GSL_Lay2Gob(text.c_str(), gob.c_str());
  if (!result) {
    fuzz::Check(!fuzz::Exists(gob), "a failed conversion wrote its gob");
  } else {
    const std::string bytes = fuzz::Read(gob);
    fuzz::Check(gsl::One_Entry_Gob_Fault(bytes).empty(), "the layout gob is invalid");
    const size_t rows = std::min<size_t>(gsl::layout::kMaxObjects, fuzz::Line_Reads(input));
    fuzz::Check(bytes.size() <= 64 + rows * (gsl::object_record::kFixedSize + 63),
                "the layout gob is larger than its rows allow");
    std::vector<gsl::Object_Record> objects;
    gsl::Layout_Origin origin;
    fuzz::Check(gsl::Read_Layout_Text(text, origin, objects), "the text cannot be read again");
    if (!objects.empty()) {
      // Layout text of the gob, and a gob of that text with the same names.
      fuzz::Check(GSL_Gob2Lay(gob.c_str(), back.c_str()) == 1, "the gob gives no layout text");
      fuzz::Check(GSL_Lay2Gob(back.c_str(), again.c_str()) == 1, "the layout text gives no gob");
      std::vector<gsl::Object_Record> round;
      fuzz::Check(gsl::Read_Layout_Text(back, origin, round), "the written text cannot be read");
      fuzz::Check(round.size() == objects.size(), "objects were lost on the way back");
      for (size_t i = 0; i < round.size(); ++i) {
        fuzz::Check(round[i].name == objects[i].name, "an object changed its name");
      }
    }
  }

  fuzz::Remove(mission);
  result = GSL_Lay2Mis(text.c_str(), mission.c_str(), "title");
  if (!result) fuzz::Check(!fuzz::Exists(mission), "a failed mission was written");
  if (result) fuzz::Check(fuzz::No_Zero_Byte(fuzz::Read(mission)), "the mission holds a zero byte");
  return 0;
}
