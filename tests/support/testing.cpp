/*
 * Gives the tests numbered scratch folders, short file helpers and builders for binary test data.
 * Most file helpers go through the platform layer, so they accept the same backslash paths as the
 * code under test. Both the scratch and the temporary folder lie below the working folder, which
 * therefore has to be settled before the first Folder is made. On Windows a test can also start
 * its own program again and wait for its exit code.
 */
#include "tests/support/testing.h"

#include <algorithm>
#include <atomic>
#include <filesystem>

#ifdef _WIN32
#include <windows.h>
#endif

#include "platform/encoding.h"
#include "platform/env.h"
#include "platform/file.h"
#include "platform/folder.h"
#include "platform/link.h"
#include "platform/path.h"
#include "platform/replace.h"

namespace fs = std::filesystem;

namespace testing_support {

namespace {
std::string Root() {
  // Fixed at the first call, so a later change of the working folder does not move it.
  static const std::string root = (fs::current_path() / "cases").string();
  return root;
}
}  // namespace

Folder::Folder() {
  static std::atomic<int> serial{0};
  const fs::path folder = fs::path(Root()) / std::to_string(++serial);
  // Numbering starts at 1 in each process, so a folder of the same number may be left from an
  // earlier run.
  platform::Remove_Tree(folder.string());
  fs::create_directories(folder);
  // The path ends in a backslash on POSIX too; code that calls the system directly has to convert
  // it with Native_Path.
  path_ = folder.string() + "\\";
}

std::string Source(const std::string& relative) {
  std::string path = std::string(GSL_SOURCE_DIR) + "\\" + relative;
  // Runs over the whole path, so slashes within GSL_SOURCE_DIR are turned as well.
  std::replace(path.begin(), path.end(), '/', '\\');
  return path;
}

std::string Temp_Folder() {
  return (fs::current_path() / "temp").string() + "\\";
}

Temp_Environment_Guard::~Temp_Environment_Guard() {
  // Sets the test program's standard folder, not the values found when the guard was made.
  platform::Set_Environment("TEMP", Temp_Folder().c_str());
  platform::Set_Environment("TMP", Temp_Folder().c_str());
}

std::string Read(const std::string& path) {
  std::string bytes;
  platform::Read_Whole_File(path, bytes);
  return bytes;
}

void Write(const std::string& path, const std::string& bytes) {
  platform::File file = platform::File::Create(path);
  // A failed ASSERT leaves only this function; the calling test goes on.
  ASSERT_TRUE(file.Is_Open()) << path;
  ASSERT_TRUE(file.Write(bytes.data(), bytes.size()));
  ASSERT_TRUE(file.Close());
}

bool Exists(const std::string& path) {
  return platform::Path_Exists(path);
}

// Through the platform layer, which takes any path (UTF-8 on Windows).
void Make_Folder(const std::string& path) {
  EXPECT_TRUE(platform::Make_Folders(path)) << path;
}

void Set_Read_Only(const std::string& path, bool read_only) {
  const std::string native = platform::Native_Path(path);
#ifdef _WIN32
  const std::wstring wide = platform::Wide_Path(native);
  // The other attributes are read first and passed back, so only the read-only bit changes.
  const DWORD attributes = GetFileAttributesW(wide.c_str());
  ASSERT_NE(attributes, INVALID_FILE_ATTRIBUTES) << path;
  ASSERT_TRUE(SetFileAttributesW(wide.c_str(), read_only ? attributes | FILE_ATTRIBUTE_READONLY
                                                         : attributes & ~FILE_ATTRIBUTE_READONLY))
      << path;
#else
  std::error_code error;
  // Sets the whole mode: a file that had 0600 comes back from read-only as 0644.
  std::filesystem::permissions(
      native, read_only ? std::filesystem::perms(0444) : std::filesystem::perms(0644), error);
  ASSERT_FALSE(error) << path;
#endif
}

std::vector<std::string> List(const std::string& folder) {
  std::vector<std::string> names;
  platform::List_Folder(folder, names);
  // The system lists names in no fixed order, and callers compare with a literal list.
  std::sort(names.begin(), names.end());
  return names;
}

std::map<std::string, std::string> Contents(const std::string& folder) {
  std::map<std::string, std::string> files;
  const fs::path root(platform::Native_Path(folder));
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    // Slashes on every platform, so the keys can be compared with literals.
    const std::string name = fs::relative(entry.path(), root).generic_string();
    // Folders get an entry too, so an empty one that appears or vanishes changes the result.
    files[name] = entry.is_directory() ? std::string("<folder>") : Read(entry.path().string());
  }
  return files;
}

