#pragma once
// Small test videos made by the ffmpeg program (its test pattern), and the
// sound of a video read back by it.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace yp::testing {

// An H.264 MP4 (or any container ffmpeg picks from the name) of width x
// height, seconds long at 10 frames a second; "" when ffmpeg is missing or fails.
std::string MakeTestVideo(const std::filesystem::path& path, int width, int height, int seconds = 2);
// A file of a 440 Hz tone only (the container from the name); "" as above.
std::string MakeTestTone(const std::filesystem::path& path, int seconds);
// The file's sound as 48 kHz mono signed 16-bit samples; empty when it has
// none (or ffmpeg is missing).
std::vector<std::int16_t> DecodeSound(const std::filesystem::path& path);

}  // namespace yp::testing
