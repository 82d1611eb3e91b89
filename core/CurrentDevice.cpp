#include "core/CurrentDevice.h"

#include "core/DeviceDescriptions.h"
#include "core/Globals.h"
#include "core/LogWriter.h"
#include "core/PublicDataDeviceLookup.h"
#include "core/ScanSettings.h"
#include "platform/camera_sdk/LibVDV.h"

#include <algorithm>
#include <cstdio>

CurrentDevice g_currentDevice;
std::string g_strPinnedModel;

namespace {

std::string Hex4(std::uint16_t value) {
    char text[8];
    std::snprintf(text, sizeof text, "%04X", value);
    return text;
}

std::string Ids(const AttachedCamera& c) { return Hex4(c.vendorId) + ":" + Hex4(c.productId); }

std::vector<CaptureSize> MjpegSizes(const char* name) {
    std::vector<VDV_MODE> modes(256);
    int count = 0;
    if (VDV_EnumModes(name, modes.data(), static_cast<int>(modes.size()), &count) != VDV_OK) return {};
    count = std::min(count, static_cast<int>(modes.size()));
    std::vector<CaptureSize> sizes;
    for (int i = 0; i < count; ++i) {
        const VDV_MODE& m = modes[static_cast<std::size_t>(i)];
        if (m.kind != VDV_FRAME_JPEG) continue;
        const CaptureSize s{m.width, m.height};
        if (std::find(sizes.begin(), sizes.end(), s) == sizes.end()) sizes.push_back(s);
    }
    std::sort(sizes.begin(), sizes.end(), [](const CaptureSize& a, const CaptureSize& b) {
        return static_cast<long long>(a.width) * a.height < static_cast<long long>(b.width) * b.height;
    });
    return sizes;
}

// The path when no other attached camera has the same ids (it then still
// finds the camera after a replug under another node), else the node.
std::string OpenNameOf(const AttachedCamera& camera, const std::vector<AttachedCamera>& cameras) {
    const auto same = std::count_if(cameras.begin(), cameras.end(), [&](const AttachedCamera& c) {
        return c.vendorId == camera.vendorId && c.productId == camera.productId;
    });
    return same > 1 ? camera.node : camera.path;
}

CurrentDevice DeviceFor(const AttachedCamera& camera, const std::vector<CPublicData::DEVICE_PARAM>& list,
                        const std::vector<AttachedCamera>& cameras) {
    CurrentDevice d;
    const std::vector<const CPublicData::DEVICE_PARAM*> match = MatchDevicePaths({camera.path}, list);
    d.listed = !match.empty();
    d.record = d.listed ? *match.front() : MakeDeviceRecord(camera);
    d.path = camera.path;
    d.openName = OpenNameOf(camera, cameras);
    d.sizes = camera.mjpegSizes;
    return d;
}

}  // namespace

std::vector<AttachedCamera> ListAttachedCameras() {
    std::vector<VDV_DEVICE_INFO> devices(32);
    int count = 0;
    if (VDV_EnumDevices(devices.data(), static_cast<int>(devices.size()), &count) != VDV_OK) return {};
    count = std::min(count, static_cast<int>(devices.size()));
    std::vector<AttachedCamera> cameras;
    for (int i = 0; i < count; ++i) {
        const VDV_DEVICE_INFO& d = devices[static_cast<std::size_t>(i)];
        AttachedCamera c;
        c.name = d.name;
        c.path = d.path;
        c.node = d.node;
        c.vendorId = d.vendorId;
        c.productId = d.productId;
        c.isVirtual = d.isVirtual != 0;
        c.openError = d.openError;
        if (c.openError == 0) c.mjpegSizes = MjpegSizes(d.path);
        cameras.push_back(std::move(c));
    }
    return cameras;
}

CPublicData::DEVICE_PARAM MakeDeviceRecord(const AttachedCamera& camera) {
    CPublicData::DEVICE_PARAM d;
    d.name = camera.name.substr(0, 49);
    d.ShowName = camera.name.substr(0, 259);
    d.pid = Hex4(camera.productId);
    d.vid = Hex4(camera.vendorId);
    if (!camera.mjpegSizes.empty()) {
        const CaptureSize& largest = camera.mjpegSizes.back();
        d.Resolution = static_cast<std::int32_t>(static_cast<long long>(largest.width) * largest.height / 10000);
    }
    return d;
}

