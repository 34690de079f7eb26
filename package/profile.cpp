/*
 * Keeps named lists of installed packages as small text files in the game folder, and saves,
 * deletes or applies them. An entry pairs a name and version with a key that finds the package's
 * text in the store, so a profile holds no definitions itself. Saving and deleting read the
 * installed state, work out which files to write and which store texts have become unneeded, and
 * hand both lists to one transaction. Applying a profile compares its keys with the installed
 * records, loads the packages not yet installed out of the store and leaves the change to
 * Switch_Packages.
 */
#include "package/profile.h"

#include <algorithm>
#include <set>

#include "install/transaction.h"
#include "package/package.h"
#include "package/state.h"
#include "package/store.h"
#include "platform/ascii.h"
#include "platform/error.h"
#include "platform/file.h"
#include "platform/folder.h"
#include "platform/format.h"
#include "platform/link.h"
#include "platform/path.h"
#include "platform/replace.h"
#include "platform/text.h"

namespace package {

namespace {
// Compared as a whole line, number included, so a text that opens with any other number is refused
// as not a profile.
constexpr char kMagic[] = "tarvick package profile 1";

// Capital hex digits are refused. A key read from a file goes into a store path, and this check
// keeps separators and dots out of it.
bool Is_Key(const std::string& s) {
  return s.size() == 16 && s.find_first_not_of("0123456789abcdef") == std::string::npos;
}
}  // namespace

// Relative to the game folder. The name goes in as it is, so callers run Check_Name first.
std::string Profile_Path(const std::string& name) {
  return std::string(kProfilesFolder) + "\\" + name + ".txt";
}

// Writes the form Parse_Profile reads back, down to the two blanks before "version". Entries keep
// their order, which Switch_Profile later passes on as the order of the packages.
std::string Profile_Text(const Profile& profile) {
  std::string text = std::string(kMagic) + "\r\n";
  for (const Profile_Entry& e : profile.packages) {
    text += "package " + e.key + " " + e.name + "\r\n  version " + e.version + "\r\n";
  }
  return text + "end\r\n";
}

// Entries are collected in `read` and handed over at the very end, so the caller's profile stays
// as it was when any line is refused.
bool Parse_Profile(const std::string& text, const std::string& file, Profile& profile,
                   std::string& error) {
  const std::vector<std::string> lines = platform::Split_Lines(text);
  size_t i = 0;
  // Takes `i` by reference, so the reason names the line being read at that moment, counted from
  // 1.
  auto fail = [&](const std::string& reason) {
    error = platform::Format("the profile %s is damaged (line %zu: %s)", file.c_str(), i + 1,
                             reason.c_str());
    return false;
  };
  if (lines.empty() || lines[0] != kMagic) return fail("not a profile");
  Profile read;
  for (i = 1; i < lines.size() && lines[i] != "end"; ++i) {
    const std::string& line = lines[i];
    Profile_Entry e;
    // "package " fills columns 0 to 7, the key 8 to 23, a blank 24, and the name starts at 25. The
    // shortest valid line, with a one-letter name, thus has 26 characters; that test comes before
    // the ones that index into the line.
    if (line.compare(0, 8, "package ") != 0 || line.size() < 26 || line[24] != ' ' ||
        !Is_Key(line.substr(8, 16)) || !Valid_Package_Name(line.substr(25))) {
      return fail("expected \"package KEY NAME\"");
    }
    e.key = line.substr(8, 16);
    e.name = line.substr(25);
    // Names differing only in case count as the same package, as they do when Switch_Profile
    // compares the order.
    for (const Profile_Entry& other : read.packages) {
      if (platform::Same_Text_No_Case(other.name, e.name))
        return fail("the package " + e.name + " is listed twice");
    }
    ++i;
    // The prefix is 10 characters long, so a line of exactly that size has an empty version and is
    // refused.
    if (i >= lines.size() || lines[i].compare(0, 10, "  version ") != 0 || lines[i].size() == 10) {
      return fail("expected \"  version VERSION\"");
    }
    e.version = lines[i].substr(10);
    read.packages.push_back(e);
  }
  // Without the closing "end" the file may have been cut short between two entries, which would
  // otherwise pass for a shorter profile.
  if (i >= lines.size()) return fail("expected \"end\"");
  for (++i; i < lines.size(); ++i) {
    if (!lines[i].empty()) return fail("text after \"end\"");
  }
  profile = read;
  return true;
}

}  // namespace package

