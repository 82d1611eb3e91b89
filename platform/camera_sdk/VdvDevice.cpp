// LibVDV handles: choose the back end by name and pass state changes on.
#include "platform/camera_sdk/LibVDV.h"
#include "platform/camera_sdk/LibVUT.h"
#include "platform/camera_sdk/VdvInternal.h"
#include "platform/camera_sdk/VirtualCamera.h"
#include "platform/win/WinMessages.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <vector>

namespace vdv {

struct Device final : Sink {
    std::mutex lock;  // guards everything below but the atomics
    void* log = nullptr;
    std::unique_ptr<Backend> backend;
    HWND window = nullptr;
    UINT statusMessage = 0;
    VDV_VIDEO_CALLBACK video = nullptr;
    VDV_AUDIO_CALLBACK audio = nullptr;
    void* context = nullptr;
    VDV_SCAN_CALLBACK scan = nullptr;
    void* scanContext = nullptr;
    std::atomic<int> status{VDV_STATUS_CLOSED};
    std::mutex scanLock;  // scan callback only: taken on the device thread

    void SetStatus(int s) {
        status = s;
        HWND w;
        UINT m;
        {
            std::lock_guard g(statusLock);
            w = window;
            m = statusMessage;
        }
        if (w && m) PostMessage(w, m, static_cast<WPARAM>(s), 0);
    }
    std::mutex statusLock;

    void Video(int kind, int width, int height, int value1, int value2, const void* data, int length) override {
        if (video) video(kind, width, height, value1, value2, data, length, context);
    }
    void Audio(int value1, int value2, const void* data, int length) override {
        if (audio) audio(0, 0, 0, value1, value2, data, length, context);
    }
    void ScanKey() override {
        std::lock_guard g(scanLock);
        if (scan) scan(scanContext);
    }
    void Lost() override {
        if (status.load() != VDV_STATUS_LOST) SetStatus(VDV_STATUS_LOST);
    }
    void Log(const std::string& line) override {
        if (log) VUT_Log_Print(log, "%s", line.c_str());
    }
};

void FillPath(VDV_DEVICE_INFO* info) {
    std::snprintf(info->path, sizeof info->path, "usb#vid_%04x&pid_%04x#%s", info->vendorId, info->productId,
                  info->node);
}

namespace {

std::string Lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

bool Matches(const VDV_DEVICE_INFO& d, const std::string& rawName) {
    std::string name = Lower(rawName);
    if (name == Lower(d.node) || name == Lower(d.path)) return true;
    if (name.rfind("0x", 0) == 0) name = name.substr(2);
    char pid[8];
    std::snprintf(pid, sizeof pid, "%04x", d.productId);
    if (name == pid) return true;
    char both[32];
    std::snprintf(both, sizeof both, "vid_%04x&pid_%04x", d.vendorId, d.productId);
    return name.find(both) != std::string::npos;
}

int OpenCommon(Device* dev, HWND window, UINT statusMessage, const char* videoName, VDV_VIDEO_FORMAT* format,
               VDV_VIDEO_CALLBACK videoCallback, VDV_AUDIO_CALLBACK audioCallback, VDV_AUDIO_FORMAT* audioFormat,
               void* context) {
    if (!dev || !format || !videoCallback) return VDV_ERR_PARAM;
    std::lock_guard g(dev->lock);
    if (dev->backend) return VDV_ERR_STATE;
    std::vector<VDV_DEVICE_INFO> list(16);
    int count = 0;
    VDV_EnumDevices(list.data(), static_cast<int>(list.size()), &count);
    count = std::min(count, static_cast<int>(list.size()));
    const std::string name = videoName ? videoName : "";
    const VDV_DEVICE_INFO* chosen = nullptr;
    for (int i = 0; i < count && !chosen; ++i)
        if (name.empty() ? true : Matches(list[i], name)) chosen = &list[i];
    if (!chosen) {
        dev->Log("VDV_OpenDevice: no device named \"" + name + "\"");
        return VDV_ERR_NO_DEVICE;
    }
    int error = VDV_OK;
    std::unique_ptr<Backend> backend =
        chosen->isVirtual ? MakeVirtual(dev, &error) : MakeV4l2(dev, chosen->node, &error);
    if (!backend) return error ? error : VDV_ERR_NO_DEVICE;
    {
        std::lock_guard s(dev->statusLock);
        dev->window = window;
        dev->statusMessage = statusMessage;
    }
    dev->video = videoCallback;
    dev->audio = audioCallback;
    dev->context = context;
    int fps = 0;
    error = backend->Open(format->width, format->height, &fps, audioCallback != nullptr, audioFormat);
    if (error) {
        dev->Log(std::string("VDV_OpenDevice: ") + chosen->node + " refused the open: " + VDV_GetErrorStr(error));
        return error;
    }
    format->frameRate = fps;
    dev->backend = std::move(backend);
    dev->SetStatus(VDV_STATUS_OPENED);
    return VDV_OK;
}

template <class F>
int WithBackend(void* device, F f) {
    auto* dev = static_cast<Device*>(device);
    if (!dev) return VDV_ERR_PARAM;
    std::lock_guard g(dev->lock);
    if (!dev->backend) return VDV_ERR_STATE;
    return f(*dev->backend);
}

}  // namespace
}  // namespace vdv

