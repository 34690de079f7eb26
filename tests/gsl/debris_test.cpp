// Each kind of command killed at 50 points of its run, then one command of
// another kind (a read-only one included): afterwards not a byte of debris
// is left, neither in the game folder nor in the temporary folder.
#include "platform/debris.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "gsl/gsl.h"
#include "platform/fault.h"
#include "platform/file.h"
#include "platform/folder.h"
#include "tests/support/testing.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace ts = testing_support;
namespace fs = std::filesystem;

namespace {

// The spread of the kill points below divides by this number less one, so it must be at least 2.
constexpr int kKills = 50;

const std::string kRecord =
    "Netherlands\nWesterhoek\nWesterhoek\nkv701\n\nairbase_grass_1\n1\n1\n52.2800\n4.7800\n"
    "0\n0\nCFS3Europe\n";

// Joined without a separator, so the game folder passed in must already end in one.
std::string Lib(const std::string& game) {
  return game + "global_layer\\gsl.lib";
}
std::string Csv(const std::string& game) {
  return game + "global_layer\\global_layer.csv";
}

// A command killed: its game folder, and a folder of inputs beside it.
using Command = std::function<int(const std::string& game, const std::string& inputs)>;

struct Kind {
  const char* name;
  Command run;
};

// A command is named to the child process by its position in this list. On Windows the child
// builds the list anew, which works because it is the same program with the same order. A command
// must return more than 0 when it succeeds, as the test demands of the unkilled run.
const std::vector<Kind>& Kinds() {
  static const std::vector<Kind> kinds = {
      {"a library edit",
       [](auto& g, auto&) {
         return GSL_Add_Facility(Lib(g).c_str(), "hangar_1", "kv509", 54.6251, -5.8626, 3, 90);
       }},
      {"a table edit",
       [](auto& g, auto&) {
         return GSL_Add_CSV(Csv(g).c_str(), "hangar_1", "Spain", "Leon", "Leon", "le1", 42.6, -5.6,
                            800, 0);
       }},
      {"a batch",
       [](auto& g, auto& in) { return GSL_Merge((in + "pack.lib").c_str(), Lib(g).c_str()); }},
      {"the FAC driver",
       [](auto& g, auto& in) { return GSL_Add_FAC(g.c_str(), (in + "record.fac").c_str()); }},
      // As a dry run works: a private scratch folder in the temporary
      // folder holding a copy of the library.
      {"a dry run",
       [](auto& g, auto&) {
         std::string folder;
         if (!platform::Make_Owned_Folder(ts::Temp_Folder(), "gsl-dry-run-", folder)) return 0;
         const bool copied = platform::Copy_File(Lib(g), folder + "gsl.lib");
         // Runs whether or not the copy succeeded. A scratch folder left by a killed run is
         // therefore debris that the next command has to clear.
         platform::Remove_Tree(folder);
         return copied ? 1 : 0;
       }},
  };
  return kinds;
}

// The next command, one of several kinds.
const std::vector<std::pair<const char*, Command>>& Next_Commands() {
  // The test takes these in turn by the number of the kill and ignores their results: what counts
  // is the state they leave, not whether they succeed.
  static const std::vector<std::pair<const char*, Command>> next = {
      {"a lookup (read-only)",
       [](auto& g, auto&) {
         char name[64];
         return GSL_Get_Facility_Name(g.c_str(), "kv501", name);
       }},
      {"an extraction (read-only)",
       [](auto& g, auto& in) {
         const int result = GSL_GetGob("2e3ee.gob", Lib(g).c_str(), (in + "tile.gob").c_str());
         // The inputs folder is not rebuilt between kills, so the extracted tile is taken away
         // here.
         platform::Delete_File(in + "tile.gob");
         return result;
       }},
      {"an edit of another file",
       [](auto& g, auto&) { return GSL_Remove_CSV(Csv(g).c_str(), "zz9"); }},
  };
  return next;
}

// Every file below a folder, by its relative name, with its size.
std::map<std::string, uintmax_t> Everything(const std::string& folder) {
  // Folders are listed too, with size 0, so a leftover empty folder also counts as debris.
  std::map<std::string, uintmax_t> files;
  const fs::path root(folder.substr(0, folder.size() - 1));
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    files[fs::relative(entry.path(), root).generic_string()] =
        entry.is_regular_file() ? entry.file_size() : 0;
  }
  return files;
}

#ifdef _WIN32
// When this variable is set, the program takes the part of the child: the initializer below runs
// before main, carries out one command and exits, so no test starts there.
constexpr char kChildVariable[] = "GSL_TEST_KILLED_COMMAND";
// The child's part: "<kind> <k>|<game>|<inputs>".
const bool child_role = [] {
  char text[2 * MAX_PATH + 64];
  const DWORD n = GetEnvironmentVariableA(kChildVariable, text, sizeof text);
  if (n == 0 || n >= sizeof text) return false;
  const std::string value(text, n);
  // For "3 17|G|I" the bars are at 4 and 6: sscanf stops at the first and reads kind 3 and k 17,
  // the game is "G" and the inputs are "I".
  const size_t bar = value.find('|'), second = value.find('|', bar + 1);
  int kind = 0, k = 0;
  if (sscanf(value.c_str(), "%d %d", &kind, &k) != 2) ExitProcess(2);
  // Armed right before the command, so that k counts the command's own operations, as the trace in
  // the test does. Getting as far as the exit with 0 means the k-th operation never came.
  platform::Kill_Nth(k);
  Kinds()[kind].run(value.substr(bar + 1, second - bar - 1), value.substr(second + 1));
  ExitProcess(0);
}();
#endif

