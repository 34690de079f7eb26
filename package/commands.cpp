/*
 * Turns the options of each package command into a call of the package functions and the result
 * into a Command_Output: a status, text or JSON for the output, an error, problem lines and a
 * note. Nothing is printed here. Commands that change a game get an Outcome back and share Changed
 * to word it, while those that only read build their output themselves. Failures go through
 * Failure, whose kind comes by default from the platform's last error. That error is the one piece
 * of state the functions share, so it has to be read before other platform calls can replace it.
 */
#include "package/commands.h"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

#include "package/install.h"
#include "package/profile.h"
#include "package/source.h"
#include "package/store.h"
#include "package/verify.h"
#include "platform/error.h"
#include "platform/file.h"
#include "platform/folder.h"
#include "platform/format.h"
#include "platform/link.h"
#include "platform/path.h"
#include "platform/replace.h"

namespace package {

namespace {

using nlohmann::json;

// The kind of a helper's failure: the one that the platform's failure left,
// else (a refusal of what it read) Malformed.
platform::Error_Kind Kind_Left() {
  // Reads what the platform layer remembers of its last failure. Other platform calls made between
  // the failure and this one may change the answer, so cleaning up has to wait.
  const platform::Error_Kind kind = platform::Error_Kind_Of_Last();
  return kind == platform::Error_Kind::None ? platform::Error_Kind::Malformed : kind;
}

// The default argument is evaluated anew at each call, so the kind is the one in force when the
// caller reports. The message goes into `error` in both modes; with JSON the same facts are also
// put in `out`.
Command_Output Failure(const Command_Options& options, const std::string& message,
                       platform::Error_Kind kind = Kind_Left()) {
  Command_Output output;
  output.status = 1;
  output.kind = kind;
  if (options.json) {
    output.out =
        json{{"ok", false}, {"error", message}, {"kind", platform::Kind_Name(kind)}}.dump(2) + "\n";
  }
  output.error = message;
  return output;
}

std::string Lines(const std::vector<std::string>& lines, const char* indent) {
  std::string out;
  for (const std::string& line : lines) out += indent + line + "\n";
  return out;
}

// The package a target names: a package folder or archive (read for its
// name), or a name.
bool Target_Name(const std::string& target, std::string& name, std::string& check_id,
                 std::string& error) {
  platform::Clear_Error();
  // The order settles what an ambiguous target means. A folder called Example is read as a
  // package, while a plain file of that name is taken as the package name Example. Any other
  // existing path whose text cannot be a name is loaded too, so that the loader's error explains
  // what is wrong with it.
  if (platform::Is_Folder(target) || Is_Package_Archive(target) ||
      (platform::Path_Exists(target) && !Valid_Package_Name(target))) {
    Package package;
    if (!Load_Package(target, package, error)) return false;
    name = package.name;
    check_id = package.check_id;
    return true;
  }
  if (!Valid_Package_Name(target)) {
    error = "\"" + target + "\" is neither a package folder or archive nor a package name";
    platform::Set_Error(error, platform::Error_Kind::Invalid_Value);
    return false;
  }
  // With a bare name, `check_id` stays as the caller passed it, since only a package that was read
  // can supply one.
  name = target;
  return true;
}

std::vector<std::string> Ids(const Record& record) {
  std::vector<std::string> ids;
  for (const Installed_Fac& f : record.facs) ids.push_back(f.id);
  return ids;
}

// `installed` is passed in because the record does not hold it; List_Command, for one, asks the
// scenery library.
json Record_Json(const Record& record, bool installed) {
  return json{{"name", record.name},
              {"version", record.version},
              {"description", record.description},
              {"check_id", record.check_id},
              {"installed", installed},
              {"facilities", Ids(record)},
              {"wrote", record.wrote},
              {"kept", record.kept}};
}

json Problem_Json(const Problem& p) {
  json j{{"severity", p.severity == Problem::kError ? "error" : "warning"},
         {"kind", p.kind},
         {"message", p.message},
         {"text", Problem_Text(p)}};
  j["package"] = p.package.empty() ? json() : json(p.package);
  j["file"] = p.file.empty() ? json() : json(p.file);
  j["line"] = p.line == 0 ? json() : json(p.line);
  if (p.kind == "near") {
    j["id"] = p.id;
    j["owner"] = p.owner;
    j["other_id"] = p.other_id;
    j["other_owner"] = p.other_owner;
    // Rounds to a tenth of a metre: 12.34 becomes 123.4, then 123, then 12.3.
    j["distance_m"] = std::round(p.distance * 10) / 10;
  }
  return j;
}

// Starts from an explicit array so that no problems gives [] and not null.
json Problems_Json(const std::vector<Problem>& problems) {
  json list = json::array();
  for (const Problem& p : problems) list.push_back(Problem_Json(p));
  return list;
}

std::vector<std::string> Problem_Lines(const std::vector<Problem>& problems, bool with_package) {
  std::vector<std::string> lines;
  for (const Problem& p : problems) {
    lines.push_back((p.severity == Problem::kError ? "error: " : "warning: ") +
                    Problem_Text(p, with_package));
  }
  return lines;
}

// Tells whether the problem lines have to name their package. Problems without a package do not
// count, and front() is reached only inside the loop, where the list has an element.
bool Several_Packages(const std::vector<Problem>& problems) {
  for (const Problem& p : problems) {
    if (!p.package.empty() && p.package != problems.front().package) return true;
  }
  return false;
}

// Words the Outcome of any command that changes a game or its profiles. Failure and success
// produce different shapes, but both keep the problems apart from `out` in text mode.
Command_Output Changed(const Command_Options& options, const Outcome& outcome) {
  const bool several = Several_Packages(outcome.problems);
  if (!outcome.ok) {
    Command_Output output = Failure(options, outcome.message, outcome.kind);
    // A single problem gets no line of its own, leaving the message to tell it; from two on, each
    // is listed.
    if (outcome.problems.size() > 1) output.problems = Problem_Lines(outcome.problems, several);
    if (options.json) {
      // Replaces the JSON that Failure made, which has no list of problems.
      output.out = json{{"ok", false},
                        {"error", outcome.message},
                        {"kind", platform::Kind_Name(outcome.kind)},
                        {"problems", Problems_Json(outcome.problems)}}
                       .dump(2) +
                   "\n";
    }
    return output;
  }
  Command_Output output;
  if (options.json) {
    json result{{"ok", true},
                {"dry_run", options.dry_run},
                {"message", outcome.message},
                {"changes", outcome.changes},
                {"problems", Problems_Json(outcome.problems)}};
    // Unlike the null fields of a problem, this key is left out when there is no note.
    if (!outcome.note.empty()) result["note"] = outcome.note;
    output.out = result.dump(2) + "\n";
  } else {
    // Only a dry run lists the changes in text, each indented under the message, which then ends
    // in a colon. JSON carries them in both cases.
    output.out = outcome.message + (options.dry_run ? ":\n" : "\n") +
                 (options.dry_run ? Lines(outcome.changes, "  ") : std::string());
  }
  // A success can still carry problems, namely warnings, and they are shown in full even if there
  // is just one.
  output.problems = Problem_Lines(outcome.problems, several);
  output.note = outcome.note;
  return output;
}

std::vector<std::string> Targets(const Command_Options& options) {
  // The list wins if it has anything in it; otherwise the single target becomes a list of one, so
  // callers handle one form only.
  if (!options.targets.empty()) return options.targets;
  return {options.target};
}

Change_Options Changes(const Command_Options& options) {
  Change_Options c;
  c.dry_run = options.dry_run;
  c.allow_downgrade = options.allow_downgrade;
  c.near_metres = options.near_metres;
  return c;
}

// The skeleton's files. The record places a made-up harbour in the sea off
// Norway; the modder changes every value before shipping.
const char kSkeletonIni[] =
    "; The package's settings. Every key is required, and no other is allowed.\n"
    "; Blank lines and lines starting with ';' or '#' are comments.\n"
    "[package]\n"
    "; Shown in the installer's texts: \"<name> Install tool\". Letters, digits,\n"
    "; blanks, '_', '-' and '.', at most 31 characters.\n"
    "name = %NAME%\n"
    "version = 0.1\n"
    "description = An example harbour\n"
    "; The facility ID whose presence in the scenery library means installed:\n"
    "; the ID (line 4) of one of the package's FAC records.\n"
    "check_id = ex001\n";

// The 13 lines of a FAC record: country, city, display name, facility ID,
// an empty line, facility name, quick-combat flag, table flag, latitude,
// longitude, altitude in feet, heading and terrain name.
const char kSkeletonFac[] =
    "Norway\n"
    "Example\n"
    "Example Harbour\n"
    "ex001\n"
    "\n"
    "port_example_1\n"
    "0\n"
    "0\n"
    "61.50000\n"
    "4.80000\n"
    "0\n"
    "0.000000\n"
    "CFS3Europe\n";

// New_Command writes this as port_example_1.xml, the same name that the sixth line of the record
// above gives for the facility.
const char kSkeletonDefinition[] =
    "<Facility Type=\"\" Flags=\"isShipyard\" OuterDistance=\"10001\">\n"
    "\t\t<Units>\n"
    "\t\t<Unit Type=\"#destroyer\" Position=\"-200.0 100.0\" Angle=\"45.00\"/>\n"
    "\t\t<Unit Type=\"#auxiliary\" Position=\"300.0 0.0\" Angle=\"225.00\"/>\n"
    "\t\t</Units>\n"
    "</Facility>\n";

}  // namespace

// All targets go into one call, so they are decided together and not one after the other.
Command_Output Install_Command(const Command_Options& options) {
  return Changed(options, Install_Folders(options.game, Targets(options), Changes(options)));
}

// Each target is turned into a name before anything is changed, so one bad target stops the whole
// command. A package folder or archive works as well as a name; it is read just to learn what it
// is called.
Command_Output Remove_Command(const Command_Options& options) {
  std::vector<std::string> names;
  for (const std::string& target : Targets(options)) {
    std::string name, check_id, error;
    if (!Target_Name(target, name, check_id, error)) return Failure(options, error);
    names.push_back(name);
  }
  return Changed(options, Change_Packages(options.game, {}, names, Changes(options)));
}

Command_Output Check_Command(const Command_Options& options) {
  Package package;
  std::string error;
  std::vector<Problem> problems;
  // A package that cannot be loaded is a finding of the check, not a failure of the command. It
  // becomes a problem, and the output keeps the same shape as for any other finding.
  if (!Load_Package(options.target, package, error)) {
    Problem p;
    p.kind = "package";
    p.message = error;
    problems.push_back(p);
  } else if (!options.game.empty()) {
    // The check of an install: the package replaces an installed one of
    // its name (whose version is told apart as install tells it).
    Change_Options c = Changes(options);
    // Set whatever the options say, so the check goes through the full decision of an install and
    // writes nothing. Allowing a downgrade lets an earlier version be checked for real conflicts
    // instead of being refused for its number.
    c.dry_run = true;
    c.allow_downgrade = true;
    const Outcome outcome = Change_Packages(options.game, {&package}, {}, c);
    problems = outcome.problems;
    // A failure without problems says nothing about the package, for instance when the game folder
    // cannot be read, so it is reported as a failure of the command.
    if (!outcome.ok && problems.empty()) return Failure(options, outcome.message, outcome.kind);
  }
  const bool errors = Has_Errors(problems);
  size_t warnings = 0;
  // Errors are what is left after the warnings: three problems with one warning give "2 errors, 1
  // warning". Warnings alone leave the status at 0.
  for (const Problem& p : problems) warnings += p.severity == Problem::kWarning ? 1 : 0;
  Command_Output output;
  output.status = errors ? 1 : 0;
  // While the package's name is not known, the target as given takes its place in the texts, and
  // the JSON shows null.
  const std::string shown = package.name.empty() ? options.target : package.name;
  const std::string summary = platform::Format(
      "%zu error%s, %zu warning%s", problems.size() - warnings,
      problems.size() - warnings == 1 ? "" : "s", warnings, warnings == 1 ? "" : "s");
  if (errors) output.error = shown + ": " + summary;
  if (options.json) {
    output.out = json{{"ok", !errors},
                      {"package", package.name.empty() ? json() : json(package.name)},
                      {"version", package.name.empty() ? json() : json(package.version)},
                      {"problems", Problems_Json(problems)}}
                     .dump(2) +
                 "\n";
    return output;
  }
  for (const std::string& line : Problem_Lines(problems, false)) output.out += line + "\n";
  // "ok" is kept for a package without any problem; one with warnings gets the counts, though it
  // passes.
  output.out += shown + (problems.empty() ? ": ok" : ": " + summary) + "\n";
  return output;
}

Command_Output Verify_Command(const Command_Options& options) {
  std::vector<Difference> differences;
  std::string error;
  // False means that the comparison could not be made. Differences found are a result: the status
  // is 1 there too, but the list is still written.
  if (!Verify_Game(options.game, differences, error)) return Failure(options, error);
  Command_Output output;
  output.status = differences.empty() ? 0 : 1;
  if (!differences.empty()) {
    output.error = platform::Format("%s does not hold what its packages wrote: %zu difference%s",
                                    options.game.c_str(), differences.size(),
                                    differences.size() == 1 ? "" : "s");
  }
  if (options.json) {
    json list = json::array();
    for (const Difference& d : differences) {
      list.push_back(json{{"file", d.file},
                          {"package", d.package.empty() ? json() : json(d.package)},
                          {"what", d.what}});
    }
    output.out = json{{"ok", differences.empty()}, {"differences", list}}.dump(2) + "\n";
    return output;
  }
  for (const Difference& d : differences) output.out += Difference_Text(d) + "\n";
  if (differences.empty()) {
    output.out = options.game + ": ok, the game holds what its packages wrote\n";
  }
  return output;
}

Command_Output Profile_Save_Command(const Command_Options& options) {
  return Changed(options, Save_Profile(options.game, options.target, options.dry_run));
}

// Takes the full change options, as downgrades and the distance for near facilities matter when
// packages are exchanged. Saving and deleting a profile pass on the dry run flag only.
Command_Output Profile_Switch_Command(const Command_Options& options) {
  return Changed(options, Switch_Profile(options.game, options.target, Changes(options)));
}

Command_Output Profile_Delete_Command(const Command_Options& options) {
  return Changed(options, Delete_Profile(options.game, options.target, options.dry_run));
}

namespace {

json Profile_Json(const std::string& game, const Saved_Profile& p,
                  const std::vector<Record>& installed) {
  json list = json::array();
  for (const Profile_Entry& e : p.profile.packages) {
    // Compared by store key and not by name, so an installed package of the same name under
    // another key does not count as the profile's.
    const bool is_installed = std::any_of(installed.begin(), installed.end(),
                                          [&](const Record& r) { return Store_Key(r) == e.key; });
    list.push_back(json{{"name", e.name},
                        {"version", e.version},
                        {"key", e.key},
                        {"installed", is_installed},
                        {"stored", platform::Path_Exists(platform::With_Trailing_Separator(game) +
                                                         Store_Path(e.key))}});
  }
  return json{{"name", p.name}, {"packages", list}};
}

// The text form of Profile_Json, numbered from 1 in the profile's order. It leaves out whether the
// store holds a copy.
std::string Profile_Lines(const Saved_Profile& p, const std::vector<Record>& installed) {
  std::string out;
  size_t n = 0;
  for (const Profile_Entry& e : p.profile.packages) {
    const bool is_installed = std::any_of(installed.begin(), installed.end(),
                                          [&](const Record& r) { return Store_Key(r) == e.key; });
    out += platform::Format("  %zu. ", ++n) + e.name + " " + e.version +
           (is_installed ? " (installed)" : "") + "\n";
  }
  return out.empty() ? "  no package\n" : out;
}

}  // namespace

// Needs the installed packages as well as the profile, because each entry is marked by whether it
// is installed. If either cannot be read, there is no partial output.
Command_Output Profile_Show_Command(const Command_Options& options) {
  Saved_Profile p;
  p.name = options.target;
  std::vector<Record> installed;
  std::string error;
  if (!Read_Profile(options.game, p.name, p.profile, error) ||
      !Installed_Packages(options.game, installed, error)) {
    return Failure(options, error);
  }
  Command_Output output;
  output.out = options.json ? Profile_Json(options.game, p, installed).dump(2) + "\n"
                            : "the profile " + p.name + ":\n" + Profile_Lines(p, installed);
  return output;
}

Command_Output Profile_List_Command(const Command_Options& options) {
  std::vector<Saved_Profile> profiles;
  std::vector<Record> installed;
  std::string error;
  if (!List_Profiles(options.game, profiles, error) ||
      !Installed_Packages(options.game, installed, error)) {
    return Failure(options, error);
  }
  Command_Output output;
  json list = json::array();
  for (const Saved_Profile& p : profiles) {
    list.push_back(Profile_Json(options.game, p, installed));
    output.out += p.name + ":\n" + Profile_Lines(p, installed);
  }
  // The loop builds both forms, and with JSON the text gathered so far is replaced. With no
  // profiles the text is empty and the JSON holds an empty list.
  if (options.json) output.out = json{{"profiles", list}}.dump(2) + "\n";
  return output;
}

// Tells three cases apart: a package with a record, one that is installed without a record, and
// one that is not installed. The name in the target may come from a package folder or archive,
// which then supplies the check ID as well.
Command_Output Status_Command(const Command_Options& options) {
  std::string name, check_id, error;
  if (!Target_Name(options.target, name, check_id, error)) return Failure(options, error);
  Status status;
  if (!Package_Status(options.game, name, check_id, status, error)) return Failure(options, error);
  Command_Output output;
  if (options.json) {
    // Without a record only the name and the installed flag are known, so the object is shorter.
    // The `recorded` key, added to both, tells a reader which one it has.
    json result = status.recorded ? Record_Json(status.record, status.installed)
                                  : json{{"name", name}, {"installed", status.installed}};
    result["recorded"] = status.recorded;
    output.out = result.dump(2) + "\n";
    return output;
  }
  const Record& r = status.record;
  if (status.recorded) {
    output.out = r.name + " " + r.version + " is installed in " + options.game + "\n";
    // A record does not prove that the facility is still in the game's library, so the library is
    // asked separately and a mismatch is added to the text.
    if (!Library_Holds(options.game, r.check_id)) {
      output.out += "  but the scenery library lacks its check ID " + r.check_id + "\n";
    }
    std::vector<std::string> ids = Ids(r);
    std::string joined;
    // Puts a blank before each ID but the first: "ex001" and "ex002" give "ex001 ex002".
    for (const std::string& id : ids) joined += (joined.empty() ? "" : " ") + id;
    output.out += "  facilities: " + joined + "\n";
    for (const std::string& path : r.wrote) output.out += "  wrote " + path + "\n";
    for (const std::string& path : r.kept) output.out += "  keeps the user's " + path + "\n";
  } else if (status.installed) {
    // Uses the name and version in `status.record` although there is no record on disk, so
    // Package_Status has to fill them in for this case.
    output.out = r.name + " " + r.version + " is installed in " + options.game +
                 ", as an older version of the installer left it: it has no record yet (the "
                 "next package command writes one)\n";
  } else {
    output.out = name + " is not installed\n";
  }
  return output;
}

Command_Output List_Command(const Command_Options& options) {
  std::vector<Record> records;
  std::string error;
  if (!Installed_Packages(options.game, records, error)) return Failure(options, error);
  Command_Output output;
  json list = json::array();
  size_t position = 0;
  for (const Record& r : records) {
    // Checked against the library for each record. A package whose check ID is missing stays in
    // the list and is marked, so its position still counts.
    const bool installed = Library_Holds(options.game, r.check_id);
    json entry = Record_Json(r, installed);
    entry["position"] = ++position;
    list.push_back(entry);
    output.out += platform::Format("%zu. ", position) + r.name + " " + r.version +
                  (installed ? "" : " (check ID missing)") + "  " + r.description + "\n";
  }
  // As with the profiles, the text built in the loop gives way to the JSON, and an empty list is
  // written as [].
  if (options.json) output.out = json{{"packages", list}}.dump(2) + "\n";
  return output;
}

Command_Output Adopt_Command(const Command_Options& options) {
  return Changed(options, Adopt_Game(options.game, options.dry_run));
}

Command_Output New_Command(const Command_Options& options) {
  const std::string folder = platform::With_Trailing_Separator(options.target);
  std::vector<std::string> names;
  // A target that does not exist is fine. One that exists must be a folder that can be listed and
  // holds nothing, and the clean-up below relies on that: whatever it deletes was written by this
  // command.
  if (platform::Path_Exists(options.target)) {
    if (!platform::Is_Folder(options.target) || !platform::List_Folder(folder, names) ||
        !names.empty()) {
      return Failure(options,
                     platform::Quoted(options.target) + " exists and is not an empty folder",
                     platform::Error_Kind::Conflict);
    }
  }
  // Named after its folder where the folder's name is a package name.
  std::string base = options.target;
  while (!base.empty() && platform::Is_Separator(base.back())) base.pop_back();
  base = base.substr(platform::Folder_Part(base).size());
  const std::string name = Valid_Package_Name(base) ? base : "Example";
  std::string ini = kSkeletonIni;
  // 6 is the length of %NAME%. The template must contain that text, since a failed find would make
  // replace throw.
  ini.replace(ini.find("%NAME%"), 6, name);
  // One table drives the writing, the clean-up and the list shown to the user, so a new skeleton
  // file needs only a line here, provided its folder is made below.
  const struct {
    const char* file;
    std::string bytes;
  } files[] = {
      {"package.ini", ini},
      {"example.fac", kSkeletonFac},
      {"Facilities\\port_example_1.xml", kSkeletonDefinition},
  };
  // Has to be asked before Make_Folders, after which the folder would exist in either case.
  const bool existed = platform::Is_Folder(options.target);
  bool ok = platform::Make_Folders(folder + "Facilities");
  // The first failure keeps the remaining files from being written, so the platform's last error
  // is still the one that caused it.
  for (const auto& f : files) ok = ok && platform::Replace_File(folder + f.file, f.bytes);
  if (!ok) {
    // The text and the kind are saved before the deletions, which are platform calls themselves
    // and may replace the last error.
    const std::string why = "cannot write the package skeleton: " + platform::Error();
    const platform::Error_Kind kind = Kind_Left();
    // A folder that the user had made stays, emptied of what was written. One that this command
    // made goes as a whole, so a second try starts from the same situation.
    if (existed) {
      for (const auto& f : files) platform::Delete_File(folder + f.file);
      platform::Remove_Tree(folder + "Facilities");
    } else {
      platform::Remove_Tree(folder);
    }
    return Failure(options, why, kind);
  }
  Command_Output output;
  std::vector<std::string> written;
  for (const auto& f : files) written.push_back(f.file);
  if (options.json) {
    output.out =
        json{{"ok", true}, {"folder", options.target}, {"name", name}, {"files", written}}.dump(2) +
        "\n";
  } else {
    output.out =
        "wrote the package " + name + " in " + options.target + ":\n" + Lines(written, "  ");
  }
  return output;
}

}  // namespace package