namespace package {

namespace {

// Added to a failure's reason only after a rollback that succeeded.
const std::string kUnchanged = "; nothing was changed";

using platform::Error_Kind;

// A step of a helper that failed for `message`.
Outcome Failed(const std::string& message) {
  return Failed_Outcome(Step_Failure(message));
}

// For failures found by this code itself, hence the system code 0.
Outcome Failed(Error_Kind kind, const std::string& message) {
  return Failed_Outcome(platform::Failure{message, kind, 0});
}

Outcome Failed(const install::Transaction& transaction) {
  return Failed_Outcome(transaction.Failure(), transaction.Refused());
}

// Prefers the text a platform call left behind over the system's own. The public operations clear
// that text at their start, so that an old reason is not reported for a new failure.
std::string Reason() {
  return platform::Error().empty() ? platform::System_Reason() : platform::Error();
}

bool Check_Name(const std::string& name, std::string& error) {
  if (Valid_Profile_Name(name)) return true;
  error = "\"" + name +
          "\" is no profile name: 1 to 31 letters, digits, blanks, '_', '-' or '.', starting "
          "with a letter or digit, and not a name Windows keeps for a device (CON, NUL, COM1...)";
  platform::Set_Error(error, Error_Kind::Invalid_Value);
  return false;
}

// The store keys of every profile but `except`; false when one cannot be
// read (then nothing in the store is taken for unused).
bool Keys_Of_Others(const std::string& g, const std::string& except, std::set<std::string>& keys,
                    std::string& error) {
  std::vector<Saved_Profile> profiles;
  if (!List_Profiles(g, profiles, error)) return false;
  for (const Saved_Profile& p : profiles) {
    // A profile saved as "alps" replaces "Alps", so the two spellings must not count as different
    // profiles here.
    if (platform::Same_Text_No_Case(p.name, except)) continue;
    for (const Profile_Entry& e : p.profile.packages) keys.insert(e.key);
  }
  return true;
}

// One small transaction on the files of the packages folder: `puts` (path,
// bytes) written, `gone` deleted, with the folders they need.
Outcome Write_Files(install::Transaction& transaction, const std::string& g,
                    const std::vector<std::pair<std::string, std::string>>& puts,
                    const std::vector<std::string>& gone) {
  install::Plan plan;
  plan.scratch = true;
  // The plan names every path before anything happens, those to be written and those to be deleted
  // alike.
  for (const auto& [path, bytes] : puts) plan.files.push_back({path, ""});
  for (const std::string& path : gone) plan.files.push_back({path, ""});
  // Folders are made in this order and listed for removal in reverse, so one that lies inside an
  // earlier one is made after it and removed before it.
  const std::vector<std::string> folders = {kPackagesFolder, kProfilesFolder, kStoreFolder};
  for (const std::string& folder : folders) {
    if (platform::Is_Folder(g + folder)) continue;
    const bool needed = std::any_of(puts.begin(), puts.end(), [&](const auto& p) {
      // The separator is part of the comparison, so a folder whose name merely begins the same way
      // does not match.
      return p.first.compare(0, folder.size() + 1, folder + "\\") == 0;
    });
    if (needed) plan.made_folders.push_back(folder);
  }
  if (!gone.empty()) {
    for (auto f = folders.rbegin(); f != folders.rend(); ++f) {
      if (platform::Is_Folder(g + *f)) plan.gone_folders.push_back(*f);
    }
  }
  if (!transaction.Prepare(plan)) return Failed(transaction);
  // Rolls back first, then words the reason by the result: either nothing was changed, or the
  // transaction's own account of what went wrong while undoing.
  auto undo = [&](const platform::Failure& why, install::Refusal refusal) {
    const bool undone = transaction.Rollback();
    return Failed_Outcome(
        {why.text + (undone ? kUnchanged : "; " + transaction.Error()), why.kind, why.system_code},
        refusal);
  };
  // A step of the transaction that failed: what it did, and why.
  auto undo_step = [&](const std::string& what) {
    // Copied before `undo` runs, since the rollback may replace the transaction's failure.
    platform::Failure why = transaction.Failure();
    why.text = what + ": " + why.text;
    return undo(why, transaction.Refused());
  };
  // All new contents are written to scratch files before the transaction opens, so a full disk
  // shows up before any target is touched. The number in the name is the index in `puts`, which
  // pairs the two lists again below.
  std::vector<std::string> staged;
  for (size_t i = 0; i < puts.size(); ++i) {
    staged.push_back(transaction.Scratch() + platform::Format("%04zu", i));
    if (!platform::Replace_File(staged.back(), puts[i].second)) {
      return undo(Platform_Failure("cannot write " + platform::Quoted(staged.back())),
                  install::Refusal::kNone);
    }
  }
  if (!transaction.Open()) return Failed(transaction);
  // Folders come first because the files put next may lie in them; deletions wait until every new
  // file is in place.
  for (const std::string& folder : plan.made_folders) {
    if (!transaction.Make_Folder(folder)) return undo_step("making " + folder);
  }
  for (size_t i = 0; i < puts.size(); ++i) {
    if (!transaction.Put(puts[i].first, staged[i])) return undo_step("writing " + puts[i].first);
  }
  for (const std::string& path : gone) {
    if (!transaction.Remove(path)) return undo_step("deleting " + path);
  }
  if (!transaction.Commit()) return Failed(transaction);
  Outcome outcome;
  outcome.ok = true;
  outcome.note = transaction.Note();
  return outcome;
}

}  // namespace

// The name is tested with its extension because Windows takes CON.txt for the device as well.
bool Valid_Profile_Name(const std::string& name) {
  // A package's name names a file on every system, a device's name none.
  return Valid_Package_Name(name) && platform::Unportable_Name(name + ".txt").empty();
}

bool Read_Profile(const std::string& game_folder, const std::string& name, Profile& profile,
                  std::string& error) {
  if (!Check_Name(name, error)) return false;
  const std::string path = platform::With_Trailing_Separator(game_folder) + Profile_Path(name);
  std::string text;
  // Tested apart from reading, so that a profile that does not exist is reported as Not_Found and
  // not as a read error.
  if (!platform::Path_Exists(path)) {
    error = "no profile " + name + " is saved in " + platform::Quoted(game_folder) + " (no file " +
            platform::Quoted(Profile_Path(name)) + ")";
    platform::Set_Error(error, Error_Kind::Not_Found);
    return false;
  }
  if (!platform::Read_Whole_File(path, text)) {
    error = "cannot read the profile " + platform::Quoted(path) + ": " + Reason();
    return false;
  }
  return Parse_Profile(text, path, profile, error);
}

// A missing folder means no profiles and is a success. One profile that cannot be read fails the
// whole listing, which Keys_Of_Others relies on before anything is dropped from the store.
bool List_Profiles(const std::string& game_folder, std::vector<Saved_Profile>& profiles,
                   std::string& error) {
  profiles.clear();
  const std::string folder = platform::With_Trailing_Separator(game_folder) + kProfilesFolder;
  if (!platform::Is_Folder(folder)) return true;
  std::vector<std::string> names;
  if (!platform::List_Folder(folder, names)) {
    error = "cannot list " + platform::Quoted(folder) + ": " + Reason();
    return false;
  }
  std::sort(names.begin(), names.end());
  for (const std::string& file : names) {
    // Five characters is the least for a name of one letter and ".txt".
    if (file.size() < 5 || !platform::Same_Text_No_Case(file.substr(file.size() - 4), ".txt"))
      continue;
    Saved_Profile p;
    p.name = file.substr(0, file.size() - 4);
    if (!Read_Profile(game_folder, p.name, p.profile, error)) return false;
    profiles.push_back(p);
  }
  return true;
}

Outcome Save_Profile(const std::string& game_folder, const std::string& name, bool dry_run) {
  platform::Clear_Error();
  std::string error;
  if (!Check_Name(name, error)) return Failed(error);
  const std::string g = platform::With_Trailing_Separator(game_folder);
  install::Transaction transaction(game_folder);
  Outcome outcome;
  if (!platform::Path_Exists(g + kLibraryFile)) {
    return Failed_Outcome(
        {platform::Quoted(game_folder) + " is not a game folder: there is no scenery library " +
             platform::Quoted(g + kLibraryFile),
         Error_Kind::Not_Found, 0},
        install::Refusal::kNoGame);
  }
  // Locked before the installed state is read, so that the state cannot change between reading it
  // and writing the profile. A dry run writes nothing and goes without.
  if (!dry_run && !transaction.Lock()) return Failed(transaction);
  Installed_State installed;
  if (!Read_Installed_State(game_folder, installed, error)) return Failed(error);
  Profile profile;
  std::vector<std::pair<std::string, std::string>> puts;
  for (const Record& r : installed.records) {
    const std::string key = Store_Key(r);
    profile.packages.push_back(Profile_Entry{key, r.name, r.version});
    // A text already stored under this key is kept and not written again.
    if (platform::Path_Exists(g + Store_Path(key))) continue;
    // A package installed before the store was kept: its definitions are
    // taken from the game, as the install wrote them.
    std::vector<Stored_Definition> definitions;
    for (size_t i = 0; i < r.wrote.size(); ++i) {
      std::string bytes;
      const std::string& path = r.wrote[i];
      // A file that is missing, has no recorded sum or was edited since the install stops the
      // save; otherwise the store would keep changed bytes under the key of the original package.
      if (!platform::Read_Whole_File(g + path, bytes) || i >= r.sums.size() || r.sums[i].empty() ||
          Fingerprint(bytes, r.format) != r.sums[i]) {
        return Failed(Error_Kind::Conflict,
                      "cannot keep " + r.name + " " + r.version +
                          " in the store: " + platform::Quoted(g + path) +
                          " is not the definition its install wrote; install the package again "
                          "from its folder, then save the profile");
      }
      // Drops the leading folder: "Facilities\lift.xml" becomes "lift.xml". A path without a
      // backslash stays whole, as npos + 1 is 0.
      definitions.push_back(Stored_Definition{path.substr(path.find('\\') + 1), bytes});
    }
    puts.emplace_back(Store_Path(key), Store_Text(r, definitions));
    outcome.changes.push_back("keep " + r.name + " " + r.version + " in " + Store_Path(key));
  }
  const std::string path = Profile_Path(name);
  puts.emplace_back(path, Profile_Text(profile));
  outcome.changes.push_back("write " + path);
  // What only the profile's earlier version needed goes from the store.
  std::vector<std::string> gone;
  Profile earlier;
  // An earlier version that cannot be read does not stop the save; it is overwritten and nothing
  // is deleted from the store.
  if (platform::Path_Exists(g + path) && Read_Profile(game_folder, name, earlier, error)) {
    std::set<std::string> needed;
    if (Keys_Of_Others(g, name, needed, error)) {
      // The new profile's keys count as needed too, so no path is both written and deleted. If the
      // earlier version listed A and B, and the new one B, then A goes unless another profile
      // lists it.
      for (const Profile_Entry& e : profile.packages) needed.insert(e.key);
      for (const Profile_Entry& e : earlier.packages) {
        if (needed.count(e.key) != 0 || !platform::Path_Exists(g + Store_Path(e.key))) continue;
        gone.push_back(Store_Path(e.key));
        outcome.changes.push_back("delete " + Store_Path(e.key));
      }
    }
  }
  // Failures while looking for unused store texts are not failures of the save.
  error.clear();
  std::string listed;
  for (const Profile_Entry& e : profile.packages) {
    listed += (listed.empty() ? "" : ", ") + e.name + " " + e.version;
  }
  const std::string summary =
      "the profile " + name + ": " + (listed.empty() ? "no package" : listed);
  if (dry_run) {
    outcome.ok = true;
    outcome.message = "would save " + summary;
    return outcome;
  }
  Outcome written = Write_Files(transaction, g, puts, gone);
  // Write_Files knows nothing of the wording, so the changes gathered above are added to its
  // outcome afterwards.
  if (!written.ok) return written;
  written.changes = outcome.changes;
  written.message = "saved " + summary;
  return written;
}

Outcome Delete_Profile(const std::string& game_folder, const std::string& name, bool dry_run) {
  platform::Clear_Error();
  std::string error;
  if (!Check_Name(name, error)) return Failed(error);
  const std::string g = platform::With_Trailing_Separator(game_folder);
  install::Transaction transaction(game_folder);
  if (!dry_run && !transaction.Lock()) return Failed(transaction);
  Profile profile;
  // Read before it is deleted, because its entries tell which store texts may go with it.
  if (!Read_Profile(game_folder, name, profile, error)) return Failed(error);
  Installed_State installed;
  if (!Read_Installed_State(game_folder, installed, error)) return Failed(error);
  std::set<std::string> needed;
  Outcome outcome;
  std::vector<std::string> gone = {Profile_Path(name)};
  outcome.changes.push_back("delete " + Profile_Path(name));
  // When another profile cannot be read, just the profile's own file is deleted and the store is
  // left alone.
  if (Keys_Of_Others(g, name, needed, error)) {
    // The store texts of installed packages stay even if no profile lists them.
    for (const Record& r : installed.records) needed.insert(Store_Key(r));
    for (const Profile_Entry& e : profile.packages) {
      if (needed.count(e.key) != 0 || !platform::Path_Exists(g + Store_Path(e.key))) continue;
      gone.push_back(Store_Path(e.key));
      outcome.changes.push_back("delete " + Store_Path(e.key));
    }
  }
  if (dry_run) {
    outcome.ok = true;
    outcome.message = "would delete the profile " + name;
    return outcome;
  }
  Outcome written = Write_Files(transaction, g, {}, gone);
  if (!written.ok) return written;
  written.changes = outcome.changes;
  written.message = "deleted the profile " + name;
  return written;
}

// Every package to install is loaded and checked before Switch_Packages is called, so a text
// missing from the store ends the switch with the installed packages untouched.
Outcome Switch_Profile(const std::string& game_folder, const std::string& name,
                       const Change_Options& options) {
  platform::Clear_Error();
  std::string error;
  Profile profile;
  if (!Read_Profile(game_folder, name, profile, error)) return Failed(error);
  Installed_State installed;
  if (!Read_Installed_State(game_folder, installed, error)) return Failed(error);
  const std::string g = platform::With_Trailing_Separator(game_folder);
  std::vector<std::string> removes, order;
  std::vector<Package> packages;
  packages.reserve(profile.packages.size());
  for (const Record& r : installed.records) {
    // Matched by key, not by name: if the profile lists the same name under another key, the
    // installed package is removed and the listed one installed.
    const bool listed = std::any_of(profile.packages.begin(), profile.packages.end(),
                                    [&](const Profile_Entry& e) { return e.key == Store_Key(r); });
    if (!listed) removes.push_back(r.name);
  }
  for (const Profile_Entry& e : profile.packages) {
    // Holds every entry, including packages that are installed already and stay.
    order.push_back(e.name);
    const bool present = std::any_of(installed.records.begin(), installed.records.end(),
                                     [&](const Record& r) { return Store_Key(r) == e.key; });
    if (present) continue;
    const std::string path = Store_Path(e.key);
    std::string text;
    if (!platform::Read_Whole_File(g + path, text)) {
      return Failed_Outcome(Platform_Failure("the profile " + name + " lists " + e.name + " " +
                                             e.version + ", which the store lacks: cannot read " +
                                             platform::Quoted(g + path)));
    }
    Package p;
    if (!Load_Stored(text, g + path, e.key, p, error)) return Failed(error);
    packages.push_back(std::move(p));
  }
  // Pointers are taken once `packages` is complete, since adding to a vector can move its
  // elements.
  std::vector<const Package*> installs;
  for (const Package& p : packages) installs.push_back(&p);
  if (installs.empty() && removes.empty()) {
    // The same packages in another order are still a change: with A, B installed and B, A listed,
    // Switch_Packages is called with nothing to install or remove, just the order.
    bool same_order = installed.records.size() == order.size();
    for (size_t i = 0; same_order && i < order.size(); ++i) {
      same_order = platform::Same_Text_No_Case(installed.records[i].name, order[i]);
    }
    if (same_order) {
      Outcome outcome;
      outcome.ok = true;
      outcome.message = "the installed packages are those of the profile " + name + " already";
      return outcome;
    }
  }
  Outcome outcome = Switch_Packages(game_folder, installs, removes, order, options);
  if (outcome.ok) {
    std::string done = outcome.message;
    // Avoids a doubled "would": "would install X" becomes "would switch to the profile P: install
    // X".
    if (done.compare(0, 6, "would ") == 0) done.erase(0, 6);
    outcome.message =
        (options.dry_run ? "would switch to the profile " : "switched to the profile ") + name +
        (done.empty() ? "" : ": " + done);
  }
  return outcome;
}

}  // namespace package
