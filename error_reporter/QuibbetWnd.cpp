/*
 * Runs the crash report dialog from the click on Send to the outcome of the upload. StartUpload
 * copies the form texts, the file list and the archive path into m_job on the window's thread and
 * starts a worker on that copy. The worker posts WM_UPLOAD_RESULT, and HandleCustomMessage joins
 * it, takes its results and closes the window or lets the user try again. The busy flag spans that
 * time and refuses a second Send or a Cancel. SetFoundKinds has to come before InitWindow, which
 * picks the visible links from m_nKinds.
 */
#include "error_reporter/QuibbetWnd.h"

#include "batch/DlgAuxProcessPreview.h"
#include "core/LanguageXml.h"
#include "core/ui/MsgDialog.h"
#include "platform/win/WinProcess.h"

namespace {

struct LinkName {
    int kind;
    const char* name;
};
// Pairs a report kind with the name of its link in the skin. Notify and OpenLogFile spell the same
// names again, so a renamed link has to change in all three places.
constexpr LinkName kLinks[] = {{REPORT_MAIN_LOG, "LogFile"},
                               {REPORT_PAGORA_LOG, "LogFile_Pagora"},
                               {REPORT_PIXWEL_LOG, "LogFile_Pixwel"},
                               {REPORT_DUMP, "DmpFile"},
                               {REPORT_OSTRIX_LOG, "LogFile_Ostx"}};
constexpr const char* kFields[] = {"SignUploadProblem", "SignUploadFirstName", "SignUploadLastName",
                                   "SignUploadMailBox"};

}  // namespace

std::string g_strReporterLanguage = "zho";

CDuiString ReporterSkinFolder(const std::string& language) { return GetLanguageSkinFolder(language); }

CQuibbetWnd::CQuibbetWnd() = default;

// Destroying a std::thread that is still joinable terminates the process, and the worker uses
// m_job, so the join comes before the members go.
CQuibbetWnd::~CQuibbetWnd() { JoinWorker(); }

LPCTSTR CQuibbetWnd::GetWindowClassName() const { return "QuibbetWnd"; }

CDuiString CQuibbetWnd::GetSkinFolder() { return ReporterSkinFolder(g_strReporterLanguage); }

CDuiString CQuibbetWnd::GetSkinFile() { return "SignUploadMsgDlg.xml"; }

void CQuibbetWnd::InitWindow() {
    // A control the skin lacks gets no map entry; StartUpload then sends an empty text for that
    // field.
    for (const char* name : kFields)
        if (CControlUI* c = m_PaintManager.FindControl(name)) m_mapFields[name] = c;
    for (const LinkName& link : kLinks)
        if (CControlUI* c = m_PaintManager.FindControl(link.name)) m_mapLinks[link.kind] = c;
    if (CControlUI* unused = m_PaintManager.FindControl("JpgFileSource")) unused->SetVisible(false);
    for (auto& [kind, control] : m_mapLinks) control->SetVisible(false);
    // Kinds are bit flags: with REPORT_MAIN_LOG | REPORT_DUMP the links LogFile and DmpFile show
    // and the others stay hidden.
    for (auto& [kind, control] : m_mapLinks)
        if (m_nKinds & kind) control->SetVisible(true);
}

void CQuibbetWnd::Notify(TNotifyUI& msg) {
    if (msg.sType != DUI_MSGTYPE_CLICK || !msg.pSender) return;
    const CDuiString name = msg.pSender->GetName();
    if (name == "SignUploadOk") {
        StartUpload();
    } else if (name == "SignUploadCancel" || name == "closebtn") {
        OnCancel();
    } else if (name == "LogFile" || name == "LogFile_Pagora" || name == "LogFile_Pixwel" || name == "LogFile_Ostx") {
        OpenLogFile(name);
    } else if (name == "DmpFile") {
        OpenDumpFile();
    }
}

void CQuibbetWnd::EnableButtons(bool enable) {
    for (const char* name : {"closebtn", "SignUploadOk", "SignUploadCancel"})
        if (CControlUI* c = m_PaintManager.FindControl(name)) c->SetEnabled(enable);
}

// Does nothing before the first upload or after an earlier join, so both the destructor and the
// result handler can call it.
void CQuibbetWnd::JoinWorker() {
    if (m_worker.joinable()) m_worker.join();
}

