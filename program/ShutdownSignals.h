#pragma once
// SIGTERM and SIGHUP (a desktop logout, `kill`) end the program the way its
// close button does: the handler only wakes the user-interface thread, which
// runs onSignal from its loop. Call once, after the QApplication exists.
#include <functional>

void WatchShutdownSignals(std::function<void()> onSignal);
