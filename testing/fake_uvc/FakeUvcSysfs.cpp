// The camera's sysfs files and /dev nodes under the fake root, laid out as
// uvcvideo, snd-usb-audio and the input layer lay them out: the USB device
// with its ids, strings and descriptors; the video-control interface with
// the capture node, the metadata node and the button's input device; the
// sound card on the audio-control interface; the class links.
#include "testing/fake_uvc/FakeUvcModel.h"

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace fake_uvc {
namespace {

// Parent directories are made on the way, so callers may write in any order. An existing file is
// replaced. A directory that cannot be made throws.
void Put(const fs::path& p, const std::string& text) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary | std::ios::trunc) << text;
}

// A symlink at link (a path under root) to target (another one), relative
// as sysfs makes them.
void Link(const std::string& root, const std::string& link, const std::string& target) {
    const fs::path l = fs::path(root + link);
    fs::create_directories(l.parent_path());
    std::error_code ec;
    // Creating a link over an existing one fails, so a leftover is removed first. Errors of both
    // steps end up in ec and are dropped.
    fs::remove(l, ec);
    // Both paths are taken without the root, so the link holds wherever the root lies. A link
    // /sys/class/video4linux/video0 to /sys/devices/x becomes ../../devices/x.
    fs::create_directory_symlink(fs::path(target).lexically_relative(fs::path(link).parent_path()), l, ec);
}

// digits is a minimum width: Hex(0x12, 4) is "0012" and Hex(0x12, 0) is "12".
std::string Hex(unsigned v, int digits) {
    char b[16];
    std::snprintf(b, sizeof b, "%0*x", digits, v);
    return b;
}

// USB descriptors store numbers low byte first: 0x1234 becomes 34 12. Bits above the sixteenth are
// cut off.
void Le16(std::vector<unsigned char>& d, unsigned v) {
    d.push_back(static_cast<unsigned char>(v & 0xFF));
    d.push_back(static_cast<unsigned char>(v >> 8));
}

void Le32(std::vector<unsigned char>& d, unsigned v) {
    Le16(d, v & 0xFFFF);
    Le16(d, v >> 16);
}

// An extension unit: id, GUID, its source, the selectors it has (1-based).
void ExtensionUnit(std::vector<unsigned char>& d, int id, const unsigned char* guid, int source,
                   const std::vector<int>& selectors) {
    // The length byte goes in as 0 and is set at the end from this position. With the 16-byte GUID
    // and the 4-byte bitmap it comes to 29.
    const std::size_t start = d.size();
    d.insert(d.end(), {0, 0x24, 0x06, static_cast<unsigned char>(id)});
    d.insert(d.end(), guid, guid + 16);
    d.push_back(static_cast<unsigned char>(selectors.size()));
    d.insert(d.end(), {1, static_cast<unsigned char>(source), 4});
    unsigned bits = 0;
    // Selector n is bit n - 1, so 18 and 29 give 0x10020000. Selectors must lie between 1 and 32
    // to fit the bitmap.
    for (int s : selectors) bits |= 1u << (s - 1);
    Le32(d, bits);
    d.push_back(0);
    d[start] = static_cast<unsigned char>(d.size() - start);
}

// The maker's unit GUID and a bridge chip's.
constexpr unsigned char kVendorGuid[16] = {0x3d, 0x68, 0x33, 0xb4, 0x58, 0x12, 0x8c, 0x4c,
                                           0x91, 0x21, 0x3e, 0x12, 0xf6, 0x05, 0xd1, 0x5b};
constexpr unsigned char kBridgeGuid[16] = {0x94, 0x73, 0xdf, 0xdd, 0x3e, 0x97, 0x27, 0x47,
                                           0xbe, 0xd9, 0x04, 0xed, 0x64, 0x26, 0xdc, 0x67};

}  // namespace