// Runs kind `kind` in a child process ended at its k-th operation; true
// when it was ended there.
bool Run_Killed(size_t kind, int k, const std::string& game, const std::string& inputs) {
#ifdef _WIN32
  // A bar cannot occur in a Windows file name, so it parts the two paths without doubt.
  const std::string value =
      std::to_string(kind) + " " + std::to_string(k) + "|" + game + "|" + inputs;
  return ts::Wait_Self(ts::Start_Self(kChildVariable, value)) == platform::kKilledStatus;
#else
  const pid_t child = fork();
  if (child == 0) {
    platform::Kill_Nth(k);
    Kinds()[kind].run(game, inputs);
    // Leaves without running the exit handlers or flushing the buffered output that the child
    // inherited from the test program.
    _exit(0);
  }
  int status = 0;
  // A child ended by a signal, as in a crash, is not a planned kill and gives false.
  if (waitpid(child, &status, 0) != child || !WIFEXITED(status)) return false;
  return WEXITSTATUS(status) == platform::kKilledStatus;
#endif
}

}  // namespace

TEST(Debris, NoCommandKilledLeavesAByteBehindTheNextCommand) {
  ts::Folder inputs, pristine, game;
  ts::Make_Folder(pristine / "global_layer");
  ts::Write(pristine / "qclocations.xml",
            "<Locations>\r\n\t<Country Name=\"Spain\">\r\n\t</Country>\r\n</Locations>\r\n");
  ts::Write(pristine / "global_layer\\global_layer.csv", "type,style,id\r\n");
  ASSERT_EQ(GSL_Create_Empty_Gob("00000.gob", Lib(pristine.path()).c_str()), 1);
  ASSERT_EQ(GSL_Add_Facility(Lib(pristine.path()).c_str(), "airbase_triple_1", "kv501", 54.625,
                             -5.8625, 30, 270),
            1);
  ASSERT_EQ(GSL_Create_Empty_Gob("0c3d4.gob", (inputs / "pack.lib").c_str()), 1);
  ts::Write(inputs / "record.fac", kRecord);
  const auto layout = Everything(pristine.path());
  const auto reset = [&] {
    // The old folder goes first: copying over it would keep what an earlier round left and blame
    // it on the wrong kill.
    const fs::path to(game.path().substr(0, game.path().size() - 1));
    fs::remove_all(to);
    fs::copy(fs::path(pristine.path().substr(0, pristine.path().size() - 1)), to,
             fs::copy_options::recursive);
  };
  for (size_t kind = 0; kind < Kinds().size(); ++kind) {
    SCOPED_TRACE(Kinds()[kind].name);
    // The operations of one whole run, over which the kills are spread.
    reset();
    platform::Start_Trace();
    // Has to succeed, since a run that gave up early would leave a short trace and the kills would
    // miss the later operations.
    ASSERT_GT(Kinds()[kind].run(game.path(), inputs.path()), 0) << GSL_Last_Error();
    const int operations = static_cast<int>(platform::Take_Trace().size());
    ASSERT_GT(operations, 1);
    int killed = 0;
    for (int i = 0; i < kKills; ++i) {
      // Runs evenly from the first operation to the last: with 99 operations, i = 0 gives 1, i = 1
      // gives 3 and i = 49 gives 99. With fewer than 50 operations some points repeat.
      const int k = 1 + i * (operations - 1) / (kKills - 1);
      reset();
      killed += Run_Killed(kind, k, game.path(), inputs.path());
      const auto& [next_name, next] =
          Next_Commands()[static_cast<size_t>(i) % Next_Commands().size()];
      next(game.path(), inputs.path());
      const auto now = Everything(game.path());
      std::string names;
      for (const auto& [name, size] : now) names += name + " (" + std::to_string(size) + ") ";
      // Only the number of entries is compared, because the killed edit may or may not have taken
      // effect and sizes may rightly differ. Names and sizes serve the message.
      ASSERT_EQ(now.size(), layout.size())
          << names << "debris in the game folder after a kill at operation " << k << " and "
          << next_name;
      ASSERT_EQ(ts::List(ts::Temp_Folder()), std::vector<std::string>{})
          << "debris in the temporary folder after a kill at operation " << k << " and "
          << next_name;
    }
    // A child that finished its command unharmed would make the checks above pass without proving
    // anything, so each kill must have struck.
    EXPECT_EQ(killed, kKills);
  }
}
