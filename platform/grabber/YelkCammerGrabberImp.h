#pragma once
// The second grabber and video player ("Vidrel"): for now the media
// information of video files and their first frame, on the FFmpeg libraries.
#include "platform/win/WinTypes.h"

#include <cstdint>
#include <string>
#include <vector>

class CYelkCammerGrabberImp {
public:
    // notifyWindow receives the grabber's messages; the rectangle (window
    // client pixels) is where it draws. Both are unused by the file operations.
    static CYelkCammerGrabberImp* CreateSelfInstance(HWND notifyWindow, int left = 0, int top = 0, int right = 0,
                                                     int bottom = 0);
    void Release();

    // Failures are also written to this log file (the program's log otherwise).
    void SetLogFile(const std::string& path);

    // Non-zero when the file holds a readable video stream: duration in
    // milliseconds, frame width and height in pixels (each may be null).
    int GetMediaInfo(const std::string& path, int* durationMs, int* width, int* height);
    // The first decodable frame as 24-bit blue-green-red rows, top row first,
    // packed (width x 3 bytes a row). False when there is none.
    bool GetFirstFrame(const std::string& path, std::vector<std::uint8_t>& bgr, int* width, int* height);

private:
    CYelkCammerGrabberImp() = default;
    ~CYelkCammerGrabberImp() = default;
    void Log(const std::string& text) const;

    HWND m_notify = nullptr;
    int m_rect[4] = {};
    std::string m_logFile;
};
