/*
 * Holds the state of the presenter window and the steps that take it from opening to closing. The
 * video control reports through window messages, which HandleCustomMessage passes to the private
 * handlers. The drawing tools stay off until the preview has opened and go off again when it ends
 * or is restarted. A recording's path sits in one member while it runs and in another until its
 * file is whole; then the file goes to the owner. The picture sizes and the recording flag are
 * globals, so other code can see them.
 */
#pragma once
// The full-screen presenter: the live picture with annotation tools, zoom,
// freezing, snapshots and MP4 recordings, the 4:3 / 16:9 choice, exposure
// and autofocus. Snapshots and videos go to the owner's file list as soon
// as they are written.
#include "platform/dui/UIControlsByName.h"
#include "platform/dui/UIlib.h"

#include <string>
#include <vector>

class CFocusChange;
class CPreviewVideoControl;
class CSkinFrame;
class CWaitDialog;
struct VidrelRecord;

// What the presenter needs of the window that opens it.
class VideoDisplayOwner {
public:
    virtual ~VideoDisplayOwner() = default;
    virtual HWND GetOwnerWindow() const = 0;
    // Copies the files into the owner's list through its loader (which
    // reports to the owner's window).
    virtual void AddFilesToMainList(const std::vector<std::string>& paths) = 0;
};

// The three timers run on the same window and are told apart by these numbers in HandleMessage, so
// they must differ from each other.
inline constexpr UINT_PTR kFreezePollTimer = 2;
inline constexpr UINT_PTR kCurveSampleTimer = 3;
inline constexpr UINT_PTR kPresenterFocusTimer = 110;

class CVideoDisplayWindow : public WindowImplBase, private CControlsByName {
public:
    explicit CVideoDisplayWindow(VideoDisplayOwner* owner);
    ~CVideoDisplayWindow() override;

    LPCTSTR GetWindowClassName() const override { return "VideoDisplayWindow"; }
    CDuiString GetSkinFolder() override;
    CDuiString GetSkinFile() override { return "Video_Display.xml"; }
    CControlUI* CreateControl(LPCTSTR pstrClass) override;
    void Notify(TNotifyUI& msg) override;
    LRESULT HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) override;
    void OnFinalMessage(HWND hWnd) override;

    // Hands one file to the owner's list.
    void AddFileToMainList(const std::string& path);

    // ---- State the tests read -----------------------------------------------
    CPreviewVideoControl* GetVideoControl() const { return m_pVideoCtrl; }
    // Null until the wait window is first needed. It stays set while that window is merely hidden,
    // so it does not tell whether the window can be seen.
    CWaitDialog* GetWaitDialog() const { return m_pWaitDialog; }
    CFocusChange* GetFocusPopup() const { return m_pFocusPopup; }
    int GetTool() const { return m_nTool; }
    int GetLineType() const { return m_nLineType; }
    int GetPenWidth() const { return m_nPenWidth; }
    DWORD GetColour() const { return m_dwColour; }
    int GetExposure() const { return m_nExposure; }
    const std::string& GetRecordingPath() const { return m_strRecordingPath; }
    const std::string& GetLastSnapshot() const { return m_strLastSnapshot; }
    // True from the end of a recording until OnNotice takes up the finished file. New recordings
    // and closing wait for it.
    bool IsFinishingRecording() const { return !m_strFinishingPath.empty(); }
    // The tip text of the last snapshot.
    const std::string& GetLastTipText() const { return m_strLastTip; }
    const std::vector<CControlUI*>& GetToolControls() const { return m_vecToolControls; }
    // One run of the curve sampler.
    void SampleCurve();

