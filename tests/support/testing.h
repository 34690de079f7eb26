// Helpers shared by the tests: a fresh folder per test, whole-file reads and
// writes, hex fixtures, and the failure hook of the platform layer.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/fault.h"

namespace testing_support {

// A fresh, empty folder for one test, below the test program's working
// folder. Paths are returned with a trailing backslash, as the game forms them.
class Folder {
 public:
  Folder();
  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + name; }

 private:
  std::string path_;
};

// The private temporary folder of this test program (TEMP points at it).
std::string Temp_Folder();

// A sweep (a command failed or killed at each of its steps in turn, a
// random test over many seeds) in parts, each a test case of its own, so
// that CTest can run them in several processes at once (tests/CMakeLists.txt
// runs each case of the programs that hold one as a test of its own). A
// value-parameterized test of a fixture derived from this one, instantiated
// with Sweep_Parts(), runs once per part and takes the steps for which
// Mine() is true: together the parts take every step once.
class Sweep_Part : public ::testing::TestWithParam<int> {
 public:
  static constexpr int kParts = 8;
  bool Mine(long long step) const { return step % kParts == GetParam(); }
};
inline auto Sweep_Parts() {
  return ::testing::Range(0, Sweep_Part::kParts);
}

#ifdef _WIN32
// Starts this test program again as a child process, with the environment
// variable `variable` set to `value` for it alone; the child's process
// handle, or null when it could not be started. Windows has no fork, so a
// test that needs a second process runs itself again.
void* Start_Self(const char* variable, const std::string& value);
// Waits for a child of Start_Self, closes its handle and gives its exit
// status (-1 for a null handle).
int Wait_Self(void* child);
#endif

// A file or folder of the source tree (`relative` with either separator),
// as a game path: the fixtures that the source tree holds once, such as the
// built-in package, are read from there.
std::string Source(const std::string& relative);

std::string Read(const std::string& path);  // the whole file; "" when missing
void Write(const std::string& path, const std::string& bytes);
bool Exists(const std::string& path);
void Make_Folder(const std::string& path);
// Takes away (or gives back) every write permission of the file: its write
// bits on POSIX, its read-only attribute on Windows.
void Set_Read_Only(const std::string& path, bool read_only);
// The names of the entries of a folder (without . and ..), sorted.
std::vector<std::string> List(const std::string& folder);

// Every file and folder below `folder`, by its path relative to it (with
// forward slashes), with its bytes ("<folder>" for a folder): two folders
// are byte-identical when their contents compare equal.
std::map<std::string, std::string> Contents(const std::string& folder);

// Bytes from hex text; blanks and line ends are ignored.
std::string Hex(const std::string& hex);
// Bytes from base64 text (how fuzz findings are reported).
std::string Base64(const std::string& text);
// Hex text of bytes, for readable failure messages.
std::string To_Hex(const std::string& bytes);

// A one-entry gob file holding `data` in the entry `name`.
std::string One_Entry_Gob(const std::string& name, const std::string& data);

// Little-endian fields of a byte string.
uint32_t U32_At(const std::string& bytes, size_t offset);
uint16_t U16_At(const std::string& bytes, size_t offset);

// Gives the test program back its own TEMP and TMP when it goes out of scope.
struct Temp_Environment_Guard {
  ~Temp_Environment_Guard();
};

// Disarms the failure hook when it goes out of scope.
struct Fault_Guard {
  ~Fault_Guard() { platform::Clear_Failure(); }
};

}  // namespace testing_support
