/*
 * Lets the user page through the checked JPEG pictures, choose paper and quality, and export them
 * to one PDF or to a PDF each. Each change of picture or paper goes through SelectImage, which
 * computes the page, lays out the preview and stores the paper sides that the exports later read.
 * The single PDF is written by a thread working on m_job, which reports through window messages;
 * the separate PDFs are written by m_groups working on m_records, which reports through callbacks.
 * Both buffers must stay alive and unmoved until their workers end. Pictures that failed are left
 * in m_notExported before the window closes with kExportIncomplete.
 */
#include "output/windows/QuickPdfWindow.h"

#include "batch/BatchCutJobs.h"
#include "canvas/ImageControlEx2.h"
#include "core/Globals.h"
#include "core/JpegResolution.h"
#include "core/LogWriter.h"
#include "core/PublicData.h"
#include "core/ui/MsgDialog.h"
#include "core/ui/TranslateText.h"
#include "output/PaperSizes.h"
#include "output/windows/ExportPickers.h"
#include "platform/win/WinSync.h"

#include <filesystem>

namespace {

constexpr const char* kSkinName = "QuickPDFDialog.xml";
constexpr const char* kPdfFilter = "pdf(*.pdf)|*.pdf||";
// The text of the portrait option before translation. It serves as a key, so the option is found
// in any interface language.
constexpr const char* kPortraitKey = "纵向";
constexpr uint8_t kPerPictureGroups = 3;

std::string MmText(int w, int h) { return std::to_string(w) + "×" + std::to_string(h) + " MM"; }

// The error_code form returns false for a path that cannot be examined, where the other form would
// throw.
bool Exists(const std::string& path) {
    std::error_code ec;
    return std::filesystem::is_regular_file(path, ec);
}

}  // namespace

// The text must equal a paper's name exactly. Without a match the outputs are left untouched, and
// SelectImage relies on that: its zeros then stand for a page that follows the picture.
bool QuickPdfPaperSize(const std::string& text, int* widthMm, int* heightMm) {
    static constexpr PaperSize kPapers[] = {PaperSize::A3, PaperSize::A4, PaperSize::A5,
                                            PaperSize::B3, PaperSize::B4, PaperSize::B5};
    for (PaperSize size : kPapers) {
        const PaperInfo& p = PaperInfoOf(size);
        if (text == p.name) {
            *widthMm = p.widthMm;
            *heightMm = p.heightMm;
            return true;
        }
    }
    return false;
}

// A paper side of 0 or less means the page takes the picture's own pixels, and dpi serves only for
// the shown mm: 1654 px at 200 dpi is 210 mm. With a paper, the page is the paper at the picture's
// resolution: A4 at 200 dpi is 1653 by 2338 px. Fit mode 1 needs a picture smaller than the page
// in both directions and a model that does not force fitting; 600 by 400 on that A4 gets 1, a
// picture 1653 px wide gets 2.
QuickPdfPage QuickPdfPageOf(int iw, int ih, int dpi, int paperWidthMm, int paperHeightMm, bool fitModel) {
    QuickPdfPage page;
    if (paperWidthMm <= 0 || paperHeightMm <= 0) {
        page.pageWidth = iw;
        page.pageHeight = ih;
        page.fitMode = 2;
        if (dpi > 0) {
            page.shownWidthMm = static_cast<int>(iw * 25.4 / dpi);
            page.shownHeightMm = static_cast<int>(ih * 25.4 / dpi);
        }
        return page;
    }
    page.pageWidth = static_cast<int>(paperWidthMm / 25.4 * dpi);
    page.pageHeight = static_cast<int>(paperHeightMm / 25.4 * dpi);
    page.shownWidthMm = paperWidthMm;
    page.shownHeightMm = paperHeightMm;
    page.fitMode = !fitModel && ih < page.pageHeight && iw < page.pageWidth ? 1 : 2;
    return page;
}

CQuickPdfWindow::CQuickPdfWindow(LPCTSTR skinFile, IBatchFileHost* host) : CBatchWindowBase(skinFile, host) {}

