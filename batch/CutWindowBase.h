#pragma once
// What the two cut windows share: the run with its end timer and orderly
// stop, the tip shown once a session, arrow keys that page, Escape as the
// close button, the run's progress, and the controls both skins use.
#include "batch/BatchCutJobs.h"
#include "batch/CutWindowRun.h"
#include "platform/dui/UIControlsByName.h"
#include "platform/dui/UIlib.h"

#include <functional>
#include <string>
#include <vector>

class ImageControlEx2;
class RubberBandControl;

class CCutWindowBase : public WindowImplBase, protected CControlsByName {
public:
    static constexpr UINT kTimerRunEnd = 1123;
    static constexpr UINT kTimerTip = 101;
    static constexpr UINT kRunPollMs = 500;
    static constexpr UINT kTipDelayMs = 50;

    CControlUI* CreateControl(LPCTSTR pstrClass) override;  // SliderEx, VerLayoutUIProCut
    bool IsRunning() const { return m_run.IsStarted(); }

protected:
    // The tip: its kind, the session flag that says it is still due and the
    // "SettingInfo" key that remembers it was shown.
    struct TipSetting {
        int kind;
        int* due;
        const char* key;
    };
    explicit CCutWindowBase(TipSetting tip) : CControlsByName(m_PaintManager), m_tip(tip) {}
    // Stops the run between two files and waits; derived destructors call it
    // before their members go.
    void StopRun();

    UINT GetClassStyle() const override;
    CDuiString GetSkinFolder() override;
    LRESULT ResponseDefaultKeyEvent(WPARAM wParam) override;
    LRESULT OnSize(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;
    LRESULT OnClose(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;
    LRESULT OnKeyDown(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;
    LRESULT HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;

    // While a picture loads the arrow keys do nothing.
    virtual bool IsLoading() const = 0;
    virtual void OnFrameReleased(RubberBandControl* frame) = 0;
    virtual void OnPreviewShown(ImageControlEx2* preview) = 0;
    // The run's progress: "Label_progress" and "MProgressCtrl".
    virtual void ShowProgress(int done, int total);

    // Starts the run over a copy of the files with its end timer: cut(i,
    // prompt) cuts paths[i] on the worker. The window closes with 1 once the
    // run has ended and its failures were named.
    // Cuts the file at path (item i of the run, which is not always paths[i]:
    // the page the colour modes start from gets the same cut).
    using CutFile = std::function<CutOutcome(const std::string& path, std::size_t i, EmptyCutPrompt&)>;
    void StartRun(std::vector<std::string> paths, CutFile cut);
    void ShowTip();
    void Enable(const std::vector<LPCTSTR>& names, bool enable);
    void SetText(LPCTSTR name, const std::string& text);

    bool m_bInitDone = false;
    bool m_bTipShowing = false;
    CutBatchRun m_run;

private:
    TipSetting m_tip;
};

inline bool IsEmptyRect(const RECT& r) { return r.right - r.left <= 0 || r.bottom - r.top <= 0; }
