// Build tool: enciphers a device description XML into the shipped format with
// the key of the installation file.
//   yp_encipher_device <install.ini> <in.xml> <out.xec>
#include "core/DeviceDescriptions.h"
#include "platform/win/WinProfile.h"

#include <cstdio>
#include <fstream>
#include <sstream>

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s <install.ini> <in.xml> <out.xec>\n", argv[0]);
        return 2;
    }
    const std::string key = GetPrivateProfileValue("Install", "DeviceFileKey", "", argv[1]);
    if (key.size() != 16) {
        std::fprintf(stderr, "%s: [Install] DeviceFileKey must be 16 characters\n", argv[1]);
        return 1;
    }
    std::ifstream in(argv[2], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "cannot read %s\n", argv[2]);
        return 1;
    }
    std::ostringstream text;
    text << in.rdbuf();
    const std::string bytes = EncipherDeviceConfig(text.str(), key);
    std::ofstream out(argv[3], std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return out ? 0 : 1;
}
