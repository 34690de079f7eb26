// What each file of a cut-short command's journal is now (see examine.h).
#include "install/examine.h"

#include <algorithm>

#include "platform/error.h"
#include "platform/folder.h"
#include "platform/hash.h"
#include "platform/link.h"
#include "platform/path.h"

namespace install::detail {

namespace {

// Every file a folder holds, below it, as states (links as themselves).
void Collect_States(const std::string& native_folder, std::vector<platform::File_State>& out,
                    int depth = 0) {
  std::vector<std::string> names;
  // The depth limit lets nine levels be listed, 0 to 8, and ends the recursion. A folder past it,
  // or one that cannot be listed, adds no states. Names left out this way can only lower the tally
  // that Examine compares with a snapshot's link count, so they lead to a refusal, not to an
  // acceptance.
  if (depth > 8 || !platform::List_Folder(native_folder, names)) return;
  for (const std::string& name : names) {
    const std::string path = platform::Exact_Native_Path(native_folder, name);
    const platform::File_State state = State(path);
    if (state.kind == platform::File_State::kFolder) {
      Collect_States(path, out, depth + 1);
    } else {
      out.push_back(state);
    }
  }
}

}  // namespace

const char* Words(Now now) {
  switch (now) {
    case Now::kUntouched:
      return "as it was before the command";
    case Now::kOurs:
      return "as the command left it";
    case Now::kForeign:
      return "changed by another program since";
  }
  return "";
}

// Works in three passes: the first reads the states of each entry's files and checks part and
// snapshot, the second compares link counts, and the third, for an open journal only, sets `now`.
// On false, `why` is set and `looks` may be partly filled.
bool Examine(const Paths& paths, const Journal& journal, std::vector<Look>& looks,
             std::string& why) {
  // One Look per journal entry at the same index; the later passes rely on this pairing.
  looks.assign(journal.files.size(), Look());
  std::vector<platform::File_State> known;
  for (size_t i = 0; i < journal.files.size(); ++i) {
    const File_Entry& f = journal.files[i];
    Look& look = looks[i];
    std::string way_why;
    // The way is checked before any state is read through it. A missing parent folder is no
    // failure: the three states then stay as Look() sets them.
    const Way way = Way_To(paths, f.path, way_why);
    if (way == Way::kUnsafe) {
      why = "the way to " + platform::Quoted(f.path) + " is not safe: " + way_why;
      return false;
    }
    look.parent_missing = way == Way::kMissing;
    if (!look.parent_missing) {
      look.current = State(paths.File(f.path));
      look.snapshot = State(paths.Snapshot(journal, f.path));
      look.part = State(paths.Part(journal, f.path));
    }
    // `known` gathers the names that the command accounts for, the snapshot's own included, for
    // the link count after this loop.
    for (const platform::File_State* s : {&look.current, &look.snapshot}) {
      if (s->kind != platform::File_State::kMissing) known.push_back(*s);
    }
    if (!f.keep.empty()) {
      std::string keep_why;
      if (Way_To(paths, f.keep, keep_why) == Way::kUnsafe) {
        why = "the way to " + platform::Quoted(f.keep) + " is not safe: " + keep_why;
        return false;
      }
      const platform::File_State keep = State(paths.File(f.keep));
      if (keep.kind != platform::File_State::kMissing) known.push_back(keep);
    }
    const platform::File_State::Kind part = look.part.kind;
    if (part != platform::File_State::kMissing && part != platform::File_State::kFile &&
        part != platform::File_State::kLink) {
      why = platform::Quoted(paths.Part(journal, f.path)) + " is not a file";
      return false;
    }
    // While the journal is in the prepare state, the snapshot is not compared with the entry; its
    // link count is still checked below.
    if (journal.state == Journal::kPrepare) continue;
    // The snapshot must be the very file the command made.
    if (look.snapshot.kind != platform::File_State::kMissing) {
      if (f.original.kind != Original::kFile) {
        why = platform::Quoted(paths.Snapshot(journal, f.path)) +
              " stands beside a file that did not exist before the command";
        return false;
      }
      if (look.snapshot.kind != platform::File_State::kFile) {
        why = platform::Quoted(paths.Snapshot(journal, f.path)) + " is a link or not a file";
        return false;
      }
      if (!f.snapshot.Is(look.snapshot)) {
        why = platform::Quoted(paths.Snapshot(journal, f.path)) +
              " is not the snapshot the command made";
        return false;
      }
    }
  }
  // A missing scratch folder is accepted, but anything else at its path that is not a folder stops
  // the examination.
  if (journal.scratch) {
    const std::string scratch = paths.Scratch(journal);
    const platform::File_State state = State(scratch);
    if (state.kind == platform::File_State::kFolder) {
      Collect_States(scratch, known);
    } else if (state.kind != platform::File_State::kMissing) {
      why = platform::Quoted(scratch) + " is not the command's scratch folder";
      return false;
    }
  }
  // A snapshot with more names than the command's own files give it is
  // (or was made into) a second name of some other file.
  for (size_t i = 0; i < journal.files.size(); ++i) {
    // Needs `known` complete, hence a loop of its own. If the current file and its snapshot are
    // two names of one file, links is 2 and both are counted, so it passes; a third name elsewhere
    // makes links 3 against 2 and is refused.
    const platform::File_State& s = looks[i].snapshot;
    if (s.kind != platform::File_State::kFile) continue;
    uint32_t names = 0;
    for (const platform::File_State& k : known) {
      if (platform::Same_File_State(k, s)) ++names;
    }
    if (s.links > names) {
      why = platform::Quoted(paths.Snapshot(journal, journal.files[i].path)) +
            " has another name outside the command's files (a link to an unrelated file?)";
      return false;
    }
  }
  // In any other state the looks carry the file states only, and `now` is left as Look() set it.
  if (journal.state != Journal::kOpen) return true;
  for (size_t i = 0; i < journal.files.size(); ++i) {
    const File_Entry& f = journal.files[i];
    Look& look = looks[i];
    const platform::File_State& now = look.current;
    const bool snapshot_there = look.snapshot.kind == platform::File_State::kFile;
    // A name that matches the file there only without regard to case names
    // another file than the one the command saw: never the command's.
    const bool spelt = now.kind == platform::File_State::kMissing ||
                       platform::Disk_Spelling(paths.game, f.path) == f.path;
    const bool ours = spelt && std::any_of(f.versions.begin(), f.versions.end(),
                                           [&](const Version& v) { return v.Is(now); });
    if (f.original.kind == Original::kAbsent) {
      // Missing is tested first, so an absent file counts as untouched even if a recorded version
      // matches it too. No snapshot is needed here, as there was no earlier content to keep.
      look.now = now.kind == platform::File_State::kMissing ? Now::kUntouched
                 : ours                                     ? Now::kOurs
                                                            : Now::kForeign;
      continue;
    }
    // The file is still the snapshot's own: putting it back changes nothing.
    const bool linked =
        f.snapshot.volume == f.original.volume && f.snapshot.index == f.original.index;
    // The recorded original is recast as a Version so that the file there can be compared through
    // the same Is().
    Version original;
    original.absent = false;
    original.volume = f.original.volume;
    original.index = f.original.index;
    original.size = f.original.size;
    original.modified = f.original.modified;
    bool untouched = false;
    if (linked && now.kind == platform::File_State::kFile && f.snapshot.Is(now)) {
      untouched = true;
    } else if (!linked && original.Is(now)) {
      // An equal change stamp settles it without reading the file. If only that stamp differs, the
      // content decides, provided a hash was recorded and the file can be read; otherwise it does
      // not count as untouched.
      untouched = now.changed == f.original.changed;
      platform::Content_Hash hash;
      if (!untouched && f.original.hashed && platform::Hash_File(paths.File(f.path), hash)) {
        untouched = hash.size == f.original.size && hash.hash == f.original.hash;
      }
    }
    if (untouched) {
      look.now = Now::kUntouched;
    } else if (ours && snapshot_there) {
      // Tested after `untouched`, so a file that fits both is reported as untouched and does not
      // need its snapshot.
      look.now = Now::kOurs;
    } else if (ours) {
      // Without the snapshot the earlier content cannot be put back, so the whole examination
      // fails instead of reporting this file as the command's.
      why = "the snapshot " + platform::Quoted(paths.Snapshot(journal, f.path)) +
            " that keeps the file before the command is gone";
      return false;
    } else {
      // A foreign file is only reported; the loop goes on to the remaining entries.
      look.now = Now::kForeign;
    }
  }
  return true;
}

}  // namespace install::detail
