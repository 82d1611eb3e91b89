/*
 * Runs the options dialog from window start to the handover of a confirmed job. OnWindowInit fills
 * the controls, Notify routes later events by type and control name, and OnStart copies the
 * choices into g_ocrJobSettings and the paper members before closing. The job is not started there
 * but in HandOver, when WM_DESTROY arrives, and m_bCancelled decides whether it goes ahead. The
 * offered export types must be set before the window initialises, because OnWindowInit reads them.
 */
#include "ocr/OcrPromptWindowBefore.h"

#include "core/LogWriter.h"
#include "core/ui/TranslateText.h"
#include "ocr/MainTask.h"
#include "ocr/OcrPromptRules.h"

#include <cstdlib>
#include <string>

// Carries the quality from one dialog to the next: OnWindowInit reads it and HandOver writes it,
// so a cancelled dialog leaves it unchanged.
int g_nLastPdfQuality = kDefaultPdfQuality;

namespace {

// Must equal the typed entry's number in PdfQualityEntry and PdfQualityOfEntry.
constexpr int kQualityTyped = 3;

}  // namespace

COcrPromptWindowBefore::COcrPromptWindowBefore(LPCTSTR skinFile, IOcrTaskStarter* owner, int quick)
    : CDuiWindowBase(skinFile), CControlsByName(m_pm), m_pOwner(owner), m_nQuick(quick) {
    // OnStart appends to this list, so names left from an earlier dialog would otherwise join the
    // new job.
    g_ocrJobSettings.vecLanguages.clear();
}

LPCTSTR COcrPromptWindowBefore::GetWindowClassName() const { return "OcrPromptWindowBefore"; }

void COcrPromptWindowBefore::SetExportTypes(const std::vector<int>& types) { m_vecExportTypes = types; }

void COcrPromptWindowBefore::SetSelectedFiles(const std::vector<std::string>& items) { m_vecSelectedFiles = items; }

void COcrPromptWindowBefore::SetCurrentImagePath(const std::string& path) { m_strCurrentImagePath = path; }

CControlUI* COcrPromptWindowBefore::Find(LPCTSTR name) { return m_pm.FindControl(name); }

// Gives -1 when the control is missing or is no combo. OnStart can pass that on: it leads to
// quality 70, paper 0 x 0 and process type 1.
int COcrPromptWindowBefore::CurSel(LPCTSTR name) {
    CControlUI* c = Find(name);
    auto* combo = c ? static_cast<CComboUI*>(c->GetInterface("Combo")) : nullptr;
    return combo ? combo->GetCurSel() : -1;
}

LRESULT COcrPromptWindowBefore::HandleCustomMessage(UINT uMsg, WPARAM, LPARAM, BOOL& bHandled) {
    if (uMsg == WM_DESTROY) HandOver();
    // Left unhandled so that the normal processing of the message, WM_DESTROY included, still
    // follows.
    bHandled = FALSE;
    return 0;
}

// The type is tested before the name, so the search box gets just the events the earlier branches
// leave over. Its loss of focus still reaches OnSearchEvent, since the quality branch also asks
// for its own control name.
void COcrPromptWindowBefore::Notify(TNotifyUI& msg) {
    const std::string name = msg.pSender ? std::string(msg.pSender->GetName()) : std::string();
    if (msg.sType == DUI_MSGTYPE_WINDOWINIT) {
        OnWindowInit();
    } else if (msg.sType == DUI_MSGTYPE_ITEMSELECT) {
        OnItemSelect(msg);
    } else if (msg.sType == DUI_MSGTYPE_CLICK) {
        OnClick(msg);
    } else if (msg.sType == DUI_MSGTYPE_SELECTCHANGED) {
        // The tree's check boxes are its nameless folder buttons.
        if (msg.pSender && name.empty()) {
            CollectCheckedLanguages();
            ShowChosenLanguages(m_strChosenText);
        }
    } else if (msg.sType == DUI_MSGTYPE_KILLFOCUS && name == "Edt_PDFQuality") {
        const std::string text = msg.pSender->GetText();
        const long value = std::strtol(text.c_str(), nullptr, 10);
        // Shows the fallback at once: "0", "abc" or "150" turns into 70 in the box, the value
        // TypedPdfQuality would give for it.
        if (value < 1 || value > 100) msg.pSender->SetText("70");
    } else if (name == "edtSearch") {
        OnSearchEvent(msg);
    }
}

