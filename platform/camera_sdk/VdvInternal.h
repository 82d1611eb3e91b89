#pragma once
// Inner parts of LibVDV shared by the handle and its two back ends.
#include "platform/camera_sdk/LibVDV.h"

#include <atomic>
#include <cerrno>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace vdv {

struct Device;

// A system call again while a signal interrupted it.
template <class Call>
int RetryInterrupted(Call call) {
    int r;
    do r = call();
    while (r == -1 && errno == EINTR);
    return r;
}

// What a back end tells its handle; called on the back end's thread. The
// handle stamps each frame with its own time.
class Sink {
public:
    virtual ~Sink() = default;
    virtual void Video(int kind, int width, int height, int sequence, const void* data, int length) = 0;
    virtual void Audio(int value1, int value2, const void* data, int length) = 0;
    virtual void ScanKey() = 0;
    virtual void Lost() = 0;
    virtual void Log(const std::string& line) = 0;
    // Why an open was refused: logged when it differs from the last refusal
    // since the last open that went ahead (the host retries quietly).
    virtual void Refusal(const std::string& line) = 0;
};

struct OpenRequest {
    int width = 0, height = 0;
    bool stills = true;  // a size not offered takes the largest mode, else the nearest
    bool audio = false;
    std::string audioName;
};

struct OpenResult {
    int width = 0, height = 0;
    int frameRate = 0;
    VDV_AUDIO_FORMAT audio{};  // empty without a microphone
};

class Backend {
public:
    virtual ~Backend() = default;
    virtual int Open(const OpenRequest& request, OpenResult* result) = 0;
    virtual int Start() = 0;
    virtual int Stop() = 0;
    virtual void Close() = 0;
    virtual int ScanKeyDetection(bool on) = 0;
    virtual int Instruct(int instruction, unsigned char* buffer, int length) = 0;
    virtual int GetGain(int mode, int* gain) = 0;
    virtual int AutoFocus() = 0;
    virtual int ManualFocus(int value) = 0;
    virtual int Property(int property, int value) = 0;
    virtual int PowerLine(int hz) = 0;
};

// Back-end factories: null with *error set when the name is not theirs.
std::unique_ptr<Backend> MakeVirtual(Sink* sink, int* error);
std::unique_ptr<Backend> MakeV4l2(Sink* sink, const std::string& node, int* error);

// The V4L2 devices (no virtual camera), at most capacity.
int EnumV4l2(VDV_DEVICE_INFO* devices, int capacity);
// The modes of a V4L2 node; a VDV error when it cannot be opened.
int EnumV4l2Modes(const std::string& node, VDV_MODE* modes, int capacity, int* count);
// The virtual camera's modes.
int VirtualModes(VDV_MODE* modes, int capacity);

// Fills a device record's path from its ids and node.
void FillPath(VDV_DEVICE_INFO* info);

// The sysfs folder of the USB device above a video node ("" when none).
std::string UsbFolder(const std::string& node);
// The input event node of the video node's interface (the camera's button), "" when none.
std::string InputNode(const std::string& node);
// The ALSA card id of the sound capture device on that USB device, "" when none.
std::string SoundCardOf(const std::string& usbFolder);
// The ALSA card id of the capture card with this id or USB product name (any case), "" when none.
std::string SoundCardNamed(const std::string& name);
// The sysfs "descriptors" of a USB device folder.
std::vector<unsigned char> UsbDescriptors(const std::string& usbFolder);

// The unit id of the extension unit with that GUID in a USB device's raw
// descriptors (video-control interfaces only); -1 when none.
int FindExtensionUnit(const std::vector<unsigned char>& descriptors, const unsigned char* guid);

// One extension-unit query on an open node: VDV_XU_GET_CUR or VDV_XU_SET_CUR
// with the control's size (GET_LEN); buffer as VDV_QueryExtensionUnit has it.
int UnitQuery(int fd, int unit, int selector, int query, unsigned char* buffer, int length);

// A VDV error for an errno of an open or an ioctl.
int ErrnoError(int e);
std::string Lower(std::string s);

// The virtual camera's state (one per process, VdvVirtual.cpp).
struct VirtualState;
VirtualState& VirtualCameraState();

// The virtual camera's extension unit, without an open device
// (VDV_QueryExtensionUnit).
int VirtualUnitQuery(const unsigned char* unitGuid, int selector, int query, unsigned char* buffer, int length);

}  // namespace vdv
