#pragma once
// Internal: the one timer thread behind window timers and timer-queue timers.
// Its callbacks run on that thread and must return quickly (mark, post,
// queue work).
#include "platform/win/WinTypes.h"

#include <cstdint>
#include <functional>

namespace yp_win_detail {

// Calls fire after dueMs, then every periodMs (0: once). Returns an id > 0.
std::uint64_t AddSchedulerTimer(DWORD dueMs, DWORD periodMs, std::function<void()> fire);
// Stops the timer; a call already under way (or just due) may still come.
void RemoveSchedulerTimer(std::uint64_t id);

}  // namespace yp_win_detail
