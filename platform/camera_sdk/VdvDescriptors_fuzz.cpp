// The extension-unit search over a USB device's raw descriptors (sysfs).
#include "platform/camera_sdk/VdvInternal.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::vector<unsigned char> d(data, data + size);
    const int unit = vdv::FindExtensionUnit(d, VDV_VENDOR_UNIT_GUID);
    if (unit > 255) __builtin_trap();
    return 0;
}
