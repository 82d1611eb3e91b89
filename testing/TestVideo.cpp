#include "testing/TestVideo.h"

#include <spawn.h>
#include <sys/wait.h>

#include <vector>

extern char** environ;

namespace yp::testing {

std::string MakeTestVideo(const std::filesystem::path& path, int width, int height, int seconds) {
    const std::string source = "testsrc=duration=" + std::to_string(seconds) + ":size=" + std::to_string(width) + "x" +
                               std::to_string(height) + ":rate=10";
    std::vector<std::string> args = {"ffmpeg", "-loglevel", "error", "-nostdin", "-y",      "-f",
                                     "lavfi",  "-i",        source,  "-pix_fmt", "yuv420p", path.string()};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, "ffmpeg", nullptr, nullptr, argv.data(), environ) != 0) return {};
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return {};
    return path.string();
}

}  // namespace yp::testing
