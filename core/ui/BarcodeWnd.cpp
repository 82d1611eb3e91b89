/*
 * Lists barcode texts as rows of controls and puts the chosen ones on the clipboard. The deque of
 * texts is the source, and the rows are rebuilt from it whenever it changes while the window
 * exists, or when the window is initialised. Clicks and ticks come back through Notify, which
 * recognises controls by pointer, and both copy paths end in CopyText. Closing posts a message to
 * the owner before the default handling goes on.
 */
#include "core/ui/BarcodeWnd.h"

#include "core/LogWriter.h"
#include "core/ProgramMessages.h"
#include "core/TextConvert.h"
#include "core/ui/DuiWindowBase.h"
#include "core/ui/FlashPopup.h"
#include "core/ui/TranslateText.h"

#include <algorithm>
#include <cstring>

namespace {
constexpr std::size_t kMaxBarcodes = 4;
constexpr const char* kCheckNormal = "file='..\\check_normal.png' dest='0,0,16,16' ";
constexpr const char* kCheckDown = "file='..\\check_down.png' dest='0,0,16,16'";
}  // namespace

CBarcodeWnd::CBarcodeWnd() = default;

void CBarcodeWnd::AddBarcodes(const std::vector<std::string>& texts) {
    bool added = false;
    for (const std::string& text : texts) {
        // Each text is appended at once, so repeats within one call are dropped too. With A, B, C,
        // D listed, adding B and E skips B, appends E and pushes out A, leaving B, C, D, E.
        if (std::find(m_barcodes.begin(), m_barcodes.end(), text) != m_barcodes.end()) continue;
        m_barcodes.push_back(text);
        added = true;
    }
    while (m_barcodes.size() > kMaxBarcodes) m_barcodes.pop_front();
    // Without a window the texts just wait in the deque; the window's init notification makes
    // their rows.
    if (m_hWnd && added) RebuildRows();
}

LRESULT CBarcodeWnd::OnCreate() {
    const LONG style = GetWindowLong(m_hWnd, GWL_STYLE);
    SetWindowLong(m_hWnd, GWL_STYLE, style | static_cast<LONG>(WS_CLIPSIBLINGS | WS_CLIPCHILDREN));
    m_pm.Init(m_hWnd);
    CDialogBuilder builder;
    CControlUI* root = builder.Create(m_strSkinFile.c_str(), nullptr, nullptr, &m_pm);
    if (!root) LOG_ERROR("Failed to parse XML %s", m_strSkinFile.c_str());
    // The controls are looked up through the manager further down, so the dialog has to be
    // attached first.
    m_pm.AttachDialog(root);
    m_pm.AddNotifier(this);
    if (m_nSkipOpacity == 0) m_pm.SetTransparent(255);
    if (CControlUI* list = FindSkinControl(m_pm, "verBarcodeList"))
        m_pList = static_cast<CContainerUI*>(list->GetInterface("Container"));
    m_pOkButton = FindSkinControl(m_pm, "OkButton");
    m_pCloseButton = m_pm.FindControl("closebtn");
    return 0;
}

void CBarcodeWnd::RebuildRows() {
    // Cleared before the list is emptied, because the rows hold bare pointers to the controls that
    // RemoveAll discards.
    m_rows.clear();
    if (!m_pList) return;
    m_pList->RemoveAll();
    for (const std::string& text : m_barcodes) AddBarcodeRow(text);
}

void CBarcodeWnd::AddBarcodeRow(const std::string& text) {
    auto* row = new CHorizontalLayoutUI;
    row->SetFixedHeight(30);
    row->SetPadding(RECT{0, 5, 0, 0});

    auto* check = new CCheckBoxUI;
    check->SetText(text.c_str());
    check->SetName(text.c_str());
    check->SetToolTip(text.c_str());
    check->SetAttribute("endellipsis", "true");
    check->SetFixedWidth(490);
    check->SetFixedHeight(30);
    check->SetTextColor(0xFF808080);
    check->SetSelectedTextColor(0xFFFF973A);
    check->SetPadding(RECT{0, 0, 0, 0});
    check->SetTextPadding(RECT{40, -2, 0, 0});
    // With these flags off the text starts at the top left, and the left padding of 40 keeps it
    // clear of the 16-pixel tick image.
    check->SetTextStyle(check->GetTextStyle() & ~static_cast<UINT>(DT_CENTER | DT_RIGHT | DT_VCENTER | DT_SINGLELINE));
    // The unticked states share one picture, so only ticking changes the look of the box.
    for (const char* state : {"normalimage", "hotimage", "pushedimage", "disabledimage"})
        check->SetAttribute(state, kCheckNormal);
    check->SetAttribute("selectedimage", kCheckDown);

    auto* copy = new CButtonUI;
    copy->SetText(TranslateText("复制").c_str());
    copy->SetAttribute("align", "center");
    copy->SetAttribute("bordersize", "1");
    copy->SetAttribute("bordercolor", "#FF282e41");
    copy->SetAttribute("pushbordercolor", "#FFff973a");
    copy->SetAttribute("pushedtextcolor", "#FFff973a");
    copy->SetUserData(text.c_str());
    copy->SetName("btnCopySingle");
    copy->SetFixedWidth(80);
    copy->SetFixedHeight(30);

    row->Add(check);
    row->Add(copy);
    m_pList->Add(row);
    // The list holds the controls; the row entry only borrows the pointers, and they are valid
    // until the next rebuild.
    m_rows.push_back(Row{text, check, copy});
}

