#pragma once
// Inner parts of LibVDV shared by the handle and its two back ends.
#include "platform/camera_sdk/LibVDV.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

namespace vdv {

struct Device;

// What a back end tells its handle; called on the back end's thread.
class Sink {
public:
    virtual ~Sink() = default;
    virtual void Video(int kind, int width, int height, int value1, int value2, const void* data, int length) = 0;
    virtual void Audio(int value1, int value2, const void* data, int length) = 0;
    virtual void ScanKey() = 0;
    virtual void Lost() = 0;
    virtual void Log(const std::string& line) = 0;
};

class Backend {
public:
    virtual ~Backend() = default;
    // Opens at width x height; fills the frame rate (and the audio format
    // when audio is wanted).
    virtual int Open(int width, int height, int* frameRate, bool audio, VDV_AUDIO_FORMAT* audioFormat) = 0;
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

// Fills a device record's path from its ids and node.
void FillPath(VDV_DEVICE_INFO* info);

// The sysfs folder of the USB device above a video node ("" when none).
std::string UsbFolder(const std::string& node);

// The virtual camera's state (one per process, VdvVirtual.cpp).
struct VirtualState;
VirtualState& VirtualCameraState();

// The virtual camera's extension unit, without an open device
// (VDV_QueryExtensionUnit).
int VirtualUnitQuery(const unsigned char* unitGuid, int selector, int query, unsigned char* buffer, int length);

}  // namespace vdv
