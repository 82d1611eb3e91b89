#pragma once
// Pictures, message pumping and tool runs shared by the output tests.
#include "core/JpegResolution.h"
#include "platform/win/WinMessages.h"
#include "testing/MessagePump.h"
#include "testing/TestHome.h"

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace yp::output_test {

// A JPEG file of a gradient picture; dpi 0 leaves the JFIF unit at 0.
inline std::string WriteJpeg(const std::filesystem::path& path, int w, int h, int dpi, bool grey = false) {
    cv::Mat m(h, w, grey ? CV_8UC1 : CV_8UC3);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            if (grey)
                m.at<unsigned char>(y, x) = static_cast<unsigned char>((x * 255) / std::max(1, w - 1));
            else
                m.at<cv::Vec3b>(y, x) =
                    cv::Vec3b(static_cast<unsigned char>(x % 256), static_cast<unsigned char>(y % 256),
                              static_cast<unsigned char>((x + y) % 256));
        }
    std::vector<unsigned char> bytes;
    cv::imencode(".jpg", m, bytes);
    if (dpi > 0) SetJpegDpiInBuffer(bytes, dpi);
    yp::testing::WriteFile(path, std::string(bytes.begin(), bytes.end()));
    return path.string();
}

using yp::testing::PumpMessages;

// Output of a command line (paths are the tests' own temp paths).
inline std::string RunTool(const std::string& command, int* status = nullptr) {
    std::string out;
    FILE* p = ::popen((command + " 2>&1").c_str(), "r");
    if (!p) return out;
    std::array<char, 4096> buf{};
    std::size_t n;
    while ((n = std::fread(buf.data(), 1, buf.size(), p)) > 0) out.append(buf.data(), n);
    const int rc = ::pclose(p);
    if (status) *status = rc;
    return out;
}

inline std::string Quote(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

}  // namespace yp::output_test
