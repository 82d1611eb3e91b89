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
inline constexpr int VDV_ERR_ACCESS = 5;       // no permission to open the device (EACCES, EPERM)
inline constexpr int VDV_ERR_NO_DEVICE = 6;    // no device of that name
inline constexpr int VDV_ERR_FORMAT = 7;       // the device cannot deliver that size
inline constexpr int VDV_ERR_UNSUPPORTED = 8;  // the device has no such control or unit
inline constexpr int VDV_ERR_LOST = 22;        // the device went away (unplugged: ENODEV)
inline constexpr int VDV_ERR_AUDIO = 23;       // the microphone exists but will not open
inline constexpr int VDV_ERR_BUSY = 24;        // in use by another program (EBUSY)
inline constexpr int VDV_ERR_BANDWIDTH = 25;   // not enough USB bandwidth to start the stream (ENOSPC)
inline constexpr int VDV_ERR_NO_PICTURE = 26;  // no recent picture from the camera (VDV_CheckFrameAge)

// Properties of VDV_SetControlPropertyManual besides the zoom (2): the
// exposure, -1 automatic, else the manual exposure time in 100 us units.
inline constexpr int VDV_PROPERTY_EXPOSURE = 3;

// Device status (VDV_GetDeviceStatus, and wParam of the status message).
inline constexpr int VDV_STATUS_CLOSED = 0;
inline constexpr int VDV_STATUS_RUNNING = 1;
inline constexpr int VDV_STATUS_LOST = 2;    // EC_DEVICE_LOST
inline constexpr int VDV_STATUS_OPENED = 3;  // open, preview not started
// Running, but no usable frame came for several frame intervals (at least a
// second): the stream stalled or every frame arrived flagged as broken. The
// status goes back to running with the next usable frame.
inline constexpr int VDV_STATUS_NO_PICTURE = 4;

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
    char name[128];  // the driver's card name ("virtual": kVirtualCameraName)
    char path[160];
    char node[64];  // "/dev/videoN", or "virtual"
    std::uint16_t vendorId;
    std::uint16_t productId;
    std::int32_t isVirtual;
    // 0, or VDV_ERR_ACCESS for a camera listed from sysfs whose node this
    // user may not open (its modes are then unknown).
    std::int32_t openError;
    char usbDevice[32];   // the USB device's sysfs name ("1-2.1"), "" when none
    char microphone[64];  // ALSA card id of the USB sound capture device on the same USB device, "" when none
};

// Lists the V4L2 capture devices (metadata nodes left out) in node order and,
// last, the virtual camera (while it is plugged in). *count gets the number of
// devices, at most capacity are filled.
int VDV_EnumDevices(VDV_DEVICE_INFO* devices, int capacity, int* count);

// One mode a camera offers: a pixel format at one frame size, with its frame
// intervals. A stepwise or continuous size range is listed as the common
// capture sizes that lie on it, its smallest and its largest size.
struct VDV_FRAME_INTERVAL {
    std::uint32_t numerator;  // seconds per frame: numerator / denominator
    std::uint32_t denominator;
};
struct VDV_MODE {
    std::uint32_t fourcc;  // V4L2 pixel format ('MJPG', 'JPEG', 'YUYV', ...)
    std::int32_t kind;     // VDV_FRAME_JPEG, VDV_FRAME_YUY2, or -1 for a format this layer does not deliver
    std::int32_t width;
    std::int32_t height;
    // Discrete intervals, shortest first; a stepwise or continuous range
    // as its shortest and longest interval.
    std::int32_t intervalCount;
    VDV_FRAME_INTERVAL intervals[8];
};

// The modes of one camera, named as in VDV_OpenDeviceEx (node, path, ids),
// formats in the device's order, sizes from the smallest. VDV_ERR_ACCESS,
// VDV_ERR_BUSY, VDV_ERR_NO_DEVICE as an open reports them. *count gets the
// number of modes, at most capacity are filled.
int VDV_EnumModes(const char* name, VDV_MODE* modes, int capacity, int* count);

void* VDV_Create();
int VDV_Startup(void* device, void* log);
int VDV_Cleanup(void* device);
int VDV_Delete(void* device);

// name selects the camera: its product id text ("ca30", "0xCA30", any case),
// "vid_VVVV&pid_PPPP", its device path or node ("/dev/video0"), or, when
// empty, the first V4L2 camera and else the virtual one. format->width and
// ->height ask for a capture size: a V4L2 camera takes it where it offers it,
// else its nearest MJPEG mode (VDV_OpenDeviceEx, for stills: its largest),
// and the size taken and the frame rate are filled in. After every change of
// state the status message is posted to window with (status, 0). A refused
// open says why: VDV_ERR_ACCESS, VDV_ERR_BUSY, VDV_ERR_BANDWIDTH (at
// VDV_StartPreview), VDV_ERR_LOST (unplugged), VDV_ERR_NO_DEVICE.
int VDV_OpenDeviceEx(void* device, HWND window, UINT statusMessage, const char* videoName, VDV_VIDEO_FORMAT* format,
                     VDV_VIDEO_CALLBACK videoCallback, int reserved, void* context);
// The same with the microphone: audioFormat is filled, sound blocks reach
// audioCallback while the preview runs. A V4L2 camera records from the sound
// card audioName names (an ALSA card id or name), else the USB sound capture
// device on the camera's own USB device, else ALSA's default capture device;
// with none of them audioFormat is left empty (channels 0) and no sound comes.
int VDV_OpenDevice(void* device, HWND window, UINT statusMessage, const char* videoName, VDV_VIDEO_FORMAT* format,
                   VDV_VIDEO_CALLBACK videoCallback, const char* audioName, VDV_AUDIO_FORMAT* audioFormat,
                   VDV_AUDIO_CALLBACK audioCallback, void* context);
int VDV_StartPreview(void* device);
int VDV_StopPreview(void* device);
int VDV_CloseDevice(void* device);
// VDV_STATUS_* (0 for a null handle).
int VDV_GetDeviceStatus(void* device);
// Whether a frame that came ageMs ago is recent enough to be kept as a new
// capture: VDV_OK, VDV_ERR_NO_PICTURE when it is older than a few frame
// intervals (VDV_FRAME_STALE_MS at least), VDV_ERR_STATE when the device is
// not running.
inline constexpr int VDV_FRAME_STALE_MS = 300;
int VDV_CheckFrameAge(void* device, int ageMs);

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