using vdv::Device;

int VDV_EnumDevices(VDV_DEVICE_INFO* devices, int capacity, int* count) {
    if (!count || capacity < 0 || (!devices && capacity > 0)) return VDV_ERR_PARAM;
    std::vector<VDV_DEVICE_INFO> all(32);
    int n = vdv::EnumV4l2(all.data(), static_cast<int>(all.size()) - 1);
    if (VCAM_IsPlugged()) {
        VDV_DEVICE_INFO& v = all[static_cast<std::size_t>(n++)];
        std::memset(&v, 0, sizeof v);
        std::snprintf(v.name, sizeof v.name, "%s", kVirtualCameraName);
        std::snprintf(v.node, sizeof v.node, "virtual");
        v.vendorId = kVirtualCameraVendorId;
        v.productId = kVirtualCameraProductId;
        v.isVirtual = 1;
        vdv::FillPath(&v);
    }
    for (int i = 0; i < n && i < capacity; ++i) devices[i] = all[static_cast<std::size_t>(i)];
    *count = n;
    return VDV_OK;
}

void* VDV_Create() { return new (std::nothrow) Device; }

int VDV_Startup(void* device, void* log) {
    auto* dev = static_cast<Device*>(device);
    if (!dev) return VDV_ERR_PARAM;
    std::lock_guard g(dev->lock);
    dev->log = log;
    return VDV_OK;
}

int VDV_Cleanup(void* device) {
    if (!device) return VDV_ERR_PARAM;
    VDV_CloseDevice(device);
    return VDV_OK;
}

int VDV_Delete(void* device) {
    auto* dev = static_cast<Device*>(device);
    if (!dev) return VDV_ERR_PARAM;
    VDV_CloseDevice(device);
    delete dev;
    return VDV_OK;
}

int VDV_OpenDeviceEx(void* device, HWND window, UINT statusMessage, const char* videoName, VDV_VIDEO_FORMAT* format,
                     VDV_VIDEO_CALLBACK videoCallback, int, void* context) {
    return vdv::OpenCommon(static_cast<Device*>(device), window, statusMessage, videoName, format, videoCallback,
                           nullptr, nullptr, context);
}

int VDV_OpenDevice(void* device, HWND window, UINT statusMessage, const char* videoName, VDV_VIDEO_FORMAT* format,
                   VDV_VIDEO_CALLBACK videoCallback, const char*, VDV_AUDIO_FORMAT* audioFormat,
                   VDV_AUDIO_CALLBACK audioCallback, void* context) {
    if (!audioFormat || !audioCallback) return VDV_ERR_PARAM;
    return vdv::OpenCommon(static_cast<Device*>(device), window, statusMessage, videoName, format, videoCallback,
                           audioCallback, audioFormat, context);
}

int VDV_StartPreview(void* device) {
    auto* dev = static_cast<Device*>(device);
    const int rc = vdv::WithBackend(device, [](vdv::Backend& b) { return b.Start(); });
    if (rc == VDV_OK) dev->SetStatus(VDV_STATUS_RUNNING);
    return rc;
}

