/*
 * Collects a problem report and hands it to the upload queue. With the "ReportErrorPic.xml" skin,
 * the pictures and logs are prepared when the window starts, and the user can open them or drop
 * result pictures before sending. Send checks the address, puts up a wait window and starts the
 * queue. WM_REPORT_UPLOADED then ends the wait and either closes the dialog or leaves it open for
 * another try. The busy state set in between makes clicks do nothing.
 */
#include "online/ui/SignUploadMsgDlg.h"

#include "batch/DlgAuxProcessPreview.h"
#include "core/FileHelpers.h"
#include "core/Globals.h"
#include "core/PublicData.h"
#include "core/ServiceRequest.h"
#include "core/startup/StartupWindows.h"
#include "core/ui/DcDrawing.h"
#include "core/ui/DialogBuilderCallbackEx.h"
#include "core/ui/MsgDialog.h"
#include "online/OnlineGlobals.h"
#include "online/ReportNames.h"
#include "online/ui/OnlineWindowText.h"
#include "platform/base/FileChecks.h"
#include "platform/win/WinProcess.h"

namespace {

// Ties one kind of log to its link and to the spacer beside it; kind is a bit tested against the
// kinds that were found.
struct LogLink {
    int kind;
    const char* link;
    const char* spacer;
};
constexpr LogLink kLogLinks[] = {{REPORT_PAGORA_LOG, "LogFile_Pagora", "LogFile_Pagora_Control"},
                                 {REPORT_PIXWEL_LOG, "LogFile_Pixwel", "LogFile_Pixwel_Control"},
                                 {REPORT_OSTRIX_LOG, "LogFile_Ostx", "LogFile_Ostx_Control"}};

}  // namespace

// A null skinFile is replaced, since a std::string must not be built from a null pointer.
CSignUploadMsgDlg::CSignUploadMsgDlg(LPCTSTR skinFile, SignUploadOwner owner)
    : CControlsByName(m_PaintManager), m_owner(std::move(owner)), m_strSkinFile(skinFile ? skinFile : "") {}

CSignUploadMsgDlg::~CSignUploadMsgDlg() {
    // The queue has to finish before the folder goes, because the archive and the files packed
    // into it are there.
    if (m_owner.queue) m_owner.queue->Wait();
    m_pWait.reset();
    if (m_nReportType == 2) DeleteFolderTree(SignUploadFolder(CPublicData::GetInfoDir()));
}

CDuiString CSignUploadMsgDlg::GetSkinFolder() { return StartupSkinFolder(); }

CControlUI* CSignUploadMsgDlg::CreateControl(LPCTSTR pstrClass) { return CreateCoreControl(pstrClass); }

LRESULT CSignUploadMsgDlg::OnCreate(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
    // The base class builds the controls, so the lookup below would find nothing if it ran first.
    const LRESULT result = WindowImplBase::OnCreate(uMsg, wParam, lParam, bHandled);
    if (!IsReportErrorTypeModel(g_strModelCode)) {
        if (auto* combo = static_cast<CComboUI*>(m_PaintManager.FindControl("Combo_Errortype"))) {
            // Index 1 needs at least two items. For these models the first item is hidden, so the
            // selection has to move off it.
            if (combo->GetCount() > 1) {
                combo->GetItemAt(0)->SetVisible(false);
                combo->SelectItem(1, false, false);
            }
        }
    }
    return result;
}

// The width depends on the font the label is drawn with; a control that is no label, or whose font
// is not found, is measured in the default font.
int CSignUploadMsgDlg::MeasureLabelText(CControlUI* label) {
    auto* text = static_cast<CLabelUI*>(label->GetInterface("Label"));
    TFontInfo* font = text ? m_PaintManager.GetFontInfo(text->GetFont()) : nullptr;
    if (!font) font = m_PaintManager.GetDefaultFontInfo();
    return MeasureTextWidth(nullptr, std::string(label->GetDisplayText()), std::string(font->sFontName), font->iSize,
                            font->bBold, font->bUnderline, font->bItalic);
}

