// Only regular files are read: a FIFO, a device, a socket or a folder where
// a routine expects a file is refused at once, with the reason, and nothing
// is written (before, a FIFO hung the routine until someone wrote to it).
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "gsl/gsl.h"
#include "tests/support/testing.h"

#ifndef _WIN32
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "platform/path.h"
#endif

namespace ts = testing_support;

namespace {

struct Reader {
  const char* name;
  std::function<int(const ts::Folder&, const std::string& odd)> call;
};

const Reader kReaders[] = {
    {"GSL_GetGob",
     [](auto& f, auto& odd) { return GSL_GetGob("00000.gob", odd.c_str(), (f / "o").c_str()); }},
    {"GSL_AddGob",
     [](auto& f, auto& odd) {
       GSL_Create_Empty_Gob("00000.gob", (f / "lib").c_str());
       return GSL_AddGob(odd.c_str(), (f / "lib").c_str());
     }},
    {"GSL_Remove_CSV", [](auto&, auto& odd) { return GSL_Remove_CSV(odd.c_str(), "kv501"); }},
    {"GSL_Remove_QCLocation",
     [](auto&, auto& odd) { return GSL_Remove_QCLocation(odd.c_str(), "B", "kv501"); }},
    {"GSL_Add_FAC", [](auto& f, auto& odd) { return GSL_Add_FAC(f.path().c_str(), odd.c_str()); }},
    {"GSL_Lay2Gob", [](auto& f, auto& odd) { return GSL_Lay2Gob(odd.c_str(), (f / "o").c_str()); }},
    {"GSL_XML_APT", [](auto& f, auto& odd) { return GSL_XML_APT(odd.c_str(), (f / "o").c_str()); }},
    {"GSL_APT_XML (companion)",
     [](auto& f, auto& odd) {
       // The companion of the APT text "odd" is "oddX": the text is a file.
       const std::string apt = odd.substr(0, odd.size() - 1);
       ts::Write(apt, "FIN\n");
       return GSL_APT_XML(apt.c_str(), (f / "o").c_str());
     }},
};

void Expect_Refused(const Reader& reader, const ts::Folder& f, const std::string& odd) {
  SCOPED_TRACE(reader.name);
  EXPECT_EQ(reader.call(f, odd), 0);
  EXPECT_EQ(GSL_Last_Error_Code(), GSL_ERROR_CONFLICT) << GSL_Last_Error();
  EXPECT_NE(std::string(GSL_Last_Error()).find("not a file"), std::string::npos)
      << GSL_Last_Error();
  EXPECT_FALSE(ts::Exists(f / "o"));
}

}  // namespace

TEST(RegularFiles, AFolderIsNoFile) {
  for (const Reader& reader : kReaders) {
    ts::Folder f;
    ts::Make_Folder(f / "oddX");
    Expect_Refused(reader, f, f / "oddX");
  }
}

#ifdef _WIN32
TEST(RegularFiles, ADeviceNameIsNoFile) {
  for (const Reader& reader : kReaders) {
    if (std::string(reader.name).find("companion") != std::string::npos) continue;
    ts::Folder f;
    Expect_Refused(reader, f, "NUL");
  }
}
#else
TEST(RegularFiles, AFifoADeviceAndASocketAreNoFiles) {
  alarm(60);  // a reader that waits on the FIFO fails the test instead of hanging it
  for (const Reader& reader : kReaders) {
    ts::Folder f;
    const std::string fifo = f / "oddX";
    ASSERT_EQ(mkfifo(platform::Native_Path(fifo).c_str(), 0600), 0);
    Expect_Refused(reader, f, fifo);
  }
  for (const Reader& reader : kReaders) {
    if (std::string(reader.name).find("companion") != std::string::npos) continue;
    ts::Folder f;
    Expect_Refused(reader, f, "/dev/null");
  }
  for (const Reader& reader : kReaders) {
    ts::Folder f;
    const std::string socket_path = platform::Native_Path(f / "oddX");
    const int s = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(s, 0);
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    if (socket_path.size() >= sizeof address.sun_path) {
      close(s);
      GTEST_SKIP() << "the test folder's path is too long for a socket";
    }
    socket_path.copy(address.sun_path, socket_path.size());
    ASSERT_EQ(bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    Expect_Refused(reader, f, f / "oddX");
    close(s);
  }
  alarm(0);
}
#endif
