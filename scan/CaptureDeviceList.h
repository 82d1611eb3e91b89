#pragma once
// The current camera among the system's capture devices, and its focus and
// firmware through the maker's extension unit, next to the camera library
// (the queries leave its stream alone).
#include <string>

// Extension-unit commands of the maker's cameras.
inline constexpr int kPropertyFocus = 18;     // 6 bytes: 7A 21 type position state A7
inline constexpr int kPropertyFirmware = 29;  // 64 bytes: 7A 10, the text from byte 2 on

// One binding attempt: the current device's camera when its path is known,
// else the device whose path contains the key (the current device's product
// id text; letter case is not significant in device paths).
class CaptureDeviceList {
public:
    CaptureDeviceList();
    explicit CaptureDeviceList(std::string key) : m_strKey(std::move(key)) {}

    // The path of the first device whose path contains the key; false (and
    // *path empty) when none does or the key is empty.
    bool FindAndBind(std::string* path);
    // True when a device's path contains the pid text of a record of the
    // device list, or is the current device's when its record was made from it.
    bool HasConfiguredDevice() const;

private:
    std::string m_strKey;
    std::string m_strPath;  // the current device's path, "" when not known
};

// 0 on success, else the device layer's error code. A read overwrites the
// buffer with the device's reply.
int GetExtensionUnitProperty(const std::string& devicePath, int propertyId, unsigned char* buffer, int length);
int SetExtensionUnitProperty(const std::string& devicePath, int propertyId, unsigned char* buffer, int length);

bool IsCameraConnected();
// 0 read, 1 camera not found, 3 command failed.
int GetDeviceFocusInfo(int* type, int* position, int* state);
// 0 written, 1 camera not found, 3 command failed.
int SetDeviceFocusMode(int type, int position);
// 0 read, 1 command failed, 2 camera not found; text gets at most 62
// characters and is always terminated.
int ReadFwVersionOnDevice(char text[64]);
// ReadFwVersionOnDevice's result; on success the text, with one pair of
// surrounding double quotes removed.
int ReadFwVersion(std::string& text);
// The quote rule of ReadFwVersion.
std::string StripFirmwareQuotes(const std::string& text);
