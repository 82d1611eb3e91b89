/*
 * Drives the print dialog: paper choice, preview, printer list and the print run. Changes to the
 * controls arrive in Notify, are stored in m_setup and pass through UpdatePaperSetup, which works
 * out the page in pixels and lays out the preview. StartPrint copies all settings into a PrintJob
 * and runs PrintThread on a worker. The worker reports by posted messages and through the flags in
 * m_shared, which a timer polls to notice the end; the window then waits for the thread before it
 * closes.
 */
#include "output/windows/PrintingDialog.h"

#include "canvas/ImageControlEx2.h"
#include "core/ConctrlIni.h"
#include "core/JpegResolution.h"
#include "core/LogWriter.h"
#include "core/PublicData.h"
#include "core/QueueWork.h"
#include "core/ui/MsgDialog.h"
#include "output/PaperSizes.h"
#include "platform/win/WinSync.h"

#include <algorithm>
#include <cstring>

namespace {

// Runs only while a print job does: StartPrint sets it, and StopPrintThread or a failed start
// removes it.
constexpr UINT_PTR kPrintTimer = 1123;
// Posted by the worker: the two progress texts (a heap pair, freed here).
constexpr UINT WM_PRINT_PROGRESS_TEXT = WM_USER + 0x640;
// Posted by the worker: the printer refused access.
constexpr UINT WM_PRINT_DRIVER_ERROR = WM_USER + 0x641;
// The last chosen printer is kept under this section and key: Notify writes it, InitPrinterList
// reads it back.
constexpr const char* kSection = "InitPrinterInformation";
constexpr const char* kKey = "Printer_SelectedItem";

// The list's papers: the A and B sizes known by their name's two
// characters, the others by the whole text of their entry.
struct Paper {
    PaperSize size;
    // Null means the entry is recognised by its first two characters.
    const char* wholeText;
};
constexpr Paper kPapers[] = {
    {PaperSize::A0, nullptr},
    {PaperSize::A1, nullptr},
    {PaperSize::A2, nullptr},
    {PaperSize::A3, nullptr},
    {PaperSize::A4, nullptr},
    {PaperSize::A5, nullptr},
    {PaperSize::B0, nullptr},
    {PaperSize::B1, nullptr},
    {PaperSize::B2, nullptr},
    {PaperSize::B3, nullptr},
    {PaperSize::B4, nullptr},
    {PaperSize::B5, nullptr},
    {PaperSize::Letter, "Letter(216×279)"},
    {PaperSize::Legal, "Legal(216×356)"},
};

using ProgressTexts = std::pair<std::string, std::string>;

}  // namespace

// Finds the paper for an entry's text. On false the three outputs are left as they were, so the
// caller has to check the result before using them.
bool PaperForName(const std::string& text, int* code, int* widthMm, int* heightMm) {
    for (const Paper& p : kPapers) {
        const PaperInfo& paper = PaperInfoOf(p.size);
        // For the A and B sizes only the start counts, so any text beginning with A4 is A4,
        // whatever measurements follow. Letter and Legal share their first two letters with
        // nothing shorter to tell them apart, so they need the whole text. An empty text matches
        // nothing.
        const bool match = p.wholeText ? text == p.wholeText : text.compare(0, 2, paper.name) == 0;
        if (!match) continue;
        *code = paper.printerCode != 0 ? paper.printerCode : DMPAPER_USER;
        *widthMm = paper.widthMm;
        *heightMm = paper.heightMm;
        return true;
    }
    return false;
}

// Keeps a custom side within 100 to 500 mm: 80 becomes 100, 210 stays and 800 becomes 500.
int ClampCustomSide(const std::string& text) { return std::clamp(LeadingNumber(text), 100, 500); }

// Accepts 1 to 999; with 0 or 1000 it returns false and leaves *copies alone.
bool ParseCopies(const std::string& text, int* copies) {
    const int n = LeadingNumber(text);
    if (n < 1 || n > 999) return false;
    *copies = n;
    return true;
}

