// Device description XML from outside: parsing must never crash, and every
// record respects its field limits.
#include "core/DeviceDescriptions.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    std::vector<CPublicData::DEVICE_PARAM> devices;
    ParseDeviceParam(text, devices);
    for (const auto& d : devices) {
        if (d.name.size() > 49 * 4 || d.pid.size() > 9 * 4) std::abort();
    }
    std::vector<CDeviceUILimit> rules;
    ParseDeviceUILimit(text, rules);
    for (const auto& r : rules) EvaluateDeviceUiRule(r, "A.xml", "DM18");
    DecipherDeviceConfig(text, "0123456789abcdef");
    return 0;
}