// The workers hold pointers into m_job and m_records, so both must have ended before the members
// are destroyed.
CQuickPdfWindow::~CQuickPdfWindow() {
    StopOnePdf();
    m_groups.WaitAndFree();
}

LPCTSTR CQuickPdfWindow::GetWindowClassName() const { return "UIQuickPdfDialog"; }

LRESULT CQuickPdfWindow::HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
    if (uMsg == WM_BATCH_ITEM_DONE) {
        ShowItemDone();
        return 0;
    }
    if (uMsg == WM_CLOSE) {
        // A close is swallowed while the groups run; their end callback closes the window once the
        // last record is finished.
        if (m_groups.IsRunning()) return 0;  // the groups use the records
        if (m_hExport) {
            // The worker posted its end, or a close stops it before its next page.
            const bool failed = wParam == kExportClosedFailed;
            // The thread is joined before the job is read, so its results are final and need no
            // lock. Joining also clears m_hExport, so a further WM_CLOSE skips this branch and
            // reaches the base class.
            StopOnePdf();
            // When the file itself could not be written, no picture counts as exported, whatever
            // the list of failed ones holds.
            if (failed && m_job->writeError != 0) {
                m_notExported = m_job->pictures;
                TellWriteFailed(m_hWnd, m_job->writeError);
                Close(kExportIncomplete);
                return 0;
            }
            if (failed) {
                // A failure that names no picture is taken as a failure of the whole job, so all
                // of its pictures are listed.
                m_notExported = m_job->failed.empty() ? m_job->pictures : m_job->failed;
                TellNotExported(m_hWnd, m_notExported);
                Close(kExportIncomplete);
                return 0;
            }
        }
    }
    return CBatchWindowBase::HandleCustomMessage(uMsg, wParam, lParam, bHandled);
}

// Waits without a time limit for the thread to see the stop flag. The wait has to serve sent
// messages, because a worker that sends one to this window blocks until it is answered, and a
// plain wait would then never end. The cleared handle makes a second call, such as the
// destructor's, do nothing.
void CQuickPdfWindow::StopOnePdf() {
    if (!m_hExport) return;
    if (m_job) m_job->stop = 1;
    DuiWaitServingSentMessages(m_hExport, INFINITE);
    ::CloseHandle(m_hExport);
    m_hExport = nullptr;
}

void CQuickPdfWindow::Notify(TNotifyUI& msg) {
    if (msg.sType == DUI_MSGTYPE_WINDOWINIT) {
        OnWindowInit();
        return;
    }
    if (!msg.pSender) return;
    const std::string& name = msg.pSender->GetName();
    if (msg.sType == DUI_MSGTYPE_CLICK) {
        OnClick(name);
    } else if (msg.sType == DUI_MSGTYPE_KILLFOCUS && name == "Format_Picid") {
        OnPicidEdited(msg.pSender);
    } else if (msg.sType == DUI_MSGTYPE_SELECTCHANGED) {
        OnSelectChanged(name, msg.pSender);
    }
}

// The list is taken once, at opening; later changes to the checked files do not reach it. It has
// to be filled before SelectImage(0), which returns at once when it is empty. The device limits
// come last, so the enabling calls above cannot undo them.
void CQuickPdfWindow::OnWindowInit() {
    AddPreview(new ImageControlEx2(this));
    for (const CheckedFile& f : CheckedJpegs()) m_files.push_back(f.path);
    m_nTotal = static_cast<int>(m_files.size());
    ShowProgress(0, m_nTotal);
    for (const char* name : {"opt_PDF_format_A_1a", "opt_PDF_format_A_1b"}) EnableControl(name, false);
    SelectImage(0);
    EnableSettings(true);
    CPublicData::ApplyDeviceUiLimits(kSkinName, m_pm, g_vecDeviceUILimits);
}

