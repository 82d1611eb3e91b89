#pragma once
// The installation of the virtual camera (or another camera's record) and
// the scan folders under one root, for the scan window's tests and
// benchmarks (no test framework).
#include "core/CurrentDevice.h"
#include "core/Globals.h"
#include "core/PublicData.h"
#include "core/ScanSettings.h"
#include "platform/camera_sdk/VirtualCamera.h"

#include <filesystem>
#include <string>

namespace scan_test {

// The device list of one 5-megapixel model with this product id, the current device.
inline void UseCameraRecord(const std::string& pid) {
    g_strDevicePid = pid;
    g_strModelCode = "DM01";
    CPublicData::DEVICE_PARAM d;
    d.name = "DM01";
    d.pid = pid;
    d.vid = "1209";
    d.Resolution = 500;
    g_vecDeviceParams = {d};
}

// The device list of the virtual camera; no scan under way.
inline void UseVirtualCamera() {
    UseCameraRecord(kVirtualCameraPid);
    g_vecDeviceUILimits.clear();
    g_currentDevice = {};
    g_strPinnedModel.clear();
    g_nLastScanMode = 0;
    g_nRescanIndex = 0;
    g_llScanContinuation = -1;
}

// Storage, sources and base folders under root, made if missing.
inline void UseScanFolders(const std::filesystem::path& root, const std::string& storage = "store") {
    for (const std::string& d : {storage, std::string("sources"), std::string("base")})
        std::filesystem::create_directories(root / d);
    WorkingFolders.m_strScanStorageDir = (root / storage).string();
    WorkingFolders.m_strCurrentScanDir = WorkingFolders.m_strScanStorageDir;
    WorkingFolders.m_strSourcesDir = (root / "sources").string();
    WorkingFolders.m_strBaseDir = (root / "base").string();
}

}  // namespace scan_test