CDUIPrintingDialog::CDUIPrintingDialog(LPCTSTR skinFile, HWND owner, std::unique_ptr<IPrintSystem> system)
    : CBatchWindowBase(skinFile, nullptr), m_hOwner(owner), m_system(std::move(system)) {
    // A caller may pass its own print system; a null one is replaced here, so the code below can
    // use m_system without a test.
    if (!m_system) m_system = CreateCupsPrintSystem();
    // Only a defined starting state. The real defaults are set in OnWindowInit, once the controls
    // exist.
    m_setup = PrintPageSetup{0, 0, 0, 0, 0, 0, 0};
}

// The worker uses m_shared and the print system, both owned by this object, so it must have ended
// before the members are destroyed.
CDUIPrintingDialog::~CDUIPrintingDialog() { StopPrintThread(); }

LPCTSTR CDUIPrintingDialog::GetWindowClassName() const { return "UIPrintDialog"; }

void CDUIPrintingDialog::SetPrintFiles(PrintJobFiles job) { m_job = std::move(job); }

bool CDUIPrintingDialog::IsSelected(LPCTSTR option) {
    auto* o = static_cast<COptionUI*>(Control(option));
    // The cast checks nothing by itself; GetInterface confirms that the control found is an
    // option. A missing control counts as not selected.
    return o && o->GetInterface("Option") && o->IsSelected();
}

void CDUIPrintingDialog::Select(LPCTSTR option) {
    if (auto* o = static_cast<COptionUI*>(Control(option)))
        if (o->GetInterface("Option")) o->Selected(true, false);
}

// Turns control events into changes of m_setup. A new value has to be stored before
// UpdatePaperSetup is called, since that call computes the page from it.
void CDUIPrintingDialog::Notify(TNotifyUI& msg) {
    if (msg.sType == DUI_MSGTYPE_WINDOWINIT) {
        OnWindowInit();
        return;
    }
    // Everything below reads the sender, so events without one end here.
    if (!msg.pSender) return;
    const std::string& name = msg.pSender->GetName();
    const std::string& type = msg.sType;
    if (type == DUI_MSGTYPE_CLICK) {
        if (name == "PaperSize_Norm1" || name == "PaperSize_Norm2") {
            // The control ending in 2 stands in for its partner ending in 1. Only the partner's
            // state is read in UpdatePaperSetup, so it must be selected before that call.
            if (name == "PaperSize_Norm2") Select("PaperSize_Norm1");
            EnableControl("Edit_Paper_Width", false);
            EnableControl("Edit_Paper_Height", false);
            EnableControl("Combo_PaperSizeNorm", true);
            UpdatePaperSetup();
        } else if (name == "PaperSize_Custom1" || name == "PaperSize_Custom2") {
            if (name == "PaperSize_Custom2") Select("PaperSize_Custom1");
            EnableControl("Edit_Paper_Width", true);
            EnableControl("Edit_Paper_Height", true);
            EnableControl("Combo_PaperSizeNorm", false);
            UpdatePaperSetup();
        } else if (name == "Paper_Ver1" || name == "Paper_Ver2") {
            if (name == "Paper_Ver2") Select("Paper_Ver1");
            m_setup.nOrientation = 0;
            UpdatePaperSetup();
        } else if (name == "Paper_Hor1" || name == "Paper_Hor2") {
            if (name == "Paper_Hor2") Select("Paper_Hor1");
            m_setup.nOrientation = 1;
            UpdatePaperSetup();
        } else if (name == "PrintBtn") {
            StartPrint();
        } else if (name == "PrintCancel" || name == "closebtn") {
            Close(IDCANCEL);
        }
    } else if (type == DUI_MSGTYPE_ITEMSELECT) {
        // The index is negative when nothing is selected; the branches that store it test for
        // that, so m_setup never receives -1.
        const int index = static_cast<CComboUI*>(msg.pSender)->GetCurSel();
        if (name == "Combo_PaperSizeNorm") {
            // No index needed: UpdatePaperSetup looks the size up by the combo's text.
            UpdatePaperSetup();
        } else if (name == "Combo_AlignHor" && index >= 0) {
            m_setup.nHAlign = index;
            UpdatePaperSetup();
        } else if (name == "Combo_AlignVer" && index >= 0) {
            m_setup.nVAlign = index;
            UpdatePaperSetup();
        } else if (name == "Combo_PrintScale" && index >= 0) {
            m_setup.nScale = index;
            UpdatePaperSetup();
        } else if (name == "Combo_Printer") {
            // Saved at the moment of choice, so it is remembered even if the dialog is then
            // cancelled.
            g_ConctrlIni.WriteIniString(kSection, kKey, msg.pSender->GetText());
        }
    } else if (type == DUI_MSGTYPE_KILLFOCUS && (name == "Edit_Paper_Width" || name == "Edit_Paper_Height")) {
        const std::string text = msg.pSender->GetText();
        const int value = ClampCustomSide(text);
        // The text is replaced only when the limit changed the number; 80 turns into 100, while
        // 210 stays as typed.
        if (value != LeadingNumber(text)) msg.pSender->SetText(std::to_string(value).c_str());
        UpdatePaperSetup();
    }
}

