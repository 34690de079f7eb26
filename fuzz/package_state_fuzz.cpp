// The package files a game folder holds, which anyone may have written: the
// input is read as the package state, as a package's record, as a profile
// and as a stored package. Each reader refuses with the file it names, and
// what it accepts is what writing it out again gives: the text written for
// an accepted state, record or profile reads back to the same text, and a
// stored package written out again reads back, under the key of its
// record, to the same stored text.
#include "fuzz/support.h"
#include "package/install.h"
#include "package/profile.h"
#include "package/record.h"
#include "package/state.h"
#include "package/store.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::string error;

  package::State state;
  if (package::Parse_State(text, state, error)) {
    const std::string written = package::State_Text(state);
    package::State again;
    fuzz::Check(package::Parse_State(written, again, error), "a written state that is refused");
    fuzz::Check(package::State_Text(again) == written, "a state that reads back otherwise");
  } else {
    fuzz::Check(error.find("global_layer\\packages\\state.txt") != std::string::npos,
                "a state refused without naming its file");
  }

  error.clear();
  package::Record record;
  if (package::Parse_Record(text, "r.txt", record, error)) {
    const std::string written = package::Record_Text(record);
    package::Record again;
    fuzz::Check(package::Parse_Record(written, "r.txt", again, error),
                "a written record that is refused");
    fuzz::Check(package::Record_Text(again) == written, "a record that reads back otherwise");
  } else {
    fuzz::Check(error.find("r.txt") != std::string::npos, "a record refused without its file");
  }

  error.clear();
  package::Profile profile;
  if (package::Parse_Profile(text, "p.txt", profile, error)) {
    const std::string written = package::Profile_Text(profile);
    package::Profile again;
    fuzz::Check(package::Parse_Profile(written, "p.txt", again, error),
                "a written profile that is refused");
    fuzz::Check(package::Profile_Text(again) == written, "a profile that reads back otherwise");
  } else {
    fuzz::Check(error.find("p.txt") != std::string::npos, "a profile refused without its file");
  }

  error.clear();
  package::Package stored;
  if (package::Parse_Stored(text, "s.txt", stored, error)) {
    const std::string written = package::Store_Text(stored);
    const std::string key = package::Store_Key(package::Make_Record(stored));
    package::Package again;
    fuzz::Check(package::Load_Stored(written, "s.txt", key, again, error),
                "a stored package written out again that is refused");
    fuzz::Check(package::Store_Text(again) == written,
                "a stored package that reads back otherwise");
  } else {
    fuzz::Check(!error.empty(), "a stored package refused without a reason");
  }
  return 0;
}
