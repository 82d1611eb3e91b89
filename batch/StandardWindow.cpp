/*
 * Runs the dialog that puts the checked pictures onto pages of one paper size. Control events
 * change the members for paper, resolution, alignment, fit and colour, and UpdatePreview redraws
 * the current picture from them. Start locks the controls, turns the settings into one record per
 * file and hands pointers to these records to the work groups; the callback does the file work,
 * and the outcomes are read back when the groups have finished. The records must therefore stay in
 * place until then, which is why closing is refused during a run and the destructor waits.
 */
#include "batch/StandardWindow.h"

#include "canvas/ImageControlEx2.h"
#include "core/Globals.h"
#include "core/JpegResolution.h"
#include "core/PublicData.h"
#include "core/SavedEdits.h"
#include "core/ui/TranslateText.h"

#include <cstdlib>

namespace {

constexpr const char* kCustomPaperKey = "自定义";
constexpr COLORREF kDialogStartColor = 0x0000FF;  // red
constexpr int kMaxPaperMm = 500;
constexpr DWORD kHintGrey = 0xFF646A73;

int TextNumber(CControlUI* c) { return c ? LeadingNumber(c->GetText()) : 0; }

}  // namespace

// The index is the position in the paper list. Outside 0 to 7 the function returns false and
// leaves both outputs alone, so a caller can keep its previous size. Index 1 gives 210 x 297.
bool StandardPaperSize(int index, int* shortSide, int* longSide) {
    static constexpr int kSizes[8][2] = {{297, 420}, {210, 297}, {148, 210}, {353, 500},
                                         {250, 353}, {176, 250}, {216, 279}, {216, 356}};
    if (index < 0 || index > 7) return false;
    *shortSide = kSizes[index][0];
    *longSide = kSizes[index][1];
    return true;
}

CStandardWindow::CStandardWindow(LPCTSTR skinFile, IBatchFileHost* host) : CBatchWindowBase(skinFile, host) {
    SetNavigationPrefix("Format_");
}

// Waits here, before the members are destroyed, because work items may still hold pointers into
// m_records.
CStandardWindow::~CStandardWindow() { m_groups.WaitAndFree(); }

LPCTSTR CStandardWindow::GetWindowClassName() const { return "UIStandardDialog"; }

LRESULT CStandardWindow::HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
    if (uMsg == WM_CLOSE && m_groups.IsRunning()) return 0;  // the records are in use
    if (uMsg == WM_BATCH_PROGRESS) {
        ::UpdateWindow(m_hWnd);
        return 0;
    }
    return CBatchWindowBase::HandleCustomMessage(uMsg, wParam, lParam, bHandled);
}

void CStandardWindow::Notify(TNotifyUI& msg) {
    if (msg.sType == DUI_MSGTYPE_WINDOWINIT) {
        OnWindowInit();
        return;
    }
    if (!msg.pSender || HandleNavigation(msg)) return;
    const std::string& name = msg.pSender->GetName();
    if (msg.sType == DUI_MSGTYPE_ITEMSELECT) {
        OnItemSelect(name, msg.pSender);
    } else if (msg.sType == DUI_MSGTYPE_KILLFOCUS && (name == "Edit_width" || name == "Edit_height")) {
        // Checked when the field loses the focus, not while typing, since a half-typed 2 or 21 on
        // the way to 210 would pass the range check as a real size.
        OnCustomSizeEdited();
    } else if (msg.sType == DUI_MSGTYPE_DROPDOWN && name == "Combo_color") {
        ChooseColor(nullptr);
    } else if (msg.sType == DUI_MSGTYPE_CLICK) {
        if (name == "Button_color") {
            ChooseColor(m_hWnd);
        } else if (name == "StandardOKButton") {
            Start();
        } else if (name == "closebtn") {
            Close(IDCANCEL);
        }
    }
}

