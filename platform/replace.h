// Safe replacement of a file: the new copy is written to a temporary file
// created exclusively in the target's own folder, given the target's owner,
// group and permissions, flushed to the disk and renamed over the target in
// one step; then the folder is flushed too. Until Commit() succeeds the
// target is untouched; on any failure the temporary file is removed. The
// target's edit lock (lock.h) is held throughout, so a copy that a killed
// edit left is removed by the next one. Refused: a read-only target, a
// target this process may not write, and a folder it may not write. A
// symbolic link keeps pointing at the replaced file.
#pragma once

#include <string>

#include "platform/lock.h"
#include "platform/stream.h"

namespace platform {

class Replacement {
 public:
  // Prepares the replacement of the file at the game path `target`, which
  // need not exist yet. Check Ok() before writing.
  explicit Replacement(const std::string& target);
  ~Replacement();
  Replacement(const Replacement&) = delete;
  Replacement& operator=(const Replacement&) = delete;

  bool Ok() const { return out_.Ok(); }
  OutStream& Out() { return out_; }
  // Flushes, syncs and renames the new copy over the target; true when the
  // target now holds it.
  bool Commit();

 private:
  void Discard();
  Edit_Lock lock_;
  std::string target_;  // native path of the file to replace
  std::string temp_;    // native path of the new copy
  OutStream out_;
  bool done_ = false;
};

// Replaces the file at `target` with `bytes`.
bool Replace_File(const std::string& target, const std::string& bytes);
// Replaces the file at `target` with a copy of the file at `source`.
bool Replace_With_Copy(const std::string& target, const std::string& source);

}  // namespace platform
