// The install engine's entry points (package/install.h): the record a
// package's install writes, and the commands that install, remove, switch
// and adopt, each run as one package command (package/change.h).
#include "package/install.h"

#include <algorithm>
#include <atomic>
#include <thread>

#include "package/change.h"
#include "platform/ascii.h"
#include "platform/error.h"
#include "platform/format.h"

namespace package {

// The other Failed overloads all end here, so a failed Outcome is put together in one place,
// Failed_Outcome.
Outcome Failed(const platform::Failure& failure, Refusal refusal) {
  return Failed_Outcome(failure, refusal);
}

Outcome Failed(Error_Kind kind, const std::string& message, Refusal refusal) {
  return Failed(platform::Failure{message, kind, 0}, refusal);
}

// The kind comes from the failure the platform still holds (Step_Failure), so call this before any
// other platform call can replace it.
Outcome Failed(const std::string& message) {
  return Failed(Step_Failure(message));
}

Outcome Failed(const install::Transaction& transaction) {
  return Failed(transaction.Failure(), transaction.Refused());
}

std::string Reason() {
  return platform::Error().empty() ? platform::System_Reason() : platform::Error();
}

platform::Failure Cause(const std::string& what) {
  return Platform_Failure(what);
}

bool Exists(const std::string& path) {
  return platform::Path_Exists(path);
}

std::string Definition_Path(const std::string& name) {
  return std::string(kFacilities) + "\\" + name;
}

// True when the plan leaves the file as it is: it existed and keeps its own bytes, or it did not
// exist and still will not. Original bytes taken from another path count as a change, even though
// their kind is also kOriginal.
bool Unchanged(const Definitions_View::Entry& e) {
  using C = Definitions_View::Content;
  return e.existed
             ? e.content.kind == C::kOriginal && platform::Same_Text_No_Case(e.content.from, e.path)
             : e.content.kind == C::kAbsent;
}

namespace {

// The FAC record as 13 lines ended by LF, as the record file keeps it.
std::string Normalised(const std::string& bytes) {
  // The result has exactly 13 line ends whatever the input: "A\r\nB" becomes "A\nB\n" and 11 empty
  // lines, and text after the thirteenth line is dropped. Two files that differ only in CR LF
  // against LF therefore give the same record.
  std::string out;
  size_t at = 0;
  for (int i = 0; i < 13; ++i) {
    size_t end = at < bytes.size() ? bytes.find('\n', at) : std::string::npos;
    if (end == std::string::npos) end = bytes.size();
    std::string line = at < bytes.size() ? bytes.substr(at, end - at) : std::string();
    if (!line.empty() && line.back() == '\r') line.pop_back();
    out += line + "\n";
    // After a last line without LF this is one past the size. The tests of at against the size
    // above then give empty lines, where substr would throw.
    at = end + 1;
  }
  return out;
}

// "A 1", "A 1 and B 2" or "A 1, B 2 and C 3".
std::string Joined(const std::vector<std::string>& items) {
  std::string out;
  for (size_t i = 0; i < items.size(); ++i) {
    if (i > 0) out += i + 1 == items.size() ? " and " : ", ";
    out += items[i];
  }
  return out;
}

}  // namespace

// Phrases "installed A 1", "installed B 2", "removed C 1" as "installed A 1
// and B 2; removed C 1", each verb once, in the order they first come.
std::string Summary(const std::vector<std::string>& phrases) {
  // A vector of pairs and not a map, because a map would sort the verbs and lose the order in
  // which they first came.
  std::vector<std::pair<std::string, std::vector<std::string>>> by_verb;
  for (const std::string& p : phrases) {
    const size_t blank = p.find(' ');
    // Each phrase needs a blank after its verb. Without one, both substr calls give the whole
    // phrase, and it would appear twice.
    const std::string verb = p.substr(0, blank);
    auto found = std::find_if(by_verb.begin(), by_verb.end(),
                              [&](const auto& v) { return v.first == verb; });
    // The insertion may move the vector's storage, so found is taken again from what insert
    // returns.
    if (found == by_verb.end()) found = by_verb.insert(by_verb.end(), {verb, {}});
    found->second.push_back(p.substr(blank + 1));
  }
  std::string out;
  for (const auto& [verb, items] : by_verb) {
    out += (out.empty() ? "" : "; ") + verb + " " + Joined(items);
  }
  return out;
}

// Expects at least one error among the problems. Warnings are left out of the message and the
// count but stay in the outcome's list, so a caller can still show them.
Outcome Refused(std::vector<Problem> problems, bool with_package) {
  Outcome outcome;
  std::vector<std::string> errors;
  for (const Problem& p : problems) {
    if (p.severity == Problem::kError) errors.push_back(Problem_Text(p, with_package));
  }
  outcome.message =
      errors.size() == 1
          ? errors[0]
          : platform::Format("%zu problems, so nothing was changed: ", errors.size()) + [&] {
              std::string all;
              for (const std::string& e : errors) {
                all += (all.empty() ? "" : "; ") + e;
              }
              return all;
            }();
  // An outcome has one kind, so the first error in the list decides it.
  for (const Problem& p : problems) {
    if (p.severity != Problem::kError) continue;
    outcome.kind = p.error_kind;
    break;
  }
  // Moved only now, since the message and the kind above are read from the same list.
  outcome.problems = std::move(problems);
  return outcome;
}

Problem Error_Problem(const char* kind, const std::string& message, Error_Kind error_kind) {
  Problem p;
  p.kind = kind;
  p.message = message;
  p.error_kind = error_kind;
  return p;
}

Outcome Failed_Outcome(const platform::Failure& failure, install::Refusal refusal) {
  Outcome outcome;
  outcome.message = failure.text;
  // A failure without a kind is reported as Io, so that a failed outcome does not carry None.
  outcome.kind = failure.kind == Error_Kind::None ? Error_Kind::Io : failure.kind;
  outcome.system_code = failure.system_code;
  outcome.refusal = refusal;
  return outcome;
}

platform::Failure Step_Failure(const std::string& message) {
  const platform::Failure left = platform::Last_Failure();
  // A failure left by an earlier step would be taken for this one's, which is why Install_Folders
  // clears it before each load.
  if (left.kind == Error_Kind::None) return {message, Error_Kind::Malformed, 0};
  return {message, left.kind, left.system_code};
}

platform::Failure Platform_Failure(const std::string& what) {
  platform::Failure cause = platform::Last_Failure();
  if (cause.text.empty()) cause = {platform::System_Reason(), Error_Kind::Io, 0};
  cause.text = what + ": " + cause.text;
  return cause;
}

Record Make_Record(const Package& package) {
  Record record;
  record.name = package.name;
  record.version = package.version;
  record.description = package.description;
  record.check_id = package.check_id;
  for (const Fac_File& f : package.facs) {
    record.facs.push_back(Installed_Fac{f.record.FacilityId, f.file, Normalised(f.bytes)});
  }
  // wrote and sums run in parallel: the fingerprint at an index belongs to the path at the same
  // index, so add to both or to neither.
  for (const Definition& d : package.definitions) {
    record.wrote.push_back(Definition_Path(d.name));
    record.sums.push_back(Fingerprint(d.bytes));
  }
  return record;
}

Outcome Change_Packages(const std::string& game_folder, const std::vector<const Package*>& installs,
                        const std::vector<std::string>& removes, const Change_Options& options) {
  Command command;
  command.installs = installs;
  command.removes = removes;
  command.options = options;
  return Run(game_folder, command);
}

Outcome Switch_Packages(const std::string& game_folder, const std::vector<const Package*>& installs,
                        const std::vector<std::string>& removes,
                        const std::vector<std::string>& order, const Change_Options& options) {
  Command command;
  command.installs = installs;
  command.removes = removes;
  command.order = order;
  command.options = options;
  platform::Clear_Error();  // a failure below leaves its kind there
  return Run(game_folder, command);
}

Outcome Install_Folders(const std::string& game_folder, const std::vector<std::string>& folders,
                        const Change_Options& options) {
  // One slot per folder, sized before the threads start. Each thread writes only the slots of the
  // indices it drew, so no lock is needed. loaded holds char because vector<bool> packs its flags
  // into shared bytes, and two threads setting neighbours would race.
  std::vector<Package> packages(folders.size());
  std::vector<std::string> errors(folders.size());
  std::vector<char> loaded(folders.size(), 0);
  std::vector<Error_Kind> kinds(folders.size(), Error_Kind::None);
  // The packages read side by side: each is a few hundred small files.
  std::atomic<size_t> next{0};
  auto load = [&] {
    // The atomic increment hands each index to one thread; a thread ends when it draws one past
    // the last folder.
    for (size_t i = next++; i < folders.size(); i = next++) {
      platform::Clear_Error();
      loaded[i] = Load_Package(folders[i], packages[i], errors[i]) ? 1 : 0;
      // A package that cannot be read fails by the system's kind; one that is
      // not of the format is Malformed.
      if (!loaded[i]) kinds[i] = Step_Failure(errors[i]).kind;
    }
  };
  std::vector<std::thread> threads;
  // This thread loads too, so at most 8 work at once: 3 folders give 2 helpers, 20 give 7. With no
  // folders nothing is subtracted, since 0 - 1 would wrap to a huge count.
  const size_t helpers = std::min<size_t>(folders.size(), 8) - (folders.empty() ? 0 : 1);
  for (size_t t = 0; t < helpers; ++t) threads.emplace_back(load);
  load();
  // The slots may be read only after every helper has been joined.
  for (std::thread& t : threads) t.join();
  std::vector<Problem> problems;
  for (size_t i = 0; i < folders.size(); ++i) {
    if (loaded[i]) continue;
    Problem p;
    p.kind = "package";
    p.error_kind = kinds[i];
    // A reason names the package file, not its folder: the folder goes first.
    p.message = folders.size() > 1 ? folders[i] + ": " + errors[i] : errors[i];
    problems.push_back(p);
  }
  if (!problems.empty()) return Refused(problems, false);
  // These pointers lead into packages, which must not grow or go away before Change_Packages
  // returns.
  std::vector<const Package*> installs;
  for (const Package& p : packages) installs.push_back(&p);
  return Change_Packages(game_folder, installs, {}, options);
}

Outcome Install_Package(const std::string& game_folder, const Package& package, bool dry_run) {
  Change_Options options;
  options.dry_run = dry_run;
  return Change_Packages(game_folder, {&package}, {}, options);
}

Outcome Remove_Package(const std::string& game_folder, const std::string& name, bool dry_run) {
  Change_Options options;
  options.dry_run = dry_run;
  return Change_Packages(game_folder, {}, {name}, options);
}

Outcome Adopt_Game(const std::string& game_folder, bool dry_run) {
  Command command;
  command.kind = Command::kAdopt;
  command.options.dry_run = dry_run;
  return Run(game_folder, command);
}

}  // namespace package