void CStandardWindow::OnWindowInit() {
    AddPreview(new ImageControlEx2(this));
    // The skin's starting choices, set without events.
    for (const auto& [combo, index] : {std::pair<const char*, int>{"Combo_Papertype", 1},
                                       {"Combo_DPI", 3},
                                       {"Combo_align_hor", 1},
                                       {"Combo_align_ver", 1},
                                       {"Combo_Mate", 0},
                                       {"Combo_PageStyle", 0}})
        if (auto* c = static_cast<CComboUI*>(m_pm.FindControl(combo)))
            if (c->GetInterface("Combo")) c->SelectItem(index, false, false);
    PaintColorButton();
    // No fit is chosen yet (m_nFitMode becomes 0 below), and mode 0 would give pages without the
    // picture, so the start stays locked until Combo_Mate changes.
    EnableControl("StandardOKButton", false);
    ShowStartHint(true);
    if (CControlUI* progress = Control("Label_progress2")) progress->SetText(" ");
    m_files = CheckedJpegs();
    m_position.SetCount(static_cast<int>(m_files.size()));
    WritePosition();
    ::SetWindowPos(m_hWnd, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    // The device rules first, so that the preview's resolution follows them.
    CPublicData::ApplyDeviceUiLimits("StandardDialog.xml", m_pm, g_vecDeviceUILimits);
    m_crColor = 0xFFFFFF;
    m_nDpi = ChosenDpi();
    if (m_nDpi == 0) m_nDpi = CPublicData::DpiForModel(g_nCaptureWidth, 0);
    // These values must match the choices selected above without events: paper index 1 in portrait
    // is 210 x 297, and alignment index 1 is the centre.
    m_nPaperWidth = 210;
    m_nPaperHeight = 297;
    m_nHAlign = m_nVAlign = 1;
    m_nFitMode = 0;
    WritePaperSize();
    UpdatePreview();
}

// A hidden list counts as no choice. Start then passes 0 on, which lets each file keep its own
// resolution.
int CStandardWindow::ChosenDpi() {
    CControlUI* dpi = Control("Combo_DPI");
    return dpi && dpi->IsVisible() ? TextNumber(dpi) : 0;
}

void CStandardWindow::OnItemSelect(const std::string& name, CControlUI* sender) {
    auto* combo = static_cast<CComboUI*>(sender->GetInterface("Combo"));
    if (!combo) return;
    if (name == "Combo_Papertype") {
        const bool custom = IsCustomPaper();
        if (CControlUI* c = Control("ver_custome")) c->SetVisible(custom);
        if (CControlUI* c = Control("horPageStyle")) c->SetVisible(!custom);
        ReadPaperSize();
        WritePaperSize();
    } else if (name == "Combo_PageStyle") {
        ReadPaperSize();
        WritePaperSize();
    } else if (name == "Combo_DPI") {
        m_nDpi = TextNumber(combo);
    } else if (name == "Combo_align_hor") {
        // The list positions are used directly as the alignment and fit codes of
        // StandardPageParam, so the order of the entries in the skin must follow those codes.
        m_nHAlign = combo->GetCurSel();
    } else if (name == "Combo_align_ver") {
        m_nVAlign = combo->GetCurSel();
    } else if (name == "Combo_Mate") {
        m_nFitMode = combo->GetCurSel();
        EnableControl("StandardOKButton", m_nFitMode != 0);
        ShowStartHint(m_nFitMode == 0);
    } else {
        return;
    }
    UpdatePreview();
}

bool CStandardWindow::IsCustomPaper() {
    CControlUI* paper = Control("Combo_Papertype");
    // Compares the translation key, not the visible text, so the test does not depend on the
    // language of the interface.
    return paper && CPaintManagerUI::FindTranslateKeyByText(paper->GetText().c_str()) == kCustomPaperKey;
}

void CStandardWindow::ReadPaperSize() {
    CControlUI* width = Control("Edit_width");
    CControlUI* height = Control("Edit_height");
    if (IsCustomPaper() && width && height && !width->GetText().empty() && !height->GetText().empty()) {
        m_nPaperWidth = std::abs(TextNumber(width));
        m_nPaperHeight = std::abs(TextNumber(height));
        return;
    }
    // Reached for a listed paper, or while a custom field is still empty. If the position is not
    // in the table, the size stays as it was.
    auto* paper = static_cast<CComboUI*>(m_pm.FindControl("Combo_Papertype"));
    auto* style = static_cast<CComboUI*>(m_pm.FindControl("Combo_PageStyle"));
    int shortSide = 0;
    int longSide = 0;
    if (!paper || !StandardPaperSize(paper->GetCurSel(), &shortSide, &longSide)) return;
    const bool landscape = style && style->GetCurSel() != 0;
    m_nPaperWidth = landscape ? longSide : shortSide;
    m_nPaperHeight = landscape ? shortSide : longSide;
}

void CStandardWindow::OnCustomSizeEdited() {
    const int oldWidth = m_nPaperWidth;
    const int oldHeight = m_nPaperHeight;
    ReadPaperSize();
    auto outside = [](int mm) { return mm < 1 || mm > kMaxPaperMm; };
    // ReadPaperSize has already overwritten the members, so the saved pair is put back. One bad
    // side restores both fields: 600 x 300 typed over 210 x 297 returns to 210 x 297.
    if (outside(m_nPaperWidth) || outside(m_nPaperHeight)) {
        m_nPaperWidth = oldWidth;
        m_nPaperHeight = oldHeight;
        if (CControlUI* c = Control("Edit_width")) c->SetText(std::to_string(oldWidth).c_str());
        if (CControlUI* c = Control("Edit_height")) c->SetText(std::to_string(oldHeight).c_str());
    }
    WritePaperSize();
    UpdatePreview();
}

void CStandardWindow::WritePaperSize() {
    if (CControlUI* c = Control("PaperSize"))
        c->SetText((std::to_string(m_nPaperWidth) + "mm×" + std::to_string(m_nPaperHeight) + "mm").c_str());
}

void CStandardWindow::OnPositionChanged(bool) { UpdatePreview(); }

void CStandardWindow::UpdatePreview() {
    if (!m_pPreview || m_files.empty()) return;
    const std::string& path = m_files[static_cast<std::size_t>(m_position.Index())].path;
    ImageFileInfo info;
    GetImageInfo(&info, path, 1);
    const int dpi = m_nDpi != 0 ? m_nDpi : info.nDpi;
    const int pageW = PaperPixels(m_nPaperWidth, dpi);
    const int pageH = PaperPixels(m_nPaperHeight, dpi);
    const RECT panel = PanelRect();
    const int pw = panel.right - panel.left;
    const int ph = panel.bottom - panel.top;
    m_pPreview->SetPageSize(pageW, pageH);  // the load's display scale follows the page
    m_pPreview->SetImageFile(path, pw, ph, 1);
    m_pPreview->SetDpi(dpi);
    m_pPreview->SetPageSize(pageW, pageH);
    m_pPreview->SetPageColor(m_crColor);
    m_pPreview->SetHAlign(m_nHAlign);
    m_pPreview->SetVAlign(m_nVAlign);
    m_pPreview->SetFitMode(m_nFitMode);
    m_pPreview->SetPendingCommand(5);
    if (m_pPreview->GetImageWidth() <= 0) return;
    int w = 0;
    int h = 0;
    if (pageW > 0 && pageH > 0) {
        w = pageW;
        h = pageH;
        // The page is only made smaller, never larger. A page of 800 x 1000 in a panel of 400 x
        // 600 has the ratios 0.5 and 0.6; 0.5 gives 400 x 500. It is then centred, with two pixels
        // left free above and below.
        if (pw < pageW || ph < pageH) {
            const float s = std::min(static_cast<float>(pw) / static_cast<float>(pageW),
                                     static_cast<float>(ph) / static_cast<float>(pageH));
            w = static_cast<int>(static_cast<float>(pageW) * s);
            h = static_cast<int>(static_cast<float>(pageH) * s);
        }
    }
    const int left = panel.left + static_cast<int>((pw - w) * 0.5);
    const int top = panel.top + static_cast<int>((ph - h) * 0.5 + 2);
    m_pPreview->SetPos(RECT{left, top, left + w - 2, top + h - 4});
    m_pPreview->Invalidate();
}

void CStandardWindow::ChooseColor(HWND owner) {
    COLORREF chosen = 0;
    if (!DuiColorDialog(owner, kDialogStartColor, chosen)) return;  // cancelled: nothing changes
    m_crColor = chosen & 0xFFFFFF;
    PaintColorButton();
    UpdatePreview();
}

void CStandardWindow::PaintColorButton() {
    CControlUI* button = Control("Button_color");
    if (!button) return;
    char text[16];
    // The colour value has red in its low byte, while the attribute text wants red first: 0x0000FF
    // becomes 0xFFff0000.
    std::snprintf(text, sizeof text, "0xFF%02x%02x%02x", m_crColor & 0xFF, (m_crColor >> 8) & 0xFF,
                  (m_crColor >> 16) & 0xFF);
    button->SetAttribute("bkcolor", text);
    button->Invalidate();
}

// Why the start waits: no fit is chosen.
void CStandardWindow::ShowStartHint(bool show) {
    CControlUI* status = Control("Status");
    if (!status) return;
    status->SetVisible(show);
    if (!show) return;
    if (auto* label = static_cast<CLabelUI*>(status->GetInterface("Label"))) label->SetTextColor(kHintGrey);
    status->SetText(kChooseFitText);
}

void CStandardWindow::SetControlsEnabled(bool enable) {
    for (const char* name : {"StandardOKButton", "closebtn", "Format_Preview", "Format_Nextview", "Format_First",
                             "Format_Last", "Combo_Papertype", "Edit_width", "Edit_height", "Combo_DPI", "Combo_color",
                             "Button_color", "Combo_align_hor", "Combo_align_ver", "Combo_Mate"})
        EnableControl(name, enable);
}

void CStandardWindow::Start() {
    if (m_groups.HasStarted() || m_files.empty()) return;
    SetControlsEnabled(false);
    // Asked anew instead of using m_nDpi, which may hold the model's value from OnWindowInit. Here
    // 0 has to stay 0, so that the page is sized by each file's own resolution: 210 mm at 200 dpi
    // gives 1653 pixels, at 300 dpi 2480.
    const int dpi = ChosenDpi();
    ReadPaperSize();
    m_records.clear();
    for (const CheckedFile& f : m_files) {
        ImageFileInfo info;
        GetImageInfo(&info, f.path, 1);
        const int fileDpi = info.nDpi > 0 ? info.nDpi : kDefaultJpegDpi;
        const int pageDpi = dpi != 0 ? dpi : fileDpi;
        StandardThreadParam r;
        r.strSource = f.path;
        // A negative number would turn into a huge unsigned one; as 0 the page is refused by
        // StandardizeFile instead.
        r.page.nPageWidth = static_cast<uint32_t>(std::max(0, PaperPixels(m_nPaperWidth, pageDpi)));
        r.page.nPageHeight = static_cast<uint32_t>(std::max(0, PaperPixels(m_nPaperHeight, pageDpi)));
        r.page.nFitMode = static_cast<uint8_t>(m_nFitMode);
        r.page.nFileDpi = fileDpi;
        r.page.nHAlign = static_cast<uint8_t>(m_nHAlign);
        r.page.nVAlign = static_cast<uint8_t>(m_nVAlign);
        r.page.crBackground = m_crColor;
        r.nDpi = dpi;
        r.nFileIndex = f.index;
        m_records.push_back(r);
    }
    std::vector<void*> pointers;
    // Taken in a second loop, because push_back can move the records and leave earlier pointers
    // dangling.
    for (StandardThreadParam& r : m_records) pointers.push_back(&r);
    m_nDone = 0;
    m_groups.Start(
        std::move(pointers), &CStandardWindow::BatchStandardCallBack, 3, [this](void*) { OnItemDone(); },
        [this] { OnAllDone(); });
}

int CStandardWindow::BatchStandardCallBack(void* record) {
    if (!record) return 0;
    StandardThreadParam& r = *static_cast<StandardThreadParam*>(record);
    // The return value carries no result; the window reads r.outcome later. After a replaced
    // source, the pages handed over by FollowRewrittenPicture are done with a copy of the record:
    // its index -1 no longer names this file's list entry, and its outcome is not written to r.
    if (StandardizeFile(r) == CutOutcome::Written && r.strOutput.empty())
        FollowRewrittenPicture(r.strSource, [&r](const std::string& page) {
            StandardThreadParam again = r;
            again.strSource = page;
            again.nFileIndex = -1;
            return StandardizeFile(again) == CutOutcome::Written;
        });
    return 0;
}

// The total is the number of files, so for twelve files the text runs from 1/12 to 12/12.
void CStandardWindow::OnItemDone() {
    ++m_nDone;
    if (CControlUI* c = Control("Label_progress2")) {
        CControlUI* caption = Control("Label_progress1");
        const std::string text = (caption ? TranslateText(caption->GetText()) : std::string()) +
                                 std::to_string(m_nDone) + "/" + std::to_string(m_files.size());
        c->SetText(text.c_str());
    }
}

void CStandardWindow::OnAllDone() {
    // The groups have finished, so the outcomes no longer change. The failed paths are collected
    // before CloseAfterRun ends the window.
    m_failed.clear();
    for (const StandardThreadParam& r : m_records)
        if (r.outcome == CutOutcome::Failed) m_failed.push_back(r.strSource);
    CloseAfterRun();
}