std::vector<unsigned char> UsbDescriptors(const CameraState& c) {
    const CameraProfile& s = c.profile;
    std::vector<unsigned char> d = {18, 0x01, 0x00, 0x02, 0xEF, 0x02, 0x01, 0x40};
    Le16(d, s.vendorId);
    Le16(d, s.productId);
    d.insert(d.end(), {0x00, 0x01, 0x01, 0x02, 0x03, 0x01});
    // The configuration starts here, after the 18 bytes of the device descriptor. Its bytes 2 and
    // 3 get the total length once everything has been added.
    const std::size_t config = d.size();
    // Two video interfaces, plus two audio ones with a microphone. The number must match the
    // interface blocks appended below.
    const int interfaces = s.microphone.empty() ? 2 : 4;
    d.insert(d.end(), {9, 0x02, 0, 0, static_cast<unsigned char>(interfaces), 0x01, 0x00, 0x80, 0xFA});
    d.insert(d.end(), {8, 0x0B, 0x00, 0x02, 0x0E, 0x03, 0x00, 0x05});  // the video function
    d.insert(d.end(), {9, 0x04, 0x00, 0x00, 0x01, 0x0E, 0x01, 0x00, 0x05});
    const std::size_t header = d.size();
    d.insert(d.end(), {13, 0x24, 0x01, 0x00, 0x01, 0, 0});
    Le32(d, 48000000);
    d.insert(d.end(), {1, 1});
    // CameraState terminal 1 (auto focus and absolute focus), processing unit 2.
    d.insert(d.end(), {18, 0x24, 0x02, 1, 0x01, 0x02, 0, 0, 0, 0, 0, 0, 0, 0, 3, 0x2A, 0x00, 0x02});
    d.insert(d.end(), {11, 0x24, 0x05, 2, 1, 0, 0, 2, 0x5B, 0x17, 0});
    // last is the end of the chain so far. Each extension unit names it as its source and then
    // takes its place, and the output terminal names whatever is left: the processing unit 2 when
    // the camera has no extension unit.
    int last = 2;
    if (s.bridgeUnit) {  // a bridge chip's unit: selectors 1..30
        std::vector<int> all;
        for (int i = 1; i <= 30; ++i) all.push_back(i);
        ExtensionUnit(d, kBridgeUnit, kBridgeGuid, last, all);
        last = kBridgeUnit;
    }
    if (s.vendorUnit) {
        ExtensionUnit(d, kVendorUnit, kVendorGuid, last, {18, 29});
        last = kVendorUnit;
    }
    d.insert(d.end(), {9, 0x24, 0x03, 5, 0x01, 0x01, 0, static_cast<unsigned char>(last), 0});
    // Taken before the endpoint is added, since this length covers the class-specific block from
    // its header to the output terminal. Without extension units that is 13 + 18 + 11 + 9 = 51
    // bytes, and each unit adds 29.
    const std::size_t vcLength = d.size() - header;
    d[header + 5] = static_cast<unsigned char>(vcLength & 0xFF);
    d[header + 6] = static_cast<unsigned char>(vcLength >> 8);
    d.insert(d.end(), {7, 0x05, 0x83, 0x03, 0x10, 0x00, 0x06, 5, 0x25, 0x03, 0x10, 0x00});
    // Video streaming: its formats and frames.
    d.insert(d.end(), {9, 0x04, 0x01, 0x00, 0x00, 0x0E, 0x02, 0x00, 0x00});
    const std::size_t vs = d.size();
    d.insert(d.end(),
             {14, 0x24, 0x01, static_cast<unsigned char>(s.formats.size()), 0, 0, 0x81, 0x00, 5, 0, 0, 0, 1, 0});
    int formatIndex = 0;
    for (const Format& f : s.formats) {
        ++formatIndex;
        // Both names share the MJPEG descriptor types. Any other format is described as
        // uncompressed, with a longer descriptor that carries its code.
        const bool mjpeg = f.fourcc == "MJPG" || f.fourcc == "JPEG";
        const auto frames = static_cast<unsigned char>(f.sizes.size());
        if (mjpeg) {
            d.insert(d.end(), {11, 0x24, 0x06, static_cast<unsigned char>(formatIndex), frames, 1, 1, 0, 0, 0, 0});
        } else {
            d.insert(d.end(), {27, 0x24, 0x04, static_cast<unsigned char>(formatIndex), frames});
            const std::uint32_t code = FourCC(f.fourcc);
            // The four bytes of the code and the fixed twelve that follow form the 16-byte GUID of
            // the format.
            Le32(d, code);
            d.insert(d.end(), {0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71});
            d.insert(d.end(), {16, 1, 0, 0, 0, 0});
        }
        int frameIndex = 0;
        for (const Size& z : f.sizes) {
            // The frame's length depends on its rates: 26 bytes plus 4 for each, so three rates
            // give 38. It is therefore set after the loop.
            const std::size_t start = d.size();
            d.insert(d.end(), {0, 0x24, static_cast<unsigned char>(mjpeg ? 0x07 : 0x05),
                               static_cast<unsigned char>(++frameIndex), 0});
            Le16(d, static_cast<unsigned>(z.width));
            Le16(d, static_cast<unsigned>(z.height));
            Le32(d, static_cast<unsigned>(z.width * z.height * 16 * 15));
            Le32(d, static_cast<unsigned>(z.width * z.height * 16 * z.fps.front()));
            Le32(d, static_cast<unsigned>(z.width * z.height * 2));
            // Frame intervals are in units of 100 ns, so 30 frames a second give 333333. The first
            // rate listed serves as the default.
            Le32(d, static_cast<unsigned>(10000000 / z.fps.front()));
            d.push_back(static_cast<unsigned char>(z.fps.size()));
            for (int fps : z.fps) Le32(d, static_cast<unsigned>(10000000 / fps));
            d[start] = static_cast<unsigned char>(d.size() - start);
        }
    }
    // Again measured before the next interface descriptor, which is not part of the streaming
    // block.
    const std::size_t vsLength = d.size() - vs;
    d[vs + 4] = static_cast<unsigned char>(vsLength & 0xFF);
    d[vs + 5] = static_cast<unsigned char>(vsLength >> 8);
    // Alternate setting 0 above has no endpoint; this setting 1 brings the one that carries the
    // video, with the address 0x81 that the streaming header names.
    d.insert(d.end(), {9, 0x04, 0x01, 0x01, 0x01, 0x0E, 0x02, 0x00, 0x00, 7, 0x05, 0x81, 0x05, 0x00, 0x14, 0x01});
    if (!s.microphone.empty()) {  // the microphone's audio function
        d.insert(d.end(), {8, 0x0B, 0x02, 0x02, 0x01, 0x02, 0x00, 0x00});
        d.insert(d.end(), {9, 0x04, 0x02, 0x00, 0x00, 0x01, 0x01, 0x00, 0x00});
        d.insert(d.end(), {9, 0x24, 0x01, 0x00, 0x01, 0x26, 0x00, 0x01, 0x03});
        d.insert(d.end(), {12, 0x24, 0x02, 1, 0x01, 0x02, 0, 1, 0, 0, 0, 0});
        d.insert(d.end(), {9, 0x24, 0x03, 3, 0x01, 0x01, 0, 1, 0});
        d.insert(d.end(), {9, 0x04, 0x03, 0x00, 0x00, 0x01, 0x02, 0x00, 0x00});
        d.insert(d.end(), {9, 0x04, 0x03, 0x01, 0x01, 0x01, 0x02, 0x00, 0x00});
        d.insert(d.end(), {9, 0x05, 0x84, 0x05, 0x64, 0x00, 0x04, 0x00, 0x00});
    }
    // The total runs from the configuration descriptor itself to the last byte, audio included, so
    // it has to come after all appends.
    const std::size_t total = d.size() - config;
    d[config + 2] = static_cast<unsigned char>(total & 0xFF);
    d[config + 3] = static_cast<unsigned char>(total >> 8);
    return d;
}

