/*
 * Replaces a file's content by a single rename. The constructor runs the refusal checks, takes the
 * lock and opens a temporary copy; the caller then writes through Out(), and Commit() puts the
 * copy in place. The stream doubles as the success flag: out_ gets its file only in the last steps
 * of the constructor, so an early return leaves Ok() false. A replacement that is never committed
 * is discarded by the destructor. The two free functions run this sequence for bytes in memory and
 * for a source file.
 */
#include "platform/replace.h"

#include "platform/error.h"
#include "platform/file_state.h"
#include "platform/live_transaction.h"
#include "platform/path.h"

namespace platform {

Replacement::Replacement(const std::string& target) {
  const std::string unportable = Unportable_Name(Name_Part(target));
  if (!unportable.empty()) {
    Fail(Error_Kind::Invalid_Value, "cannot write " + Quoted(target) + ": " + unportable);
    return;
  }
  target_ = detail::Final_Target(Native_Path(target));
  Clear_Debris_Beside(target_);
  const detail::Target_State state = detail::Query_Target(target_);
  const std::string refused = "cannot replace " + Quoted(target) + ": ";
  if (state.read_only) {
    Fail(Error_Kind::No_Permission, refused + "the file is read-only");
    return;
  }
  if (state.exists && !state.writable) {
    Fail(Error_Kind::No_Permission,
         refused + "this user may not write the file (" + state.why_not + ")");
    return;
  }
  if (!detail::Folder_Writable(target_)) {
    Fail(Error_Kind::No_Permission,
         refused + "its folder cannot be written, so no new copy can be put in place");
    return;
  }
  if (!lock_.Take(target_)) return;
  File file = detail::Create_Temp_Beside(target_, temp_);
  if (!file.Is_Open()) return;
  if (!detail::Apply_Mode(file, target_, state)) {
    // out_ does not own this file yet, so the Close() inside Discard() would not reach it.
    file.Close();
    Discard();
    return;
  }
  out_ = OutStream(std::move(file));
  out_.Write_Behind();  // Commit flushes it
}

Replacement::~Replacement() {
  if (!done_) Discard();
}

void Replacement::Discard() {
  out_.Close();
  if (!temp_.empty()) detail::Remove_Native(temp_);
  temp_.clear();
  done_ = true;
}

bool Replacement::Commit() {
  if (done_ || temp_.empty()) return false;
  // When the flush fails, Close() is skipped here, and Discard() closes the file before removing
  // it.
  const bool written = out_.Flush(/*sync=*/true) && out_.Close();
  // A transaction that covers the file journals the new copy before it is
  // put in place, so that recovery knows it for the command's own.
  bool told = written;
  if (told) {
    if (Live_Transaction* transaction = Current_Live_Transaction()) {
      File_State copy;
      told = State_Of_Path(temp_, copy) && transaction->Before_Replace(target_, copy);
    }
  }
  if (!told || !lock_.Check() || !detail::Rename_Over(temp_, target_)) {
    Discard();
    return false;
  }
  lock_.Replaced();
  temp_.clear();
  done_ = true;
  return true;
}

bool Replace_File(const std::string& target, const std::string& bytes) {
  Replacement replacement(target);
  if (!replacement.Ok()) return false;
  replacement.Out().Write(bytes);
  return replacement.Commit();
}

bool Replace_With_Copy(const std::string& target, const std::string& source) {
  File in = File::Open_Read(source);
  if (!in.Is_Open()) return false;
  const int64_t size = in.Size();
  if (size < 0) return false;
  Replacement replacement(target);
  if (!replacement.Ok()) return false;
  // A write error or a short source is not tested here: it stays in the stream, and Commit() meets
  // it in Flush().
  replacement.Out().Copy_Exactly(in, 0, static_cast<uint64_t>(size));
  return replacement.Commit();
}

}  // namespace platform
