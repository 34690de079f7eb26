/*
 * Converts a transaction journal to text and back. Parse_Journal checks the frame of first line,
 * end line, process and state before it reads the entries between, and passes each path through
 * Is_Inside_Path. Journal_Text does not check paths, so its caller must have done so.
 */
#include "install/journal.h"

#include "platform/format.h"
#include "platform/path.h"
#include "platform/text.h"

namespace install {

namespace {
constexpr char kFirstLine[] = "tarvick transaction journal 1";
constexpr size_t kMaxPath = 240;
constexpr size_t kMaxEntries = 64;

// Writing and parsing share this table. A kind without a row would be left out of the text
// silently.
const struct {
  Journal_Entry::Kind kind;
  const char* word;
} kKinds[] = {
    {Journal_Entry::kRename, "rename"},
    {Journal_Entry::kWrite, "write"},
    {Journal_Entry::kAbsent, "absent"},
};

bool Starts_With(const std::string& text, const std::string& prefix) {
  return text.compare(0, prefix.size(), prefix) == 0;
}
}  // namespace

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

std::string Journal_Text(const Journal& journal) {
  std::string text = std::string(kFirstLine) + "\n";
  text += platform::Format("process %ld\n", journal.process);
  text += journal.committed ? "state committed\n" : "state open\n";
  for (const Journal_Entry& entry : journal.entries) {
    for (const auto& k : kKinds) {
      if (k.kind == entry.kind) text += std::string(k.word) + " " + entry.path + "\n";
    }
  }
  return text + "end\n";
}

bool Parse_Journal(const std::string& text, Journal& journal, std::string& why) {
  const std::vector<std::string> lines = platform::Split_Lines(text);
  Journal read;
  if (lines.empty() || lines[0] != kFirstLine) {
    why = "it does not start with \"" + std::string(kFirstLine) + "\"";
    return false;
  }
  // Four lines are the minimum, a journal without entries; the closing "end" shows that the text
  // was not cut short.
  if (lines.size() < 4 || lines.back() != "end") {
    why = "it does not end with the line \"end\"";
    return false;
  }
  // 8 is the length of "process ". The number later selects which leftover copies recovery
  // deletes, so zero and negative values are refused.
  if (!Starts_With(lines[1], "process ") || platform::Parse_Int(lines[1].c_str() + 8) <= 0) {
    why = "line 2 names no process";
    return false;
  }
  read.process = platform::Parse_Int(lines[1].c_str() + 8);
  if (lines[2] == "state committed") {
    read.committed = true;
  } else if (lines[2] != "state open") {
    why = "line 3 gives no state";
    return false;
  }
  for (size_t i = 3; i + 1 < lines.size(); ++i) {
    const std::string& line = lines[i];
    bool known = false;
    for (const auto& k : kKinds) {
      // The added space makes the whole word match: "renamed x" is no "rename" entry.
      const std::string word = std::string(k.word) + " ";
      if (!Starts_With(line, word)) continue;
      Journal_Entry entry;
      entry.kind = k.kind;
      entry.path = line.substr(word.size());
      if (!Is_Inside_Path(entry.path)) {
        why = platform::Format("line %zu names no file inside the game folder", i + 1);
        return false;
      }
      read.entries.push_back(entry);
      known = true;
    }
    if (!known) {
      why = platform::Format("line %zu is not an entry", i + 1);
      return false;
    }
    // Tested after the entry is added, so 64 entries pass and the 65th fails.
    if (read.entries.size() > kMaxEntries) {
      why = "it lists too many files";
      return false;
    }
  }
  // Assigned only once everything has passed; on failure the caller's journal keeps its old
  // contents.
  journal = read;
  return true;
}

}  // namespace install
