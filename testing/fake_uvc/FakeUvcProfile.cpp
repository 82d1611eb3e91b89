// The text form of a camera description (CameraProfile::Describe) read back.
#include "testing/fake_uvc/FakeUvcModel.h"

#include <cstdlib>
#include <map>
#include <sstream>

namespace fake_uvc {

// The first letter goes into the lowest byte, as V4L2 codes are built: YUYV gives 0x56595559. The
// casts through unsigned char keep a byte above 127 from spreading its sign. Any length but four
// gives 0, which ParseProfile takes as an error.
std::uint32_t FourCC(const std::string& t) {
    if (t.size() != 4) return 0;
    return static_cast<std::uint32_t>(static_cast<unsigned char>(t[0])) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(t[1])) << 8 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(t[2])) << 16 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(t[3])) << 24;
}

namespace {

// This also reads the step of a stepwise range, so a step of 0 is refused as well. The outputs may
// have been written even when the result is false.
bool ParseSize(const std::string& t, int* w, int* h) {
    return std::sscanf(t.c_str(), "%dx%d", w, h) == 2 && *w > 0 && *h > 0 && *w <= 16384 && *h <= 16384;
}

// The yes-or-no keys and the fields they set.
std::map<std::string, bool*> Flags(CameraProfile& s) {
    return {{"huffman", &s.huffmanTables},
            {"bridge_unit", &s.bridgeUnit},
            {"vendor_unit", &s.vendorUnit},
            {"button", &s.button},
            {"focus_auto", &s.focusAuto}};
}

}  // namespace

std::vector<std::string> SplitDescriptions(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        // The new entry is made before the line is added, so each description begins with its own
        // "camera" line. Lines ahead of the first one are dropped.
        if (line == "camera") out.emplace_back();
        if (!out.empty()) out.back() += line + "\n";
    }
    return out;
}

bool ParseProfile(const std::string& text, CameraProfile* profile, std::string* error) {
    // Parsing fills a local copy that is assigned at the very end, so a failure leaves the
    // caller's profile as it was. The formats a fresh profile may hold are cleared, so that the
    // text alone decides them.
    CameraProfile s;
    s.formats.clear();
    std::istringstream in(text);
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        // Counted before the skip below, so that error messages give the true line even after
        // blank lines and remarks.
        ++number;
        if (line.empty() || line[0] == '#' || line == "camera") continue;
        const std::size_t space = line.find(' ');
        // Without a space, find gives npos and substr takes the whole line as the key; the value
        // is then empty.
        const std::string key = line.substr(0, space);
        const std::string value = space == std::string::npos ? "" : line.substr(space + 1);
        auto fail = [&](const char* why) {
            *error = "line " + std::to_string(number) + " \"" + line + "\": " + why;
            return false;
        };
        if (key == "vendor") {
            // The ids are hexadecimal without a prefix: "1234" is 0x1234.
            s.vendorId = static_cast<std::uint16_t>(std::strtoul(value.c_str(), nullptr, 16));
        } else if (key == "product") {
            s.productId = static_cast<std::uint16_t>(std::strtoul(value.c_str(), nullptr, 16));
        } else if (key == "card") {
            s.card = value;
        } else if (key == "manufacturer") {
            s.manufacturer = value;
        } else if (key == "serial") {
            s.serial = value;
        } else if (key == "firmware") {
            s.firmware = value;
        } else if (key == "microphone") {
            s.microphone = value;
        } else if (key == "format") {
            if (!FourCC(value)) return fail("a format is four letters");
            s.formats.push_back(Format{value, {}});
        } else if (key == "size" || key == "stepwise") {
            // A size belongs to the format named last, so the order of the lines matters.
            if (s.formats.empty()) return fail("a size before any format");
            std::istringstream words(value);
            std::string word;
            Size z;
            z.fps.clear();
            words >> word;
            if (!ParseSize(word, &z.width, &z.height)) return fail("bad size");
            if (key == "stepwise") {
                // A stepwise line has the smallest size, the largest and the step before the
                // rates, as in "stepwise 160x120 1920x1080 8x8 30".
                std::string max, step;
                words >> max >> step;
                if (!ParseSize(max, &z.maxWidth, &z.maxHeight) || !ParseSize(step, &z.stepWidth, &z.stepHeight) ||
                    z.maxWidth < z.width || z.maxHeight < z.height)
                    return fail("bad stepwise range");
            }
            while (words >> word) {
                if (word == "continuous") {
                    z.continuousRate = true;
                    continue;
                }
                const int fps = std::atoi(word.c_str());
                // atoi gives 0 for a word that is no number, so this check refuses those too.
                if (fps <= 0 || fps > 240) return fail("bad frame rate");
                z.fps.push_back(fps);
            }
            // Each size ends up with at least one rate, also after "continuous" alone.
            // UsbDescriptors relies on that when it divides by the first one.
            if (z.fps.empty()) z.fps.push_back(30);
            s.formats.back().sizes.push_back(z);
        } else if (const auto flags = Flags(s); flags.count(key)) {
            *flags.at(key) = value == "1" || value == "yes" || value == "true";
        } else if (key == "turns") {
            s.turns = std::atoi(value.c_str());
        } else {
            return fail("unknown key");
        }
    }
    if (s.formats.empty()) {
        *error = "no format";
        return false;
    }
    for (const Format& f : s.formats)
        if (f.sizes.empty()) {
            *error = "format " + f.fourcc + " has no size";
            return false;
        }
    *profile = s;
    return true;
}

}  // namespace fake_uvc