int VDV_StopPreview(void* device) {
    auto* dev = static_cast<Device*>(device);
    const int rc = vdv::WithBackend(device, [](vdv::Backend& b) { return b.Stop(); });
    if (rc == VDV_OK && dev->status.load() == VDV_STATUS_RUNNING) dev->status = VDV_STATUS_OPENED;
    return rc;
}

int VDV_CloseDevice(void* device) {
    auto* dev = static_cast<Device*>(device);
    if (!dev) return VDV_ERR_PARAM;
    std::unique_ptr<vdv::Backend> backend;
    {
        std::lock_guard g(dev->lock);
        if (!dev->backend) return VDV_ERR_STATE;
        backend = std::move(dev->backend);
    }
    backend->Stop();
    backend->Close();
    backend.reset();
    {
        std::lock_guard s(dev->scanLock);
        dev->scan = nullptr;
    }
    // A lost device stays lost until it is opened again.
    if (dev->status.load() != VDV_STATUS_LOST) dev->status = VDV_STATUS_CLOSED;
    return VDV_OK;
}

int VDV_GetDeviceStatus(void* device) {
    auto* dev = static_cast<Device*>(device);
    return dev ? dev->status.load() : VDV_STATUS_CLOSED;
}

int VDV_StartDetectHardwareScan(void* device, int, VDV_SCAN_CALLBACK callback, void* context) {
    auto* dev = static_cast<Device*>(device);
    if (!dev || !callback) return VDV_ERR_PARAM;
    {
        std::lock_guard s(dev->scanLock);
        dev->scan = callback;
        dev->scanContext = context;
    }
    const int rc = vdv::WithBackend(device, [](vdv::Backend& b) { return b.ScanKeyDetection(true); });
    if (rc != VDV_OK) {
        std::lock_guard s(dev->scanLock);
        dev->scan = nullptr;
    }
    return rc;
}

int VDV_StopDetectHardwareScan(void* device) {
    auto* dev = static_cast<Device*>(device);
    if (!dev) return VDV_ERR_PARAM;
    {
        std::lock_guard s(dev->scanLock);
        dev->scan = nullptr;
    }
    vdv::WithBackend(device, [](vdv::Backend& b) { return b.ScanKeyDetection(false); });
    return VDV_OK;
}

int VDV_GetGainValue(void* device, int mode, int* gain) {
    if (!gain) return VDV_ERR_PARAM;
    return vdv::WithBackend(device, [&](vdv::Backend& b) { return b.GetGain(mode, gain); });
}

int VDV_SetAutoFocus(void* device) {
    return vdv::WithBackend(device, [](vdv::Backend& b) { return b.AutoFocus(); });
}

int VDV_SetManualFocus(void* device, int value) {
    return vdv::WithBackend(device, [&](vdv::Backend& b) { return b.ManualFocus(value); });
}

int VDV_SetControlPropertyManual(void* device, int property, int value) {
    return vdv::WithBackend(device, [&](vdv::Backend& b) { return b.Property(property, value); });
}

int VDV_SetPowerLineFrequency(void* device, int hz) {
    if (hz != 0 && hz != 50 && hz != 60) return VDV_ERR_PARAM;
    return vdv::WithBackend(device, [&](vdv::Backend& b) { return b.PowerLine(hz); });
}

int VDV_RecvInstruct(void* device, int instruction, unsigned char* buffer, int length) {
    if (!buffer || length <= 0) return VDV_ERR_PARAM;
    return vdv::WithBackend(device, [&](vdv::Backend& b) { return b.Instruct(instruction, buffer, length); });
}

const char* VDV_GetErrorStr(int code) {
    switch (code) {
        case VDV_OK:
            return "success";
        case VDV_ERR_FAILED:
            return "the device refused the request";
        case VDV_ERR_PARAM:
            return "invalid parameter";
        case VDV_ERR_STATE:
            return "the device is not in a state for this request";
        case VDV_ERR_MEMORY:
            return "out of memory";
        case VDV_ERR_ACCESS:
            return "access to the device refused";
        case VDV_ERR_NO_DEVICE:
            return "no such device";
        case VDV_ERR_FORMAT:
            return "the device cannot deliver this size";
        case VDV_ERR_UNSUPPORTED:
            return "the device has no such control";
        case VDV_ERR_LOST:
            return "the device went away";
        case VDV_ERR_AUDIO:
            return "the microphone cannot be opened";
        default:
            return "unknown error";
    }
}