void CDUIPrintingDialog::OnWindowInit() {
    for (const char* name : {"PaperSize_Norm1", "PaperSize_Custom1", "Combo_PaperSizeNorm", "Edit_Paper_Width",
                             "Edit_Paper_Height", "Paper_Hor1", "Paper_Ver1", "Combo_AlignHor", "Combo_AlignVer",
                             "Combo_PrintScale", "Edit_PrintNum", "Combo_Printer"})
        FindSkinControl(m_pm, name);
    for (const char* name : {"Label_progress1", "Label_progress2"})
        if (CControlUI* c = FindSkinControl(m_pm, name)) c->SetText(" ");
    EnableControl("Edit_Paper_Width", false);
    EnableControl("Edit_Paper_Height", false);
    EnableControl("Combo_PaperSizeNorm", true);
    m_nFileCount = static_cast<int>(m_job.paths.size());
    Select("PaperSize_Norm1");
    Select("Paper_Ver1");
    // A4 upright in millimetres. These values match the combo entries selected below and have to
    // be changed together with them.
    m_setup.nPaperWidthMm = 210;
    m_setup.nPaperHeightMm = 297;
    m_setup.nOrientation = 0;
    m_setup.nHAlign = 1;
    m_setup.nVAlign = 1;
    m_setup.nScale = 1;
    // The combos show the defaults (A4, centred both ways, fit to the page).
    for (const auto& [name, index] : {std::pair<const char*, int>{"Combo_PaperSizeNorm", 4},
                                      {"Combo_AlignHor", 1},
                                      {"Combo_AlignVer", 1},
                                      {"Combo_PrintScale", 1}})
        if (auto* combo = static_cast<CComboUI*>(Control(name)))
            if (index < combo->GetCount()) combo->SelectItem(index, false, false);
    InitPrinterList();
    AddPreview(new ImageControlEx2(this));
    // The preview shows the first picture to be printed, or the current one when no list was
    // given.
    const std::string first = m_nFileCount > 0 ? m_job.paths.front() : m_job.currentPath;
    if (!first.empty() && m_pPreview) {
        const RECT panel = PanelRect();
        m_pPreview->SetImageFile(first, panel.right - panel.left, panel.bottom - panel.top, 0);
        int dpi = 0;
        // 96 dpi stands in when no resolution can be read. It has to be known before
        // UpdatePaperSetup, which turns millimetres into pixels with it.
        m_nPictureDpi = GetMyExifInfo(first, &dpi) ? dpi : 96;
        UpdatePaperSetup();
    }
    CPublicData::ApplyDeviceUiLimits("PrintDialog.xml", m_pm, g_vecDeviceUILimits);
}

