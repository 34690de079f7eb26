// Fixtures of the package tests: the source tree's package folders and demo
// game, copies of folders, and a small valid package to break in one place.
#pragma once

#include <map>
#include <string>

#include "package/install.h"
#include "tests/support/testing.h"

namespace package_fixtures {

// A path in the source tree, with the game's separators.
std::string Source(const std::string& relative);

// Copies the folder `from` and everything below it to `to` (made anew).
void Copy_Tree(const std::string& from, const std::string& to);

// Every file below `folder`, by path relative to it, with its bytes.
std::map<std::string, std::string> Snapshot(const std::string& folder);

// The files in which two snapshots differ, one a line, for failure
// messages; `a_is` and `b_is` say where a file found in only one stands.
std::string Diff(const std::map<std::string, std::string>& a,
                 const std::map<std::string, std::string>& b, const std::string& a_is = "before",
                 const std::string& b_is = "after");

// What `gsl package verify` finds in the game folder, one difference a line
// ("verify failed: ..." when it cannot look).
std::string Verify_Differences(const std::string& game);

// Loads the package folder (or archive) at `folder` and installs it in the
// game folder, as the package command does with one package.
package::Outcome Install_Folder(const std::string& game, const std::string& folder, bool dry_run);

// A small valid package: package.ini, one FAC record, one definition.
struct Small_Package {
  std::string ini =
      "[package]\nname = Small\nversion = 1\ndescription = One harbour\ncheck_id = sm1\n";
  std::string fac =
      "Norway\nVik\nVik Harbour\nsm1\n\nport_vik_1\n0\n0\n60.10000\n5.20000\n0\n0.0\nCFS3Europe\n";
  std::string xml =
      "<Facility Type=\"\" Flags=\"isShipyard\" OuterDistance=\"10001\">\n</Facility>\n";
  bool write_ini = true, write_fac = true;
  void Write_To(const std::string& folder) const;
};

}  // namespace package_fixtures
