#include "package/profile.h"

#include "package/package.h"
#include "platform/format.h"
#include "platform/text.h"

namespace package {

namespace {
constexpr char kMagic[] = "tarvick package profile 1";

bool Is_Key(const std::string& s) {
  return s.size() == 16 && s.find_first_not_of("0123456789abcdef") == std::string::npos;
}
}  // namespace

std::string Profile_Path(const std::string& name) {
  return std::string(kProfilesFolder) + "\\" + name + ".txt";
}

std::string Profile_Text(const Profile& profile) {
  std::string text = std::string(kMagic) + "\r\n";
  for (const Profile_Entry& e : profile.packages) {
    text += "package " + e.key + " " + e.name + "\r\n  version " + e.version + "\r\n";
  }
  return text + "end\r\n";
}

bool Parse_Profile(const std::string& text, const std::string& file, Profile& profile,
                   std::string& error) {
  const std::vector<std::string> lines = platform::Split_Lines(text);
  size_t i = 0;
  auto fail = [&](const std::string& reason) {
    error = platform::Format("the profile %s is damaged (line %zu: %s)", file.c_str(), i + 1,
                             reason.c_str());
    return false;
  };
  if (lines.empty() || lines[0] != kMagic) return fail("not a profile");
  Profile read;
  for (i = 1; i < lines.size() && lines[i] != "end"; ++i) {
    const std::string& line = lines[i];
    Profile_Entry e;
    if (line.compare(0, 8, "package ") != 0 || line.size() < 26 || line[24] != ' ' ||
        !Is_Key(line.substr(8, 16)) || !Valid_Package_Name(line.substr(25))) {
      return fail("expected \"package KEY NAME\"");
    }
    e.key = line.substr(8, 16);
    e.name = line.substr(25);
    for (const Profile_Entry& other : read.packages) {
      if (Same_Name(other.name, e.name)) return fail("the package " + e.name + " is listed twice");
    }
    ++i;
    if (i >= lines.size() || lines[i].compare(0, 10, "  version ") != 0 || lines[i].size() == 10) {
      return fail("expected \"  version VERSION\"");
    }
    e.version = lines[i].substr(10);
    read.packages.push_back(e);
  }
  if (i >= lines.size()) return fail("expected \"end\"");
  for (++i; i < lines.size(); ++i) {
    if (!lines[i].empty()) return fail("text after \"end\"");
  }
  profile = read;
  return true;
}

}  // namespace package