// Fills the printer combo and selects the remembered printer, or the first entry if that one is no
// longer listed.
void CDUIPrintingDialog::InitPrinterList() {
    m_strRemembered = g_ConctrlIni.ReadIniString(kSection, kKey, "");
    auto* combo = static_cast<CComboUI*>(Control("Combo_Printer"));
    const std::vector<std::string> printers = m_system->ListPrinters();
    // Without a printer, or without the combo to choose it in, printing stays disabled.
    if (printers.empty() || !combo) {
        EnableControl("PrintBtn", false);
        // Say why Print stays disabled.
        if (CControlUI* hint = Control("Label_NoPrinter")) hint->SetVisible(true);
        if (combo) combo->SetEnabled(false);
        return;
    }
    int select = -1;
    // From the last listed to the first, as the spooler's list is read.
    for (auto it = printers.rbegin(); it != printers.rend(); ++it) {
        auto* item = new CListLabelElementUI;
        item->SetAttribute("text", it->c_str());
        item->SetAttribute("tooltip", it->c_str());
        combo->Add(item);
        if (*it == m_strRemembered) {
            // The item was just appended, so its index is the count minus one. For a list P, Q, R
            // the combo holds R, Q, P, and a remembered Q gives 1.
            select = combo->GetCount() - 1;
            m_bFound = true;
        }
    }
    combo->SelectItem(select >= 0 ? select : 0, false, false);
}

// Brings m_setup, the page size in pixels and the preview in line with the controls. If both or
// neither of the paper options are selected, the previous paper is kept, but the rest is still
// refreshed.
void CDUIPrintingDialog::UpdatePaperSetup() {
    const bool norm = IsSelected("PaperSize_Norm1"), custom = IsSelected("PaperSize_Custom1");
    const bool landscape = m_setup.nOrientation == 1;
    if (norm && !custom) {
        int code = 0, w = 0, h = 0;
        CControlUI* combo = Control("Combo_PaperSizeNorm");
        if (combo && PaperForName(combo->GetText(), &code, &w, &h)) {
            m_setup.nPaperCode = code;
            // The table holds upright sizes, so landscape swaps them: A4 becomes 297 wide and 210
            // high.
            m_setup.nPaperWidthMm = landscape ? h : w;
            m_setup.nPaperHeightMm = landscape ? w : h;
        }
    } else if (!norm && custom) {
        CControlUI* we = Control("Edit_Paper_Width");
        CControlUI* he = Control("Edit_Paper_Height");
        const int a = LeadingNumber(we ? we->GetText() : ""), b = LeadingNumber(he ? he->GetText() : "");
        // For custom paper the orientation decides which side is the width, not the field it was
        // typed in: 300 and 200 give 200 x 300 upright and 300 x 200 in landscape.
        m_setup.nPaperWidthMm = landscape ? std::max(a, b) : std::min(a, b);
        m_setup.nPaperHeightMm = landscape ? std::min(a, b) : std::max(a, b);
        m_setup.nPaperCode = DMPAPER_USER;
    }
    // Millimetres to pixels at the picture's resolution, cut to whole pixels: A4 at 96 dpi is 210
    // * 96 / 25.4 = 793 wide and 1122 high.
    m_nPageWidth = static_cast<int>(static_cast<double>(m_setup.nPaperWidthMm * m_nPictureDpi) / 25.4);
    m_nPageHeight = static_cast<int>(static_cast<double>(m_setup.nPaperHeightMm * m_nPictureDpi) / 25.4);
    if (m_pPreview) {
        m_pPreview->SetPageSize(m_nPageWidth, m_nPageHeight);
        m_pPreview->SetDpi(m_nPictureDpi);
        m_pPreview->SetHAlign(m_setup.nHAlign);
        m_pPreview->SetVAlign(m_setup.nVAlign);
        m_pPreview->SetFitMode(m_setup.nScale);
        m_pPreview->SetPendingCommand(10);
    }
    RefreshPreviewLayout();
}

