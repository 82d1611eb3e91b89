#pragma once
// The error reporter's run: collect the dump and the day's logs, show the
// report window, thank the user when the report went out, clean up. Always
// returns 0.
#include <ctime>
#include <functional>
#include <string>

// commandLine: the dump's path, exactly as passed. clock: the local time
// (the system clock when empty), read once for the log names and at every
// upload for the object key.
int QuibbetMain(const std::string& commandLine, const std::function<std::tm()>& clock = {});
