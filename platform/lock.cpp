#include "platform/lock.h"

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/ascii.h"
#include "platform/debris.h"
#include "platform/error.h"
#include "platform/file.h"
#include "platform/file_state.h"
#include "platform/format.h"
#include "platform/live_transaction.h"
#include "platform/path.h"

namespace platform {

struct Edit_State {
  std::string target;  // native path of the edited file
  std::string lock_path;
  File_Lock lock;
  detail::File_Identity read;  // the file as it was read under the lock
};

namespace {
std::atomic<int> lock_wait_ms{30000};

std::recursive_mutex& Thread_Mutex() {
  static std::recursive_mutex mutex;
  return mutex;
}
thread_local int depth = 0;  // library routines running on this thread, nested
// The folders the outermost routine has cleared of debris; guarded by
// Thread_Mutex, which a thread holds while it runs a routine (a static, not
// a thread_local: MinGW's destructors of thread_local objects may run after
// their storage went, at a thread's end).
std::vector<std::string>& Cleared() {
  static std::vector<std::string> cleared;
  return cleared;
}

// What the outermost routine holds; guarded by Thread_Mutex.
File_Lock& Scratch_Lock() {
  static File_Lock lock;
  return lock;
}
std::vector<std::unique_ptr<Edit_State>>& Held_Edits() {
  static std::vector<std::unique_ptr<Edit_State>> held;
  return held;
}

// Removes, once in the outermost routine, what gone processes left in the
// native folder `folder`.
void Clear_Debris_In(const std::string& folder) {
  for (const std::string& done : Cleared()) {
    if (done == folder) return;
  }
  Cleared().push_back(folder);
  Remove_Debris(folder.empty() ? std::string(".") : folder);
}

// The edit locks that this process's transaction holds (Held_Edit_Locks).
std::mutex& Transaction_Mutex() {
  static std::mutex mutex;
  return mutex;
}
std::vector<Edit_State*>& Transaction_Held() {
  static std::vector<Edit_State*> held;
  return held;
}
// The lock of `native_target` that the transaction holds: the same path, or
// the same name in the same folder reached by another spelling of it (a
// short name, another case).
Edit_State* Held_By_This_Transaction(const std::string& native_target) {
  std::lock_guard<std::mutex> guard(Transaction_Mutex());
  if (Transaction_Held().empty()) return nullptr;
  for (Edit_State* held : Transaction_Held()) {
    if (held->target == native_target) return held;
  }
  const std::string folder = Folder_Part(native_target);
  const std::string name = native_target.substr(folder.size());
  File_State here;
  if (!State_Of_Path(folder.empty() ? "." : folder, here) || here.kind != File_State::kFolder) {
    return nullptr;
  }
  for (Edit_State* held : Transaction_Held()) {
    const std::string held_folder = Folder_Part(held->target);
    const std::string held_name = held->target.substr(held_folder.size());
    const bool same_name = Same_Native_Name(held_name, name);
    File_State there;
    if (same_name && State_Of_Path(held_folder.empty() ? "." : held_folder, there) &&
        Same_File_State(here, there)) {
      return held;
    }
  }
  return nullptr;
}

// Takes the edit lock of `native_target`; then the new copies that killed
// edits of the file left beside it are debris and go. A file that a command
// cut short, or one of another process, holds is not edited at all.
std::unique_ptr<Edit_State> Lock_Target(const std::string& native_target) {
  auto state = std::make_unique<Edit_State>();
  state->lock_path = detail::Lock_File_Of(native_target);
  if (!state->lock.Acquire(state->lock_path, Quoted(native_target))) return nullptr;
  const std::string held = Held_By_Transaction(native_target);
  if (!held.empty()) {
    Fail(Error_Kind::Busy, held);
    return nullptr;
  }
  detail::Remove_Left_Copies(native_target);
  state->target = native_target;
  state->read = detail::Identify(native_target);
  return state;
}

// The edit lock of `native_target` for the outermost routine on this thread.
Edit_State* Lock_For_Routine(const std::string& native_target) {
  if (Edit_State* held = Held_By_This_Transaction(native_target)) return held;
  for (const auto& held : Held_Edits()) {
    if (held->target == native_target) return held.get();
  }
  std::unique_ptr<Edit_State> state = Lock_Target(native_target);
  if (state == nullptr) return nullptr;
  Held_Edits().push_back(std::move(state));
  return Held_Edits().back().get();
}
}  // namespace

int Lock_Wait_Ms() {
  return lock_wait_ms;
}

void Set_Lock_Wait_Ms(int ms) {
  lock_wait_ms = ms;
}

bool File_Lock::Acquire(const std::string& native, const std::string& what, int wait_ms) {
  Release();
  timed_out_ = false;
  using Clock = std::chrono::steady_clock;
  const int limit = wait_ms < 0 ? Lock_Wait_Ms() : wait_ms;
  const auto begin = Clock::now();
  const auto deadline = begin + std::chrono::milliseconds(limit);
  auto pause = std::chrono::milliseconds(1);
  bool folder = false;  // whether the folder is locked in place of the lock file
  int removed = 0;
  for (;;) {
    intptr_t handle = kNone;
    const detail::Lock_Attempt attempt = folder
                                             ? detail::Try_Lock_Folder(Folder_Part(native), handle)
                                             : detail::Try_Lock(native, handle);
    switch (attempt) {
      case detail::Lock_Attempt::Locked:
        handle_ = handle;
        path_ = folder ? std::string() : native;
        return true;
      case detail::Lock_Attempt::Failed:
        return false;
      case detail::Lock_Attempt::In_The_Way:
        // Something that is no lock file of ours stands at the path.
        if (removed++ < 3 && detail::Remove_In_The_Way(native)) continue;
        folder = true;
        continue;
      case detail::Lock_Attempt::Busy:
        break;
    }
    const auto now = Clock::now();
    if (now >= deadline) {
      timed_out_ = true;
      // The time actually waited, which a slow system makes longer than the bound.
      waited_s_ =
          std::chrono::duration_cast<std::chrono::milliseconds>(now - begin).count() / 1000.0;
      return Fail(Error_Kind::Busy, what + " is being edited by another program: its lock " +
                                        Quoted(native) + " was not let go in the " +
                                        Format(waited_s_ < 10 ? "%.1f" : "%.0f", waited_s_) +
                                        " s waited");
    }
    std::this_thread::sleep_for(pause);
    if (pause < std::chrono::milliseconds(32)) pause *= 2;
  }
}

bool File_Lock::Still_Held() {
  if (handle_ == kNone) return false;
  if (path_.empty() || detail::Still_At(handle_, path_)) return true;
  intptr_t handle = kNone;
  if (detail::Try_Lock(path_, handle) != detail::Lock_Attempt::Locked) return false;
  detail::Unlock(handle_, std::string());  // the old file is no longer at the path
  handle_ = handle;
  return true;
}

bool File_Lock::Intact() const {
  return handle_ != kNone && (path_.empty() || detail::Still_At(handle_, path_));
}

void File_Lock::Release() {
  if (handle_ == kNone) return;
  detail::Unlock(handle_, path_);
  handle_ = kNone;
  path_.clear();
}

Library_Lock::Library_Lock(const std::string& lock_path) {
  Thread_Mutex().lock();
  if (depth++ > 0) {
    held_ = true;
    return;
  }
  outermost_ = true;
  // A routine that starts without its scratch folder runs under the thread
  // mutex alone; should it come to the scratch files, Lock_Scratch_Folder
  // takes the lock then (the folder may have been made meanwhile).
  const std::string native = Native_Path(lock_path);
  if (!detail::Is_Folder(Folder_Part(native))) {
    held_ = true;
    return;
  }
  held_ = Scratch_Lock().Acquire(native, "the scratch folder " + Quoted(Folder_Part(lock_path)));
  // What killed commands left in the temporary folder goes now: their
  // scratch folders and lock files (not the scratch lock just taken).
  if (held_) Clear_Debris_In(Folder_Part(native));
  // A folder where no lock file can be made (one this user may not write)
  // does not stop a routine that never comes to the scratch files, such as
  // a lookup; Lock_Scratch_Folder tries again, and fails, for one that does.
  if (!held_ && !Scratch_Lock().Timed_Out()) {
    Clear_Error();
    held_ = true;
  }
}

Library_Lock::~Library_Lock() {
  if (outermost_) {
    Held_Edits().clear();  // lets go of every edit lock
    Scratch_Lock().Release();
    Cleared().clear();
  }
  --depth;
  Thread_Mutex().unlock();
}

bool Library_Lock::Holds_Scratch_Folder() const {
  return outermost_ && held_ && Scratch_Lock().Held();
}

bool Lock_Scratch_Folder(const std::string& lock_path) {
  if (depth == 0 || Scratch_Lock().Held()) return true;
  const std::string folder = Folder_Part(lock_path);
  const std::string native = Native_Path(lock_path);
  if (!detail::Is_Folder(Folder_Part(native))) {
    return Fail(Error_Kind::Not_Found,
                "the temporary folder " + Quoted(folder) + " does not exist");
  }
  return Scratch_Lock().Acquire(native, "the scratch folder " + Quoted(folder));
}

void Clear_Debris_Beside(const std::string& native) {
  if (depth == 0) return;
  const std::string folder = Folder_Part(native);
  Clear_Debris_In(folder);
  // The folder above, unless `folder` is a root or the current folder.
  if (folder.size() > 1) {
    const std::string above = Folder_Part(folder.substr(0, folder.size() - 1));
    if (!above.empty() && above != folder) Clear_Debris_In(above);
  }
}

bool Lock_For_Edit(const std::string& path) {
  if (depth == 0) return true;
  return Lock_For_Routine(detail::Final_Target(Native_Path(path))) != nullptr;
}

bool Clear_Killed_Edits(const std::string& path) {
  // Taking the lock removes the copies; letting it go, the lock file.
  Edit_Lock lock;
  return lock.Take(detail::Final_Target(Native_Path(path)));
}

Edit_Lock::Edit_Lock() = default;
Edit_Lock::~Edit_Lock() = default;

bool Edit_Lock::Take(const std::string& native_target) {
  if (Edit_State* held = Held_By_This_Transaction(native_target)) {
    state_ = held;
  } else if (depth > 0) {
    state_ = Lock_For_Routine(native_target);
  } else {
    own_ = Lock_Target(native_target);
    state_ = own_.get();
  }
  return state_ != nullptr;
}

bool Edit_Lock::Check() const {
  if (state_ == nullptr) return false;
  // Another routine that got in after the scratch lock file was deleted may
  // have written this routine's scratch files: nothing may be put in place.
  if (depth > 0 && Scratch_Lock().Held() && !Scratch_Lock().Intact()) {
    return Fail(Error_Kind::Conflict,
                "cannot replace " + Quoted(state_->target) + ": the scratch folder's lock " +
                    "was deleted during the routine, so its scratch files cannot be trusted");
  }
  if (!state_->lock.Still_Held()) {
    return Fail(Error_Kind::Busy,
                "cannot replace " + Quoted(state_->target) + ": its lock " +
                    Quoted(state_->lock_path) +
                    " was deleted during the edit, and another program has taken it");
  }
  if (!(detail::Identify(state_->target) == state_->read)) {
    return Fail(Error_Kind::Conflict,
                "cannot replace " + Quoted(state_->target) +
                    ": another program changed it during the edit, which would be lost");
  }
  const std::string held = Held_By_Transaction(state_->target);
  return held.empty() || Fail(Error_Kind::Busy, held);
}

void Edit_Lock::Replaced() {
  if (state_ != nullptr) state_->read = detail::Identify(state_->target);
}

Held_Edit_Locks::Held_Edit_Locks() = default;

Held_Edit_Locks::~Held_Edit_Locks() {
  Release();
}

bool Held_Edit_Locks::Take(const std::string& native_target) {
  if (Held_By_This_Transaction(native_target) != nullptr) return true;
  std::unique_ptr<Edit_State> state = Lock_Target(native_target);
  if (state == nullptr) return false;
  {
    std::lock_guard<std::mutex> guard(Transaction_Mutex());
    Transaction_Held().push_back(state.get());
  }
  held_.push_back(std::move(state));
  return true;
}

void Held_Edit_Locks::Refresh() {
  for (const auto& state : held_) state->read = detail::Identify(state->target);
}

void Held_Edit_Locks::Release() {
  {
    std::lock_guard<std::mutex> guard(Transaction_Mutex());
    auto& registry = Transaction_Held();
    for (const auto& state : held_) {
      for (auto it = registry.begin(); it != registry.end(); ++it) {
        if (*it == state.get()) {
          registry.erase(it);
          break;
        }
      }
    }
  }
  held_.clear();
}

}  // namespace platform