void WriteSysfs(const std::string& root, const CameraState& c) {
    const CameraProfile& s = c.profile;
    const std::string usb = c.usbDir;
    // Interface 0 of the device, such as "1-3:1.0" for port "1-3". These paths leave out the root:
    // Put gets it in front, while Link adds it by itself.
    const std::string vc = usb + "/" + c.port + ":1.0";
    Put(root + usb + "/idVendor", Hex(s.vendorId, 4) + "\n");
    Put(root + usb + "/idProduct", Hex(s.productId, 4) + "\n");
    Put(root + usb + "/manufacturer", s.manufacturer + "\n");
    Put(root + usb + "/product", s.card + "\n");
    Put(root + usb + "/serial", s.serial + "\n");
    Put(root + usb + "/busnum", "1\n");
    Put(root + usb + "/devnum", std::to_string(c.devnum) + "\n");
    Put(root + usb + "/speed", "480\n");
    Put(root + usb + "/bDeviceClass", "ef\n");
    const std::vector<unsigned char> d = UsbDescriptors(c);
    // Built from a range and not from a C string, because the descriptors contain zero bytes that
    // would end it early.
    Put(root + usb + "/descriptors", std::string(d.begin(), d.end()));
    // The ids are unpadded here, unlike in idVendor and idProduct.
    Put(root + usb + "/uevent", "DEVTYPE=usb_device\nPRODUCT=" + Hex(s.vendorId, 0) + "/" + Hex(s.productId, 0) +
                                    "/100\nBUSNUM=001\nDEVNUM=" + std::to_string(c.devnum) + "\n");
    // The driver directories exist before the interfaces link to them, so that resolving a driver
    // link finds its target.
    fs::create_directories(root + "/sys/bus/usb/drivers/uvcvideo");
    fs::create_directories(root + "/sys/bus/usb/drivers/snd-usb-audio");
    auto iface = [&](const std::string& name, const char* cls, const char* sub, const char* number,
                     const char* driver) {
        const std::string dir = usb + "/" + c.port + ":1." + name;
        Put(root + dir + "/bInterfaceClass", std::string(cls) + "\n");
        Put(root + dir + "/bInterfaceSubClass", std::string(sub) + "\n");
        Put(root + dir + "/bInterfaceNumber", std::string(number) + "\n");
        Put(root + dir + "/uevent", std::string("DEVTYPE=usb_interface\nDRIVER=") + driver + "\n");
        Link(root, dir + "/driver", std::string("/sys/bus/usb/drivers/") + driver);
    };
    iface("0", "0e", "01", "00", "uvcvideo");
    iface("1", "0e", "02", "01", "uvcvideo");
    // Both nodes sit on the control interface and carry the same name; the index file, 0 or 1,
    // tells the capture node from the metadata node.
    for (const auto& [index, meta] : {std::pair{c.videoIndex, false}, std::pair{c.metaIndex, true}}) {
        const std::string name = "video" + std::to_string(index);
        const std::string dir = vc + "/video4linux/" + name;
        Put(root + dir + "/name", s.card + "\n");
        Put(root + dir + "/index", meta ? "1\n" : "0\n");
        Put(root + dir + "/dev", "81:" + std::to_string(index) + "\n");
        Put(root + dir + "/uevent",
            "MAJOR=81\nMINOR=" + std::to_string(index) + "\nDEVNAME=" + name + "\nOF_NAME=" + name + "\n");
        // The way back from a node to its USB interface, for code that starts at the class link
        // and walks up to the device.
        Link(root, dir + "/device", vc);
        Link(root, "/sys/class/video4linux/" + name, dir);
        Link(root, "/sys/dev/char/81:" + std::to_string(index), dir);
        // An empty file is enough for listings and access checks. Opens are offered to Fake::Open
        // first, and the stat wrappers report it as a device.
        Put(root + "/dev/" + name, "");
    }
    if (s.button) {
        const std::string input = vc + "/input/input" + std::to_string(c.inputIndex);
        const std::string event = input + "/event" + std::to_string(c.eventIndex);
        Put(root + input + "/name", s.card + "\n");
        // The bus part of the port is cut off: "1-3" leaves "3". The port must have at least two
        // characters, or substr throws.
        Put(root + input + "/phys", "usb-0000:00:14.0-" + c.port.substr(2) + "/button\n");
        // The words are 64 bits wide with the highest first, so 100000 is bit 20 of the fourth
        // word, key code 3 * 64 + 20 = 212.
        Put(root + input + "/capabilities/key", "100000 0 0 0\n");
        Put(root + input + "/capabilities/ev", "3\n");
        Link(root, input + "/device", vc);
        Put(root + event + "/dev", "13:" + std::to_string(64 + c.eventIndex) + "\n");
        Put(root + event + "/uevent", "MAJOR=13\nMINOR=" + std::to_string(64 + c.eventIndex) + "\nDEVNAME=input/event" +
                                          std::to_string(c.eventIndex) + "\n");
        Link(root, event + "/device", input);
        Link(root, "/sys/class/input/input" + std::to_string(c.inputIndex), input);
        Link(root, "/sys/class/input/event" + std::to_string(c.eventIndex), event);
        Put(root + "/dev/input/event" + std::to_string(c.eventIndex), "");
    }
    if (!s.microphone.empty()) {
        iface("2", "01", "01", "02", "snd-usb-audio");
        iface("3", "01", "02", "03", "snd-usb-audio");
        const std::string card = usb + "/" + c.port + ":1.2/sound/card" + std::to_string(c.cardIndex);
        Put(root + card + "/id", s.microphone + "\n");
        Put(root + card + "/number", std::to_string(c.cardIndex) + "\n");
        Link(root, card + "/device", usb + "/" + c.port + ":1.2");
        const std::string pcm = card + "/pcmC" + std::to_string(c.cardIndex) + "D0c";
        // Each card has a block of 32 minors, so card 1 gets 32 + 24 = 56.
        Put(root + pcm + "/dev", "116:" + std::to_string(c.cardIndex * 32 + 24) + "\n");
        Link(root, "/sys/class/sound/card" + std::to_string(c.cardIndex), card);
    }
}