bool CBarcodeWnd::AnyTicked() const {
    return std::any_of(m_rows.begin(), m_rows.end(), [](const Row& r) { return r.check->IsSelected(); });
}

void CBarcodeWnd::Notify(TNotifyUI& msg) {
    if (msg.sType == DUI_MSGTYPE_WINDOWINIT) {
        RebuildRows();
        // Fresh boxes are unticked, so there is nothing to copy yet.
        if (m_pOkButton) m_pOkButton->SetEnabled(false);
    } else if (msg.sType == DUI_MSGTYPE_CLICK) {
        if (msg.pSender && msg.pSender == m_pCloseButton) {
            Close();
            return;
        }
        if (msg.pSender && msg.pSender == m_pOkButton) {
            std::string all;
            // Every text ends in a line break, the last one included: ticking A and C gives
            // "A\r\nC\r\n", in list order.
            for (const Row& r : m_rows)
                if (r.check->IsSelected()) all += r.text + "\r\n";
            if (!all.empty()) CopyText(all);
            return;
        }
        for (const Row& r : m_rows)
            if (msg.pSender == r.copy) {
                CopyText(r.copy->GetUserData());
                return;
            }
    } else if (msg.sType == DUI_MSGTYPE_SELECTCHANGED) {
        if (!m_pOkButton) return;
        // Switched off first and on again only if some box is still ticked, which covers ticking
        // and unticking alike.
        m_pOkButton->SetEnabled(false);
        if (AnyTicked()) m_pOkButton->SetEnabled(true);
    }
}

void CBarcodeWnd::CopyText(const std::string& text) {
    if (!OpenClipboard(m_hOwner)) {
        LOG_ERROR("the clipboard could not be opened");
        return;
    }
    // Must come between opening and setting: it frees the old contents and makes the opening
    // window the clipboard's owner.
    EmptyClipboard();
    const std::u16string wide = Utf8ToUtf16Text(text);
    // Two bytes for each UTF-16 unit plus two for the terminator, which c_str supplies to the
    // copy: "AB" takes 6 bytes.
    const std::size_t bytes = 2 * wide.size() + 2;
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, bytes);
    if (void* p = memory ? GlobalLock(memory) : nullptr) {
        std::memcpy(p, wide.c_str(), bytes);
        GlobalUnlock(memory);
        // Once this succeeds the system owns the block, so it may not be freed here; only a block
        // that could not be locked is.
        SetClipboardData(CF_UNICODETEXT, memory);
    } else if (memory) {
        GlobalFree(memory);
    }
    CloseClipboard();
    RECT rc;
    if (!GetWindowRect(m_hWnd, &rc)) return;
    // Centres a tip of 200 by 24 on the window: for a window from 100 to 700 across, it starts at
    // 100 + (600 - 200) / 2 = 300.
    CFlashPopup::ShowCopiedTip(m_hWnd, "已复制", rc.left + (rc.right - rc.left - 200) / 2,
                               rc.top + (rc.bottom - rc.top - 24) / 2);
}

LRESULT CBarcodeWnd::HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
    switch (uMsg) {
        case WM_CREATE:
            return OnCreate();
        case WM_SIZE:
            ApplyRoundCornerRegion(m_hWnd, m_pm);
            break;
        case WM_CLOSE:
            // Posted rather than sent, so this handler can finish before the owner reacts and
            // perhaps deletes the window object.
            if (m_hOwner && IsWindow(m_hOwner)) ::PostMessage(m_hOwner, WM_CLOSE_BARCODE_WINDOW, 0, 0);
            return CWindowWnd::HandleMessage(uMsg, wParam, lParam);
        case WM_NCHITTEST:
            return DuiCaptionHitTest(m_hWnd, m_pm, lParam);
        case WM_KILLFOCUS:
        default:
            break;
    }
    return SkinnedWindowDefault(m_hWnd, m_pm, uMsg, wParam, lParam);
}
