// Verbs, numbers, game files and results: the pieces every verb group uses.
#include <cmath>
#include <limits>

#include "cli/cli.h"
#include "gsl/gsl.h"
#include "gsl/internal/inspect.h"
#include "platform/console.h"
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

std::string In_Folder(const std::string& path, const char* file) {
  // A path that is not a folder comes back unchanged, so a container can be named directly and a
  // wrong path is left for the routine to report.
  if (!platform::Is_Folder(path)) return path;
  return platform::With_Trailing_Separator(path) + file;
}

}  // namespace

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
  return platform::With_Trailing_Separator(path);
}

std::string Shown(const std::string& path) {
  std::string out;
  const std::string escaped = gsl::inspect::Printable(path);
  for (size_t i = 0; i < escaped.size(); ++i) {
    out += escaped[i];
    // Folds each escaped pair of backslashes into one, so four become two, while the single
    // backslash of \xNN stays.
    if (escaped[i] == '\\' && i + 1 < escaped.size() && escaped[i + 1] == '\\') ++i;
  }
  return out;
}

void Print(const std::string& text) {
  platform::Write_Standard_Output(text);
}

namespace {
// Pairs of the path to look for and the path to show. They stay in force until the next
// Set_Path_Aliases replaces the whole list.
std::vector<std::pair<std::string, std::string>> path_aliases;
}  // namespace

void Set_Path_Aliases(std::vector<std::pair<std::string, std::string>> aliases) {
  path_aliases = std::move(aliases);
}

int Report_Failure(const std::string& message) {
  std::string line = "gsl: " + message;
  for (const auto& [from, to] : path_aliases) {
    // The search resumes behind the inserted text, so a replacement that contains the path it
    // replaces is not matched again. Later pairs do see what earlier ones inserted.
    for (size_t at = line.find(from); at != std::string::npos;
         at = line.find(from, at + to.size())) {
      line.replace(at, from.size(), to);
    }
  }
  // One line, whatever the reason holds.
  for (char& c : line) {
    if (c == '\n' || c == '\r') c = ' ';
  }
  platform::Write_Standard_Error(line + "\n");
  return kFailed;
}

int Outcome(const char* routine, int result, Result kind, const std::string& otherwise) {
  const std::string reason = GSL_Last_Error();
  // With Count, a result of 0 without a reason is a success; with Flag, a nonzero result is a
  // success even if a reason is set.
  const bool failed = kind == Result::Count   ? !reason.empty()
                      : kind == Result::Edits ? result == 0 || !reason.empty()
                                              : result == 0;
  if (!failed) return kDone;
  const std::string bare = std::string(routine) + ": failed";
  // "GSL_RemGob: failed" tells the user nothing more than an empty reason does, so both give way
  // to the caller's own explanation when there is one.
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
