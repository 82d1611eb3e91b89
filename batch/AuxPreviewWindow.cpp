/*
 * Shows one picture in a window, scaled to fit a panel and centred there. SetImage stores the
 * picture first; the window-init notification then creates the picture control inside the panel,
 * hands it the picture and places it. Placement reads the size back from the control, so it has to
 * follow the control's own SetImage.
 */
#include "batch/AuxPreviewWindow.h"

#include "canvas/ImageControlEx3.h"
#include "core/LogWriter.h"
#include "core/QueueWork.h"

#include <algorithm>

namespace {

constexpr int kFreeWidth = 30;

}  // namespace

CImageSize FitAuxPreviewSize(int pw, int ph, int w, int h) {
    if (w <= 0 || h <= 0) return CImageSize(0, 0);
    const int aw = pw - kFreeWidth;
    if (w <= aw && h <= ph) return CImageSize(w, h);
    // The tighter side decides: a 2000 x 2000 picture in a 1030 x 500 panel has aw = 1000, s =
    // min(0.5, 0.25) = 0.25 and comes out as 500 x 500. The casts round down.
    const float s = std::min(static_cast<float>(aw) / w, static_cast<float>(ph) / h);
    return CImageSize(static_cast<int>(w * s), static_cast<int>(h * s));
}

CAuxPreviewWindow::CAuxPreviewWindow(LPCTSTR skinFile, HWND owner) : CDuiWindowBase(skinFile), m_hOwner(owner) {}

CAuxPreviewWindow::~CAuxPreviewWindow() { m_image.release(); }

LPCTSTR CAuxPreviewWindow::GetWindowClassName() const { return "UIAuxPreviewDialog"; }

// The clone keeps later changes to the caller's pixels out of the window.
void CAuxPreviewWindow::SetImage(const cv::Mat& picture) { m_image = picture.clone(); }

LRESULT CAuxPreviewWindow::HandleCustomMessage(UINT uMsg, WPARAM, LPARAM, BOOL& bHandled) {
    switch (uMsg) {
        case WM_TIMER:
            return 0;
        case WM_BATCH_PROGRESS:
            ::UpdateWindow(m_hWnd);
            return 0;
        default:
            bHandled = FALSE;
            return 0;
    }
}

void CAuxPreviewWindow::Notify(TNotifyUI& msg) {
    if (msg.sType == DUI_MSGTYPE_WINDOWINIT) {
        OnWindowInit();
    } else if (msg.sType == DUI_MSGTYPE_CLICK && msg.pSender && msg.pSender->GetName() == "closebtn") {
        Close(IDCANCEL);
    }
}

void CAuxPreviewWindow::OnWindowInit() {
    m_pPanel = m_pm.FindControl("imgpanel");
    auto* panel = m_pPanel ? static_cast<CContainerUI*>(m_pPanel->GetInterface("Container")) : nullptr;
    // Without the panel the window stays open but empty, and m_pImageCtrl stays null.
    if (!panel) {
        LOG_ERROR("imgpanel missing in %s", m_strSkinFile.c_str());
        return;
    }
    m_pImageCtrl = new ImageControlEx3(this);
    panel->Add(m_pImageCtrl);
    m_pImageCtrl->SetAttribute("float", "true");
    m_pImageCtrl->SetAttribute("pos", "20,0,0,0");
    m_pImageCtrl->SetAttribute("bordersize", "1");
    m_pImageCtrl->SetAttribute("bordercolor", "#00000000");
    m_pImageCtrl->SetImage(m_image);
    if (!m_image.empty()) LayoutImage();
}

void CAuxPreviewWindow::LayoutImage() {
    const RECT p = m_pPanel->GetPos();
    const int pw = p.right - p.left, ph = p.bottom - p.top;
    const CImageSize picture = m_pImageCtrl->GetViewImageSize();
    const CImageSize s = FitAuxPreviewSize(pw, ph, picture.Width(), picture.Height());
    const int w = s.Width(), h = s.Height();
    // Each half is rounded down, so an odd size shows one pixel smaller: w = 301 gives 150 on
    // either side of the centre.
    m_pImageCtrl->SetPos(
        RECT{p.left + pw / 2 - w / 2, p.top + ph / 2 - h / 2, p.left + pw / 2 + w / 2, p.top + ph / 2 + h / 2});
    m_pImageCtrl->RefreshView();
}