void RemoveSysfs(const std::string& root, const CameraState& c) {
    // Errors are collected and ignored, so an entry that is already gone does not stop the rest of
    // the removal.
    std::error_code ec;
    for (int index : {c.videoIndex, c.metaIndex}) {
        // The class links and /dev files lie outside the device's directory and have to go by
        // name. Left behind, the links would point at nothing and listings would still show the
        // camera.
        fs::remove(root + "/sys/class/video4linux/video" + std::to_string(index), ec);
        fs::remove(root + "/sys/dev/char/81:" + std::to_string(index), ec);
        fs::remove(root + "/dev/video" + std::to_string(index), ec);
    }
    // The same conditions as in WriteSysfs, since the input and card entries exist just for
    // cameras with those parts.
    if (c.profile.button) {
        fs::remove(root + "/sys/class/input/input" + std::to_string(c.inputIndex), ec);
        fs::remove(root + "/sys/class/input/event" + std::to_string(c.eventIndex), ec);
        fs::remove(root + "/dev/input/event" + std::to_string(c.eventIndex), ec);
    }
    if (!c.profile.microphone.empty()) fs::remove(root + "/sys/class/sound/card" + std::to_string(c.cardIndex), ec);
    // remove_all deletes links without following them, so the driver directories that other
    // cameras share stay in place.
    fs::remove_all(root + c.usbDir, ec);
}

}  // namespace fake_uvc
