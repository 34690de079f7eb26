// The parts of file_state.h that are the same on every operating system.
#include "platform/file_state.h"

namespace platform {

bool Same_File_State(const File_State& a, const File_State& b) {
  return a.kind != File_State::kMissing && a.kind == b.kind && a.volume == b.volume &&
         a.index == b.index;
}

bool Same_Version(const File_State& a, const File_State& b) {
  return Same_File_State(a, b) && a.size == b.size && a.modified == b.modified;
}

}  // namespace platform
