/*
 * Finds the current camera among the system's capture devices and talks to its extension unit by
 * device path. The focus and firmware calls each build a new CaptureDeviceList, which copies the
 * global pid and path at that moment, enumerates the devices again and hands the path it finds to
 * the Get or Set wrapper. No path or handle is kept between calls, so a replug or a change of the
 * current device takes effect on the next call.
 */
#include "scan/CaptureDeviceList.h"

#include "core/CurrentDevice.h"
#include "core/Globals.h"
#include "core/LogWriter.h"
#include "core/PublicData.h"
#include "platform/camera_sdk/LibVDV.h"
#include "platform/win/WinSystem.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <vector>

namespace {

std::string Lower(std::string s) {
    // std::tolower is undefined for negative values other than EOF, so bytes above 0x7F must pass
    // through unsigned char.
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::vector<std::string> DevicePaths() {
    std::vector<VDV_DEVICE_INFO> devices(32);
    int count = 0;
    // A failed enumeration gives the same empty list as no devices, so callers report both as
    // camera not found.
    if (VDV_EnumDevices(devices.data(), static_cast<int>(devices.size()), &count) != VDV_OK) return {};
    std::vector<std::string> paths;
    // The second bound keeps the loop inside the 32 entries even if count is larger.
    for (int i = 0; i < count && i < static_cast<int>(devices.size()); ++i)
        paths.push_back(devices[static_cast<std::size_t>(i)].path);
    return paths;
}

bool Contains(const std::string& path, const std::string& key) {
    // find("") succeeds at position 0, so without the empty check an unset key would match the
    // first device.
    return !key.empty() && Lower(path).find(Lower(key)) != std::string::npos;
}

}  // namespace

// The current device's path while it is the one g_strDevicePid names.
CaptureDeviceList::CaptureDeviceList()
    : m_strKey(g_strDevicePid),
      m_strPath(g_currentDevice.record.pid == g_strDevicePid ? g_currentDevice.path : std::string()) {}

bool CaptureDeviceList::FindAndBind(std::string* path) {
    if (!path) return false;
    path->clear();
    const std::vector<std::string> paths = DevicePaths();
    if (!m_strPath.empty()) {
        // That camera, or after a replug one of the same ids under another node.
        const std::string ids = m_strPath.substr(0, m_strPath.rfind('#') + 1);
        // The exact pass covers all paths before the prefix pass starts, so a twin camera listed
        // earlier cannot win over the camera itself. For "usb#vid_1209&pid_ca30#virtual" the
        // prefix is "usb#vid_1209&pid_ca30#".
        for (const bool exact : {true, false})
            for (const std::string& candidate : paths)
                if (exact ? candidate == m_strPath : candidate.rfind(ids, 0) == 0) {
                    *path = candidate;
                    return true;
                }
        // With a known path the key is not tried, so a different camera is not bound in its place.
        return false;
    }
    for (const std::string& p : paths) {
        if (!Contains(p, m_strKey)) continue;
        *path = p;
        return true;
    }
    return false;
}

bool CaptureDeviceList::HasConfiguredDevice() const {
    for (const std::string& p : DevicePaths()) {
        for (const CPublicData::DEVICE_PARAM& d : g_vecDeviceParams)
            if (Contains(p, d.pid)) return true;
        // A camera the list does not describe has the record made from it.
        if (!IsListedDevice() && p == m_strPath) return true;
    }
    return false;
}

int GetExtensionUnitProperty(const std::string& devicePath, int propertyId, unsigned char* buffer, int length) {
    return VDV_QueryExtensionUnit(devicePath.c_str(), VDV_VENDOR_UNIT_GUID, propertyId, VDV_XU_GET_CUR, buffer, length);
}

int SetExtensionUnitProperty(const std::string& devicePath, int propertyId, unsigned char* buffer, int length) {
    return VDV_QueryExtensionUnit(devicePath.c_str(), VDV_VENDOR_UNIT_GUID, propertyId, VDV_XU_SET_CUR, buffer, length);
}

bool IsCameraConnected() {
    std::string path;
    // Both tests must pass: finding the camera is not enough when no device on the system is
    // configured.
    if (!CaptureDeviceList().FindAndBind(&path)) return false;
    return CaptureDeviceList().HasConfiguredDevice();
}

int GetDeviceFocusInfo(int* type, int* position, int* state) {
    std::string path;
    if (!CaptureDeviceList().FindAndBind(&path)) {
        LOG_ERROR("Can not Connect to Device");
        return 1;
    }
    // The reply overwrites this buffer, so the command bytes are set anew on each call.
    unsigned char buffer[6] = {0x7A, 0x21, 0, 0, 0, 0xA7};
    if (GetExtensionUnitProperty(path, kPropertyFocus, buffer, sizeof buffer) != VDV_OK) {
        LOG_ERROR("Failure: Send CMD To FW For GetDeviceFocusState");
        return 3;
    }
    // Callers may pass null for a value they do not need.
    if (type) *type = buffer[2];
    if (position) *position = buffer[3];
    if (state) *state = buffer[4];
    LOG_INFO("GetDeviceFocusState, nType= %d, nPosition= %d, nState= %d", buffer[2], buffer[3], buffer[4]);
    return 0;
}

int SetDeviceFocusMode(int type, int position) {
    std::string path;
    if (!CaptureDeviceList().FindAndBind(&path)) {
        LOG_ERROR("Can not Connect to Device");
        return 1;
    }
    // Each value travels as one byte and the casts keep the low 8 bits, so type and position must
    // lie in 0 to 255.
    unsigned char buffer[6] = {0x7A, 0x21, static_cast<unsigned char>(type), static_cast<unsigned char>(position),
                               0,    0xA7};
    if (SetExtensionUnitProperty(path, kPropertyFocus, buffer, sizeof buffer) != VDV_OK) {
        LOG_ERROR("Failure: Send CMD To FW For SetDeviceFocusMode");
        return 3;
    }
    LOG_INFO("SetDeviceFocusMode OK, nType= %d, nPosition= %d", type, position);
    return 0;
}

int ReadFwVersionOnDevice(char text[64]) {
    std::string path;
    if (!CaptureDeviceList().FindAndBind(&path)) return 2;
    unsigned char buffer[64] = {0x7A, 0x10};
    if (GetExtensionUnitProperty(path, kPropertyFirmware, buffer, sizeof buffer) != VDV_OK) return 1;
    std::memset(text, 0, 64);
    // Bytes 2 to 63 of the reply fill text 0 to 61, and the terminator follows at 62. On the error
    // returns above text is left untouched.
    std::memcpy(text, buffer + 2, 62);
    text[62] = 0;
    return 0;
}

std::string StripFirmwareQuotes(const std::string& text) {
    // The size check keeps a lone quote from serving as both opening and closing one.
    if (text.size() >= 2 && text.front() == '"' && text.find_last_of('"') == text.size() - 1)
        return text.substr(1, text.size() - 2);
    return text;
}

int ReadFwVersion(std::string& text) {
    CoInitialize(nullptr);
    char buffer[64] = {};
    const int ret = ReadFwVersionOnDevice(buffer);
    if (ret != 0) {
        LOG_ERROR("ReadFwVersionOnDevice Failed,nRet = %d", ret);
    } else {
        text = StripFirmwareQuotes(buffer);
    }
    // Success and failure both come through here, so the call pairs with CoInitialize above.
    CoUninitialize();
    return ret;
}
