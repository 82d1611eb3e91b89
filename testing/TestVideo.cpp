/*
 * Runs ffmpeg as a child process to generate test clips and to turn a file's sound into samples.
 * All three public functions build an argument list and go through RunFfmpeg, which waits for the
 * exit and reports success as the output path and failure as an empty string.
 */
#include "testing/TestVideo.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

extern char** environ;

namespace yp::testing {

namespace {

// The argument list is a copy of its own because argv points into its strings, which must live
// until the spawn.
std::string RunFfmpeg(std::vector<std::string> args, const std::filesystem::path& path) {
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, "ffmpeg", nullptr, nullptr, argv.data(), environ) != 0) return {};
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return {};
    return path.string();
}

}  // namespace

std::string MakeTestVideo(const std::filesystem::path& path, int width, int height, int seconds) {
    const std::string source = "testsrc=duration=" + std::to_string(seconds) + ":size=" + std::to_string(width) + "x" +
                               std::to_string(height) + ":rate=10";
    // The x264 encoder refuses odd widths or heights with yuv420p, so MP4 callers should pass even
    // ones.
    return RunFfmpeg({"ffmpeg", "-loglevel", "error", "-nostdin", "-y", "-f", "lavfi", "-i", source, "-pix_fmt",
                      "yuv420p", path.string()},
                     path);
}

std::string MakeTestTone(const std::filesystem::path& path, int seconds) {
    const std::string source = "sine=frequency=440:duration=" + std::to_string(seconds);
    return RunFfmpeg({"ffmpeg", "-loglevel", "error", "-nostdin", "-y", "-f", "lavfi", "-i", source, path.string()},
                     path);
}

std::vector<std::int16_t> DecodeSound(const std::filesystem::path& path) {
    // The samples pass through a file beside the input, "clip.mp4.s16" for "clip.mp4", so that
    // folder must be writable.
    const std::filesystem::path raw = path.string() + ".s16";
    if (RunFfmpeg({"ffmpeg", "-loglevel", "quiet", "-nostdin", "-y", "-i", path.string(), "-vn", "-f", "s16le", "-ac",
                   "1", "-ar", "48000", raw.string()},
                  raw)
            .empty())
        return {};
    std::ifstream in(raw, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::filesystem::remove(raw);
    // Two bytes make one sample; the division drops an odd last byte.
    std::vector<std::int16_t> samples(bytes.size() / 2);
    std::memcpy(samples.data(), bytes.data(), samples.size() * 2);  // little-endian, as the host
    return samples;
}

}  // namespace yp::testing
