#pragma once
// The current camera: the record of the device list that describes it, or
// one made from the camera itself, and the name that opens exactly it.
#include "core/PublicData.h"

#include <cstdint>
#include <string>
#include <vector>

struct CaptureSize {
    int width = 0;
    int height = 0;
    bool operator==(const CaptureSize&) const = default;
};

// A video-capture device as the system lists it.
struct AttachedCamera {
    std::string name;  // the driver's card name
    std::string path;  // "usb#vid_VVVV&pid_PPPP#<node>"
    std::string node;
    std::uint16_t vendorId = 0;
    std::uint16_t productId = 0;
    bool isVirtual = false;
    int openError = 0;                    // the device layer's reason it cannot be opened, 0 when it can
    std::vector<CaptureSize> mjpegSizes;  // the MJPEG sizes it offers, smallest first
};

struct CurrentDevice {
    CPublicData::DEVICE_PARAM record;
    bool listed = false;             // the record is the device list's
    std::string path;                // the camera's device path; "" when no attached camera is known
    std::string openName;            // what the device layer opens it by
    std::vector<CaptureSize> sizes;  // capture sizes it delivers, smallest first
};

struct DeviceChoice {
    bool found = false;
    CurrentDevice device;
    std::string reason;  // why this camera, for the log
};

// The cameras attached now (the device layer's order: V4L2 nodes, the
// virtual camera last), each with its MJPEG sizes.
std::vector<AttachedCamera> ListAttachedCameras();

// A record for a camera the device list does not describe: its ids, its card
// name as name and show name, no microphone name, the default tables.
CPublicData::DEVICE_PARAM MakeDeviceRecord(const AttachedCamera& camera);

// The current device. A pinned model (the installation's model code) takes
// the first record whose show name equals it, as the installation asks.
// Otherwise the camera of preferredPath when attached and not the virtual
// one, else the first attached camera that is not the virtual one, else the
// virtual camera; its record is the list's first whose vendor and product id
// both occur in its path, else one made from it.
DeviceChoice ChooseCurrentDevice(const std::vector<CPublicData::DEVICE_PARAM>& list, const std::string& pinnedModel,
                                 const std::vector<AttachedCamera>& cameras, const std::string& preferredPath = {});

// Makes a choice the current device: g_currentDevice, g_strModelCode (the
// record's name), g_strDevicePid, g_strDeviceVid; logs the choice.
void UseCurrentDevice(const DeviceChoice& choice);
// Chooses again among the cameras attached now (a camera plugged in since,
// one unplugged), keeping the current one while attached. False when the
// pinned model is not described or no camera is attached.
bool RefreshCurrentDevice();

// The name an open of the current device passes: the current device's open
// name while it is the one g_strDevicePid names, else g_strDevicePid.
std::string CurrentDeviceOpenName();
// The record of the current device: g_currentDevice while it is the one
// g_strDevicePid names, else the list's first record with that pid; null
// when none.
const CPublicData::DEVICE_PARAM* CurrentDeviceRecord();
// False for a record made from an unlisted camera.
bool IsListedDevice();

extern CurrentDevice g_currentDevice;
// The installation's model code as it stands in install.ini ("" when it pins none).
extern std::string g_strPinnedModel;