protected:
    LRESULT OnCreate(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;
    LRESULT OnSize(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;
    LRESULT OnMouseWheel(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;
    LRESULT OnLButtonDown(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;
    LRESULT OnLButtonUp(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;
    LRESULT OnMouseMove(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;
    LRESULT HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;

private:
    CControlUI* Find(LPCTSTR name) const;

    // Set-up and the live picture.
    void OnWindowInit();
    void BuildToolControlList();
    void FillFontList();
    void ShowWaitPopup();
    void HideWaitPopup();
    void CloseWaitPopup();
    void OnPreviewOpened();
    void OnLiveFrame(VidrelRecord* record);
    void OnLiveFinished();
    void OnNotice(WPARAM wParam);
    void ResetForReopen();
    // Recording, snapshot, aspect, focus, closing.
    void StartRecording();
    void StopRecording();
    void ShowPreviewLayout();
    void OnRecordProgress(VidrelRecord* record);
    void HandOverRecording(const std::string& path);
    void TakeSnapshot();
    void OnFreeze(bool selected, bool& endHandling);
    void OnAspectChosen(WPARAM choice);
    void OpenAspectPopup(CControlUI* button);
    void ShowFocusPopup();
    void CloseFocusPopup(int pauseMs);
    void OnFocusTimer();
    void OnCloseClick();
    void ResetRecordControls();
    // Tools.
    void SetDrawParams();
    void OnToolClick(const std::string& name);
    void OnSelectChanged(TNotifyUI& msg);
    void ApplyTextTool();
    void ApplySwatches(CControlUI* sender);
    void ChooseColour(bool fromSwatch);
    void OnLineTypeChosen(bool setParams);
    void OnDrawingState(WPARAM state);
    void BeginTextBox(POINT pt);
    void OnTextChanged();
    void EndTextBox();

    // Not owned: nothing here deletes it, and it has to outlive the window because finished files
    // are handed to it late. Null means files are not passed on.
    VideoDisplayOwner* m_pOwner = nullptr;
    // Null until OnWindowInit has created it, and it stays null if the skin lacks a control needed
    // there.
    CPreviewVideoControl* m_pVideoCtrl = nullptr;
    CControlUI* m_pVideoHor = nullptr;
    CControlUI* m_pVideoContainer = nullptr;
    CControlUI* m_pLineWidthSlider = nullptr;
    CControlUI* m_pExposureSlider = nullptr;
    CControlUI* m_pFontList = nullptr;
    CControlUI* m_pFontSizeSlider = nullptr;
    CControlUI* m_pTextBox = nullptr;
    std::string m_strColourText;
    DWORD m_dwColour = 0x0000FF;
    int m_nPenWidth = 5;
    // OnWindowInit replaces this with 4.
    int m_nLineType = 0;
    int m_nTool = 0;
    // Overwritten with kAutoExposure by OnWindowInit, before a preview uses it. It is sent again
    // on each opening and at each start of a recording.
    int m_nExposure = 2000;
    // Filled while a recording runs and emptied when it stops or fails to start.
    std::string m_strRecordingPath;
    std::string m_strFinishingPath;  // a stopped recording being finished
    std::string m_strLastSnapshot;
    std::string m_strLastTip;
    CWaitDialog* m_pWaitDialog = nullptr;
    CFocusChange* m_pFocusPopup = nullptr;
    CSkinFrame* m_pAspectPopup = nullptr;
    // Tells the destructor whether the sampling timer still has to be ended.
    bool m_bCurveSampling = false;
    // Set by OnCloseClick and read by OnNotice, which then closes the window once the file has
    // been handed over.
    bool m_bCloseWhenFinished = false;
    POINT m_ptLastSample{};
    // Borrowed pointers to controls of the skin, without nulls; they must not be deleted through
    // this list.
    std::vector<CControlUI*> m_vecToolControls;
    // Empty when the version could not be read. The prefix FXQ turns on the focus handling.
    std::string m_strFirmware;
    // Used as a flag: nonzero means that the next frame is the first of an opening and triggers
    // the one-time work in OnLiveFrame.
    int m_bFirstFrame = 1;
    int m_nFocusType = 0, m_nFocusPosition = 0, m_nFocusState = 0;
};
