// The scratch workspace: five fixed file names in the user's temporary
// folder through which composite routines pass their intermediate files.
#pragma once

#include <memory>
#include <string>

#include "platform/output.h"

namespace gsl {

struct Scratch_Paths {
  std::string gob0;  // kvgob0.tmp: first intermediate file
  std::string gob1;  // kvgob1.tmp: second intermediate file
  std::string gob2;  // kvgob2.tmp: cleared with the others, never written
  std::string lib;   // kvgob0.gsl
  std::string head;  // kvgob0.hed
};

// Sets the five scratch paths. False, with the reason set, when a path would
// be too long for the system to open; the routine must then fail.
bool Prepare_Scratch();
// Deletes the five scratch files; missing ones are passed over.
void Clear_Scratch();
// The same, as a routine starts: outside the failure hook's count.
void Clear_Left_Scratch();
// Deletes the five scratch files of the temporary folder, whatever routine
// left them, outside the failure hook's count; for the outermost routine
// when it holds the scratch folder's lock.
void Clear_Scratch_Files();
// The paths set by the last Prepare_Scratch().
const Scratch_Paths& Scratch();
// True when `path` is one of the prepared scratch paths.
bool Is_Scratch_Path(const std::string& path);

// The output for a file a routine writes: a fresh exclusive file for a
// scratch path, a safe replacement for any other path.
std::unique_ptr<platform::Output> Open_Output(const std::string& path);

// Writes `bytes` as the whole file at `path` through Open_Output; 1 when
// the file now holds them, else 0.
int Write_Output(const std::string& path, const std::string& bytes);

// The lock file that serialises the library's routines.
std::string Lock_Path();

// Clears the scratch workspace as a composite routine starts (what a routine
// killed halfway left there goes) and when it goes out of scope, on every
// path out of the routine.
class Scratch_Session {
 public:
  Scratch_Session() : ok_(Prepare_Scratch()) {
    if (ok_) Clear_Left_Scratch();
  }
  ~Scratch_Session() { Clear_Scratch(); }
  Scratch_Session(const Scratch_Session&) = delete;
  Scratch_Session& operator=(const Scratch_Session&) = delete;
  bool Ok() const { return ok_; }

 private:
  bool ok_;
};

}  // namespace gsl
