/*
 * Copies, lists and compares whole folders, so that tests can judge package commands by every byte
 * they leave. Snapshot turns a folder into a map from relative path to content, and Diff puts the
 * differences of two such maps into words. Verify_Differences gives verify's findings as one text
 * to compare with the expected one.
 */
#include "tests/package/package_fixtures.h"

#include <algorithm>
#include <vector>

#include "package/verify.h"
#include "platform/folder.h"
#include "platform/link.h"

namespace package_fixtures {

namespace ts = testing_support;

package::Outcome Install_Folder(const std::string& game, const std::string& folder, bool dry_run) {
  package::Change_Options options;
  options.dry_run = dry_run;
  return package::Install_Folders(game, {folder}, options);
}

std::string Source(const std::string& relative) {
  return ts::Source(relative);
}

void Copy_Tree(const std::string& from, const std::string& to) {
  // The target is emptied first, so no file of an earlier copy stays. It must therefore not be the
  // source or a folder above it.
  platform::Remove_Tree(to);
  ts::Make_Folder(to);
  std::vector<std::string> names;
  ASSERT_TRUE(platform::List_Folder(from, names)) << from;
  for (const std::string& name : names) {
    if (platform::Is_Folder(from + "\\" + name)) {
      Copy_Tree(from + "\\" + name, to + "\\" + name);
    } else {
      ts::Write(to + "\\" + name, ts::Read(from + "\\" + name));
    }
  }
}

namespace {
void Add_Files(const std::string& folder, const std::string& prefix,
               std::map<std::string, std::string>& files) {
  std::vector<std::string> names;
  // A folder that cannot be listed adds nothing, so the snapshot of a missing folder is an empty
  // map.
  if (!platform::List_Folder(folder, names)) return;
  for (const std::string& name : names) {
    const std::string path = folder + "\\" + name;
    if (platform::Is_Folder(path)) {
      // A folder gets an entry of its own, such as "Facilities\" with no content, so an empty
      // folder left behind still counts as a difference.
      files[prefix + name + "\\"] = "";
      Add_Files(path, prefix + name + "\\", files);
    } else {
      files[prefix + name] = ts::Read(path);
    }
  }
}
}  // namespace

std::map<std::string, std::string> Snapshot(const std::string& folder) {
  std::map<std::string, std::string> files;
  Add_Files(folder, "", files);
  return files;
}

void Small_Package::Write_To(const std::string& folder) const {
  ts::Make_Folder(folder);
  ts::Make_Folder(folder + "\\Facilities");
  // Either file can be left out, to make a package that is incomplete.
  if (write_ini) ts::Write(folder + "\\package.ini", ini);
  if (write_fac) ts::Write(folder + "\\vik.fac", fac);
  ts::Write(folder + "\\Facilities\\port_vik_1.xml", xml);
}

std::string Diff(const std::map<std::string, std::string>& a,
                 const std::map<std::string, std::string>& b, const std::string& a_is,
                 const std::string& b_is) {
  std::string out;
  for (const auto& [name, bytes] : a) {
    const auto other = b.find(name);
    if (other == b.end())
      out += "only " + a_is + ": " + name + "\n";
    else if (other->second != bytes)
      out += "changed: " + name + "\n";
  }
  // Files in both maps were compared above, so only names missing from the first are added.
  for (const auto& [name, bytes] : b) {
    if (a.count(name) == 0) out += "only " + b_is + ": " + name + "\n";
  }
  return out;
}

std::string Verify_Differences(const std::string& game) {
  std::vector<package::Difference> found;
  std::string error;
  // The failure is returned as text, so a test that expects "" fails and shows the reason.
  if (!package::Verify_Game(game, found, error)) return "verify failed: " + error;
  std::string out;
  for (const package::Difference& d : found) out += package::Difference_Text(d) + "\n";
  return out;
}

}  // namespace package_fixtures