// Places the preview in the middle of its panel with the proportions of the page. Nothing is done
// until a picture has been set.
void CDUIPrintingDialog::RefreshPreviewLayout() {
    if (!m_pPreview || m_pPreview->GetImageFile().empty()) return;
    const RECT panel = PanelRect();
    const int pw = panel.right - panel.left, ph = panel.bottom - panel.top;
    int w = 0, h = 0;
    if (m_nPageWidth > 0 && m_nPageHeight > 0) {
        w = m_nPageWidth;
        h = m_nPageHeight;
        // Pages are only ever made smaller. The lesser of the two ratios is used so that both
        // sides fit: a page of 800 x 1000 in a panel of 400 x 600 is scaled by 0.5 to 400 x 500.
        if (w > pw || h > ph) {
            const float s = std::min(static_cast<float>(pw) / static_cast<float>(m_nPageWidth),
                                     static_cast<float>(ph) / static_cast<float>(m_nPageHeight));
            w = static_cast<int>(static_cast<float>(m_nPageWidth) * s);
            h = static_cast<int>(static_cast<float>(m_nPageHeight) * s);
        }
    }
    // Measured from the panel's centre; the 400 x 500 page of that example runs from 0 to 400
    // across and from 50 to 550 down.
    const int hw = pw / 2, hh = ph / 2;
    m_pPreview->SetPos(
        RECT{panel.left + hw - w / 2, panel.top + hh - h / 2, panel.left + hw + w / 2, panel.top + hh + h / 2});
    m_pPreview->SetPendingCommand(10);
    m_pPreview->RefreshView();
}

// Checks the input, copies it into a job and starts the worker. From then on the buttons stay
// disabled, unless the thread cannot be started.
void CDUIPrintingDialog::StartPrint() {
    if (m_hWorker) return;
    CControlUI* printer = Control("Combo_Printer");
    CControlUI* copiesEdit = Control("Edit_PrintNum");
    int copies = 0;
    // Tested before any button is disabled, so after the message the number can be corrected and
    // Print clicked again.
    if (!ParseCopies(copiesEdit ? copiesEdit->GetText() : "", &copies)) {
        ShowMessageDialog(m_hWnd, kCopiesRangeText, "", MSG_ICON_INFO);
        return;
    }
    for (const char* name : {"PrintBtn", "closebtn", "PrintCancel"}) EnableControl(name, false);
    // The job holds copies of all texts and settings, so the worker has no need to read the
    // controls, which belong to the window's thread.
    PrintJob job;
    job.printer = printer ? printer->GetText() : "";
    job.copies = copies;
    CControlUI* lead1 = Control("Label_progress1Temp");
    CControlUI* lead2 = Control("Label_progress2Temp");
    job.progress1Lead = lead1 ? lead1->GetDisplayText() : "";
    job.progress2Lead = lead2 ? lead2->GetDisplayText() : "";
    job.setup = m_setup;
    // The job gets a usable resolution even if the stored one is zero or negative.
    job.pictureDpi = m_nPictureDpi > 0 ? m_nPictureDpi : 96;
    job.paths = m_job.paths;
    job.currentPath = m_job.currentPath;
    job.pageDelayMs = m_nPageDelayMs;
    const HWND window = m_hWnd;
    // Called on the worker. Once posted, the text pair belongs to the message handler, which frees
    // it; if posting fails, it is deleted here.
    job.onProgress = [window](const std::string& a, const std::string& b) {
        auto* texts = new ProgressTexts(a, b);
        if (!::PostMessage(window, WM_PRINT_PROGRESS_TEXT, 0, reinterpret_cast<LPARAM>(texts))) delete texts;
    };
    job.onDriverError = [window] { ::PostMessage(window, WM_PRINT_DRIVER_ERROR, 0, 0); };
    // All flags must be set before the thread exists. If running were raised later, the timer
    // could find a worker that seems to have finished, or a finished worker could be marked as
    // running again.
    m_shared.stop = 0;
    m_shared.docStarted = 0;
    m_shared.running = 1;
    ::SetTimer(m_hWnd, kPrintTimer, 500, nullptr);
    // Only borrowed: m_system keeps ownership, and the destructor waits for the worker before it
    // is released.
    IPrintSystem* system = m_system.get();
    m_hWorker = ::StartThread([this, job = std::move(job), system]() -> DWORD {
        PrintThread(job, m_shared, *system);
        return 0;
    });
    // Undoes the timer, the flag and the disabled buttons, so the dialog can be used again.
    if (!m_hWorker) {
        ::KillTimer(m_hWnd, kPrintTimer);
        m_shared.running = 0;
        for (const char* name : {"PrintBtn", "closebtn", "PrintCancel"}) EnableControl(name, true);
    }
}