void CSignUploadMsgDlg::OnWindowInit() {
    // Other skins make a type 1 report: form texts without prepared files or an error type.
    if (m_strSkinFile != "ReportErrorPic.xml") {
        m_nReportType = 1;
        return;
    }
    m_nReportType = 2;
    ReportPictures pictures;
    // The result is not looked at here; FillReportInfo asks again on sending and refuses if there
    // are no pictures.
    if (m_owner.currentPictures) m_owner.currentPictures(pictures);
    m_files = PrepareReportFiles(pictures, CPublicData::GetInfoDir(), ReportLocalTime());
    // Later changes, such as dropped pictures, go into m_report, which is what gets sent.
    m_report = m_files.info;
    for (const LogLink& log : kLogLinks) {
        // A log that was found keeps its link. For the others the spacer is hidden too, so that no
        // gap remains.
        if (m_files.logKinds & log.kind) continue;
        ShowControl(log.link, false);
        ShowControl(log.spacer, false);
    }
    auto thumbnail = [this](const char* name, const std::string& path, SIZE size) {
        CControlUI* c = m_PaintManager.FindControl(name);
        if (c) c->SetBkImage(CentredThumbnailImage(path, size, c->GetFixedWidth()).c_str());
    };
    thumbnail("JpgFileSource", m_files.thumbSource, m_files.sizeSource);
    thumbnail("JpgFileLDest1", m_files.thumbDest1, m_files.sizeDest1);
    // With fewer than two results the second picture and its delete button are hidden, so a sole
    // result is reached through the first pair alone.
    if (m_report.dqResultPic.size() > 1) {
        thumbnail("JpgFileLDest2", m_files.thumbDest2, m_files.sizeDest2);
    } else {
        ShowControl("JpgFileLDest2", false);
        ShowControl("DelDest2", false);
    }
    // The widths follow the displayed text: one measuring 120 gives 150 here and would give 130
    // for the link below.
    if (CControlUI* box = m_PaintManager.FindControl("GotoCheckBox")) box->SetFixedWidth(MeasureLabelText(box) + 30);
    if (CControlUI* link = m_PaintManager.FindControl("btnUserDateUsingAgreement"))
        link->SetFixedWidth(MeasureLabelText(link) + 10);
    if (auto* combo = static_cast<CComboUI*>(m_PaintManager.FindControl("Combo_Errortype"))) {
        // Reads the initial selection, so that the error type is filled even if the user never
        // touches the list.
        const int sel = combo->GetCurSel();
        if (sel >= 0) m_strErrorType = combo->GetItemAt(sel)->GetText();
    }
}

void CSignUploadMsgDlg::Notify(TNotifyUI& msg) {
    if (msg.sType == DUI_MSGTYPE_WINDOWINIT) {
        OnWindowInit();
        return;
    }
    if (!msg.pSender) return;
    const std::string name = msg.pSender->GetName();
    if (msg.sType == DUI_MSGTYPE_CLICK) {
        OnClick(name);
    } else if (msg.sType == DUI_MSGTYPE_SELECTCHANGED && name == "GotoCheckBox") {
        auto* box = static_cast<COptionUI*>(msg.pSender->GetInterface("Option"));
        // Sending is possible only while the box is ticked; a sender without the Option interface
        // counts as not ticked.
        if (CControlUI* ok = m_PaintManager.FindControl("SignUploadOk")) ok->SetEnabled(box && box->IsSelected());
    } else if (msg.sType == DUI_MSGTYPE_ITEMSELECT && name == "Combo_Errortype") {
        auto* combo = static_cast<CComboUI*>(msg.pSender);
        const int sel = combo->GetCurSel();
        if (sel >= 0) m_strErrorType = combo->GetItemAt(sel)->GetText();
    }
}

void CSignUploadMsgDlg::OpenIfExists(const std::string& path) {
    // Our own copies, opened by their viewers (never started).
    if (yp::base::IsRegularFile(path)) ShellExecuteOpen(path);
}

void CSignUploadMsgDlg::OnClick(const std::string& name) {
    // While an upload runs, this stops a second Send as well as the cancel and close buttons.
    if (IsBusy()) return;
    std::deque<std::string>& results = m_report.dqResultPic;
    if (name == "SignUploadOk") {
        Send();
    } else if (name == "SignUploadCancel" || name == "closebtn") {
        Close(2);
    } else if (name == "JpgFileSource") {
        OpenIfExists(m_report.strSourcePic);
    } else if (name == "JpgFileLine") {
        OpenIfExists(m_report.strLinePic);
    } else if (name == "JpgFileLDest1") {
        // The two pictures are the ends of the deque. With [A, B], dropping the first leaves [B],
        // and back() is still B; dropping the second leaves [A], and front() is still A. The
        // indices therefore need no adjusting, and hiding a dropped picture's controls keeps the
        // same button from removing the other one.
        if (!results.empty()) OpenIfExists(results.front());
    } else if (name == "JpgFileLDest2") {
        if (!results.empty()) OpenIfExists(results.back());
    } else if (name == "DelDest1") {
        if (!results.empty()) results.pop_front();
        ShowControl("JpgFileLDest1", false);
        ShowControl("DelDest1", false);
    } else if (name == "DelDest2") {
        if (!results.empty()) results.pop_back();
        ShowControl("JpgFileLDest2", false);
        ShowControl("DelDest2", false);
    } else if (name == "btnUserDateUsingAgreement") {
        const std::string page = PrivacyPageAddress();
        if (!page.empty()) ShellExecuteOpen(page);
    } else if (name == "LogFile") {
        OpenIfExists(m_report.strMainLog);
    } else if (name == "LogFile_Pagora") {
        OpenIfExists(m_report.strPagoraLog);
    } else if (name == "LogFile_Pixwel") {
        OpenIfExists(m_report.strPixwelLog);
    } else if (name == "LogFile_Ostx") {
        OpenIfExists(m_report.strOstrixLog);
    } else if (name == "DataFile") {
        OpenIfExists(m_report.strDataFile);
    }
}

