// A package command carried out: the game files made anew in the
// transaction's scratch folder (from the base, by the FAC driver), the
// definitions, records, store and state staged beside them, then all put in
// place in one transaction, or every file given back on a failure.
#include <algorithm>

#include "gsl/toolkit/fac_batch.h"
#include "package/change.h"
#include "package/store.h"
#include "platform/ascii.h"
#include "platform/error.h"
#include "platform/folder.h"
#include "platform/format.h"
#include "platform/hash.h"
#include "platform/link.h"
#include "platform/path.h"
#include "platform/replace.h"

namespace package {

namespace {

// One run of the FAC driver over records, on a game folder of the scratch
// folder. The one place that calls it, so that a driver that writes from a
// set of source files to a set of destinations replaces it in one edit.
// The records go to the driver as the texts that were checked.
bool Run_Driver(const std::string& game, const std::vector<Installed_Fac>& facs, bool adding,
                std::string& error) {
  // With nothing to apply the driver is not called, and the files stay as they were staged.
  if (facs.empty()) return true;
  std::vector<std::string> texts, names;
  for (const Installed_Fac& f : facs) {
    texts.push_back(f.text);
    names.push_back(f.file);
  }
  std::vector<int> results;
  // The error text read after the run decides success, so a message left by an earlier call must
  // go first, or a good run would count as failed.
  platform::Clear_Error();
  const gsl::FAC_Files files = gsl::FAC_Files_Of(game);
  gsl::Apply_FAC_Texts(adding, files, files, texts, results, names);
  const std::string why = platform::Error();
  for (size_t i = 0; i < facs.size(); ++i) {
    // A facility counts as done when it has a result above zero and the run left no error text. A
    // results list shorter than the facilities is a failure too: 2 results for 3 facilities fail
    // the third.
    if (i < results.size() && results[i] > 0 && why.empty()) continue;
    error = platform::Format("%s the facility %s (%s) failed", adding ? "installing" : "removing",
                             facs[i].id.c_str(), facs[i].file.c_str());
    if (!why.empty()) error += ": " + why;
    return false;
  }
  return true;
}

// A second name for a file (its bytes for free), or a copy where the file
// system has none.
bool Link_Or_Copy(const std::string& from, const std::string& to) {
  // After a hard link both names share one file, so writing through `to` would change `from` as
  // well. New content has to arrive as a new file renamed over the name.
  return platform::Hard_Link(from, to) || platform::Copy_File_Synced(from, to);
}

}  // namespace

// Works in two halves. Up to Open() it plans, locks, checks and stages, and the new content goes
// to the scratch folder alone; after it the staged files are renamed into place and committed.
// Slow or likely failures thus come before the first game file is replaced. The caller must hold
// the folder's lock, and `change.state` is completed here with the new hashes.
Outcome Carry_Out(install::Transaction& transaction, const Command& command, Change& change,
                  Outcome outcome) {
  const Game& game = change.game;
  const std::string& g = game.folder;
  std::vector<Shared>& shared = change.shared;
  const Definitions_View& view = change.view;
  const std::vector<Record>& after = change.after;
  const std::vector<bool>& after_on_disk = change.after_on_disk;
  const std::vector<std::string>& after_paths = change.after_paths;
  const std::vector<std::string>& gone_records = change.gone_records;
  const auto& store_puts = change.store_puts;
  const std::vector<std::string>& store_gone = change.store_gone;
  State& state = change.state;
  const bool empty_after = change.empty_after;
  const bool made_facilities_now = change.made_facilities_now;
  using Content = Definitions_View::Content;
  std::string error;

  // The plan: every file and folder the command may touch.
  install::Plan plan;
  plan.scratch = true;
  // A path is listed once, whatever its case, and the first call's `keep` wins. The shared files
  // are therefore added first, as they are the ones that pass a `keep`.
  auto add_file = [&](const std::string& path, const std::string& keep = std::string()) {
    for (const install::Plan::File& f : plan.files) {
      if (platform::Same_Text_No_Case(f.path, path)) return;
    }
    plan.files.push_back(install::Plan::File{path, keep});
  };
  const bool packages_exist = platform::Is_Folder(g + kPackagesFolder);
  const bool base_folder_exists = platform::Is_Folder(g + kBaseFolder);
  const bool store_exists = platform::Is_Folder(g + kStoreFolder);
  const bool need_base = std::any_of(shared.begin(), shared.end(),
                                     [](const Shared& s) { return s.take_base || s.store_base; });
  // Folders are made in list order, so the packages folder goes ahead of the base and store
  // folders. This line and the one for an empty list after exclude each other, so it is not listed
  // twice.
  if (!empty_after && !packages_exist) plan.made_folders.push_back(kPackagesFolder);
  if (!empty_after && need_base && !base_folder_exists) plan.made_folders.push_back(kBaseFolder);
  if (!store_puts.empty() && !store_exists) {
    if (empty_after && !packages_exist) plan.made_folders.push_back(kPackagesFolder);
    plan.made_folders.push_back(kStoreFolder);
  }
  if (made_facilities_now) plan.made_folders.push_back(kFacilities);
  // Listing a folder here is no promise to delete it: the commit removes it when it is empty by
  // then, so a store that still holds other files stays.
  if (store_exists && !store_gone.empty()) plan.gone_folders.push_back(kStoreFolder);
  if (empty_after) {
    if (base_folder_exists) plan.gone_folders.push_back(kBaseFolder);
    if (packages_exist) plan.gone_folders.push_back(kPackagesFolder);
    // Facilities goes only when the state says a package command made it; a folder that was there
    // before the packages is left.
    if (state.made_facilities && platform::Is_Folder(g + kFacilities)) {
      plan.gone_folders.push_back(kFacilities);
    }
  }
  for (const Shared& s : shared) {
    if (s.work == Work::kNone && !s.adopt) continue;
    // With take_base the untouched original is not copied: the snapshot the transaction takes of
    // it becomes the base at commit. The base path is then the `keep` of this entry and needs no
    // entry of its own.
    if (s.work != Work::kNone) add_file(s.path, s.take_base ? Base_Path(s.path) : std::string());
    if (s.base_exists || s.store_base) add_file(Base_Path(s.path));
  }
  for (const auto& [key, e] : view.Entries()) {
    if (!Unchanged(e)) add_file(e.path);
  }
  // The pointers lead into change.after, which must not grow or shrink until the records are
  // written below.
  std::vector<std::pair<std::string, const Record*>> record_puts;  // path, record
  for (size_t i = 0; i < after.size(); ++i) {
    if (after_on_disk[i]) continue;
    record_puts.emplace_back(after_paths[i], &after[i]);
    add_file(after_paths[i]);
  }
  for (const std::string& path : gone_records) add_file(path);
  for (const auto& [path, text] : store_puts) add_file(path);
  for (const std::string& path : store_gone) add_file(path);
  // When no package remains and there is no packages folder, there is no state file to write or
  // delete.
  if (!empty_after || packages_exist) add_file(kStatePath);
  if (!transaction.Prepare(plan)) return Failed(transaction);
  // Promises that nothing was changed only when the rollback succeeded; otherwise the message ends
  // with the transaction's reason. `why` has to be a finished copy, since Rollback() can replace
  // the failure the transaction holds.
  auto undo = [&](const platform::Failure& why, Refusal refusal = Refusal::kNone) {
    const bool undone = transaction.Rollback();
    return Failed(platform::Failure{why.text + (undone ? kUnchanged : "; " + transaction.Error()),
                                    why.kind, why.system_code},
                  refusal);
  };

  // Under the files' locks: a file another program changed since the last
  // package command is not written over.
  for (const Shared& s : shared) {
    // Leaves for the check the files about to be derived or restored in a game with a state.
    // Adopting skips it, because accepting the changed files is its purpose.
    if ((s.work == Work::kNone && !s.adopt) || !game.has_state || s.adopt) continue;
    const auto recorded = game.state.files.find(s.path);
    // Without a recorded hash there is nothing to compare with, so the file is taken as it is.
    if (recorded == game.state.files.end()) continue;
    platform::Content_Hash now;
    if (!platform::Hash_File(g + s.path, now))
      return undo(Cause("cannot read " + platform::Quoted(g + s.path)));
    if (now != recorded->second) {
      return undo({platform::Quoted(g + s.path) +
                       " was changed by another program since the last package command, and the "
                       "packages would be rebuilt over that change; put the file back as that "
                       "command left it, or run \"gsl package adopt GAME\" to keep the change "
                       "and take the game files as they are now as the new original",
                   Error_Kind::Conflict, 0},
                  Refusal::kChangedByOther);
    }
  }

  // The new files, made in the scratch folder.
  const std::string scratch = transaction.Scratch();
  const std::string stage = scratch + "game\\";
  const std::string base_stage = scratch + "base\\";
  const std::string out = scratch + "out\\";
  for (const std::string& folder : {stage + "global_layer", base_stage + "global_layer", out}) {
    if (!platform::Make_Folders(folder))
      return undo(Cause("cannot make " + platform::Quoted(folder)));
  }
  // A legacy game's base, or an adopted one: the files as they are, less
  // every installed package, removed in the reverse order.
  const bool compute_base = std::any_of(shared.begin(), shared.end(), [](const Shared& s) {
    // A file to be restored without a stored base also needs this, as its original exists nowhere
    // else.
    return s.store_base || (s.work == Work::kRestore && !s.base_exists);
  });
  if (compute_base) {
    std::vector<Installed_Fac> present;
    // Both loops run backwards, so the last facility installed is the first taken out: package A
    // with 1 and 2, then B with 3, gives 3, 2, 1.
    for (auto r = game.installed.rbegin(); r != game.installed.rend(); ++r) {
      for (auto f = r->facs.rbegin(); f != r->facs.rend(); ++f) {
        // An older version placed only what it could; what the library
        // lacks has nothing to take out.
        if (!game.legacy || Library_Holds(g, f->id)) present.push_back(*f);
      }
    }
    for (const char* path : kSharedFiles) {
      if (Exists(g + path) && !Link_Or_Copy(g + path, base_stage + path)) {
        return undo(Cause("cannot copy " + platform::Quoted(g + path)));
      }
    }
    if (!Run_Driver(base_stage, present, false, error)) {
      return undo(Step_Failure("taking the installed packages out of the game files: " + error));
    }
  }
  // Derived files start again from the base, so the whole list goes to the driver, not just what
  // is new: with A (1, 2) installed and B (3) added, it installs 1, 2, 3.
  std::vector<Installed_Fac> all;
  for (const Record& r : after) all.insert(all.end(), r.facs.begin(), r.facs.end());
  for (Shared& s : shared) {
    if (!s.staged) continue;
    // The stored base comes first. A legacy game without one uses the base worked out above, so
    // this must follow that step. Otherwise the game file itself is the start, as when the first
    // package goes into a game that has no base yet.
    const std::string source = s.base_exists && !s.adopt ? g + Base_Path(s.path)
                               : game.legacy             ? base_stage + s.path
                                                         : g + s.path;
    if (!Link_Or_Copy(source, stage + s.path)) {
      return undo(Cause("cannot copy " + platform::Quoted(source)));
    }
  }
  // Adopting keeps the files as they are, packages included, so installing them again would apply
  // them twice.
  if (command.kind != Command::kAdopt && !Run_Driver(stage, all, true, error)) {
    return undo(Step_Failure(error));
  }
  // These hashes are what the next command compares the game files with, so they are taken after
  // the driver has run and before the state text is made. A restored file loses its entry; one
  // left alone keeps its old hash.
  for (Shared& s : shared) {
    platform::Content_Hash hash;
    if (s.work == Work::kDerive) {
      if (!platform::Hash_File(stage + s.path, hash))
        return undo(Cause("cannot read " + platform::Quoted(stage + s.path)));
      state.files[s.path] = hash;
    } else if (s.work == Work::kRestore) {
      state.files.erase(s.path);
    } else if (s.adopt) {
      if (!platform::Hash_File(g + s.path, hash))
        return undo(Cause("cannot read " + platform::Quoted(g + s.path)));
      state.files[s.path] = hash;
    }
  }
  size_t serial = 0;
  // Gives 0000, 0001 and so on. Numbers keep two targets with the same file name in different
  // folders from meeting here; past 9999 the name just grows longer.
  auto next_out = [&] { return out + platform::Format("%04zu", serial++); };
  auto write_out = [&](const std::string& bytes, std::string& path) {
    // Set before the write, so that a failure message can name the file.
    path = next_out();
    return platform::Replace_File(path, bytes);
  };
  // Each definition's new content, staged: new bytes written, a file moved
  // from another path taken by a second name.
  std::vector<std::pair<std::string, std::string>> definition_puts;  // path, staged
  std::vector<std::string> definition_gone;
  for (const auto& [key, e] : view.Entries()) {
    if (Unchanged(e)) continue;
    if (e.content.kind == Content::kAbsent) {
      definition_gone.push_back(e.path);
      continue;
    }
    std::string staged;
    if (e.content.kind == Content::kNew) {
      if (!write_out(e.content.bytes, staged))
        return undo(Cause("cannot write " + platform::Quoted(staged)));
    } else {
      staged = next_out();
      // All moves are staged from the folder before any definition is replaced. If a.fac and b.fac
      // swap contents, each staged name still holds the old bytes when the first of them is
      // overwritten.
      if (!Link_Or_Copy(g + e.content.from, staged)) {
        return undo(Cause("cannot copy " + platform::Quoted(g + e.content.from)));
      }
    }
    definition_puts.emplace_back(e.path, staged);
  }
  std::vector<std::pair<std::string, std::string>> records;  // path, staged file
  for (const auto& [path, record] : record_puts) {
    std::string file;
    if (!write_out(Record_Text(*record), file))
      return undo(Cause("cannot write " + platform::Quoted(file)));
    records.emplace_back(path, file);
  }
  std::vector<std::pair<std::string, std::string>> stored;  // path, staged file
  for (const auto& [path, text] : store_puts) {
    std::string file;
    if (!write_out(text, file)) return undo(Cause("cannot write " + platform::Quoted(file)));
    stored.emplace_back(path, file);
  }
  std::string state_file;
  // Comes last because the text must hold the hashes set above. With no package left, no state is
  // written and the old file is deleted instead.
  if (!empty_after && !write_out(State_Text(state), state_file)) {
    return undo(Cause("cannot write " + platform::Quoted(state_file)));
  }

  if (!transaction.Open()) return Failed(transaction);
  platform::Failure failed;
  Refusal refused = Refusal::kNone;
  // Keeps the first failure, with what was being done in front of it, before a rollback can
  // replace the transaction's own.
  auto step = [&](bool ok, const std::string& what) {
    if (!ok && failed.text.empty()) {
      failed = transaction.Failure();
      failed.text = what + ": " + failed.text;
      refused = transaction.Refused();
    }
    return ok;
  };
  // Folders come first, as the files put below may belong in them.
  for (const std::string& folder : plan.made_folders) {
    if (!step(transaction.Make_Folder(folder), "making " + folder)) return undo(failed, refused);
  }
  for (const Shared& s : shared) {
    const std::string base = Base_Path(s.path);
    if (s.store_base && !step(transaction.Put(base, base_stage + s.path), "keeping " + base)) {
      return undo(failed, refused);
    }
    if (s.work == Work::kDerive) {
      if (!step(transaction.Put(s.path, stage + s.path), "writing " + s.path)) {
        return undo(failed, refused);
      }
    } else if (s.work == Work::kRestore) {
      // Moving the stored base back also empties its place, which lets the commit remove the base
      // folder once the last one has gone.
      const bool ok = s.base_exists ? transaction.Move(base, s.path)
                                    : transaction.Put(s.path, base_stage + s.path);
      if (!step(ok, "putting back " + s.path)) return undo(failed, refused);
    }
  }
  // The definitions, the records, the store and the state: journaled in
  // one write, then put in place.
  std::vector<install::Transaction::Step> steps;
  // A definition path is in one of its two lists, never both. For records and store files the
  // deletions go ahead of the puts, so a path in both ends up with its new file.
  for (const auto& [path, staged] : definition_puts) steps.push_back({path, staged});
  for (const std::string& path : definition_gone) steps.push_back({path, ""});
  for (const std::string& path : gone_records) steps.push_back({path, ""});
  for (const auto& [path, file] : records) steps.push_back({path, file});
  for (const std::string& path : store_gone) steps.push_back({path, ""});
  for (const auto& [path, file] : stored) steps.push_back({path, file});
  if (empty_after) {
    // The existence check keeps a deletion of a state file that is not there out of the steps.
    if (packages_exist && Exists(g + kStatePath)) steps.push_back({kStatePath, ""});
  } else {
    steps.push_back({kStatePath, state_file});
  }
  if (!step(transaction.Apply(steps), "putting the package files in place")) {
    return undo(failed, refused);
  }
  // A failed commit is reported in the transaction's own words, without the promise that nothing
  // was changed.
  if (!transaction.Commit()) return Failed(transaction);
  outcome.ok = true;
  const std::string note = transaction.Note();
  if (!note.empty()) outcome.note += (outcome.note.empty() ? "" : " ") + note;
  // Notes are joined by single spaces, after any the outcome already had.
  for (const std::vector<std::string>* notes : {&change.leave_notes, &change.keep_notes}) {
    for (const std::string& n : *notes) outcome.note += (outcome.note.empty() ? "" : " ") + n;
  }
  outcome.message = command.kind == Command::kAdopt ? "adopted the game files as they are now"
                                                    : Summary(change.phrases);
  return outcome;
}

}  // namespace package