// The progress controls take the opposite state of the settings, so one call switches the window
// between editing and exporting. The option groups are not covered; Export disables those itself.
void CQuickPdfWindow::EnableSettings(bool on) {
    for (const char* name :
         {"StandardOKButton", "closebtn", "MultiLayerOutput", "SingleLayerOutput", "opt_SetPageSize"})
        EnableControl(name, on);
    for (const char* name : {"Label_progress2", "MProgressCtrl"}) {
        EnableControl(name, !on);
        if (CControlUI* c = Control(name)) c->SetVisible(!on);
    }
}

void CQuickPdfWindow::EnableGroup(const char* group, bool enable) {
    if (CDuiPtrArray* members = m_pm.GetOptionGroup(group))
        for (int i = 0; i < members->GetSize(); ++i) static_cast<CControlUI*>(members->GetAt(i))->SetEnabled(enable);
}

// Returns null when the group is missing or nothing in it is selected, so callers need a default:
// GetQuality falls back to 75 and SelectImage to the picture's own size.
COptionUI* CQuickPdfWindow::SelectedOf(const char* group) {
    if (CDuiPtrArray* members = m_pm.GetOptionGroup(group))
        for (int i = 0; i < members->GetSize(); ++i)
            if (auto* o = static_cast<COptionUI*>(static_cast<CControlUI*>(members->GetAt(i))->GetInterface("Option")))
                if (o->IsSelected()) return o;
    return nullptr;
}

void CQuickPdfWindow::OnClick(const std::string& name) {
    // With no pictures this is -1, and the check for index < 0 below then stops Format_Last.
    const int last = static_cast<int>(m_files.size()) - 1;
    int index = m_nIndex;
    if (name == "StandardOKButton") {
        Export();
        return;
    }
    if (name == "closebtn") {
        Close(IDCANCEL);
        return;
    }
    if (name == "Format_First") {
        index = 0;
    } else if (name == "Format_Preview") {
        if (index > 0) --index;
    } else if (name == "Format_Nextview") {
        if (index < last) ++index;
    } else if (name == "Format_Last") {
        index = last;
    } else {
        return;
    }
    // An unchanged index, as when stepping back from the first picture, does not load the picture
    // again.
    if (index == m_nIndex || index < 0) return;
    m_nIndex = index;
    SelectImage(m_nIndex);
}

void CQuickPdfWindow::OnPicidEdited(CControlUI* edit) {
    const std::string text = edit->GetText();
    if (text.empty()) return;
    // The field counts from 1 and m_nIndex from 0. With five pictures "3" selects index 2, while
    // "9" or a text without a number puts the current position back. An empty field is left alone.
    const int n = LeadingNumber(text);
    if (n < 1 || n > static_cast<int>(m_files.size())) {
        edit->SetText(std::to_string(m_nIndex + 1).c_str());
        return;
    }
    m_nIndex = n - 1;
    SelectImage(m_nIndex);
}

void CQuickPdfWindow::OnSelectChanged(const std::string& name, CControlUI* sender) {
    auto* option = static_cast<COptionUI*>(sender->GetInterface("Option"));
    if (!option) return;
    if (name == "MultiLayerOutput" || name == "SingleLayerOutput") {
        option->Selected(true, false);
        // Mode 1 makes Export write a PDF for each picture and mode 0 a single PDF for all, which
        // is easy to read the wrong way round from the control names.
        m_nExportMode = name == "SingleLayerOutput" ? 1 : 0;
    } else if (name == "opt_SetPageSize") {
        // Turning the paper on selects A4 portrait as the start; turning it off clears and
        // disables both groups. The false passed to Selected suppresses the change event, which
        // would otherwise re-enter this method for each option set.
        const bool on = option->IsSelected();
        for (const char* group : {"OP_PageSize", "OP_PageStyle"}) {
            CDuiPtrArray* members = m_pm.GetOptionGroup(group);
            for (int i = 0; members && i < members->GetSize(); ++i) {
                auto* o = static_cast<COptionUI*>(static_cast<CControlUI*>(members->GetAt(i))->GetInterface("Option"));
                if (!o) continue;
                o->SetEnabled(on);
                const bool chosen = std::string(group) == "OP_PageSize"
                                        ? o->GetText() == "A4"
                                        : CPaintManagerUI::FindTranslateKeyByText(o->GetText().c_str()) == kPortraitKey;
                o->Selected(on && chosen, false);
            }
        }
        // Runs after the loop because it reads the selected paper and orientation, which are
        // complete only then.
        SelectImage(m_nIndex);
    } else if (name == "opt_PDF_format") {
        // Switching this on preselects 1a; switching it off clears both boxes, and GetPdfAChoice
        // then finds none and returns kPdfANone.
        const bool on = option->IsSelected();
        for (const char* n : {"opt_PDF_format_A_1a", "opt_PDF_format_A_1b"}) {
            EnableControl(n, on);
            if (auto* o = static_cast<COptionUI*>(m_pm.FindControl(n)))
                if (o->GetInterface("Option")) o->Selected(on && std::string(n) == "opt_PDF_format_A_1a", false);
        }
    } else if (option->GetGroup() == std::string("OP_PageSize") || option->GetGroup() == std::string("OP_PageStyle")) {
        SelectImage(m_nIndex);
    }
}

