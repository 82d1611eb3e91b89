// The scan window's camera choice ("CaptureDevice": the attached cameras)
// and capture-size choice ("CaptureSize": the MJPEG sizes the current camera
// delivers). A choice reopens the camera; while a capture or a recording
// runs it is refused.
#include "core/CurrentDevice.h"
#include "core/DeviceLookup.h"
#include "core/Globals.h"
#include "core/LogWriter.h"
#include "core/PublicData.h"
#include "core/ServiceRequest.h"
#include "scan/CaptureSizeTable.h"
#include "scan/PreviewCameraControl.h"
#include "scan/ScanPreviewWindow.h"

#include <algorithm>
#include <cstdio>

namespace {

CComboUI* ComboOf(CControlUI* c) { return c ? static_cast<CComboUI*>(c->GetInterface("Combo")) : nullptr; }

void AddItem(CComboUI* combo, const std::string& text) {
    auto* item = new CListLabelElementUI;
    item->SetText(text.c_str());
    combo->Add(item);
}

// The cameras a user chooses among: those attached but the virtual one,
// which stands in only when no camera is attached.
std::vector<AttachedCamera> ChoosableCameras() {
    std::vector<AttachedCamera> all = ListAttachedCameras();
    std::vector<AttachedCamera> real;
    for (const AttachedCamera& c : all)
        if (!c.isVirtual) real.push_back(c);
    return real.empty() ? all : real;
}

// The listed camera that is the current device: its path, else the first
// whose ids the current record names; -1 when none.
int CurrentIndex(const std::vector<AttachedCamera>& cameras) {
    const CPublicData::DEVICE_PARAM* record = CurrentDeviceRecord();
    const bool known = g_currentDevice.record.pid == g_strDevicePid && !g_currentDevice.path.empty();
    for (std::size_t i = 0; i < cameras.size(); ++i)
        if (known && cameras[i].path == g_currentDevice.path) return static_cast<int>(i);
    if (!record) return -1;
    for (std::size_t i = 0; i < cameras.size(); ++i)
        if (!MatchDevicePaths({cameras[i].path}, {*record}).empty()) return static_cast<int>(i);
    return -1;
}

std::string CameraText(const AttachedCamera& c, const std::vector<AttachedCamera>& cameras) {
    const auto same =
        std::count_if(cameras.begin(), cameras.end(), [&](const AttachedCamera& o) { return o.name == c.name; });
    return same > 1 ? c.name + " (" + c.node + ")" : c.name;
}

}  // namespace

void ScanPreviewWindow::FillCameraChoices() {
    CComboUI* combo = ComboOf(Find("CaptureDevice"));
    if (!combo) return;
    m_bFillingChoices = true;
    combo->RemoveAll();
    m_vecCameras.clear();
    if (g_strPinnedModel.empty()) {
        m_vecCameras = ChoosableCameras();
        for (const AttachedCamera& c : m_vecCameras) AddItem(combo, CameraText(c, m_vecCameras));
        const int current = CurrentIndex(m_vecCameras);
        if (current >= 0) combo->SelectItem(current, false, false);
        // The sizes of a current device no look-up has seen attached.
        if (g_currentDevice.record.pid != g_strDevicePid || g_currentDevice.path.empty())
            g_currentDevice.sizes =
                current >= 0 ? m_vecCameras[static_cast<std::size_t>(current)].mjpegSizes : std::vector<CaptureSize>{};
    } else if (const CPublicData::DEVICE_PARAM* record = CurrentDeviceRecord()) {
        // A pinned model: its camera only.
        AddItem(combo, record->ShowName);
        combo->SelectItem(0, false, false);
    }
    combo->SetEnabled(m_vecCameras.size() > 1);
    m_bFillingChoices = false;
    FillSizeChoices();
}

void ScanPreviewWindow::FillSizeChoices() {
    CComboUI* combo = ComboOf(Find("CaptureSize"));
    if (!combo) return;
    m_bFillingChoices = true;
    combo->RemoveAll();
    // Largest first.
    const std::vector<CaptureSize>& offered = g_currentDevice.sizes;
    m_vecSizes.assign(offered.rbegin(), offered.rend());
    for (const CaptureSize& s : m_vecSizes) {
        char text[48];
        std::snprintf(text, sizeof text, "%d × %d", s.width, s.height);
        AddItem(combo, text);
    }
    // The size the next open asks for, as the camera takes it.
    CaptureSize open{};
    if (const CPublicData::DEVICE_PARAM* d = CurrentDeviceRecord()) {
        const CaptureSize chosen = m_pCameraControl ? m_pCameraControl->GetChosenSize() : CaptureSize{};
        const CaptureSizes sizes = CaptureSizesForDevice(
            d->Resolution, d->name, GetDeviceFamilyFromSerial(g_strDeviceSN), IsListedDevice(), offered, chosen);
        open = SizeTakenForStills(offered, CaptureSize{sizes.openWidth, sizes.openHeight});
    }
    const auto at = std::find(m_vecSizes.begin(), m_vecSizes.end(), open);
    if (at != m_vecSizes.end()) combo->SelectItem(static_cast<int>(at - m_vecSizes.begin()), false, false);
    combo->SetEnabled(m_vecSizes.size() > 1);
    m_bFillingChoices = false;
}

void ScanPreviewWindow::OnChoiceSelected(TNotifyUI& msg) {
    if (m_bFillingChoices || !msg.pSender || !m_pCameraControl) return;
    const std::string name = msg.pSender->GetName();
    CComboUI* combo = ComboOf(msg.pSender);
    if (!combo || (name != "CaptureDevice" && name != "CaptureSize")) return;
    const int index = combo->GetCurSel();
    if (RefuseBusyClose()) {
        // The camera stays as it is while a capture or a recording runs.
        if (name == "CaptureDevice")
            FillCameraChoices();
        else
            FillSizeChoices();
        return;
    }
    if (name == "CaptureDevice") {
        if (index < 0 || index >= static_cast<int>(m_vecCameras.size())) return;
        const AttachedCamera& camera = m_vecCameras[static_cast<std::size_t>(index)];
        if (camera.path == g_currentDevice.path && g_currentDevice.record.pid == g_strDevicePid) return;
        const DeviceChoice choice = ChooseCurrentDevice(g_vecDeviceParams, g_strPinnedModel, m_vecCameras, camera.path);
        if (!choice.found) return;
        UseCurrentDevice(choice);
        m_pCameraControl->SetChosenSize({});
        FillSizeChoices();
    } else {
        if (index < 0 || index >= static_cast<int>(m_vecSizes.size())) return;
        const CaptureSize size = m_vecSizes[static_cast<std::size_t>(index)];
        LOG_INFO("Capture size %d x %d chosen for %s", size.width, size.height, g_strModelCode.c_str());
        m_pCameraControl->SetChosenSize(size);
    }
    EnableCaptureButton(false);
    ShowWaitDialog();
    m_pCameraControl->ReopenDevice();
}
