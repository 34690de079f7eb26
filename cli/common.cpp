// Verbs, numbers, game files and results: the pieces every verb group uses.
#include <cmath>
#include <limits>

#include "cli/cli.h"
#include "cli/inspect.h"
#include "gsl/gsl.h"
#include "platform/console.h"
#include "platform/encoding.h"
#include "platform/env.h"
#include "platform/error.h"
#include "platform/file.h"
#include "platform/folder.h"
#include "platform/format.h"
#include "platform/path.h"

namespace cli {

// Builds the CLI11 verbs and options the verb groups ask for, turns path arguments into the game
// files they name, and turns a routine's result into an exit status with an error line on failure.
// The option helpers store through a reference to the caller's variable, so that variable has to
// outlive the parse. After a routine has run, Outcome combines its result with the library's error
// text and hands a failure to Report_Failure, which rewrites the message with the path aliases in
// force at that moment.
CLI::App* Add_Verb(CLI::App& parent, const std::string& name, const std::string& description,
                   const std::string& example) {
  CLI::App* verb = parent.add_subcommand(name, description);
  verb->footer("Example:\n  " + example);
  return verb;
}

CLI::App* Add_Group(CLI::App& parent, const std::string& name, const std::string& description,
                    const std::string& example) {
  CLI::App* group = Add_Verb(parent, name, description, example);
  // CLI11 takes this as exactly one verb: none, or a second one from the same group, fails the
  // parse.
  group->require_subcommand(1);
  return group;
}

namespace {

// The whole text as a finite number in the C locale's form; false otherwise.
bool Parse_Finite(const std::string& text, double& value) {
  if (text.empty() || text.find_first_of(" \t\r\n") == 0) return false;
  const char* end = nullptr;
  value = platform::Parse_Double(text.c_str(), &end);
  // Leftover text fails: for "12km" the parse ends at the k, short of the end of the text.
  // Infinity and NaN are turned away by the isfinite test.
  return end == text.c_str() + text.size() && std::isfinite(value);
}

}  // namespace

CLI::Option* Add_Number(CLI::App* verb, const std::string& name, double& value,
                        const std::string& description) {
  CLI::Option* option = verb->add_option(
      name,
      [&value](const CLI::results_t& results) {
        // Parse_Finite may write its output and still return false, so the number lands in a local
        // first and the caller's variable keeps its default on bad input. CLI11 reports the false
        // as a conversion error.
        double parsed = 0;
        if (results.size() != 1 || !Parse_Finite(results[0], parsed)) return false;
        value = parsed;
        return true;
      },
      description);
  option->type_name("NUMBER")->expected(1);
  return option;
}

CLI::Option* Add_Number(CLI::App* verb, const std::string& name, double& value,
                        const std::string& description, double lowest, double highest) {
  CLI::Option* option = Add_Number(verb, name, value, description);
  option->check(CLI::Validator(
      [lowest, highest](std::string& text) -> std::string {
        double parsed = 0;
        if (!Parse_Finite(text, parsed)) return "not a finite number: " + text;
        if (parsed < lowest || parsed > highest) {
          return text + " is outside " + platform::Format("%g", lowest) + " to " +
                 platform::Format("%g", highest);
        }
        return std::string();
      },
      ""));
  return option;
}

CLI::Option* Add_Latitude(CLI::App* verb, double& value) {
  return Add_Number(verb, "--lat", value, "latitude in degrees, -90 to 90, north positive", -90,
                    90);
}

CLI::Option* Add_Longitude(CLI::App* verb, double& value) {
  return Add_Number(verb, "--lon", value, "longitude in degrees, -180 to 180, east positive", -180,
                    180);
}

CLI::Option* Add_Heading(CLI::App* verb, double& value) {
  return Add_Number(verb, "--heading", value,
                    "heading in degrees clockwise from north, 0 to 360 (default 0)", 0, 360);
}

CLI::Option* Add_Path(CLI::App* verb, const std::string& name, std::string& value,
                      const std::string& description) {
  CLI::Option* option = verb->add_option(name, value, description);
  option->check(CLI::Validator(
      [](std::string& text) -> std::string {
        return text.empty() ? "must not be empty" : std::string();
      },
      ""));
  return option;
}

CLI::Option* Add_Integer(CLI::App* verb, const std::string& name, int& value,
                         const std::string& description) {
  CLI::Option* option = verb->add_option(
      name,
      [&value](const CLI::results_t& results) {
        double parsed = 0;
        if (results.size() != 1 || !Parse_Finite(results[0], parsed)) return false;
        // The range is tested before the cast because converting a double outside int's range is
        // undefined. 2.0 is accepted as 2, while 2.5 and 2147483648 are refused.
        if (parsed != std::trunc(parsed) || parsed < std::numeric_limits<int>::min() ||
            parsed > std::numeric_limits<int>::max()) {
          return false;
        }
        value = static_cast<int>(parsed);
        return true;
      },
      description);
  option->type_name("INTEGER")->expected(1);
  return option;
}

CLI::Option* Add_Text(CLI::App* verb, const std::string& name, std::string& value,
                      const std::string& description, const std::string& forbidden,
                      size_t longest) {
  CLI::Option* option = verb->add_option(name, value, description);
  // The validator answers with the reason for a refusal; an empty answer accepts the text. The
  // limits are captured by value since the check runs after this function has returned.
  option->check(CLI::Validator(
      [forbidden, longest](std::string& text) -> std::string {
        if (text.empty()) return "must not be empty";
        if (text.size() > longest) return platform::Format("longer than %zu bytes", longest);
        for (char c : text) {
          // Where char is signed, a byte such as 0xE9 is negative and would pass for a control
          // character without this cast.
          const unsigned char u = static_cast<unsigned char>(c);
          if (u < 0x20 || u == 0x7F) return "holds a control character";
          if (forbidden.find(c) != std::string::npos) {
            return std::string("holds the character '") + c + "', which the file cannot hold";
          }
        }
        return std::string();
      },
      ""));
  return option;
}

namespace {

#ifdef _WIN32
constexpr char kSeparator = '\\';
#else
constexpr char kSeparator = '/';
#endif

// `path` with the platform's own separators.
std::string Native_Separators(std::string path) {
  for (char& c : path) {
    if (platform::Is_Separator(c)) c = kSeparator;
  }
  return path;
}

// A game file in a folder: the folder's path as given, then the file's, with
// the platform's separators.
std::string In_Folder(const std::string& path, const char* file) {
  const std::string folder = Folder_Argument(path);
  Note_Given_Path(folder);
  if (!platform::Is_Folder(folder)) return folder;
  std::string joined = folder;
  if (!platform::Is_Separator(joined.back())) joined += kSeparator;
  return joined + Native_Separators(file);
}

// The blanks and dots Windows drops from the end of a path's last component
// ("." and ".." stay, and so does a path that ends with a separator).
std::string Windows_Trimmed(const std::string& path) {
  size_t end = path.size();
  while (end > 0 && (path[end - 1] == ' ' || path[end - 1] == '.')) --end;
  if (end == path.size()) return path;
  size_t start = end;
  while (start > 0 && !platform::Is_Separator(path[start - 1])) --start;
  const std::string last = path.substr(start);
  if (last == "." || last == "..") return path;
  // Nothing left of the component: a path of dots and blanks alone is left
  // for the system to judge.
  if (end == start) return path;
  return path.substr(0, end);
}

}  // namespace

std::string Folder_Argument(const std::string& path) {
  const std::string trimmed = Windows_Trimmed(path);
  if (trimmed == path) return path;
#ifndef _WIN32
  // A POSIX name may end with a blank or a dot; one that exists is meant.
  if (platform::Path_Exists(path)) return path;
#endif
  return trimmed;
}

std::string Library_Path(const std::string& path) {
  return In_Folder(path, "global_layer\\gsl.lib");
}

std::string Locations_Path(const std::string& path) {
  return In_Folder(path, "qclocations.xml");
}

std::string Table_Path(const std::string& path) {
  return In_Folder(path, "global_layer\\global_layer.csv");
}

std::string Game_Folder(const std::string& path) {
  std::string folder = Folder_Argument(path);
  Note_Given_Path(folder);
  if (folder.empty() || !platform::Is_Separator(folder.back())) folder += kSeparator;
  return folder;
}

std::string Shown(const std::string& path) {
  return Printed(Native_Separators(path));
}

std::string Printed(const std::string& text) {
  std::string out;
  const std::string escaped = inspect::Printable(text);
  for (size_t i = 0; i < escaped.size(); ++i) {
    out += escaped[i];
    if (escaped[i] == '\\' && i + 1 < escaped.size() && escaped[i + 1] == '\\') ++i;
  }
  return out;
}

void Print(const std::string& text) {
  platform::Write_Standard_Output(text);
}

namespace {
std::vector<std::pair<std::string, std::string>> path_aliases;
// Paths the verb handed to routines, as handed (the platform layer's form)
// and as the user gave them.
std::vector<std::pair<std::string, std::string>> given_paths;

void Note_Path(const std::string& handed, const std::string& typed) {
  for (const auto& [from, to] : given_paths) {
    if (from == handed) return;
  }
  given_paths.emplace_back(handed, typed);
}

// A quoted path of a message as the user knows it: the longest path given
// that it starts with is put back as given, and the separators are made the
// platform's own. Other quoted texts (names, IDs) stay as they are.
std::string Shown_In_Message(const std::string& quoted) {
  size_t best = 0;
  const std::string* typed = nullptr;
  for (const auto& [handed, as_typed] : given_paths) {
    if (handed.size() <= best || quoted.compare(0, handed.size(), handed) != 0) continue;
    if (quoted.size() != handed.size() && !platform::Is_Separator(handed.back()) &&
        !platform::Is_Separator(quoted[handed.size()])) {
      continue;
    }
    best = handed.size();
    typed = &as_typed;
  }
  if (typed == nullptr) return quoted;
  return Native_Separators(*typed + quoted.substr(best));
}
}  // namespace

void Note_Given_Path(const std::string& path) {
  if (!path.empty()) Note_Path(path, path);
}

void Set_Path_Aliases(std::vector<std::pair<std::string, std::string>> aliases) {
  path_aliases = std::move(aliases);
}

int Report_Failure(const std::string& message) {
  // The temporary folder's paths too, with the platform's separators.
  const std::string temp = platform::Temp_Folder();
  Note_Path(temp, temp);
  std::string line = message;
  for (const auto& [from, to] : path_aliases) {
    for (size_t at = line.find(from); at != std::string::npos;
         at = line.find(from, at + to.size())) {
      line.replace(at, from.size(), to);
    }
  }
  // Quoted paths as the user gave them.
  std::string shown;
  for (size_t at = 0; at < line.size();) {
    const size_t open = line.find('"', at);
    const size_t close = open == std::string::npos ? open : line.find('"', open + 1);
    if (close == std::string::npos) {
      shown += line.substr(at);
      break;
    }
    shown += line.substr(at, open + 1 - at);
    shown += Shown_In_Message(line.substr(open + 1, close - open - 1)) + '"';
    at = close + 1;
  }
  shown = "gsl: " + shown;
  // One line, whatever the reason holds.
  for (char& c : shown) {
    if (c == '\n' || c == '\r') c = ' ';
  }
  platform::Write_Standard_Error(shown + "\n");
  return kFailed;
}

std::string Arg(const std::string& path) {
  std::string ansi;
  if (!platform::Ansi_Path(path, ansi)) throw Path_Error(platform::Error());
  Note_Path(path, path);
  // The routine names the path by the form it was handed (on Windows, with
  // the short names of folders whose names do not fit the code page).
  const std::string handed = platform::From_Ansi(ansi);
  if (handed != path) Note_Path(handed, path);
  return ansi;
}

int Outcome(const char* routine, int result, Result kind, const std::string& otherwise) {
  // The reason as the platform layer keeps it (UTF-8 on Windows), which names
  // a path whole; GSL_Last_Error gives it in the ANSI code page.
  const std::string reason = platform::Error();
  const bool failed = kind == Result::Count   ? !reason.empty()
                      : kind == Result::Edits ? result == 0 || !reason.empty()
                                              : result == 0;
  if (!failed) return kDone;
  const std::string bare = std::string(routine) + ": failed";
  if (reason.empty() || reason == bare) {
    return Report_Failure(otherwise.empty() ? bare : std::string(routine) + ": " + otherwise);
  }
  return Report_Failure(reason);
}

void Add_Dry_Run(CLI::App* verb, bool& dry_run) {
  verb->add_flag("-n,--dry-run", dry_run,
                 "edit private copies in a temporary folder and print what would change; "
                 "the real files stay untouched");
}

}  // namespace cli
