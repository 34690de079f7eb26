// The installer's entry point: one dialog on the game folder given as the
// first argument, or on the program's own folder.
#include "app/run.h"
#include "platform/cmdline.h"

int main(int argc, char** argv) {
  platform::Record_Main_Arguments(argc, argv);
  return Run_Installer();
}
