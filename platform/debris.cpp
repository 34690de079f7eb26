#include "platform/debris.h"

#include "platform/error.h"
#include "platform/file.h"
#include "platform/folder.h"
#include "platform/format.h"
#include "platform/link.h"
#include "platform/path.h"
#include "platform/process.h"

namespace platform {

namespace {

constexpr char kCopyPrefix[] = ".gsl-";
constexpr char kCopySuffix[] = ".tmp";
constexpr char kLockSuffix[] = ".gsl-lock";

bool Runs(const Owner& owner) {
  const Process_Probe probe = Probe_Process(owner.process);
  if (!probe.exists || probe.ended) return false;
  return owner.start == 0 || probe.start == 0 || Same_Start(probe.start, owner.start);
}

bool Digits(const std::string& text, size_t from, size_t to) {
  if (from >= to) return false;
  for (size_t i = from; i < to; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
  }
  return true;
}

bool Ends_With(const std::string& text, const std::string& tail) {
  return text.size() > tail.size() &&
         text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// Removes a lock file that no one holds: taking its lock proves that, and
// letting go deletes it.
bool Remove_Unheld_Lock(const std::string& native) {
  intptr_t handle = -1;
  if (detail::Try_Lock(native, handle) != detail::Lock_Attempt::Locked) return false;
  detail::Unlock(handle, native);
  return true;
}

}  // namespace

const Owner& Current_Owner() {
  // Read once, and again in a child that a fork made (it has an ID of its own).
  thread_local Owner owner;
  const long id = This_Process_Id();
  if (owner.process != id) owner = Owner{id, Probe_Process(id).start};
  return owner;
}

namespace {
// Whether the start time is of the other kind of system: Windows gives it in
// 100 ns units since 1601 (about 10^17 now), Linux in clock ticks since the
// boot (far below 10^15). A Windows program under Wine and a Linux one may
// share a temporary folder; neither can judge the other's processes, and
// keeps what they left.
bool Foreign(const Owner& owner) {
  constexpr uint64_t kBoundary = 1000000000000000ull;  // 10^15
#ifdef _WIN32
  return owner.start != 0 && owner.start < kBoundary;
#else
  return owner.start >= kBoundary;
#endif
}
}  // namespace

bool Alive(const Owner& owner) {
  if (owner == Current_Owner() || Foreign(owner)) return true;
  return Runs(owner);
}

std::string Owner_Stamp(const std::string& prefix) {
  const Owner& owner = Current_Owner();
  return prefix + std::to_string(owner.process) + "-" + std::to_string(owner.start) + "-";
}

bool Read_Owner(const std::string& name, const std::string& prefix, Owner& owner, size_t& after) {
  if (name.compare(0, prefix.size(), prefix) != 0) return false;
  const size_t first = name.find('-', prefix.size());
  if (first == std::string::npos || !Digits(name, prefix.size(), first)) return false;
  owner = Owner();
  owner.process = std::stol(name.substr(prefix.size(), first - prefix.size()));
  after = first + 1;
  // The start time, where the name has one: digits up to a further '-'.
  const size_t second = name.find('-', after);
  const size_t dot = name.find('.', after);
  if (second != std::string::npos && second < dot && Digits(name, after, second)) {
    owner.start = std::stoull(name.substr(after, second - after));
    after = second + 1;
  }
  return true;
}

bool Make_Owned_Folder(const std::string& parent, const std::string& prefix, std::string& made) {
  // The folder's own random part follows the owner.
  return Make_Unique_Folder(parent, Owner_Stamp(prefix), made);
}

const std::vector<std::string>& Scratch_Folder_Prefixes() {
  static const std::vector<std::string> prefixes = {"gsl-dry-run-", "tarvick-package-"};
  return prefixes;
}

int Remove_Debris(const std::string& folder) {
  std::vector<std::string> names;
  const Saved_Error before = Save_Error();
  if (!List_Folder(folder, names)) {
    Restore_Error(before);
    return 0;
  }
  // The separator is added as the game spells paths, before the conversion
  // to the system's spelling, whether or not the folder ends in one.
  const std::string native = Native_Path(With_Trailing_Separator(folder));
  int removed = 0;
  for (const std::string& name : names) {
    Owner owner;
    size_t after = 0;
    const std::string path = native + name;
    if (Ends_With(name, kCopySuffix) && Read_Owner(name, kCopyPrefix, owner, after)) {
      if (!Alive(owner) && detail::Remove_Native(path)) ++removed;
    } else if ((name.size() > 1 && name[0] == '.' && Ends_With(name, kLockSuffix)) ||
               name == kLibraryLockName) {
      if (Remove_Unheld_Lock(path)) ++removed;
    } else {
      for (const std::string& prefix : Scratch_Folder_Prefixes()) {
        if (Read_Owner(name, prefix, owner, after) && owner.start != 0 && !Alive(owner) &&
            detail::Is_Folder(path) && Remove_Tree(With_Trailing_Separator(folder) + name)) {
          ++removed;
        }
      }
    }
  }
  Restore_Error(before);
  return removed;
}

namespace detail {

std::string New_Copy_Name(const std::string& target_name, unsigned serial) {
  return Owner_Stamp(kCopyPrefix) + std::to_string(serial) + "." + target_name + kCopySuffix;
}

bool Is_New_Copy_Of(const std::string& name, const std::string& target_name) {
  // ".gsl-" digits "-" [digits "-"] digits "." target_name ".tmp", nothing else
  const size_t suffix = sizeof kCopySuffix - 1;
  const size_t tail = target_name.size() + 1 + suffix;
  Owner owner;
  size_t after = 0;
  if (name.size() < tail || !Read_Owner(name, kCopyPrefix, owner, after)) return false;
  const size_t numbers_end = name.size() - tail;
  if (numbers_end < after ||
      name.compare(numbers_end, tail, "." + target_name + kCopySuffix) != 0) {
    return false;
  }
  return Digits(name, after, numbers_end);
}

void Remove_Left_Copies(const std::string& native_target) {
  const std::string folder = Folder_Part(native_target);
  const std::string target_name = Name_Part(native_target);
  std::vector<std::string> names;
  if (!List_Folder(folder, names)) return;
  for (const std::string& name : names) {
    if (Is_New_Copy_Of(name, target_name)) Remove_Native(folder + name);
  }
}

std::string Lock_File_Of(const std::string& native_target) {
  return Folder_Part(native_target) + "." + Name_Part(native_target) + kLockSuffix;
}

}  // namespace detail

}  // namespace platform
