#pragma once
// The main program's entry: every start-up step in order, the start-up
// windows, the main window's loop as the program's main loop, the release.
// Returns the process exit code: 0 normal end, second instance, unknown
// device; -1 when a device description file cannot be copied.
int WinMain(int argc, char** argv);
