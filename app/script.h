// Scripted installs: --install or --remove runs the command without a dialog,
// prints what was done (not with --quiet) and, when it failed, the plain
// message and on a second line its details on standard error.
#pragma once

#include "app/arguments.h"

// Runs the command of `arguments` (kInstall or kRemove); returns the exit
// code: 0 done, 1 failed.
int Run_Script(const Arguments& arguments);
