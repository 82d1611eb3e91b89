// The preview's barcode window: opened by the barcode scanning mode, fed
// with the codes of each barcode event, gone on its close button or when
// the mode ends.
#include "core/LogWriter.h"
#include "core/ProgramMessages.h"
#include "core/ui/BarcodeWnd.h"
#include "platform/win/WinMessages.h"
#include "scan/PreviewCameraControl.h"

namespace {

constexpr DWORD kBarcodeWindowStyle = WS_POPUP | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_CAPTION | WS_SYSMENU;

}  // namespace

void PreviewCameraControl::OpenBarcodeWindow() {
    CloseBarcodeWindow();
    HWND popup = GetPopupWindow();
    if (!popup) return;
    auto* window = new CBarcodeWnd;
    window->SetOwnerWindow(popup);
    if (!window->Create(popup, "", kBarcodeWindowStyle, WS_EX_TOPMOST | WS_EX_WINDOWEDGE)) {
        LOG_ERROR("The barcode window could not be created");
        delete window;
        return;
    }
    m_pBarcodeWnd = window;
    window->CenterWindow();
    // Centred on the preview, its bottom edge on the preview's.
    RECT preview, own;
    if (GetWindowRect(popup, &preview) && GetWindowRect(window->GetHWND(), &own)) {
        const int w = own.right - own.left, h = own.bottom - own.top;
        SetWindowPos(window->GetHWND(), HWND_TOPMOST, preview.left + (preview.right - preview.left - w) / 2,
                     preview.bottom - h, 0, 0, SWP_NOSIZE | SWP_NOACTIVATE);
    }
    window->ShowWindow(true, false);
}

void PreviewCameraControl::DeleteBarcodeWindow() {
    if (!m_pBarcodeWnd) return;
    if (IsWindow(m_pBarcodeWnd->GetHWND())) DestroyWindow(m_pBarcodeWnd->GetHWND());
    delete m_pBarcodeWnd;
    m_pBarcodeWnd = nullptr;
}

void PreviewCameraControl::CloseBarcodeWindow() {
    if (!m_pBarcodeWnd) return;
    if (IsWindow(m_pBarcodeWnd->GetHWND())) ::SendMessage(m_pBarcodeWnd->GetHWND(), WM_CLOSE, 0, 0);
    DeleteBarcodeWindow();
}

// The window tells its closing by a message that names no window: a window
// still open is a newer one and stays.
void PreviewCameraControl::OnBarcodeWindowClosed() {
    if (m_pBarcodeWnd && !IsWindow(m_pBarcodeWnd->GetHWND())) DeleteBarcodeWindow();
}