std::string Hex(const std::string& hex) {
  std::string bytes;
  // The high digit waiting for its partner, or -1. Characters other than hex digits are skipped
  // even between the two, and an odd last digit is dropped: "4a 6" gives the single byte 4a.
  int nibble = -1;
  for (char c : hex) {
    int v;
    if (c >= '0' && c <= '9')
      v = c - '0';
    else if (c >= 'a' && c <= 'f')
      v = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F')
      v = c - 'A' + 10;
    else
      continue;
    if (nibble < 0) {
      nibble = v;
    } else {
      bytes += static_cast<char>(nibble * 16 + v);
      nibble = -1;
    }
  }
  return bytes;
}

std::string Base64(const std::string& text) {
  std::string out;
  unsigned bits = 0;
  int count = 0;
  for (const char c : text) {
    int v;
    if (c >= 'A' && c <= 'Z')
      v = c - 'A';
    else if (c >= 'a' && c <= 'z')
      v = c - 'a' + 26;
    else if (c >= '0' && c <= '9')
      v = c - '0' + 52;
    else if (c == '+')
      v = 62;
    else if (c == '/')
      v = 63;
    else
      continue;  // padding and line ends
    // Only the low count bits are still waiting. For "TWE=", T and W (19, 22) make 12 bits, of
    // which the top 8 give 'M' and 4 remain; E adds 6, giving 'a', and the last 2 bits are
    // dropped.
    bits = (bits << 6) | static_cast<unsigned>(v);
    count += 6;
    if (count >= 8) {
      count -= 8;
      out += static_cast<char>((bits >> count) & 0xFF);
    }
  }
  return out;
}

std::string To_Hex(const std::string& bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (size_t i = 0; i < bytes.size(); ++i) {
    // Sixteen bytes to a line, with no separator at the end; Hex turns the text back into the same
    // bytes.
    if (i > 0) out += (i % 16 == 0) ? '\n' : ' ';
    const unsigned char b = static_cast<unsigned char>(bytes[i]);
    out += digits[b >> 4];
    out += digits[b & 15];
  }
  return out;
}

std::string One_Entry_Gob(const std::string& name, const std::string& data) {
  const uint32_t size = static_cast<uint32_t>(data.size());
  std::string gob = Hex("4253474941423300 64000000 01000000");
  // 16 bytes so far, 20 from these numbers, 20 for the name and 8 zeros make 64, where the data
  // begins. With 10 bytes of data the first number is 74, the length of the whole.
  for (const uint32_t v : {64 + size, 2560u, 64u, size, size}) {
    for (int b = 0; b < 4; ++b) gob += static_cast<char>(v >> (8 * b));
  }
  std::string field = name;
  // Pads a short name with zeros and cuts a long one; a name of exactly 20 characters has no zero
  // after it.
  field.resize(20, '\0');
  return gob + field + std::string(8, '\0') + data;
}

uint32_t U32_At(const std::string& bytes, size_t offset) {
  // A marker instead of a read past the end, so a short file shows up as a failed comparison.
  if (offset + 4 > bytes.size()) return 0xDEADBEEF;
  const unsigned char* b = reinterpret_cast<const unsigned char*>(bytes.data() + offset);
  // The top byte is widened first, as shifting it as an int could reach the sign bit.
  return b[0] | b[1] << 8 | b[2] << 16 | static_cast<uint32_t>(b[3]) << 24;
}

uint16_t U16_At(const std::string& bytes, size_t offset) {
  if (offset + 2 > bytes.size()) return 0xBEEF;
  const unsigned char* b = reinterpret_cast<const unsigned char*>(bytes.data() + offset);
  return static_cast<uint16_t>(b[0] | b[1] << 8);
}

#ifdef _WIN32
void* Start_Self(const char* variable, const std::string& value) {
  char program[MAX_PATH];
  GetModuleFileNameA(nullptr, program, sizeof program);
  // The child gets a copy of this environment as it starts, so the variable is needed only around
  // CreateProcessA.
  platform::Set_Environment(variable, value.c_str());
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process = {};
  std::string command = std::string("\"") + program + "\"";
  const BOOL started = CreateProcessA(program, command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                                      nullptr, &startup, &process);
  platform::Set_Environment(variable, nullptr);
  if (!started) return nullptr;
  // The process handle now belongs to the caller, and Wait_Self closes it, so wait exactly once
  // for each child.
  CloseHandle(process.hThread);
  return process.hProcess;
}

int Wait_Self(void* child) {
  // A child that did not start gives -1, so the caller need not test for it separately.
  if (child == nullptr) return -1;
  WaitForSingleObject(child, INFINITE);
  DWORD code = 0;
  GetExitCodeProcess(child, &code);
  CloseHandle(child);
  return static_cast<int>(code);
}
#endif

}  // namespace testing_support
