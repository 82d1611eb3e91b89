#pragma once
// Internal: the state every part of the grabber shares (notify window,
// display rectangle, log, the records handed out).
#include "platform/base/LogFile.h"
#include "platform/grabber/YelkCammerGrabberImp.h"

#include <mutex>
#include <set>
#include <string>

namespace vidrel {
struct Box {
    int left = 0, top = 0, right = 0, bottom = 0;
};
}  // namespace vidrel

struct CYelkCammerGrabberImp::Shared {
    mutable std::mutex lock;
    HWND notify = nullptr;
    vidrel::Box rect{};
    std::string logFile;
    std::set<VidrelRecord*> records;
    // Opened at the first line after the path was set.
    mutable yp::base::LogFile log;

    HWND Notify() const;
    vidrel::Box Rect() const;
    // Posts to the notify window (nothing without one or without a number).
    void Post(UINT message, WPARAM wParam, LPARAM lParam) const;
    // Posts a new record; false (and nothing posted) without a window or number.
    // marker: the grabber's own note in the record (reserved[0]).
    bool PostRecord(UINT message, std::int64_t value, std::int32_t kind, std::uint64_t bytes, std::int64_t marker = 0);
    // True when the record was handed out by this grabber (it is freed;
    // *marker, when given, gets its note).
    bool Take(VidrelRecord* record, std::int64_t* marker = nullptr);
    int Outstanding() const;
    void FreeAll();
    void Log(const std::string& text) const;
};

namespace vidrel {
// Milliseconds of the monotonic clock.
std::int64_t NowMs();
}  // namespace vidrel
