#pragma once
// Waits on the user-interface thread that keep the windows alive.
#include "platform/win/WinTypes.h"

// Waits while windows keep painting and messages keep flowing; user input
// waits until the time is up. Off the user-interface thread a plain sleep.
void DuiWaitKeepingPaint(DWORD milliseconds);