void CSignUploadMsgDlg::Send() {
    if (!m_owner.queue) return;
    auto text = [this](const char* name) {
        CControlUI* c = m_PaintManager.FindControl(name);
        return c ? std::string(c->GetText()) : std::string();
    };
    const ReportTexts texts =
        CutReportTexts(text("SignUploadProblem"), text("SignUploadFirstName"), text("SignUploadLastName"),
                       text("SignUploadMailBox"), m_nReportType == 2 ? m_strErrorType : std::string());
    // Tested after the texts are cut, so the address checked is the one that is sent. A bad one
    // returns before the report or the busy state is touched.
    if (!IsValidEmailAddress(texts.email)) {
        ShowMessageDialog(m_hWnd, kBadEmailText, "", MSG_ICON_INFO);
        return;
    }
    m_pWait.reset();
    m_pWait = std::make_unique<CDlgAuxProcessPreview>("DlgChangeOneModal.xml", m_owner.window);
    m_pWait->SetProcessType(CDlgAuxProcessPreview::kWaitOnly);
    m_pWait->Create(m_hWnd, "", UI_WNDSTYLE_DIALOG, WS_EX_WINDOWEDGE);
    // Hidden while it is resized, so that it does not appear at its first size.
    m_pWait->ShowWindow(false, false);
    m_pWait->FullScreen();
    m_pWait->ShowWindow(true, true);

    m_report.strProblem = texts.problem;
    m_report.strFirstName = texts.firstName;
    m_report.strLastName = texts.lastName;
    m_report.strEmail = texts.email;
    m_report.strErrorType = texts.errorType;
    // Set before the queue starts, since the handler of the result message clears it. If the
    // record cannot be filled or the queue does not start, the same message is posted with 1, so
    // failures end the wait by the same path as a finished upload.
    SetBusy(true);
    // The record is read here, on the interface thread; the worker gets copies.
    if (!FillReportInfo() ||
        !m_owner.queue->Start(m_hWnd, m_nReportType,
                              SignUploadFolder(CPublicData::GetInfoDir()) + "ProcessingErrorFile.zip",
                              m_nReportType == 2 ? ReportArchiveItems(m_report) : std::vector<std::string>())) {
        ::PostMessage(m_hWnd, WM_REPORT_UPLOADED, 1, 0);
    }
}

// Completes the record and appends it to the queue, which must happen before Start; on false
// nothing has been appended and Send does not start the upload.
bool CSignUploadMsgDlg::FillReportInfo() {
    if (!m_owner.queue) return false;
    if (m_nReportType == 2) {
        // Asked for just to see that there are still pictures; the report keeps the files prepared
        // when the window started.
        ReportPictures current;
        if (!m_owner.currentPictures || !m_owner.currentPictures(current)) return false;
    }
    // A separate copy, because FillReportRecord takes m_report as well.
    const ReportTexts texts{m_report.strProblem, m_report.strFirstName, m_report.strLastName, m_report.strEmail,
                            m_report.strErrorType};
    FillReportRecord(m_report, texts, m_nReportType, ReportLocalTime(),
                     m_owner.firmwareVersion ? m_owner.firmwareVersion() : std::string());
    m_owner.queue->Append(m_report);
    return true;
}

LRESULT CSignUploadMsgDlg::HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM, BOOL& bHandled) {
    if (uMsg != WM_REPORT_UPLOADED) {
        bHandled = FALSE;
        return 0;
    }
    bHandled = TRUE;
    // Lets the worker end before the dialog is unlocked, so that a new Send does not meet one
    // still running.
    if (m_owner.queue) m_owner.queue->Wait();
    SetBusy(false);
    if (m_pWait) {
        m_pWait->Close(1);
        m_pWait.reset();
    }
    // 0 means success and closes with 1. Otherwise the dialog stays open with its texts, and the
    // user can send again.
    if (wParam == 0) {
        Close(1);
    } else {
        ShowMessageDialog(m_hWnd, kNetworkErrorText, "", MSG_ICON_INFO);
    }
    return 0;
}

int RunSignUploadDialog(const SignUploadOwner& owner) {
    CSignUploadMsgDlg dialog("ReportErrorPic.xml", owner);
    // IDCANCEL is 2, the code the cancel button closes with, so callers treat a window that could
    // not be created like a cancelled one.
    if (!dialog.Create(owner.window, "SignUploadWindow", UI_WNDSTYLE_DIALOG, 0)) return IDCANCEL;
    dialog.CenterWindow();
    return static_cast<int>(dialog.ShowModal());
}
