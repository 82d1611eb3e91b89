// The rules of the main window's video playback.
#include "main_window/VideoPlayback.h"

#include <cstdio>

std::string PlayTimeText(std::int64_t seconds) {
    if (seconds < 0) seconds = 0;
    char text[32];
    // The 02 is a minimum width, so the hours can grow: 90061 seconds gives 25:01:01.
    std::snprintf(text, sizeof text, "%02lld:%02d:%02d", static_cast<long long>(seconds / 3600),
                  static_cast<int>(seconds / 60 % 60), static_cast<int>(seconds % 60));
    return text;
}

bool DropProgressRecord(std::uint8_t& tick, std::int32_t kind) {
    if (tick % 3 == 0 && kind != 2) {
        // Restarting at 1 lets the next two records through: from 0, ordinary records go drop,
        // keep, keep, drop.
        tick = 1;
        return true;
    }
    // A record of kind 2 also gets here on a multiple of 3 and still moves the counter on.
    ++tick;
    return false;
}

int PlayBarValue(std::int64_t seconds, std::int64_t duration) {
    if (duration <= 0) return 0;
    const float ratio = static_cast<float>(seconds) / static_cast<float>(duration) * 100.0f;
    // The fraction is dropped: 1 second of 3 gives 33.
    return static_cast<int>(ratio);
}

std::int64_t SeekSecondsOf(int value, int minimum, int maximum, std::int64_t duration) {
    // An empty range is refused as well, since it would divide by zero below.
    if (duration <= 0 || maximum <= minimum) return -1;
    const float seconds =
        static_cast<float>(duration) / static_cast<float>(maximum - minimum) * static_cast<float>(value);
    return static_cast<std::int64_t>(seconds);
}