DeviceChoice ChooseCurrentDevice(const std::vector<CPublicData::DEVICE_PARAM>& list, const std::string& pinnedModel,
                                 const std::vector<AttachedCamera>& cameras, const std::string& preferredPath) {
    DeviceChoice choice;
    if (!pinnedModel.empty()) {
        const CPublicData::DEVICE_PARAM* record = FindDeviceByShowName(list, pinnedModel);
        if (!record) {
            choice.reason = "the installation pins model " + pinnedModel + ", which the device list does not describe";
            return choice;
        }
        choice.found = true;
        choice.device.record = *record;
        choice.device.listed = true;
        choice.device.openName = record->pid;
        choice.reason = "the installation pins model " + pinnedModel;
        for (const AttachedCamera& c : cameras) {
            if (MatchDevicePaths({c.path}, {*record}).empty()) continue;
            choice.device.path = c.path;
            choice.device.sizes = c.mjpegSizes;
            break;
        }
        return choice;
    }
    const AttachedCamera* chosen = nullptr;
    if (!preferredPath.empty())
        for (const AttachedCamera& c : cameras)
            if (!c.isVirtual && c.path == preferredPath) {
                chosen = &c;
                choice.reason = "the chosen camera";
                break;
            }
    if (!chosen)
        for (const AttachedCamera& c : cameras)
            if (!c.isVirtual) {
                chosen = &c;
                choice.reason = "the first attached camera";
                break;
            }
    if (!chosen)
        for (const AttachedCamera& c : cameras)
            if (c.isVirtual) {
                chosen = &c;
                choice.reason = "no camera is attached: the virtual camera";
                break;
            }
    if (!chosen) {
        choice.reason = "no camera is attached and the virtual camera is unplugged";
        return choice;
    }
    choice.found = true;
    choice.device = DeviceFor(*chosen, list, cameras);
    choice.reason += " (" + Ids(*chosen) + ", " + chosen->node + "), " +
                     (choice.device.listed ? "described by the device list as " + choice.device.record.name
                                           : std::string("not in the device list: a record made from the camera"));
    if (chosen->openError) choice.reason += "; it cannot be opened: " + std::string(VDV_GetErrorStr(chosen->openError));
    return choice;
}

void UseCurrentDevice(const DeviceChoice& choice) {
    g_currentDevice = choice.device;
    g_strModelCode = choice.device.record.name;
    g_strDevicePid = choice.device.record.pid;
    g_strDeviceVid = choice.device.record.vid;
    LOG_INFO("Current device: %s (\"%s\", pid %s, vid %s, open name %s): %s", g_strModelCode.c_str(),
             choice.device.record.ShowName.c_str(), g_strDevicePid.c_str(), g_strDeviceVid.c_str(),
             choice.device.openName.c_str(), choice.reason.c_str());
}

bool RefreshCurrentDevice() {
    const DeviceChoice choice =
        ChooseCurrentDevice(g_vecDeviceParams, g_strPinnedModel, ListAttachedCameras(), g_currentDevice.path);
    if (!choice.found) {
        LOG_ERROR("No camera to use: %s", choice.reason.c_str());
        return false;
    }
    if (!g_strPinnedModel.empty()) {
        // The pinned record stays as start-up set it (a camera id alias included).
        g_currentDevice.path = choice.device.path;
        g_currentDevice.sizes = choice.device.sizes;
        return !CPublicData::FindConnectedDevices(g_vecDeviceParams).empty();
    }
    if (choice.device.path != g_currentDevice.path || choice.device.record.pid != g_strDevicePid ||
        choice.device.openName != g_currentDevice.openName)
        UseCurrentDevice(choice);
    else
        g_currentDevice.sizes = choice.device.sizes;
    return true;
}

std::string CurrentDeviceOpenName() {
    if (!g_currentDevice.openName.empty() && g_currentDevice.record.pid == g_strDevicePid)
        return g_currentDevice.openName;
    return g_strDevicePid;
}

const CPublicData::DEVICE_PARAM* CurrentDeviceRecord() {
    if (!g_currentDevice.record.pid.empty() && g_currentDevice.record.pid == g_strDevicePid)
        return &g_currentDevice.record;
    for (const CPublicData::DEVICE_PARAM& d : g_vecDeviceParams)
        if (d.pid == g_strDevicePid) return &d;
    return nullptr;
}

bool IsListedDevice() {
    if (!g_currentDevice.record.pid.empty() && g_currentDevice.record.pid == g_strDevicePid)
        return g_currentDevice.listed;
    return true;
}
