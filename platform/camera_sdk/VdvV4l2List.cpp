// The V4L2 cameras as sysfs lists them (/sys/class/video4linux), with what
// sysfs tells of each: its USB device and ids, its button's input node, the
// sound card on the same USB device.
#include "platform/camera_sdk/LibVDV.h"
#include "platform/camera_sdk/VdvInternal.h"
#include "platform/camera_sdk/VdvModes.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/videodev2.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

namespace vdv {
namespace {

// Gives the first line without trailing blanks, and an empty string when the file is missing or
// unreadable, which callers take as no value.
std::string ReadSys(const std::string& path) {
    std::ifstream in(path);
    std::string s;
    std::getline(in, s);
    while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
    return s;
}

std::vector<std::string> Entries(const std::string& folder, const char* prefix) {
    std::vector<std::string> names;
    // A folder that does not exist gives an empty list, not an error.
    if (DIR* d = opendir(folder.c_str())) {
        while (dirent* e = readdir(d))
            if (std::strncmp(e->d_name, prefix, std::strlen(prefix)) == 0) names.emplace_back(e->d_name);
        closedir(d);
    }
    // videoN in the order of N.
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        // The names share a prefix, so a shorter one has the smaller number: video2 comes before
        // video10, which a plain text comparison would reverse.
        return a.size() != b.size() ? a.size() < b.size() : a < b;
    });
    return names;
}

std::string Resolve(const std::string& link) {
    char real[PATH_MAX];
    return realpath(link.c_str(), real) ? std::string(real) : std::string();
}

// Works on the text alone: /a/b gives /a, and /a gives an empty string, which ends the climb in
// UsbFolder.
std::string Parent(const std::string& path) { return path.substr(0, path.rfind('/')); }

// The capture-capable sound cards: (sysfs card folder, id).
std::vector<std::pair<std::string, std::string>> CaptureCards() {
    std::vector<std::pair<std::string, std::string>> cards;
    for (const std::string& card : Entries("/sys/class/sound", "card")) {
        const std::string folder = "/sys/class/sound/" + card;
        bool capture = false;
        // A PCM entry ends in c for capture or p for playback, as in pcmC0D0c.
        for (const std::string& pcm : Entries(folder, "pcmC")) capture = capture || pcm.back() == 'c';
        const std::string id = ReadSys(folder + "/id");
        if (capture && !id.empty()) cards.emplace_back(folder, id);
    }
    return cards;
}

}  // namespace

int ErrnoError(int e) {
    switch (e) {
        case EACCES:
        case EPERM:
            return VDV_ERR_ACCESS;
        case EBUSY:
            return VDV_ERR_BUSY;
        // The USB video driver reports ENOSPC when the bus has too little bandwidth left for the
        // stream.
        case ENOSPC:
            return VDV_ERR_BANDWIDTH;
        case ENODEV:
        case ENXIO:
            return VDV_ERR_LOST;
        case ENOENT:
            return VDV_ERR_NO_DEVICE;
        case ENOMEM:
            return VDV_ERR_MEMORY;
        default:
            return VDV_ERR_FAILED;
    }
}

// The sysfs folder of the USB device (with idVendor) above a video node.
std::string UsbFolder(const std::string& node) {
    const std::string base = node.substr(node.rfind('/') + 1);
    std::string dir = Resolve("/sys/class/video4linux/" + base + "/device");
    // The device link of a USB camera leads to an interface such as 1-2:1.0, which has no
    // idVendor; the device 1-2 is the folder above it. The climb looks at three levels at most.
    for (int i = 0; i < 3 && !dir.empty(); ++i) {
        if (access((dir + "/idVendor").c_str(), R_OK) == 0) return dir;
        dir = Parent(dir);
    }
    return {};
}

std::string InputNode(const std::string& node) {
    const std::string base = node.substr(node.rfind('/') + 1);
    const std::string inputs = "/sys/class/video4linux/" + base + "/device/input";
    // The first event node found is taken. An empty answer makes ScanKeyDetection report that the
    // key is unsupported.
    for (const std::string& input : Entries(inputs, "input"))
        for (const std::string& event : Entries(inputs + "/" + input, "event")) return "/dev/input/" + event;
    return {};
}