void CQuibbetWnd::StartUpload() {
    if (IsBusy()) return;
    // HandleCustomMessage closes the wait window but keeps its object, so the one from an earlier
    // try is destroyed here.
    m_pWait.reset();
    m_pWait = std::make_unique<CDlgAuxProcessPreview>("DlgChangeOneModal.xml", m_hWnd);
    m_pWait->SetProcessType(CDlgAuxProcessPreview::kWaitOnly);
    RECT rc{};
    ::GetWindowRect(m_hWnd, &rc);
    m_pWait->Create(m_hWnd, "", UI_WNDSTYLE_DIALOG, WS_EX_WINDOWEDGE, rc.left, rc.top, rc.right - rc.left,
                    rc.bottom - rc.top);
    m_pWait->CenterWindow();
    m_pWait->ShowWindow(true, true);
    EnableButtons(false);

    // Start from the unchanged installation values on each try, then add what belongs to this one.
    // The texts are read here because the worker does not touch the controls.
    m_job = m_upload;
    auto text = [this](const char* name) {
        auto it = m_mapFields.find(name);
        return it == m_mapFields.end() ? std::string() : std::string(it->second->GetText());
    };
    m_job.form = ReportForm{text("SignUploadProblem"), text("SignUploadFirstName"), text("SignUploadLastName"),
                            text("SignUploadMailBox")};
    m_job.files = m_vecFiles;
    m_job.zipPath = m_strZipPath;
    // Seeded with the current result, because some outcomes leave the worker's value as it was.
    m_nWorkerResult = m_nResult;
    // HandleCustomMessage passes on a result that finds the window not busy, so the flag goes up
    // before the worker can post one.
    SetBusy(true);
    const HWND self = m_hWnd;
    // From here until the join, m_job and m_nWorkerResult belong to the worker. The window handle
    // travels as a copy.
    m_worker = std::thread([this, self] {
        const int outcome = RunReportUpload(m_job, m_nWorkerResult);
        ::PostMessage(self, WM_UPLOAD_RESULT, static_cast<WPARAM>(outcome), 0);
    });
}

void CQuibbetWnd::OnCancel() {
    if (IsBusy()) return;
    // The same value an upload leaves when packing or storage fails.
    m_nResult = 2;
    ::PostMessage(m_hWnd, WM_CLOSE, 2, 0);
}

void CQuibbetWnd::OpenLogFile(const CDuiString& name) {
    const int kind = name == "LogFile"          ? REPORT_MAIN_LOG
                     : name == "LogFile_Pagora" ? REPORT_PAGORA_LOG
                     : name == "LogFile_Pixwel" ? REPORT_PIXWEL_LOG
                                                : REPORT_OSTRIX_LOG;
    auto it = m_mapFiles.find(kind);
    if (it != m_mapFiles.end()) ShellExecuteOpen(it->second);
}

void CQuibbetWnd::OpenDumpFile() {
    auto it = m_mapFiles.find(REPORT_DUMP);
    if (it != m_mapFiles.end()) ShellExecuteOpen(it->second);
}

LRESULT CQuibbetWnd::HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
    if (uMsg != WM_UPLOAD_RESULT || !IsBusy()) {
        bHandled = FALSE;
        return 0;
    }
    // The worker's last act was the post: it ends now.
    JoinWorker();
    SetBusy(false);
    // Reading the worker's values is sound only after the join above.
    m_strZipPath = m_job.zipPath;
    m_nResult = m_nWorkerResult;
    if (m_pWait) m_pWait->Close(1);
    switch (wParam) {
        case REPORT_SENT:
            Close(1);
            break;
        case REPORT_BAD_EMAIL:
            ShowMessageDialog(m_hWnd, "请输入正确的邮箱地址！", "", MSG_ICON_INFO);
            // StartUpload disabled the buttons; the window stays open so that the user can correct
            // the address and send again.
            EnableButtons(true);
            break;
        case REPORT_NETWORK_FAILED:
            ShowMessageDialog(m_hWnd, "网络异常，请确保网络正常运行后再试！", "", MSG_ICON_INFO);
            EnableButtons(true);
            break;
        default:
            bHandled = FALSE;
            break;
    }
    (void)lParam;
    return 0;
}
