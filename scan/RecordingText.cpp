/*
 * Builds the recording label by integer division, counting negative input as 0.
 */
#include "scan/RecordingText.h"

#include <cstdio>

std::string FormatRecordingProgress(std::int64_t ms, std::int64_t bytes) {
    if (ms < 0) ms = 0;
    if (bytes < 0) bytes = 0;
    char text[96];
    // 3725042 ms gives 01:02:05.042; hours are not capped at 24.
    std::snprintf(text, sizeof text, "%.02d:%02d:%.02d.%.03d (", static_cast<int>(ms / 3600000),
                  static_cast<int>(ms % 3600000 / 60000), static_cast<int>(ms % 60000 / 1000),
                  static_cast<int>(ms % 1000));
    std::string out = text;
    const std::int64_t parts[4] = {bytes / 1073741824, bytes % 1073741824 / 1048576, bytes % 1048576 / 1024,
                                   bytes % 1024};
    const char* units[4] = {"G", "M", "K", "Byte"};
    // 1049600 bytes give "1M1K", while 0 bytes leave the brackets empty.
    for (int i = 0; i < 4; ++i)
        if (parts[i] > 0) out += std::to_string(parts[i]) + units[i];
    return out + ")";
}
