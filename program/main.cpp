// Yelk Plimb, the main program.
#include "program/ProgramMain.h"

int main(int argc, char** argv) { return WinMain(argc, argv); }