// The order matters: InitLanguageControls finds the controls the later steps use,
// LoadFavoriteLanguages sets the display column BuildLanguageTree needs, and empty headings can be
// told only once the tree is filled. The tree starts disabled because the first favourite is the
// initial choice.
void COcrPromptWindowBefore::OnWindowInit() {
    InitLanguageControls();
    LoadFavoriteLanguages();
    BuildLanguageTree();
    ShowChosenLanguages(m_strChosenText);

    g_ocrJobSettings.nPdfQuality = g_nLastPdfQuality;
    SelectPdfQualityEntry();

    HideEmptyHeadings();
    ScrollToLetter();
    m_nSearchLetter = m_nLastSearchLetter = 0;
    SetLanguageTreeEnabled(false);

    // With a single PDF or text offer the format row is hidden, and OnStart does not read a hidden
    // row, so the export type is set here.
    if (m_vecExportTypes.size() == 1 && m_vecExportTypes[0] == OCR_EXPORT_PDF) {
        for (LPCTSTR name : {"Label_Papertype", "Combo_Papertype", "varExprotFileType"}) ShowControl(name, false);
        g_ocrJobSettings.nExportType = OCR_EXPORT_PDF;
    } else if (m_vecExportTypes.size() == 1 && m_vecExportTypes[0] == OCR_EXPORT_TXT) {
        for (LPCTSTR name : {"Label_Papertype", "Combo_Papertype", "varExprotFileType", "varExprotProcessModule",
                             "Label_PDFQuality", "Combo_PDFQuality"})
            ShowControl(name, false);
        g_ocrJobSettings.nExportType = OCR_EXPORT_TXT;
    }
    ShowOfferedExportTypes();

    // Kept in a member because OnSearchEvent compares the box with it to tell the hint from typed
    // text.
    m_strSearchPlaceholder = TranslateText("索引搜索");
    if (m_pSearch) m_pSearch->SetText(m_strSearchPlaceholder.c_str());
    if (m_nQuick != 0) ShowControl("SortCheckBox", false);
    ShowControl("varExprotProcessModule", m_vecExportTypes.empty() || m_vecExportTypes[0] != OCR_EXPORT_TXT);
}

// An out-of-range quality such as 150 is reset to 70, which agrees with entry 1 chosen for it. For
// 85 the edit box receives its text and entry 3 is selected.
void COcrPromptWindowBefore::SelectPdfQualityEntry() {
    int& quality = g_ocrJobSettings.nPdfQuality;
    const int entry = PdfQualityEntry(quality);
    if (quality < 0 || quality > 100) quality = kDefaultPdfQuality;
    if (entry == kQualityTyped)
        if (CControlUI* edit = Find("Edt_PDFQuality")) edit->SetText(std::to_string(quality).c_str());
    CControlUI* c = Find("Combo_PDFQuality");
    if (auto* combo = c ? static_cast<CComboUI*>(c->GetInterface("Combo")) : nullptr) combo->SelectItem(entry);
}

// Makes the offered items visible and selects the first offered type that has an item. The order
// of the offer counts, not that of the list: if DOCX is offered before PDF, DOCX is selected even
// where PDF stands higher.
void COcrPromptWindowBefore::ShowOfferedExportTypes() {
    CControlUI* c = Find("Combo_OCR");
    auto* combo = c ? static_cast<CComboUI*>(c->GetInterface("Combo")) : nullptr;
    if (!combo) return;
    int first = -1;
    for (int type : m_vecExportTypes) {
        const std::string key = ExportTypeKey(type);
        if (key.empty()) continue;
        for (int i = 0; i < combo->GetCount(); ++i) {
            CControlUI* item = combo->GetItemAt(i);
            if (item->GetName() != key) continue;
            item->SetVisible(true);
            if (first < 0) first = i;
        }
    }
    if (first < 0) return;
    // The list starts on its first item: a first offered type there still
    // gets its rows.
    if (combo->GetCurSel() == first)
        OnExportTypeSelected(std::string(combo->GetItemAt(first)->GetName()));
    else
        combo->SelectItem(first);
}

void COcrPromptWindowBefore::OnItemSelect(TNotifyUI& msg) {
    const std::string name = msg.pSender->GetName();
    auto* combo = static_cast<CComboUI*>(msg.pSender->GetInterface("Combo"));
    if (!combo) return;
    const int sel = combo->GetCurSel();
    if (name == "Combo_OCR") {
        CControlUI* item = sel >= 0 ? combo->GetItemAt(sel) : nullptr;
        OnExportTypeSelected(item ? std::string(item->GetName()) : std::string());
    } else if (name == "Combo_ProcessType") {
        g_ocrJobSettings.nProcessType = sel == 0 ? 0 : 1;
    } else if (name == "Combo_PDFQuality") {
        ShowControl("horPDFQuality", sel == kQualityTyped);
    }
}

