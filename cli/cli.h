// The gsl command line: what its verb groups share. Each group adds its
// verbs to the program in one function (Add_..._Verbs); a verb's callback
// runs the work and leaves the exit status in the Context.
#pragma once

#include <CLI/CLI.hpp>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace cli {

// Exit statuses: done, failed (or problems found), usage error.
constexpr int kDone = 0;
constexpr int kFailed = 1;
constexpr int kUsage = 2;

// What the verbs share while the program runs.
struct Context {
  int status = kDone;
};

// A verb with its description and the example that its --help shows.
CLI::App* Add_Verb(CLI::App& parent, const std::string& name, const std::string& description,
                   const std::string& example);
// A group of verbs ("gsl entry ..."); running it alone asks for one of them.
CLI::App* Add_Group(CLI::App& parent, const std::string& name, const std::string& description,
                    const std::string& example);

// Positional arguments and options that hold numbers: checked to be finite
// numbers written in the C locale's form (never the host's locale) and,
// where a range is given, within it (both ends included); anything else is a
// usage error that names the option and the range.
CLI::Option* Add_Number(CLI::App* verb, const std::string& name, double& value,
                        const std::string& description);
CLI::Option* Add_Number(CLI::App* verb, const std::string& name, double& value,
                        const std::string& description, double lowest, double highest);
CLI::Option* Add_Integer(CLI::App* verb, const std::string& name, int& value,
                         const std::string& description);
// The position and heading options of the placement and database verbs, in
// degrees: --lat -90 to 90, --lon -180 to 180, --heading 0 to 360.
CLI::Option* Add_Latitude(CLI::App* verb, double& value);
CLI::Option* Add_Longitude(CLI::App* verb, double& value);
CLI::Option* Add_Heading(CLI::App* verb, double& value);
// A path argument: any length the system takes, never empty.
CLI::Option* Add_Path(CLI::App* verb, const std::string& name, std::string& value,
                      const std::string& description);
// A text that must not be empty, nor hold a control character, nor one of
// `forbidden` (the characters that would break the syntax of the file it
// goes into), nor be longer than `longest` bytes.
CLI::Option* Add_Text(CLI::App* verb, const std::string& name, std::string& value,
                      const std::string& description, const std::string& forbidden = "",
                      size_t longest = 255);
// What the game's files cannot hold: markup in the quick-combat list, field
// separators and quotes in the global layer table.
constexpr const char* kXmlSpecials = "\"<>&";
constexpr const char* kCsvSpecials = ",\"";
// Entry names have at most 19 characters.
constexpr size_t kLongestEntryName = 19;

// The game files a game folder holds, found as the library's routines find
// them. A path that names a folder gives the file in it; any other path is
// taken as the file itself. A folder argument that ends with blanks or dots
// is taken as Windows takes it, without them (on POSIX only where no folder
// of that exact name exists).
std::string Library_Path(const std::string& path);    // global_layer\gsl.lib
std::string Locations_Path(const std::string& path);  // qclocations.xml
std::string Table_Path(const std::string& path);      // global_layer\global_layer.csv
// The game folder, with a trailing separator.
std::string Game_Folder(const std::string& path);

// A path as the library's routines take it: in the ANSI code page on Windows,
// by the short names of its folders where the long ones do not fit (see
// platform/encoding.h); on POSIX the path itself. Throws Path_Error, with the
// reason, for a path that has no such form.
std::string Arg(const std::string& path);
struct Path_Error : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// A folder or file argument as Windows reads it: trailing blanks and dots of
// its last component dropped (see above).
std::string Folder_Argument(const std::string& path);

// A path as the output shows it: as given, with the platform's own
// separators and bytes that are not text escaped (\xNN).
std::string Shown(const std::string& path);
// A text of the output (a message that names entries) with bytes that are
// not text escaped, as Shown does for paths.
std::string Printed(const std::string& text);

// Prints a verb's result on standard output.
void Print(const std::string& text);
// Prints "gsl: <message>" as one line on standard error and returns kFailed.
// Paths in the message (quoted, as the library quotes them) that stem from
// a path the user gave are shown as the user gave it, whatever form the
// routine was handed (short names on Windows), with the platform's own
// separators.
int Report_Failure(const std::string& message);
// Notes a path the user gave that reaches a failure message other than
// through Arg (which notes its paths itself).
void Note_Given_Path(const std::string& path);
// Paths that failure messages show as other paths: a dry run's private
// copies as the real files they stand for.
void Set_Path_Aliases(std::vector<std::pair<std::string, std::string>> aliases);

// How a routine's result tells failure from success.
enum class Result {
  Flag,   // 0 is a failure
  Count,  // a count; a failure is what GSL_Last_Error reports
  Edits,  // a count of edits made: none, or a reason, is a failure
};

// The outcome of one routine call, judged by its result and GSL_Last_Error.
// Prints the reason of a failure and gives the exit status. `otherwise` is
// the reason to print when the routine gives none (a name it did not find).
int Outcome(const char* routine, int result, Result kind = Result::Flag,
            const std::string& otherwise = std::string());
inline int Outcome(const char* routine, int result, const std::string& otherwise) {
  return Outcome(routine, result, Result::Flag, otherwise);
}

// An editing verb: the files it writes and how to call its routine on them.
// Without --dry-run the routine runs on the real files. With it, the files
// are copied into a private temporary folder, the routine runs on the
// copies, and what would change is printed; the real files stay untouched.
struct Edit {
  // Files the verb writes or edits (those that do not exist yet included).
  std::vector<std::string> files;
  // A game folder the verb edits: its scenery library, quick-combat list and
  // global layer table are copied into a private game folder.
  std::string game_folder;
  // Calls the routine with the paths to use, in the order of `files`
  // (followed by the game folder when one is given); returns the exit status.
  std::function<int(const std::vector<std::string>& paths)> run;
  // The routine writes its files even when it fails (an empty or partial
  // output): it then writes private copies, put in place only on success.
  bool output_on_success = false;
  // The files of the game folder that the routine writes (paths relative to
  // it); empty for all three. Only these need to be writable.
  std::vector<std::string> game_files = {};
};
int Run_Edit(const Edit& edit, bool dry_run);
// What an edit of a whole game folder would change, file by file: `run`
// makes the edit on a private copy of the folder's game files, facility
// definitions and package records (the copy's path is its argument; false,
// with the reason printed, when it fails), and each file that differs from
// the real folder's goes into `report` as a dry run describes it (entries,
// lines). Returns the exit status.
int Describe_Game_Edit(const std::string& game_folder,
                       const std::function<bool(const std::string& copy)>& run,
                       std::string& report);
// Adds --dry-run to an editing verb.
void Add_Dry_Run(CLI::App* verb, bool& dry_run);

// The verb groups.
void Add_Inspection_Verbs(CLI::App& app, Context& context);
void Add_Container_Verbs(CLI::App& app, Context& context);
void Add_Layout_Verbs(CLI::App& app, Context& context);
void Add_Placement_Verbs(CLI::App& app, Context& context);
void Add_Database_Verbs(CLI::App& app, Context& context);
void Add_Package_Verbs(CLI::App& app, Context& context);
void Add_Recover_Verbs(CLI::App& app, Context& context);

}  // namespace cli
