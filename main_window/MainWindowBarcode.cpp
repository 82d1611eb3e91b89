// The barcode window of the current picture: the codes are read aside, the
// window lists them; no code unselects the barcode button and says so.
#include "canvas/MyDuiListviewUI.h"
#include "core/FileListAccess.h"
#include "core/LogWriter.h"
#include "core/PublicData.h"
#include "core/ui/BarcodeWnd.h"
#include "core/ui/MsgDialog.h"
#include "main_window/MainMessages.h"
#include "main_window/MainWindow.h"
#include "platform/win/WinThreadpool.h"

#include <memory>

namespace {

constexpr DWORD kBarcodeWindowStyle = 0x96C80000;
constexpr DWORD kBarcodeWindowExStyle = 0x100;

// A decode's result for the user-interface thread.
struct DecodedBarcodes {
    int request = 0;
    std::vector<std::string> texts;
};

}  // namespace

void MainWindow::CloseBarcodeWindow() {
    if (!m_pBarcodeWnd) return;
    const HWND h = m_pBarcodeWnd->GetHWND();
    // Closed from here it does not report back: its report would come after
    // a newer window took its place.
    m_pBarcodeWnd->SetOwnerWindow(nullptr);
    if (IsWindow(h)) ::SendMessage(h, WM_CLOSE, 0, 0);
    if (IsWindow(h)) DestroyWindow(h);
    delete m_pBarcodeWnd;
    m_pBarcodeWnd = nullptr;
}

void MainWindow::OpenBarcodeWindow() {
    CloseBarcodeWindow();
    m_pBarcodeWnd = new CBarcodeWnd;
    m_pBarcodeWnd->SetSkipOpacity(0);
    const int request = ++m_nBarcodeRequest;
    const int row = m_pFileList ? m_pFileList->GetCurSel() : -1;
    ImageUnitCells record;
    const std::string path = row >= 0 && CopyFileRecord(row, &record) ? record.strFilePath : std::string();
    const HWND window = m_hWnd;
    auto decode = [window, request, path] {
        auto result = std::make_unique<DecodedBarcodes>();
        result->request = request;
        if (!path.empty()) result->texts = CPublicData::DecodeBarcodes(path);
        if (::PostMessage(window, WM_BARCODES_DECODED, reinterpret_cast<WPARAM>(result.get()), 0)) result.release();
    };
    if (!QueueWorkItem(decode)) decode();
}

void MainWindow::OnBarcodesDecoded(WPARAM wParam) {
    std::unique_ptr<DecodedBarcodes> result(reinterpret_cast<DecodedBarcodes*>(wParam));
    // Only the latest request's window, still waiting for its codes.
    if (!result || result->request != m_nBarcodeRequest || !m_pBarcodeWnd || IsWindow(m_pBarcodeWnd->GetHWND())) return;
    if (result->texts.empty()) {
        // The button's change closes and forgets the waiting window.
        SelectOption("btnBarcode", false, SelectNotice::Notify);
        ShowMessageDialog(m_hWnd, kNoBarcodeText, "", MSG_ICON_INFO);
        return;
    }
    m_pBarcodeWnd->AddBarcodes(result->texts);
    m_pBarcodeWnd->SetOwnerWindow(m_hWnd);
    if (!m_pBarcodeWnd->Create(nullptr, "", kBarcodeWindowStyle, kBarcodeWindowExStyle)) {
        LOG_ERROR("The barcode window could not be created");
        return;
    }
    m_pBarcodeWnd->CenterWindow();
    m_pBarcodeWnd->ShowWindow(true, true);
}
