#include "package/commands.h"

#include <nlohmann/json.hpp>

#include "package/install.h"
#include "package/source.h"
#include "platform/error.h"
#include "platform/file.h"
#include "platform/folder.h"
#include "platform/link.h"
#include "platform/path.h"
#include "platform/replace.h"

namespace package {

namespace {

using nlohmann::json;

Command_Output Failure(const Command_Options& options, const std::string& message) {
  Command_Output output;
  output.status = 1;
  if (options.json) {
    output.out = json{{"ok", false}, {"error", message}}.dump(2) + "\n";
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
    return false;
  }
  name = target;
  return true;
}

std::vector<std::string> Ids(const Record& record) {
  std::vector<std::string> ids;
  for (const Installed_Fac& f : record.facs) ids.push_back(f.id);
  return ids;
}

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

Command_Output Changed(const Command_Options& options, const Outcome& outcome) {
  if (!outcome.ok) return Failure(options, outcome.message);
  Command_Output output;
  if (options.json) {
    json result{{"ok", true},
                {"dry_run", options.dry_run},
                {"message", outcome.message},
                {"changes", outcome.changes}};
    if (!outcome.note.empty()) result["note"] = outcome.note;
    output.out = result.dump(2) + "\n";
  } else {
    output.out = outcome.message + (options.dry_run ? ":\n" : "\n") +
                 (options.dry_run ? Lines(outcome.changes, "  ") : std::string());
  }
  output.note = outcome.note;
  return output;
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

const char kSkeletonDefinition[] =
    "<Facility Type=\"\" Flags=\"isShipyard\" OuterDistance=\"10001\">\n"
    "\t\t<Units>\n"
    "\t\t<Unit Type=\"#destroyer\" Position=\"-200.0 100.0\" Angle=\"45.00\"/>\n"
    "\t\t<Unit Type=\"#auxiliary\" Position=\"300.0 0.0\" Angle=\"225.00\"/>\n"
    "\t\t</Units>\n"
    "</Facility>\n";

}  // namespace

Command_Output Install_Command(const Command_Options& options) {
  return Changed(options, Install_Folder(options.game, options.target, options.dry_run));
}

Command_Output Remove_Command(const Command_Options& options) {
  std::string name, check_id, error;
  if (!Target_Name(options.target, name, check_id, error)) return Failure(options, error);
  return Changed(options, Remove_Package(options.game, name, options.dry_run));
}

Command_Output Status_Command(const Command_Options& options) {
  std::string name, check_id, error;
  if (!Target_Name(options.target, name, check_id, error)) return Failure(options, error);
  Status status;
  if (!Package_Status(options.game, name, check_id, status, error)) return Failure(options, error);
  Command_Output output;
  if (options.json) {
    json result = status.recorded ? Record_Json(status.record, status.installed)
                                  : json{{"name", name}, {"installed", status.installed}};
    result["recorded"] = status.recorded;
    output.out = result.dump(2) + "\n";
    return output;
  }
  const Record& r = status.record;
  if (status.recorded) {
    output.out = r.name + " " + r.version + " is installed in " + options.game + "\n";
    if (!Library_Holds(options.game, r.check_id)) {
      output.out += "  but the scenery library lacks its check ID " + r.check_id + "\n";
    }
    std::vector<std::string> ids = Ids(r);
    std::string joined;
    for (const std::string& id : ids) joined += (joined.empty() ? "" : " ") + id;
    output.out += "  facilities: " + joined + "\n";
    for (const std::string& path : r.wrote) output.out += "  wrote " + path + "\n";
    for (const std::string& path : r.kept) output.out += "  keeps the user's " + path + "\n";
  } else if (status.installed) {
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
  for (const Record& r : records) {
    const bool installed = Library_Holds(options.game, r.check_id);
    list.push_back(Record_Json(r, installed));
    output.out += r.name + " " + r.version + (installed ? "" : " (check ID missing)") + "  " +
                  r.description + "\n";
  }
  if (options.json) output.out = json{{"packages", list}}.dump(2) + "\n";
  return output;
}

Command_Output Adopt_Command(const Command_Options& options) {
  return Changed(options, Adopt_Game(options.game, options.dry_run));
}

Command_Output New_Command(const Command_Options& options) {
  const std::string folder = platform::With_Trailing_Separator(options.target);
  std::vector<std::string> names;
  if (platform::Path_Exists(options.target)) {
    if (!platform::Is_Folder(options.target) || !platform::List_Folder(folder, names) ||
        !names.empty()) {
      return Failure(options, options.target + " exists and is not an empty folder");
    }
  }
  // Named after its folder where the folder's name is a package name.
  std::string base = options.target;
  while (!base.empty() && platform::Is_Separator(base.back())) base.pop_back();
  base = base.substr(platform::Folder_Part(base).size());
  const std::string name = Valid_Package_Name(base) ? base : "Example";
  std::string ini = kSkeletonIni;
  ini.replace(ini.find("%NAME%"), 6, name);
  const struct {
    const char* file;
    std::string bytes;
  } files[] = {
      {"package.ini", ini},
      {"example.fac", kSkeletonFac},
      {"Facilities\\port_example_1.xml", kSkeletonDefinition},
  };
  const bool existed = platform::Is_Folder(options.target);
  bool ok = platform::Make_Folders(folder + "Facilities");
  for (const auto& f : files) ok = ok && platform::Replace_File(folder + f.file, f.bytes);
  if (!ok) {
    const std::string why = "cannot write the package skeleton: " + platform::Error();
    if (existed) {
      for (const auto& f : files) platform::Delete_File(folder + f.file);
      platform::Remove_Tree(folder + "Facilities");
    } else {
      platform::Remove_Tree(folder);
    }
    return Failure(options, why);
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