// Asks the worker to stop and waits until it has. Without a worker it does little, so the
// destructor may call it again after a normal end.
void CDUIPrintingDialog::StopPrintThread() {
    if (m_hWnd) ::KillTimer(m_hWnd, kPrintTimer);
    m_shared.stop = 1;
    if (m_hWorker) {
        // There is no time limit, so closing can take as long as the worker needs to notice the
        // stop flag.
        DuiWaitServingSentMessages(m_hWorker, INFINITE);
        ::CloseHandle(m_hWorker);
        // A null handle is what tells StartPrint and the timer that no job exists.
        m_hWorker = nullptr;
    }
}

void CDUIPrintingDialog::OnPrintEnded() {
    // Handles the end once, even if another message leads here while the wait or the message box
    // below is active.
    if (m_bEnding) return;
    m_bEnding = true;
    StopPrintThread();
    // Read after the wait, when the worker can no longer change it. If no document was started,
    // the user is told so and the dialog closes as cancelled.
    if (!m_shared.docStarted.load()) {
        ShowMessageDialog(m_hWnd, kNothingPrintedText, "", MSG_ICON_INFO);
        Close(IDCANCEL);
        return;
    }
    Close(IDOK);
}

LRESULT CDUIPrintingDialog::HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
    switch (uMsg) {
        case WM_TIMER:
            if (wParam == kPrintTimer) {
                // The end is noticed by polling, so up to about half a second after the worker
                // clears the flag. The handle test ignores a tick with no job.
                if (m_hWorker && !m_shared.running.load()) OnPrintEnded();
                return 0;
            }
            break;
        case WM_BATCH_PROGRESS:
            ::UpdateWindow(m_hWnd);
            return 0;
        case WM_PRINT_PROGRESS_TEXT: {
            // Takes ownership first, so the pair is freed even when a label is missing from the
            // skin.
            std::unique_ptr<ProgressTexts> texts(reinterpret_cast<ProgressTexts*>(lParam));
            if (CControlUI* c = Control("Label_progress1")) c->SetText(texts->first.c_str());
            if (CControlUI* c = Control("Label_progress2")) c->SetText(texts->second.c_str());
            return 0;
        }
        case WM_PRINT_DRIVER_ERROR:
            ShowMessageDialog(m_hWnd, kDriverErrorText, "错误", MSG_ICON_INFO);
            return 0;
        case WM_CLOSE:
            // The system menu's close while printing: the worker stops after its page.
            if (m_hWorker && !m_bEnding) StopPrintThread();
            break;
        default:
            break;
    }
    // Messages not fully handled above, including other timers and WM_CLOSE, go on to the base
    // class.
    return CBatchWindowBase::HandleCustomMessage(uMsg, wParam, lParam, bHandled);
}
