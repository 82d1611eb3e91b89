#pragma once
// The problem report of the current page: copies of its pictures and the
// day's logs with thumbnails and links, the kind of error, the user's
// description, names and e-mail address and the consent to the data use;
// "SignUploadOk" covers the screen with the wait window and hands the report
// to the main window's upload worker.
#include "core/ui/BusyWindowBase.h"
#include "online/SignUploadThread.h"
#include "online/ui/SignUploadReport.h"
#include "platform/dui/UIControlsByName.h"
#include "platform/dui/UIlib.h"

#include <functional>
#include <memory>
#include <string>

class CDlgAuxProcessPreview;

// What the dialog needs of the main window.
struct SignUploadOwner {
    HWND window = nullptr;
    CSignUploadQueue* queue = nullptr;
    // The current page's pictures; false when there is no current page.
    std::function<bool(ReportPictures&)> currentPictures;
    // The camera's firmware version, "" when it does not answer.
    std::function<std::string()> firmwareVersion;
};

inline constexpr const char* kReportSentText = "您的问题已经反馈成功，我们的客服人员会在48小时之内与您取得联系！";
inline constexpr const char* kBadEmailText = "请输入正确的邮箱地址！";

// The worker posts to this window: it stays until the worker is done.
class CSignUploadMsgDlg : public CBusyWindowBase, private CControlsByName {
public:
    CSignUploadMsgDlg(LPCTSTR skinFile, SignUploadOwner owner);
    ~CSignUploadMsgDlg() override;

    LPCTSTR GetWindowClassName() const override { return "SignUploadMsgDlg"; }
    UINT GetClassStyle() const override { return CS_DBLCLKS; }
    CDuiString GetSkinFile() override { return m_strSkinFile.c_str(); }
    CDuiString GetSkinFolder() override;
    CControlUI* CreateControl(LPCTSTR pstrClass) override;
    void Notify(TNotifyUI& msg) override;

    int GetReportType() const { return m_nReportType; }
    // Fills the record from the dialog and appends a copy to the owner's
    // queue; false (nothing queued) without a current page.
    bool FillReportInfo();
    const SignUpload_INFO& Report() const { return m_report; }

protected:
    LRESULT OnCreate(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;
    LRESULT HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;

private:
    void OnWindowInit();
    void OnClick(const std::string& name);
    void Send();
    void OpenIfExists(const std::string& path);
    int MeasureLabelText(CControlUI* label);

    SignUploadOwner m_owner;
    std::string m_strSkinFile;
    std::string m_strErrorType;
    SignUpload_INFO m_report;
    PreparedReport m_files;
    std::unique_ptr<CDlgAuxProcessPreview> m_pWait;
    int m_nReportType = 1;
};

// The "SignUpload" command: the dialog over owner.window on
// "ReportErrorPic.xml"; its close code (1 sent).
int RunSignUploadDialog(const SignUploadOwner& owner);