std::string SoundCardOf(const std::string& usbFolder) {
    // A card without a device link resolves to an empty path, which would otherwise match an empty
    // USB folder.
    if (usbFolder.empty()) return {};
    // Both paths come from realpath, so the same USB device gives the same text and can be
    // compared directly.
    for (const auto& [folder, id] : CaptureCards())
        if (Parent(Resolve(folder + "/device")) == usbFolder) return id;
    return {};
}

std::string SoundCardNamed(const std::string& name) {
    const std::string wanted = Lower(name);
    // The name may be the card's id or the product name of its USB device; the first card that
    // fits either wins.
    for (const auto& [folder, id] : CaptureCards())
        if (Lower(id) == wanted || Lower(ReadSys(Parent(Resolve(folder + "/device")) + "/product")) == wanted)
            return id;
    return {};
}

// Returns how many entries were filled, at most the capacity. A node that fails to open for a
// reason other than access is left out.
int EnumV4l2(VDV_DEVICE_INFO* devices, int capacity) {
    int n = 0;
    for (const std::string& base : Entries("/sys/class/video4linux", "video")) {
        if (n >= capacity) break;
        const std::string sys = "/sys/class/video4linux/" + base;
        const std::string node = "/dev/" + base;
        VDV_DEVICE_INFO info{};
        const int fd = open(node.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0) {
            v4l2_capability cap{};
            const bool ok = ioctl(fd, VIDIOC_QUERYCAP, &cap) == 0;
            close(fd);
            if (!ok) continue;
            // capabilities describes the whole device, device_caps this node alone. Without the
            // distinction a camera's metadata node would pass as a second camera.
            const unsigned caps = (cap.capabilities & V4L2_CAP_DEVICE_CAPS) ? cap.device_caps : cap.capabilities;
            if (!(caps & V4L2_CAP_VIDEO_CAPTURE)) continue;  // the metadata node, an output
            std::snprintf(info.name, sizeof info.name, "%s", reinterpret_cast<const char*>(cap.card));
        } else if (errno == EACCES || errno == EPERM) {
            // Listed all the same, so that the user hears why it will not
            // open: a driver's first node is its capture node.
            if (ReadSys(sys + "/index") != "0") continue;
            std::snprintf(info.name, sizeof info.name, "%s", ReadSys(sys + "/name").c_str());
            // The USB ids below are still filled in, as sysfs can be read without access to the
            // node.
            info.openError = VDV_ERR_ACCESS;
        } else {
            continue;
        }
        std::snprintf(info.node, sizeof info.node, "%s", node.c_str());
        const std::string usb = UsbFolder(node);
        if (!usb.empty()) {
            // sysfs writes the ids as hexadecimal digits without a prefix, hence base 16: 00ff
            // gives 255. An unreadable file gives 0.
            info.vendorId = static_cast<std::uint16_t>(std::strtoul(ReadSys(usb + "/idVendor").c_str(), nullptr, 16));
            info.productId = static_cast<std::uint16_t>(std::strtoul(ReadSys(usb + "/idProduct").c_str(), nullptr, 16));
            std::snprintf(info.usbDevice, sizeof info.usbDevice, "%s", usb.substr(usb.rfind('/') + 1).c_str());
            std::snprintf(info.microphone, sizeof info.microphone, "%s", SoundCardOf(usb).c_str());
        }
        FillPath(&info);
        devices[n++] = info;
    }
    return n;
}

// The count is the number of modes there are, so it may exceed the capacity. It is left untouched
// when the node cannot be opened.
int EnumV4l2Modes(const std::string& node, VDV_MODE* modes, int capacity, int* count) {
    const int fd = open(node.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return ErrnoError(errno);
    const ModeList list = ReadModes(fd);
    close(fd);
    *count = ListModes(list, modes, capacity);
    return VDV_OK;
}

}  // namespace vdv