// PDF types show the quality controls, text shows neither quality nor paper, and other keys, the
// empty one included, show the paper controls.
void COcrPromptWindowBefore::OnExportTypeSelected(const std::string& key) {
    if (key == "pdf" || key == "pdfa_1a" || key == "pdfa_1b") {
        ShowControl("Combo_Papertype", false);
        ShowControl("Label_Papertype", false);
        ShowControl("Label_PDFQuality", true);
        ShowControl("Combo_PDFQuality", true);
        // Coming back from another format, the typed-quality row returns only if the typed entry
        // is still selected.
        if (CurSel("Combo_PDFQuality") == kQualityTyped) ShowControl("horPDFQuality", true);
    } else if (key == "txt") {
        for (LPCTSTR name :
             {"Label_Papertype", "Combo_Papertype", "Label_PDFQuality", "Combo_PDFQuality", "horPDFQuality"})
            ShowControl(name, false);
    } else {
        ShowControl("Label_PDFQuality", false);
        ShowControl("Combo_PDFQuality", false);
        ShowControl("Combo_Papertype", true);
        ShowControl("Label_Papertype", true);
        ShowControl("horPDFQuality", false);
    }
    ShowControl("varExprotProcessModule", key != "txt");
}

void COcrPromptWindowBefore::OnClick(TNotifyUI& msg) {
    const std::string name = msg.pSender->GetName();
    if (OnLanguageClick(name)) return;
    if (name == "SortCheckBox") {
        // The click comes before the box changes.
        auto* box = static_cast<COptionUI*>(msg.pSender->GetInterface("Option"));
        // A box that is clear at the click therefore gives 1, and a ticked one gives 0.
        m_nPageOrder = box && box->IsSelected() ? 0 : 1;
    } else if (name == "closebtn") {
        m_bCancelled = 1;
        Close(IDCANCEL);
    } else if (name == "OcrPromptCheckButton") {
        OnStart();
    }
}

// In tree mode, nothing ticked returns before a setting is changed and the dialog stays open.
// Otherwise the languages go into the job, from the ticks or from the split favourite text, and
// m_strChosenText must be current before SaveFavoriteLanguages stores it.
void COcrPromptWindowBefore::OnStart() {
    if (m_nChosenMode == 6) {
        const std::vector<std::string> checked = CheckedLanguages();
        if (checked.empty()) return;
        for (const std::string& language : checked) g_ocrJobSettings.vecLanguages.push_back(language);
        CollectCheckedLanguages();
    } else {
        SplitChosenLanguages(m_strChosenText);
    }
    SaveFavoriteLanguages();

    g_ocrJobSettings.nProcessType = CurSel("Combo_ProcessType") == 0 ? 0 : 1;
    CControlUI* edit = Find("Edt_PDFQuality");
    g_ocrJobSettings.nPdfQuality =
        PdfQualityOfEntry(CurSel("Combo_PDFQuality"), edit ? std::string(edit->GetText()) : std::string());
    const PaperTwips paper = PaperSizeOfEntry(CurSel("Combo_Papertype"));
    m_nPaperWidth = paper.width;
    m_nPaperHeight = paper.height;

    CControlUI* row = Find("varExprotFileType");
    CControlUI* c = Find("Combo_OCR");
    auto* combo = c ? static_cast<CComboUI*>(c->GetInterface("Combo")) : nullptr;
    // When the row is hidden, the type set by OnWindowInit stays in force.
    if (combo && combo->IsVisible() && row && row->IsVisible() && combo->GetCurSel() >= 0) {
        const int type = ExportTypeOfKey(combo->GetItemAt(combo->GetCurSel())->GetName());
        if (type >= 0) g_ocrJobSettings.nExportType = type;
    }
    // Set before Close, because HandOver reads the flag while the window is destroyed.
    m_bCancelled = 0;
    Close(IDOK);
}

// The flag starts at 1, so a window closed without OnStart queues nothing. Only paper, quick flag
// and page order travel as arguments; languages, format and quality are already in
// g_ocrJobSettings.
void COcrPromptWindowBefore::HandOver() {
    if (m_bCancelled != 0) return;
    g_nLastPdfQuality = g_ocrJobSettings.nPdfQuality;
    g_LogWriter.Info("[%s--%d]OCR options confirmed: type %d, %zu languages", "COcrPromptWindowBefore::HandOver",
                     __LINE__, g_ocrJobSettings.nExportType, g_ocrJobSettings.vecLanguages.size());
    if (m_pOwner) m_pOwner->StartOcrTask(m_nPaperWidth, m_nPaperHeight, m_nQuick, m_nPageOrder);
}
