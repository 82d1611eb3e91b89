#pragma once
// LibVDV: the camera SDK's device library. One handle drives one camera: a
// V4L2 capture device (through libv4l2) or the built-in virtual camera
// (VirtualCamera.h). Every function returns 0 on success and an error code
// otherwise unless a result is named.
#include "platform/win/WinTypes.h"

#include <cstdint>

inline constexpr int VDV_OK = 0;
inline constexpr int VDV_ERR_FAILED = 1;  // the device refused a request
inline constexpr int VDV_ERR_PARAM = 2;   // null handle or argument
inline constexpr int VDV_ERR_STATE = 3;   // not open / already open / not running
inline constexpr int VDV_ERR_MEMORY = 4;
inline constexpr int VDV_ERR_ACCESS = 5;       // the device exists but may not be opened
inline constexpr int VDV_ERR_NO_DEVICE = 6;    // no device of that name
inline constexpr int VDV_ERR_FORMAT = 7;       // the device cannot deliver that size
inline constexpr int VDV_ERR_UNSUPPORTED = 8;  // the device has no such control or unit
inline constexpr int VDV_ERR_LOST = 22;        // the device went away
inline constexpr int VDV_ERR_AUDIO = 23;       // the microphone exists but will not open

// Properties of VDV_SetControlPropertyManual besides the zoom (2): the
// exposure, -1 automatic, else the manual exposure time in 100 us units.
inline constexpr int VDV_PROPERTY_EXPOSURE = 3;

// Device status (VDV_GetDeviceStatus, and wParam of the status message).
inline constexpr int VDV_STATUS_CLOSED = 0;
inline constexpr int VDV_STATUS_RUNNING = 1;
inline constexpr int VDV_STATUS_LOST = 2;    // EC_DEVICE_LOST
inline constexpr int VDV_STATUS_OPENED = 3;  // open, preview not started

// Frame kinds of the video callback.
inline constexpr int VDV_FRAME_JPEG = 0;
inline constexpr int VDV_FRAME_YUY2 = 1;

struct VDV_VIDEO_FORMAT {
    std::int32_t format;  // 0
    std::int32_t width;
    std::int32_t height;
    std::int32_t frameRate;  // filled by the open
};
static_assert(sizeof(VDV_VIDEO_FORMAT) == 16);

struct VDV_AUDIO_FORMAT {
    std::int32_t channels;  // filled by the open
    std::int32_t samplesPerSec;
    std::int32_t bitsPerSample;  // 16: signed little-endian samples
};
static_assert(sizeof(VDV_AUDIO_FORMAT) == 12);

// Called on the device's thread for each frame or sound block; the data is
// valid only during the call. value1 is the frame's sequence number, value2
// its time stamp in milliseconds since the open.
using VDV_VIDEO_CALLBACK = void (*)(int kind, int width, int height, int value1, int value2, const void* data,
                                    int length, void* context);
using VDV_AUDIO_CALLBACK = void (*)(int a, int b, int c, int value1, int value2, const void* data, int length,
                                    void* context);
using VDV_SCAN_CALLBACK = void (*)(void* context);

// One capture device as the system lists it. path is the device path the
// system's camera lookup matches vendor and product ids in:
// "usb#vid_VVVV&pid_PPPP#<node>" (lower-case hex).
struct VDV_DEVICE_INFO {
    char name[128];
    char path[160];
    char node[64];  // "/dev/videoN", or "virtual"
    std::uint16_t vendorId;
    std::uint16_t productId;
    std::int32_t isVirtual;
};

// Lists the V4L2 capture devices and, last, the virtual camera (while it is
// plugged in). *count gets the number of devices, at most capacity are filled.
int VDV_EnumDevices(VDV_DEVICE_INFO* devices, int capacity, int* count);

void* VDV_Create();
int VDV_Startup(void* device, void* log);
int VDV_Cleanup(void* device);
int VDV_Delete(void* device);

// name selects the camera: its product id text ("ca30", "0xCA30", any case),
// "vid_VVVV&pid_PPPP", its device path or node ("/dev/video0"), or, when
// empty, the first V4L2 camera and else the virtual one. format->width and
// ->height choose the capture size; the frame rate is filled in. After every
// change of state the status message is posted to window with
// (status, 0).
int VDV_OpenDeviceEx(void* device, HWND window, UINT statusMessage, const char* videoName, VDV_VIDEO_FORMAT* format,
                     VDV_VIDEO_CALLBACK videoCallback, int reserved, void* context);
// The same with the microphone: audioFormat is filled, sound blocks reach
// audioCallback while the preview runs.
int VDV_OpenDevice(void* device, HWND window, UINT statusMessage, const char* videoName, VDV_VIDEO_FORMAT* format,
                   VDV_VIDEO_CALLBACK videoCallback, const char* audioName, VDV_AUDIO_FORMAT* audioFormat,
                   VDV_AUDIO_CALLBACK audioCallback, void* context);
int VDV_StartPreview(void* device);
int VDV_StopPreview(void* device);
int VDV_CloseDevice(void* device);
// VDV_STATUS_* (0 for a null handle).
int VDV_GetDeviceStatus(void* device);

// Scan key: callback(context) on the device's thread for each press.
int VDV_StartDetectHardwareScan(void* device, int mode, VDV_SCAN_CALLBACK callback, void* context);
int VDV_StopDetectHardwareScan(void* device);

int VDV_GetGainValue(void* device, int mode, int* gain);
int VDV_SetAutoFocus(void* device);
int VDV_SetManualFocus(void* device, int value);
int VDV_SetControlPropertyManual(void* device, int property, int value);
int VDV_SetPowerLineFrequency(void* device, int hz);

// Extension-unit instruction: sends length bytes of buffer as instruction
// `instruction` and puts the device's reply (length bytes) back into buffer.
int VDV_RecvInstruct(void* device, int instruction, unsigned char* buffer, int length);

// Extension-unit control query on a device that need not be open, leaving
// its stream alone. path: a path or node of VDV_EnumDevices. unitGuid: the
// 16 bytes of the unit's GUID as its USB descriptor carries them (the Windows
// GUID layout). query VDV_XU_GET_CUR puts the control's value into buffer
// (length bytes, zero-filled past the control's size); VDV_XU_SET_CUR sends
// buffer. VDV_ERR_NO_DEVICE without such a device, VDV_ERR_UNSUPPORTED when
// it has no such unit or control, VDV_ERR_FAILED when the device refuses.
inline constexpr int VDV_XU_SET_CUR = 0x01;
// The extension unit of the maker's cameras (b433683d-1258-4c8c-9121-3e12f605d15b).
inline constexpr unsigned char VDV_VENDOR_UNIT_GUID[16] = {0x3d, 0x68, 0x33, 0xb4, 0x58, 0x12, 0x8c, 0x4c,
                                                           0x91, 0x21, 0x3e, 0x12, 0xf6, 0x05, 0xd1, 0x5b};
inline constexpr int VDV_XU_GET_CUR = 0x81;
int VDV_QueryExtensionUnit(const char* path, const unsigned char* unitGuid, int selector, int query,
                           unsigned char* buffer, int length);

const char* VDV_GetErrorStr(int code);
