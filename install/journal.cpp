#include "install/journal.h"

#include <random>

#include "platform/error.h"
#include "platform/format.h"
#include "platform/hash.h"
#include "platform/path.h"
#include "platform/text.h"

namespace install {

namespace {
constexpr char kFirstLine[] = "tarvick transaction journal 2";
constexpr char kOlderFirstLine[] = "tarvick transaction journal 1";
constexpr size_t kMaxPath = 240;
constexpr size_t kMaxFiles = 256;
constexpr size_t kMaxVersions = 64;
constexpr size_t kMaxFolders = 32;

const char* const kStates[] = {"prepare", "open", "committed"};

bool Starts_With(const std::string& text, const std::string& prefix) {
  return text.compare(0, prefix.size(), prefix) == 0;
}

std::string U(uint64_t value) {
  return platform::Format("%llu", static_cast<unsigned long long>(value));
}

// Whole numbers separated by single blanks; false for anything else.
bool Numbers(const std::string& text, std::vector<uint64_t>& out, size_t count) {
  out.clear();
  size_t at = 0;
  while (at <= text.size() && out.size() < count) {
    size_t end = text.find(' ', at);
    if (end == std::string::npos) end = text.size();
    const std::string digits = text.substr(at, end - at);
    if (digits.empty() || digits.size() > 20 ||
        digits.find_first_not_of("0123456789") != std::string::npos) {
      return false;
    }
    uint64_t value = 0;
    for (const char c : digits) {
      const uint64_t digit = static_cast<uint64_t>(c - '0');
      if (value > (UINT64_MAX - digit) / 10) return false;
      value = value * 10 + digit;
    }
    out.push_back(value);
    at = end + 1;
    if (end == text.size()) break;
  }
  return out.size() == count && at >= text.size();
}

std::string Version_Text(const Version& v) {
  if (v.absent) return "absent";
  return U(v.volume) + " " + U(v.index) + " " + U(v.size) + " " + U(v.modified);
}

bool Parse_Version(const std::string& text, Version& v) {
  v = Version();
  if (text == "absent") return true;
  std::vector<uint64_t> n;
  if (!Numbers(text, n, 4)) return false;
  v.absent = false;
  v.volume = n[0];
  v.index = n[1];
  v.size = n[2];
  v.modified = n[3];
  return true;
}

bool Is_Nonce(const std::string& text) {
  uint64_t ignored;
  return platform::Parse_Hex64(text, ignored);
}

bool Is_Start(const std::string& text) {
  if (text.empty() || text.size() > 80) return false;
  return text.find_first_not_of("0123456789abcdefABCDEF-:") == std::string::npos;
}
}  // namespace

Version Version::Of(const platform::File_State& state) {
  Version v;
  if (state.kind == platform::File_State::kMissing) return v;
  v.absent = false;
  v.volume = state.volume;
  v.index = state.index;
  v.size = state.size;
  v.modified = state.modified;
  return v;
}

bool Version::Is(const platform::File_State& state) const {
  if (absent) return state.kind == platform::File_State::kMissing;
  return state.kind == platform::File_State::kFile && state.volume == volume &&
         state.index == index && state.size == size && state.modified == modified;
}

bool Is_Inside_Path(const std::string& path) {
  if (path.empty() || path.size() > kMaxPath) return false;
  if (platform::Is_Separator(path.front()) || platform::Is_Separator(path.back())) return false;
  size_t start = 0;
  // Runs one step past the last character so that the final component is checked too: "a/b" is
  // tested at i = 1 and i = 3.
  for (size_t i = 0; i <= path.size(); ++i) {
    if (i < path.size()) {
      const unsigned char c = static_cast<unsigned char>(path[i]);
      // A line feed in a path would split its journal entry in two.
      if (c < 0x20 || c == 0x7F || c == ':') return false;
      if (!platform::Is_Separator(path[i])) continue;
    }
    const std::string part = path.substr(start, i - start);
    if (part.empty() || part == "." || part == "..") return false;
    start = i + 1;
  }
  return true;
}

std::string New_Nonce() {
  std::random_device device;
  const uint64_t value = (static_cast<uint64_t>(device()) << 32) ^ device();
  return platform::Hex64(value);
}

std::string Journal_Text(const Journal& journal) {
  std::string text = std::string(kFirstLine) + "\n";
  text += "nonce " + journal.nonce + "\n";
  text += platform::Format("holder %ld ", journal.holder.id) +
          (journal.holder.start.empty() ? std::string("-") : journal.holder.start) + "\n";
  text += std::string("state ") + kStates[journal.state] + "\n";
  text += journal.scratch ? "scratch yes\n" : "scratch no\n";
  for (const File_Entry& f : journal.files) {
    text += "file " + f.path + "\n";
    const Original& o = f.original;
    if (o.kind == Original::kPending) {
      text += " original pending\n";
    } else if (o.kind == Original::kAbsent) {
      text += " original absent\n";
    } else {
      text += " original " + U(o.volume) + " " + U(o.index) + " " + U(o.size) + " " +
              U(o.modified) + " " + U(o.changed) + " " +
              (o.hashed ? platform::Hex64(o.hash) : std::string("-")) + "\n";
      if (!f.snapshot.absent) text += " snapshot " + Version_Text(f.snapshot) + "\n";
    }
    if (!f.keep.empty()) text += " keep " + f.keep + "\n";
    for (const Version& v : f.versions) text += " version " + Version_Text(v) + "\n";
  }
  for (const Folder_Entry& d : journal.folders) {
    text += std::string("folder ") + (d.made ? "made " : "gone ") + d.path + "\n";
  }
  return text + "checksum " + platform::Hex64(platform::Hash_Bytes(text)) + "\n";
}

bool Parse_Journal(const std::string& text, Journal& journal, std::string& why) {
  if (Starts_With(text, kOlderFirstLine)) {
    why =
        "it was written by an older version of the installer, whose journals do not say which "
        "versions of the files are the command's own";
    return false;
  }
  const std::vector<std::string> lines = platform::Split_Lines(text);
  if (lines.empty() || lines[0] != kFirstLine) {
    why = "it does not start with \"" + std::string(kFirstLine) + "\"";
    return false;
  }
  // The checksum line last, over every byte before it.
  const size_t last = text.rfind("\nchecksum ");
  uint64_t sum = 0;
  if (last == std::string::npos || lines.back().compare(0, 9, "checksum ") != 0 ||
      !platform::Parse_Hex64(lines.back().substr(9), sum)) {
    why = "it does not end with its checksum (it may have been cut short)";
    return false;
  }
  if (platform::Hash_Bytes(text.substr(0, last + 1)) != sum) {
    why = "its checksum does not match its text (it was changed or damaged)";
    return false;
  }
  Journal read;
  size_t i = 1;
  auto fail = [&](const std::string& reason) {
    why = platform::Format("line %zu: ", i + 1) + reason;
    return false;
  };
  auto value = [&](const char* key, std::string& out) {
    const std::string prefix = std::string(key) + " ";
    if (i >= lines.size() || !Starts_With(lines[i], prefix)) {
      return fail(std::string("expected \"") + key + "\"");
    }
    out = lines[i++].substr(prefix.size());
    return true;
  };
  std::string nonce, holder, state, scratch;
  if (!value("nonce", nonce)) return false;
  if (!Is_Nonce(nonce)) return --i, fail("the nonce is not 16 hex digits");
  read.nonce = nonce;
  if (!value("holder", holder)) return false;
  {
    const size_t blank = holder.find(' ');
    std::vector<uint64_t> id;
    if (blank == std::string::npos || !Numbers(holder.substr(0, blank), id, 1) || id[0] == 0 ||
        id[0] > 0x7fffffff) {
      return --i, fail("the holder names no process");
    }
    read.holder.id = static_cast<long>(id[0]);
    const std::string start = holder.substr(blank + 1);
    if (start != "-" && !Is_Start(start)) return --i, fail("the holder's start time is no time");
    read.holder.start = start == "-" ? std::string() : start;
  }
  if (!value("state", state)) return false;
  bool known = false;
  for (int s = 0; s < 3; ++s) {
    if (state == kStates[s]) {
      read.state = static_cast<Journal::State>(s);
      known = true;
    }
  }
  if (!known) return --i, fail("no state");
  if (!value("scratch", scratch)) return false;
  if (scratch != "yes" && scratch != "no") return --i, fail("scratch must be yes or no");
  read.scratch = scratch == "yes";
  for (; i + 1 < lines.size(); ++i) {
    const std::string& line = lines[i];
    if (Starts_With(line, "file ")) {
      File_Entry f;
      f.path = line.substr(5);
      if (!Is_Inside_Path(f.path)) return fail("names no file inside the game folder");
      read.files.push_back(f);
      if (read.files.size() > kMaxFiles) return fail("too many files");
      continue;
    }
    if (Starts_With(line, "folder ")) {
      Folder_Entry d;
      std::string rest = line.substr(7);
      if (Starts_With(rest, "made ")) {
        d.made = true;
      } else if (Starts_With(rest, "gone ")) {
        d.made = false;
      } else {
        return fail("a folder is made or gone");
      }
      d.path = rest.substr(5);
      if (!Is_Inside_Path(d.path)) return fail("names no folder inside the game folder");
      read.folders.push_back(d);
      if (read.folders.size() > kMaxFolders) return fail("too many folders");
      continue;
    }
    if (line.empty() || line[0] != ' ' || read.files.empty() || !read.folders.empty()) {
      return fail("not an entry");
    }
    File_Entry& f = read.files.back();
    const std::string item = line.substr(1);
    if (Starts_With(item, "original ")) {
      const std::string rest = item.substr(9);
      if (f.original.kind != Original::kPending || !f.versions.empty()) {
        return fail("an original out of place");
      }
      if (rest == "pending") {
        if (read.state != Journal::kPrepare) return fail("a pending original in an open journal");
        continue;
      }
      if (rest == "absent") {
        f.original.kind = Original::kAbsent;
        continue;
      }
      const size_t last_blank = rest.rfind(' ');
      std::vector<uint64_t> n;
      if (last_blank == std::string::npos || !Numbers(rest.substr(0, last_blank), n, 5)) {
        return fail("the original is no file identity");
      }
      const std::string hash = rest.substr(last_blank + 1);
      Original& o = f.original;
      o.kind = Original::kFile;
      o.volume = n[0];
      o.index = n[1];
      o.size = n[2];
      o.modified = n[3];
      o.changed = n[4];
      if (hash != "-") {
        if (!platform::Parse_Hex64(hash, o.hash)) return fail("the content hash is no hash");
        o.hashed = true;
      }
    } else if (Starts_With(item, "snapshot ")) {
      if (f.original.kind != Original::kFile || !f.snapshot.absent ||
          !Parse_Version(item.substr(9), f.snapshot) || f.snapshot.absent) {
        return fail("the snapshot is no file identity of an original");
      }
    } else if (Starts_With(item, "keep ")) {
      f.keep = item.substr(5);
      if (!Is_Inside_Path(f.keep)) return fail("keeps nothing inside the game folder");
    } else if (Starts_With(item, "version ")) {
      Version v;
      if (!Parse_Version(item.substr(8), v)) return fail("the version is no file identity");
      f.versions.push_back(v);
      if (f.versions.size() > kMaxVersions) return fail("too many versions");
    } else {
      return fail("not an entry");
    }
  }
  for (const File_Entry& f : read.files) {
    const bool pending = f.original.kind == Original::kPending;
    if (pending != (read.state == Journal::kPrepare)) {
      why = "the file " + platform::Quoted(f.path) + " has no original";
      return false;
    }
    if (read.state != Journal::kPrepare && f.original.kind == Original::kFile &&
        f.snapshot.absent) {
      why = "the file " + platform::Quoted(f.path) + " has no snapshot";
      return false;
    }
    if (read.state == Journal::kPrepare && !f.versions.empty()) {
      why = "the file " + platform::Quoted(f.path) + " has versions before the command began";
      return false;
    }
  }
  journal = read;
  return true;
}

}  // namespace install
