// Where a routine writes a file: either a safe replacement of a user's file
// (replace.h) or a fresh scratch file, created exclusively after removing a
// stale one, so that nothing planted at a fixed scratch name is followed or
// overwritten.
#pragma once

#include <memory>
#include <string>

#include "platform/replace.h"
#include "platform/stream.h"

namespace platform {

class Output {
 public:
  virtual ~Output() = default;
  virtual bool Ok() const = 0;
  virtual OutStream& Out() = 0;
  // Puts the written file in place; true when it holds every byte written.
  virtual bool Commit() = 0;
};

class Replacement_Output : public Output {
 public:
  explicit Replacement_Output(const std::string& target) : replacement_(target) {}
  bool Ok() const override { return replacement_.Ok(); }
  OutStream& Out() override { return replacement_.Out(); }
  bool Commit() override { return replacement_.Commit(); }

 private:
  Replacement replacement_;
};

class Fresh_File_Output : public Output {
 public:
  // Removes whatever stands at `path` and creates the file exclusively.
  explicit Fresh_File_Output(const std::string& path);
  bool Ok() const override { return out_.Ok(); }
  OutStream& Out() override { return out_; }
  bool Commit() override { return out_.Close(); }

 private:
  OutStream out_;
};

}  // namespace platform
