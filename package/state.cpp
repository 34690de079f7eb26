/*
 * Writes the list of installed packages and the hashes of the rebuilt game files as text, and
 * reads it back under strict checks. State_Text and Parse_State share the first line and the
 * wording of each kind of line, so they must change together. Parse_State fills a state of its own
 * and hands it over only once the whole text has passed, so a failure leaves the caller's state
 * untouched.
 */
#include "package/state.h"

#include "package/package.h"
#include "platform/ascii.h"
#include "platform/format.h"
#include "platform/text.h"

namespace package {

namespace {
constexpr char kMagic[] = "tarvick package state 1";

// Two blanks in a row give an empty part between them, so a file line with a doubled blank has
// four parts and is refused.
std::vector<std::string> Split_Blanks(const std::string& text) {
  std::vector<std::string> parts;
  size_t at = 0;
  for (;;) {
    const size_t blank = text.find(' ', at);
    parts.push_back(text.substr(at, blank == std::string::npos ? std::string::npos : blank - at));
    if (blank == std::string::npos) return parts;
    at = blank + 1;
  }
}

bool Is_Shared(const std::string& path) {
  for (const char* shared : kSharedFiles) {
    if (path == shared) return true;
  }
  return false;
}
}  // namespace

std::string Base_Path(const std::string& shared_file) {
  const size_t slash = shared_file.rfind('\\');
  // Only the last component is kept, so no two shared files may end in the same name, or their
  // copies would collide.
  return std::string(kBaseFolder) + "\\" +
         (slash == std::string::npos ? shared_file : shared_file.substr(slash + 1));
}

std::string State_Text(const State& state) {
  std::string text = std::string(kMagic) + "\r\n";
  for (const std::string& name : state.packages) text += "package " + name + "\r\n";
  for (const auto& [path, hash] : state.files) {
    text += "file " + path +
            platform::Format(" %llu ", static_cast<unsigned long long>(hash.size)) +
            platform::Hex64(hash.hash) + "\r\n";
  }
  if (state.made_facilities) text += "made Facilities\r\n";
  return text + "end\r\n";
}

bool Parse_State(const std::string& text, State& state, std::string& error) {
  const std::vector<std::string> lines = platform::Split_Lines(text);
  size_t i = 0;
  auto fail = [&](const std::string& reason) {
    error = platform::Format("the package state %s is damaged (line %zu: %s)", kStatePath, i + 1,
                             reason.c_str());
    return false;
  };
  if (lines.empty() || lines[0] != kMagic) return fail("not a package state");
  State read;
  for (i = 1; i < lines.size() && lines[i] != "end"; ++i) {
    const std::string& line = lines[i];
    if (line.compare(0, 8, "package ") == 0) {
      const std::string name = line.substr(8);
      if (!Valid_Package_Name(name)) return fail("not a package name");
      // Compared without case, as two such names would share one record file on Windows.
      for (const std::string& other : read.packages) {
        if (platform::Same_Text_No_Case(other, name))
          return fail("the package " + name + " is listed twice");
      }
      read.packages.push_back(name);
    } else if (line.compare(0, 5, "file ") == 0) {
      const std::vector<std::string> parts = Split_Blanks(line.substr(5));
      platform::Content_Hash hash;
      // At most 19 digits: the largest such number, 9999999999999999999, still fits 64 bits, so
      // stoull below cannot throw.
      if (parts.size() != 3 || !Is_Shared(parts[0]) || parts[1].empty() ||
          parts[1].find_first_not_of("0123456789") != std::string::npos || parts[1].size() > 19 ||
          !platform::Parse_Hex64(parts[2], hash.hash)) {
        return fail("expected \"file PATH SIZE HASH\" of a game file");
      }
      hash.size = std::stoull(parts[1]);
      read.files[parts[0]] = hash;
    } else if (line == "made Facilities") {
      read.made_facilities = true;
    } else {
      return fail("not a line of a package state");
    }
  }
  // The loop also stops when the lines run out, so "end" may be missing here.
  if (i >= lines.size()) return fail("expected \"end\"");
  for (++i; i < lines.size(); ++i) {
    if (!lines[i].empty()) return fail("text after \"end\"");
  }
  state = read;
  return true;
}

}  // namespace package
