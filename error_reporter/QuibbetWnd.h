#pragma once
// The report window: the user's description, names and e-mail address, links
// to every collected file, and Send / Cancel. Send starts the upload worker
// under a wait window; the worker's outcome comes back as WM_UPLOAD_RESULT.
#include "core/ui/BusyWindowBase.h"
#include "error_reporter/ReportFiles.h"
#include "error_reporter/ReportUpload.h"
#include "platform/dui/UIlib.h"

#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

class CDlgAuxProcessPreview;

inline constexpr UINT WM_UPLOAD_RESULT = 1124;

// While an upload runs the window cannot be closed.
class CQuibbetWnd : public CBusyWindowBase {
public:
    CQuibbetWnd();
    // Waits for a running upload.
    ~CQuibbetWnd() override;

    void SetZipPath(const std::string& path) { m_strZipPath = path; }
    void SetFileMap(const std::map<int, std::string>& files) { m_mapFiles = files; }
    void SetFileList(const std::vector<std::string>& files) { m_vecFiles = files; }
    void SetFoundKinds(int kinds) { m_nKinds = kinds; }
    // Installation values the upload sends (the form texts come from the window).
    void SetUploadValues(const ReportUploadJob& values) { m_upload = values; }
    int GetResult() const { return m_nResult; }
    bool IsUploading() const { return IsBusy(); }

    void Notify(TNotifyUI& msg) override;

protected:
    LPCTSTR GetWindowClassName() const override;  // "QuibbetWnd"
    void InitWindow() override;
    CDuiString GetSkinFolder() override;
    CDuiString GetSkinFile() override;  // "SignUploadMsgDlg.xml"
    LRESULT HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;

private:
    void StartUpload();
    void OnCancel();
    void OpenLogFile(const CDuiString& name);
    void OpenDumpFile();
    void EnableButtons(bool enable);
    void JoinWorker();

    std::vector<std::string> m_vecFiles;
    std::string m_strZipPath;
    int m_nResult = 0;
    int m_nKinds = REPORT_DUMP;
    std::map<std::string, CControlUI*> m_mapFields;
    std::map<int, CControlUI*> m_mapLinks;
    std::map<int, std::string> m_mapFiles;
    std::unique_ptr<CDlgAuxProcessPreview> m_pWait;
    ReportUploadJob m_upload;
    // The worker's own copy of the job and its window result, read back
    // once it has ended.
    ReportUploadJob m_job;
    int m_nWorkerResult = 0;
    std::thread m_worker;
};

// The language the reporter's windows show ("zho" until start-up reads it).
extern std::string g_strReporterLanguage;

// The skin folder of a language code ("rus", "jpn", "zho", others).
CDuiString ReporterSkinFolder(const std::string& language);
