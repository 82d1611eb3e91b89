// Yelk Plimb, the main program.
#include "core/startup/ProgramMain.h"

int main(int argc, char** argv) { return WinMain(argc, argv); }
