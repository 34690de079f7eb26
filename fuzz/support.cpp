/*
 * Gives each fuzz target its scratch folder, whole-file access and the checks that end a run.
 * Folder builds the directory on first use and registers its removal; Path hangs names on it, so
 * file names stay the same from one input to the next. A failed Check prints the library's last
 * reason, clears the folder and aborts. The counting functions work on text alone and give the
 * bounds that targets hold rewritten files to.
 */
#include "fuzz/support.h"

#include <sanitizer/common_interface_defs.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "gsl/gsl.h"
#include "platform/env.h"

namespace fs = std::filesystem;

namespace fuzz {

namespace {
void Remove_Folder() {
  std::error_code ignored;
  fs::remove_all(Folder(), ignored);
}
}  // namespace

const std::string& Folder() {
  static const std::string folder = [] {
    // A memory file system where there is one: every edit syncs its file,
    // which costs a disk far more than the work itself.
    std::error_code ignored;
    const fs::path base = getenv("TMPDIR") == nullptr && fs::is_directory("/dev/shm", ignored)
                              ? fs::path("/dev/shm")
                              : fs::temp_directory_path();
    std::string pattern = (base / "gsl-fuzz-XXXXXX").string();
    // Check cannot report this failure: it ends in Remove_Folder, which calls Folder while its
    // static is still being initialised.
    if (mkdtemp(&pattern[0]) == nullptr) {
      perror("mkdtemp");
      abort();
    }
    const std::string made = pattern + "/";
    fs::create_directories(made + "temp");
    platform::Set_Environment("TEMP", (made + "temp").c_str());
    platform::Set_Environment("TMP", (made + "temp").c_str());
    return made;
  }();
  // Removed at the end, also when a sanitizer stops the run.
  static const bool registered = [] {
    // Registered after the folder string is built, so at exit the handler runs before that string
    // is destroyed.
    __sanitizer_set_death_callback(Remove_Folder);
    return std::atexit(Remove_Folder) == 0;
  }();
  (void)registered;
  return folder;
}

std::string Path(const std::string& name) {
  return Folder() + name;
}

std::string Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void Write(const std::string& path, const std::string& bytes) {
  // Missing parents are made too, so a nested name such as game/Global_Layer/gsl.lib needs no
  // earlier step.
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  Check(static_cast<bool>(out), "the harness could not write its input file");
}

bool Exists(const std::string& path) {
  std::error_code ignored;
  // The link itself is looked at, so a dangling one counts as existing.
  return fs::exists(fs::symlink_status(path, ignored));
}

void Remove(const std::string& path) {
  std::error_code ignored;
  fs::remove(path, ignored);
}

void Check(bool ok, const char* what) {
  if (ok) return;
  fprintf(stderr, "oracle failed: %s\nlast reason: %s\n", what, GSL_Last_Error());
  // abort runs no atexit handlers, so the folder is removed here.
  Remove_Folder();
  abort();
}

void Check_Refusal(int result, const std::string& path, const std::string& before,
                   const char* routine) {
  const bool has_reason = GSL_Last_Error()[0] != '\0';
  if (result == 0) {
    if (Read(path) != before) {
      Check(false, (std::string(routine) + " gave 0 but changed " + path).c_str());
    }
    if (!has_reason) {
      Check(false, (std::string(routine) + " gave 0 without a reason").c_str());
    }
  } else if (has_reason) {
    Check(false, (std::string(routine) + " succeeded but left a reason").c_str());
  }
}

Split_Input Split(const uint8_t* data, size_t size) {
  const std::string all(reinterpret_cast<const char*>(data), size);
  const size_t at = all.find('\xFF');
  if (at == std::string::npos) return {all, std::string()};
  return {all.substr(0, at), all.substr(at + 1)};
}

size_t Kept_Bytes(const std::string& text, bool (*dropped)(const std::string& line)) {
  size_t kept = 0;
  for (size_t at = 0; at < text.size();) {
    size_t end = text.find_first_of("\r\n", at);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(at, end - at);
    if (!dropped(line)) kept += line.size();
    // At the end of the text compare sees an empty rest and at passes the size, which ends the
    // loop.
    at = end + (text.compare(end, 2, "\r\n") == 0 ? 2 : 1);
  }
  return kept;
}

bool No_Zero_Byte(const std::string& text) {
  return text.find('\0') == std::string::npos;
}

size_t Text_Bound(const std::string& text, size_t added) {
  size_t lf = 0;
  // CR LF counts twice, so "a\r\nb" gives 4 + 2: an upper bound, not the exact size.
  for (const char c : text) lf += c == '\n' || c == '\r';
  return text.size() + lf + added;
}

size_t Line_Reads(const std::string& text) {
  size_t lines = 1, run = 0;
  for (const char c : text) {
    // 300 characters without a line end give 2; empty text gives 1.
    if (c == '\n' || c == '\r' || ++run == 254) {
      ++lines;
      run = 0;
    }
  }
  return lines;
}

}  // namespace fuzz