// Besides showing the picture, this sets the paper and page members, so it must run after each
// change of paper or orientation. It does not set m_nIndex; callers that move to another picture
// do that first.
void CQuickPdfWindow::SelectImage(int index) {
    if (m_files.empty() || index < 0 || index >= static_cast<int>(m_files.size())) return;
    const std::string& path = m_files[static_cast<std::size_t>(index)];
    ImageFileInfo info;
    GetImageInfo(&info, path, 1);
    // A picture that cannot be read gets zeros throughout, which also makes the page 0 by 0, with
    // or without a paper. The default resolution is filled in only for a picture that has a size.
    if (info.nWidth <= 0 || info.nHeight <= 0) info.nWidth = info.nHeight = info.nDpi = 0;
    if (info.nWidth > 0 && info.nDpi <= 0) info.nDpi = kDefaultJpegDpi;
    if (CControlUI* c = Control("txt_info"))
        c->SetText(PositionText("（%d/%d）", index + 1, static_cast<int>(m_files.size())).c_str());
    if (CControlUI* c = Control("Format_Picid")) c->SetText(std::to_string(index + 1).c_str());
    int paperW = 0;
    int paperH = 0;
    auto* pageSize = static_cast<COptionUI*>(m_pm.FindControl("opt_SetPageSize"));
    const bool paperOn = pageSize && pageSize->GetInterface("Option") && pageSize->IsSelected();
    if (paperOn) {
        if (COptionUI* paper = SelectedOf("OP_PageSize")) QuickPdfPaperSize(paper->GetText(), &paperW, &paperH);
        auto* landscape = static_cast<COptionUI*>(m_pm.FindControl("opt_Horizontal"));
        if (landscape && landscape->GetInterface("Option") && landscape->IsSelected()) {
            LOG_INFO("Landscape Selected");
            // Swapped before it is stored, so the exports get the paper already turned: A4 arrives
            // as 297 by 210.
            std::swap(paperW, paperH);
        }
    }
    const QuickPdfPage page =
        QuickPdfPageOf(info.nWidth, info.nHeight, info.nDpi, paperW, paperH, IsPdfFitModel(g_strModelCode));
    // The exports read these two, in mm, and not the page in pixels, which holds only for the
    // resolution of the picture shown here. Both are 0 when no paper is chosen.
    m_nPaperWidth = paperW;
    m_nPaperHeight = paperH;
    m_nPageWidth = page.pageWidth;
    m_nPageHeight = page.pageHeight;
    m_nFitMode = page.fitMode;
    if (CControlUI* c = Control("PaperSize")) c->SetText(MmText(page.shownWidthMm, page.shownHeightMm).c_str());
    if (!m_pPreview) return;
    const RECT panel = PanelRect();
    const int pw = panel.right - panel.left;
    const int ph = panel.bottom - panel.top;
    m_pPreview->SetPageSize(m_nPageWidth, m_nPageHeight);
    m_pPreview->SetImageFile(path, pw, ph, 1);
    m_pPreview->SetDpi(info.nDpi);
    m_pPreview->SetPageSize(m_nPageWidth, m_nPageHeight);
    m_pPreview->SetPageColor(0xFFFFFF);
    m_pPreview->SetHAlign(1);
    m_pPreview->SetVAlign(1);
    m_pPreview->SetFitMode(m_nFitMode);
    m_pPreview->SetPendingCommand(5);
    int w = 0;
    int h = 0;
    if (m_nPageWidth > 0 && m_nPageHeight > 0) {
        w = m_nPageWidth;
        h = m_nPageHeight;
        // The page is only ever reduced, with one factor for both sides so that it keeps its
        // shape. In a panel of 600 by 800 a page of 1653 by 2338 takes the smaller factor, 0.342,
        // and becomes 565 px wide; a page that fits keeps its pixels.
        if (pw < w || ph < h) {
            const float s = std::min(static_cast<float>(pw) / static_cast<float>(w),
                                     static_cast<float>(ph) / static_cast<float>(h));
            w = static_cast<int>(static_cast<float>(w) * s);
            h = static_cast<int>(static_cast<float>(h) * s);
        }
    }
    // Half of the free space goes before the page: 35 px left over in width move it 17 px to the
    // right. A page of 0 by 0 becomes an empty rectangle in the middle of the panel.
    const int left = panel.left + static_cast<int>((pw - w) * 0.5);
    const int top = panel.top + static_cast<int>((ph - h) * 0.5);
    m_pPreview->SetPos(RECT{left, top, left + w, top + h});
    m_pPreview->Invalidate();
}

