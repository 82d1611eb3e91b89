// Video files are outside input: the media information and the first frame
// must take any bytes safely (a file of them in a private folder).
#include "platform/grabber/YelkCammerGrabberImp.h"

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > (1u << 20)) return 0;
    static const std::string path = [] {
        char dir[] = "/tmp/grabber_fuzzXXXXXX";
        const char* made = mkdtemp(dir);
        return std::string(made ? made : "/tmp") + "/input.mp4";
    }();
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        if (size) std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    static CYelkCammerGrabberImp* grabber = CYelkCammerGrabberImp::CreateSelfInstance(nullptr);
    int ms = 0, w = 0, h = 0;
    if (grabber->GetMediaInfo(path, &ms, &w, &h)) {
        std::vector<std::uint8_t> bgr;
        grabber->GetFirstFrame(path, bgr, &w, &h);
    }
    return 0;
}
