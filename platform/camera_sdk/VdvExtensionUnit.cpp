// Extension units: found by their GUID in the camera's USB descriptors
// (sysfs), queried with UVCIOC_CTRL_QUERY on the video node; by device path
// too, without opening the device's stream.
#include "platform/camera_sdk/LibVDV.h"
#include "platform/camera_sdk/VdvInternal.h"

#include <fcntl.h>
#include <linux/usb/video.h>
#include <linux/uvcvideo.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>

namespace vdv {

// Reads or sets one control of a camera's extension unit. The device list turns the caller's path
// into a node, the raw descriptors of its USB device give the unit's id, and the driver is asked
// for the control's size before the data is moved. An absent folder or unreadable file gives an
// empty descriptor list, which ends as "no such unit" and not as a failure of its own. Nothing is
// kept between queries: each one searches again and opens and closes its own file descriptor.
std::vector<unsigned char> UsbDescriptors(const std::string& usbFolder) {
    if (usbFolder.empty()) return {};
    std::ifstream in(usbFolder + "/descriptors", std::ios::binary);
    return std::vector<unsigned char>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Walks the descriptors by their first byte, the length; the second is the type. The GUID is
// compared byte for byte, so it must be in the order the descriptor stores it. A hit is between 0
// and 255, as the id is one byte.
int FindExtensionUnit(const std::vector<unsigned char>& d, const unsigned char* guid) {
    bool videoControl = false;
    for (std::size_t pos = 0; pos + 2 <= d.size();) {
        const std::size_t length = d[pos];
        // A length below 2 could stop the walk from advancing, and one past the end would read
        // outside the data; both end the search.
        if (length < 2 || pos + length > d.size()) break;
        const unsigned char type = d[pos + 1];
        if (type == 0x04 && length >= 9) {  // interface: class video, subclass control
            // The flag holds until the next interface descriptor. It is needed because streaming
            // interfaces use the same type 0x24 and subtype 0x06 for something else.
            videoControl = d[pos + 5] == 0x0E && d[pos + 6] == 0x01;
        } else if (videoControl && type == 0x24 && length >= 20 && d[pos + 2] == 0x06) {  // VC_EXTENSION_UNIT
            // The id is byte 3 and the GUID bytes 4 to 19, hence the minimum length of 20 above.
            if (std::memcmp(&d[pos + 4], guid, 16) == 0) return d[pos + 3];
        }
        pos += length;
    }
    return -1;
}

int UnitQuery(int fd, int unit, int selector, int query, unsigned char* buffer, int length) {
    std::uint16_t size = 0;
    uvc_xu_control_query q{};
    q.unit = static_cast<__u8>(unit);
    q.selector = static_cast<__u8>(selector);
    q.query = UVC_GET_LEN;
    q.size = 2;
    q.data = reinterpret_cast<__u8*>(&size);
    // The driver expects the control's exact size in a transfer, so the size is fetched first.
    if (ioctl(fd, UVCIOC_CTRL_QUERY, &q) != 0 || size == 0) return VDV_ERR_UNSUPPORTED;
    std::vector<unsigned char> data(size, 0);
    // Sizes may differ. For an 8-byte control and a 4-byte buffer, a set sends the 4 bytes and
    // four zeros, and a get returns the first 4. A longer buffer is cut on a set and zero-filled
    // on a get.
    if (query == VDV_XU_SET_CUR)
        std::memcpy(data.data(), buffer, std::min<std::size_t>(size, static_cast<std::size_t>(length)));
    q.query = static_cast<__u8>(query == VDV_XU_SET_CUR ? UVC_SET_CUR : UVC_GET_CUR);
    q.size = size;
    q.data = data.data();
    if (ioctl(fd, UVCIOC_CTRL_QUERY, &q) != 0) return VDV_ERR_FAILED;
    if (query == VDV_XU_GET_CUR) {
        std::memset(buffer, 0, static_cast<std::size_t>(length));
        std::memcpy(buffer, data.data(), std::min<std::size_t>(size, static_cast<std::size_t>(length)));
    }
    return VDV_OK;
}

}  // namespace vdv

namespace {

int V4l2UnitQuery(const std::string& node, const unsigned char* guid, int selector, int query, unsigned char* buffer,
                  int length) {
    // Searched before the node is opened, so a camera without the unit is not touched.
    const int unit = vdv::FindExtensionUnit(vdv::UsbDescriptors(vdv::UsbFolder(node)), guid);
    if (unit < 0) return VDV_ERR_UNSUPPORTED;
    const int fd = open(node.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        const int e = vdv::ErrnoError(errno);
        // Only missing permission is passed on; other open errors count as a device that is not
        // there.
        return e == VDV_ERR_ACCESS ? e : VDV_ERR_NO_DEVICE;
    }
    const int rc = vdv::UnitQuery(fd, unit, selector, query, buffer, length);
    close(fd);
    return rc;
}

}  // namespace

// Needs a buffer and a positive length for both directions, since UnitQuery casts the length to an
// unsigned size.
int VDV_QueryExtensionUnit(const char* path, const unsigned char* unitGuid, int selector, int query,
                           unsigned char* buffer, int length) {
    if (!path || !*path || !unitGuid || !buffer || length <= 0) return VDV_ERR_PARAM;
    if (query != VDV_XU_GET_CUR && query != VDV_XU_SET_CUR) return VDV_ERR_PARAM;
    std::vector<VDV_DEVICE_INFO> list(32);
    int count = 0;
    VDV_EnumDevices(list.data(), static_cast<int>(list.size()), &count);
    count = std::min(count, static_cast<int>(list.size()));
    const std::string wanted = vdv::Lower(path);
    for (int i = 0; i < count; ++i) {
        const VDV_DEVICE_INFO& d = list[static_cast<std::size_t>(i)];
        // Takes a whole path or node only, in any case; ids alone, which an open accepts, do not
        // match here.
        if (wanted != vdv::Lower(d.path) && wanted != vdv::Lower(d.node)) continue;
        return d.isVirtual ? vdv::VirtualUnitQuery(unitGuid, selector, query, buffer, length)
                           : V4l2UnitQuery(d.node, unitGuid, selector, query, buffer, length);
    }
    return VDV_ERR_NO_DEVICE;
}