int CQuickPdfWindow::GetQuality() {
    COptionUI* chosen = SelectedOf("Set_PDFComprRate_grpup");
    const std::string name = chosen ? chosen->GetName() : "";
    if (name == "PDFComprRate_bad") return 50;
    if (name == "PDFComprRate_best") return 100;
    // Covers the middle setting as well as a group with nothing selected.
    return 75;
}

int CQuickPdfWindow::GetPdfAChoice() {
    for (const auto& [name, choice] :
         {std::pair<const char*, int>{"opt_PDF_format_A_1a", kPdfA1a}, {"opt_PDF_format_A_1b", kPdfA1b}})
        if (auto* o = static_cast<COptionUI*>(m_pm.FindControl(name)))
            if (o->GetInterface("Option") && o->IsSelected()) return choice;
    return kPdfANone;
}

// Both exports count here, one through WM_BATCH_ITEM_DONE and the other through the callback of
// the groups. Each sets m_nDone to 0 before it starts its workers.
void CQuickPdfWindow::ShowItemDone() {
    ++m_nDone;
    ShowProgress(m_nDone, m_nTotal);
    if (CControlUI* c = Control("Label_progress2"))
        c->SetText((std::to_string(m_nDone) + " / " + std::to_string(m_nTotal)).c_str());
}

void CQuickPdfWindow::Export() {
    // One window runs one export. The settings are locked next, before a picker or message opens,
    // so the options read afterwards are those the user confirmed.
    if (m_hExport || m_groups.HasStarted()) return;
    EnableSettings(false);
    for (const char* group : {"OP_ExportMode", "Set_PDFComprRate_grpup", "OP_PageSize", "OP_PageStyle"})
        EnableGroup(group, false);
    bool any = false;
    // Pictures may have been deleted or moved since the window opened; one that is still there is
    // enough to go on.
    for (const std::string& f : m_files) any = any || Exists(f);
    if (!any) {
        // Nothing can be written: told, and the launch says nothing.
        ShowMessageDialog(m_hWnd, kNothingLeftText, "", MSG_ICON_INFO);
        Close(kExportIncomplete);
        return;
    }
    if (m_nExportMode == 1)
        ExportPerPicture();
    else
        ExportOnePdf();
}

