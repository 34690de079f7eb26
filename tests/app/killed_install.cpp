// The installer, ended at once at its Nth file operation as a kill or a power
// loss would end it, for the end-to-end test of recovery:
//   tarvick-install-killed N [ARGUMENTS OF THE INSTALLER...]
// Ends with platform::kKilledStatus when it was killed, else as the installer.
#include <cstdlib>

#include "app/run.h"
#include "platform/cmdline.h"
#include "platform/fault.h"

int main(int argc, char** argv) {
  platform::Record_Main_Arguments(argc, argv);
  std::vector<std::string> arguments = platform::Command_Line_Arguments();
  if (arguments.size() < 2) return 2;
  const int nth = std::atoi(arguments[1].c_str());
  arguments.erase(arguments.begin() + 1);
  platform::Set_Command_Line_Arguments(arguments);
  platform::Kill_Nth(nth);
  return Run_Installer();
}
