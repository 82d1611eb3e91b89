#pragma once
// What the batch windows share: the host's checked files, the picture
// preview floating in "imgpanel" with its first / previous / next / last
// buttons and typed picture number, the progress controls, and the worker
// thread of a run with its orderly stop. The worker walks a copy of the
// checked files taken on the user-interface thread, touches no control and
// reports by posted messages; the window names the files that failed before
// it closes with 1.
#include "batch/AuxProcessOwner.h"
#include "batch/BatchFileHost.h"
#include "batch/PictureCut.h"
#include "core/ui/DuiWindowBase.h"
#include "platform/dui/UIControlsByName.h"

#include <atomic>
#include <functional>
#include <string>
#include <vector>

class ImageControlEx2;

// Posted by a worker when its run has ended (wParam 0, lParam 0).
inline constexpr UINT WM_BATCH_RUN_DONE = WM_USER + 0x622;
// The timer that polls a worker's running flag (500 ms).
inline constexpr UINT_PTR kBatchPollTimer = 1234;
inline constexpr UINT kBatchPollMs = 500;
// The label colour of the no-selection message.
inline constexpr DWORD kStatusRed = 0xFFFF0000;
inline constexpr const char* kNothingCheckedText = "请先在右侧列表中选取目标文件！";

// The picture on show among count checked pictures.
class PreviewPosition {
public:
    void SetCount(int count);
    int Count() const { return m_nCount; }
    int Index() const { return m_nIndex; }
    void First() { m_nIndex = 0; }
    void Previous();  // from the first to the last
    void Next();      // from the last to the first
    void Last();
    // The number typed (its leading decimal digits, saturated), clamped into
    // 1 .. count; the position follows. clamped tells whether it had to be.
    int Type(const std::string& text, bool* clamped);

private:
    int m_nCount = 0;
    int m_nIndex = 0;
};

// Leading decimal digits of text (after spaces and a sign) as a 32-bit
// value, saturated; 0 without digits.
int LeadingNumber(const std::string& text);

class CBatchWindowBase : public CDuiWindowBase, protected CControlsByName {
public:
    CBatchWindowBase(LPCTSTR skinFile, IBatchFileHost* host);
    // Stops a running worker (it ends after its current file) and waits.
    ~CBatchWindowBase() override;

    // The files the last run could not do (named before the close with 1).
    const std::vector<std::string>& GetFailedFiles() const { return m_failed; }
    bool IsWorkerRunning() const { return m_bWorkerRunning.load(); }
    ImageControlEx2* GetPreview() const { return m_pPreview; }

protected:
    LPCTSTR GetWindowClassName() const override;  // "UISkinPickerDialog"
    LRESULT HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;

    // The preview: added to "imgpanel", floating at "20,0,0,0".
    void AddPreview(ImageControlEx2* preview);
    RECT PanelRect() const;
    // The loaded picture's view size shrunk into the panel (never enlarged),
    // centred in it.
    void FitPreview();

    // Navigation controls are prefix + "First", "Preview", "Nextview",
    // "Last", "Picid"; "txt_info" shows "（%d/%d）".
    void SetNavigationPrefix(const std::string& prefix) { m_strNavPrefix = prefix; }
    // A click or killfocus of the navigation; true when msg was one.
    bool HandleNavigation(TNotifyUI& msg);
    // After a move: typed is true for the typed number.
    virtual void OnPositionChanged(bool typed) = 0;
    void WritePosition();
    std::vector<CControlUI*> NavigationControls();

    // "MProgressCtrl" and "MProgress" ("%d / %d").
    void ShowProgress(int done, int total);
    // "Status" in red with the no-selection message.
    void ShowNothingChecked();
    // The visible state of "MProgress", "Status", "MProgressCtrl".
    void ShowProgressControls(bool show);
    CControlUI* Control(LPCTSTR name) { return m_pm.FindControl(name); }
    static void EnableControls(const std::vector<CControlUI*>& controls, bool enable);

    // The host's checked JPEG files (none without a host).
    std::vector<CheckedFile> CheckedJpegs();
    // The same for a run: when there are none, the no-selection message.
    std::vector<CheckedFile> CheckedJpegsForRun();
    // Idle: the close button enabled and the progress controls hidden; the
    // reverse during a run.
    void SetCloseAndProgress(bool idle);
    // The preview list from them, at its first picture.
    void LoadPreviewList();
    // The picture on show (null when there is none).
    const std::string* CurrentPreviewPath() const;
    // Loads path into the preview at the panel's size, shown as it is.
    void ShowPreviewFile(const std::string& path);

    // One operation per checked file on the worker, with the progress: a
    // vanished file or one that is no JPEG fails first when checkFiles.
    using FileOperation = std::function<CutOutcome(const CheckedFile& file)>;
    void StartFileRun(std::vector<CheckedFile> files, FileOperation operation, const char* who, bool checkFiles,
                      bool pollTimer);
    // Runs body on a thread of its own; it returns the files that failed.
    // pollTimer: the end is seen by timer 1234, else by a posted message.
    // Either way OnRunEnded runs on the user-interface thread, then the
    // failures are named and the window closes with 1.
    void StartWorker(std::function<std::vector<std::string>()> body, bool pollTimer);
    // Asks the worker to stop after its current file and waits for it,
    // serving what it sends meanwhile.
    void StopWorker();
    virtual void OnRunEnded() {}
    // Names the failed files (when any), then closes with m_nRunDoneCode.
    void CloseAfterRun();
    // Runs the processing dialog of mode modally over this window; its
    // worker calls owner (the window itself) and closes it.
    void RunPreviewDialog(IAuxProcessOwner* owner, int mode, const char* caption);

    IBatchFileHost* m_pHost = nullptr;
    ImageControlEx2* m_pPreview = nullptr;
    CContainerUI* m_pImagePanel = nullptr;
    PreviewPosition m_position;
    std::atomic<bool> m_bStop{false};
    std::vector<std::string> m_failed;
    std::vector<std::string> m_previewList;
    UINT m_nRunDoneCode = IDOK;  // the close code after a finished run

private:
    void OnWorkerEnded();

    std::string m_strNavPrefix;
    HANDLE m_hWorker = nullptr;
    std::atomic<bool> m_bWorkerRunning{false};
    bool m_bPollTimer = false;
    bool m_bEnding = false;
};
