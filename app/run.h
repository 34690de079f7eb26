// The installer program: its command line, then the dialog; the exit code.
#pragma once

// Runs the installer on the command line that platform::Command_Line_Arguments()
// gives; returns the program's exit code (see arguments.h).
int Run_Installer();
