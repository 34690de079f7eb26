#include "gsl/toolkit/scratch.h"

#include <mutex>

#include "gsl/toolkit/text_helpers.h"
#include "platform/debris.h"
#include "platform/encoding.h"
#include "platform/env.h"
#include "platform/error.h"
#include "platform/file.h"
#include "platform/folder.h"
#include "platform/lock.h"
#include "platform/path.h"

namespace gsl {

namespace {
Scratch_Paths paths;  // guarded by the library lock
// The five names, in the order of Scratch_Paths.
constexpr const char* kScratchNames[5] = {"kvgob0.tmp", "kvgob1.tmp", "kvgob2.tmp", "kvgob0.gsl",
                                          "kvgob0.hed"};

}  // namespace

bool Prepare_Scratch() {
  const std::string folder = platform::Temp_Folder();
  Scratch_Paths next{folder + kScratchNames[0], folder + kScratchNames[1],
                     folder + kScratchNames[2], folder + kScratchNames[3],
                     folder + kScratchNames[4]};
  // All five names are of one length. A folder as long as the system allows
  // serves; one too long for the system to open a file in is refused here,
  // before any routine writes half its files.
  if (!platform::Path_Fits(next.gob0)) {
    return platform::Fail(
        platform::Error_Kind::Invalid_Value,
        platform::Temp_Folder_Described() + " is too long a path for the scratch files");
  }
  // Fixed names, shared by every process of this temporary folder: only
  // under its lock.
  if (!platform::Lock_Scratch_Folder(Lock_Path())) {
    if (!platform::Is_Folder(folder)) {
      return platform::Fail(platform::Error_Kind::Not_Found,
                            platform::Temp_Folder_Described() +
                                " does not exist; the routine needs it for its scratch files");
    }
    const platform::Failure cause = platform::Last_Failure();
    platform::Set_Error(
        platform::Temp_Folder_Described() + " cannot be used for the scratch files: " + cause.text,
        cause.kind, cause.system_code);
    return false;
  }
  paths = next;
  return true;
}

void Clear_Scratch() {
  for (const std::string* path : {&paths.gob0, &paths.gob1, &paths.gob2, &paths.lib, &paths.head}) {
    if (!path->empty()) platform::Delete_File(*path);
  }
}

void Clear_Left_Scratch() {
  for (const std::string* path : {&paths.gob0, &paths.gob1, &paths.gob2, &paths.lib, &paths.head}) {
    if (!path->empty()) platform::detail::Remove_Native(platform::Native_Path(*path));
  }
}

void Clear_Scratch_Files() {
  const std::string folder = platform::Native_Path(platform::Temp_Folder());
  for (const char* name : kScratchNames) platform::detail::Remove_Native(folder + name);
}

const Scratch_Paths& Scratch() {
  return paths;
}

bool Is_Scratch_Path(const std::string& path) {
  return !path.empty() && (path == paths.gob0 || path == paths.gob1 || path == paths.gob2 ||
                           path == paths.lib || path == paths.head);
}

std::unique_ptr<platform::Output> Open_Output(const std::string& path) {
  if (Is_Scratch_Path(path)) return std::make_unique<platform::Fresh_File_Output>(path);
  return std::make_unique<platform::Replacement_Output>(path);
}

int Write_Output(const std::string& path, const std::string& bytes) {
  auto out = Open_Output(path);
  if (!out->Ok()) return 0;
  out->Out().Write(bytes);
  return out->Commit() ? 1 : 0;
}

std::string Lock_Path() {
  return platform::Temp_Folder() + platform::kLibraryLockName;
}

}  // namespace gsl