void CQuickPdfWindow::ExportPerPicture() {
    std::string folder;
    for (;;) {
        if (!PickExportFolder(m_hWnd, folder)) {
            EnableSettings(true);
            Close(IDCANCEL);
            return;
        }
        std::error_code ec;
        if (!std::filesystem::is_directory(folder, ec)) std::filesystem::create_directories(folder, ec);
        // The output paths depend on the folder, so the records are rebuilt on each round. Without
        // the clear, a second choice of folder would add every picture again. Vanished pictures
        // get a record too, unlike in ExportOnePdf.
        m_records.clear();
        for (const std::string& f : m_files) {
            PDF_CREATE_DATA r;
            r.path = f;
            r.quality = static_cast<float>(GetQuality());
            r.nPaperWidth = m_nPaperWidth;
            r.nPaperHeight = m_nPaperHeight;
            r.nPdfA = GetPdfAChoice();
            r.tempFolder = WorkingFolders.m_strTempDir;
            r.model = g_strModelCode;
            m_records.push_back(std::move(r));
        }
        AssignQuickPdfOutputPaths(m_records, folder);
        std::vector<std::string> targets;
        for (const PDF_CREATE_DATA& r : m_records) targets.push_back(r.outPath);
        if (!OverwriteDeclined(m_hWnd, targets)) break;
    }
    // Stored only once the overwrite question is settled, so a folder the user backed out of is
    // not remembered.
    g_strQuickPdfFolder = folder;
    m_nTotal = static_cast<int>(m_records.size());
    m_nDone = 0;
    ShowProgress(0, m_nTotal);
    std::vector<void*> items;
    // These are pointers to the vector's elements, so they are taken after its last push_back, and
    // m_records must not grow or be cleared until the groups end.
    for (PDF_CREATE_DATA& r : m_records) items.push_back(&r);
    m_groups.Start(
        std::move(items), &WriteOnePicturePdf, kPerPictureGroups, [this](void*) { ShowItemDone(); },
        [this] {
            // A record counts as exported only when nResult is 0. One failure among five pictures
            // leaves one path in the list and closes with kExportIncomplete; the other PDFs stay.
            m_notExported.clear();
            for (const PDF_CREATE_DATA& r : m_records)
                if (r.nResult != 0) m_notExported.push_back(r.path);
            TellNotExported(m_hWnd, m_notExported);
            Close(m_notExported.empty() ? IDOK : kExportIncomplete);
        });
}

void CQuickPdfWindow::ExportOnePdf() {
    std::vector<std::string> pictures;
    for (const std::string& f : m_files)
        if (Exists(f)) pictures.push_back(f);
    std::string path;
    if (!PickExportFile(m_hWnd, kPdfFilter, path)) {
        Close(IDCANCEL);
        return;
    }
    // The total counts only the pictures still present, not m_files, so the progress can reach its
    // end.
    m_nTotal = static_cast<int>(pictures.size());
    m_nDone = 0;
    ShowProgress(0, m_nTotal);
    // The options are read from the controls here, on the window's thread, and stored in the job
    // before the worker starts. The window keeps ownership and the thread gets a bare pointer, so
    // m_job must not be replaced or freed before StopOnePdf has joined it.
    m_job = std::make_unique<QuickPdfJob>();
    m_job->pictures = std::move(pictures);
    m_job->outPath = path;
    m_job->quality = GetQuality();
    m_job->paperWidthMm = m_nPaperWidth;
    m_job->paperHeightMm = m_nPaperHeight;
    m_job->pdfa = GetPdfAChoice();
    m_job->tempFolder = WorkingFolders.m_strTempDir;
    m_job->model = g_strModelCode;
    m_job->window = m_hWnd;
    HWND owner = ::GetWindowOwner(m_hWnd);
    m_job->mainWindow = owner ? owner : ::GetParent(m_hWnd);
    QuickPdfJob* job = m_job.get();
    m_hExport = ::StartThread([job]() -> DWORD { return QuickPdfExportThreadProc(job); });
    // Without a thread nobody will post the closing message, so the failure is told and the window
    // closed right here.
    if (!m_hExport) {
        m_notExported = m_job->pictures;
        TellNotExported(m_hWnd, m_notExported);
        Close(kExportIncomplete);
    }
}
