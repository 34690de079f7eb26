// Facility lookup: a byte search of the scenery library for the ID and a
// backward read of the name in front of it.
#include "gsl/internal/lookup.h"

#include <cstring>
#include <vector>

#include "gsl/gsl.h"
#include "gsl/internal/api.h"
#include "gsl/internal/container.h"
#include "platform/file.h"
#include "platform/path.h"

namespace gsl {

namespace {
constexpr int64_t kSearchStart = 64;  // bytes before the data area are never examined
constexpr size_t kBlock = 1 << 16;
}  // namespace

int64_t Find_Facility_ID(const std::string& library, const std::string& id) {
  if (id.empty()) return kNotFound;
  return Find_Facility_ID(platform::File::Open_Read(library), id);
}

int64_t Find_Facility_ID(const platform::File& file, const std::string& id) {
  if (id.empty() || !file.Is_Open()) return kNotFound;
  const std::string needle = id + '\0';
  // A window over the file that keeps the last needle.size() - 1 bytes of
  // the previous block, so that an occurrence across two blocks is found.
  std::string window;
  int64_t window_start = kSearchStart;
  std::vector<char> block(kBlock);
  int64_t offset = kSearchStart;
  for (;;) {
    const size_t got = file.Read_At(offset, block.data(), block.size());
    if (got == 0) return kNotFound;
    window.append(block.data(), got);
    offset += static_cast<int64_t>(got);
    const size_t at = window.find(needle);
    if (at != std::string::npos) return window_start + static_cast<int64_t>(at);
    const size_t keep = needle.size() - 1;
    if (window.size() > keep) {
      window_start += static_cast<int64_t>(window.size() - keep);
      window.erase(0, window.size() - keep);
    }
  }
}

bool Read_Facility_Name(const std::string& library, int64_t id_offset, std::string& name) {
  return Read_Facility_Name(platform::File::Open_Read(library), id_offset, name);
}

bool Read_Facility_Name(const platform::File& file, int64_t id_offset, std::string& name) {
  const int64_t last = id_offset - 3;  // the name's last character, before the ID length
  if (last < 0 || !file.Is_Open()) return false;
  const int64_t first = last - (kMaxNameRead - 1) < 0 ? 0 : last - (kMaxNameRead - 1);
  char bytes[kMaxNameRead];
  const size_t n = static_cast<size_t>(last - first + 1);
  if (file.Read_At(first, bytes, n) != n) return false;
  for (size_t i = n; i-- > 0;) {
    if (bytes[i] == '\0') {
      name.assign(bytes + i + 1, n - i - 1);
      return true;
    }
  }
  return false;
}

std::string Facility_Library_Path(const std::string& game_folder) {
  return platform::With_Trailing_Separator(game_folder) + "Global_Layer\\gsl.lib";
}

}  // namespace gsl

extern "C" {

GSL_API int GSL_Get_Facility_Name(const char* game_folder, const char* id, char* name) {
  if (!gsl::All_Given(game_folder, id, name)) return gsl::Null_Argument("GSL_Get_Facility_Name");
  return gsl::Exported("GSL_Get_Facility_Name", [&] {
    const std::string path = gsl::Facility_Library_Path(game_folder);
    if (!gsl::Check_Container(path)) return 0;
    // One open: the ID and the name are read from one version of the file.
    const platform::File library = platform::File::Open_Read(path);
    const int64_t at = gsl::Find_Facility_ID(library, id);
    if (at == gsl::kNotFound) return 0;
    std::string found;
    if (!gsl::Read_Facility_Name(library, at, found)) return 0;
    memcpy(name, found.c_str(), found.size() + 1);
    return static_cast<int>(found.size());
  });
}

}  // extern "C"
