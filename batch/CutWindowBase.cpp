/*
 * Runs a batch cut from a window. StartRun hands the paths and a cut function to m_run; progress
 * and questions about empty cuts are handled as window messages, and a timer polls for the end and
 * closes the window. The same message handler passes on frame changes and finished previews and
 * shows a tip after a delay. Once a run is started, Escape and released frames have no effect.
 */
#include "batch/CutWindowBase.h"

#include "batch/PopProCutDialog.h"
#include "canvas/ImageControlEx2.h"
#include "canvas/RubberBandControl.h"
#include "core/ConctrlIni.h"
#include "core/Globals.h"
#include "core/ProgramMessages.h"
#include "core/QueueWork.h"
#include "core/SavedEdits.h"
#include "core/startup/StartupWindows.h"
#include "core/ui/SliderExUI.h"
#include "core/ui/VerLayoutUIProCut.h"
#include "platform/win/WinMessages.h"

#include <cstdio>

// The stop request must come before the wait, which could otherwise last for the whole batch. The
// timer goes first so that no further tick tries to finish the run.
void CCutWindowBase::StopRun() {
    if (m_hWnd) ::KillTimer(m_hWnd, kTimerRunEnd);
    m_run.RequestStop();
    m_run.Wait();
}

UINT CCutWindowBase::GetClassStyle() const { return CS_DBLCLKS; }
CDuiString CCutWindowBase::GetSkinFolder() { return StartupSkinFolder(); }

CControlUI* CCutWindowBase::CreateControl(LPCTSTR pstrClass) {
    if (DuiEqualNoCase(pstrClass, "SliderEx")) return new CSliderExUI;
    if (DuiEqualNoCase(pstrClass, "VerLayoutUIProCut")) return new CVerLayoutUIProCut;
    return nullptr;
}

LRESULT CCutWindowBase::OnSize(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
    // Setting a running timer again restarts it, so the tip comes kTipDelayMs after the last size
    // change.
    if (*m_tip.due != 0 && !m_bTipShowing) ::SetTimer(m_hWnd, kTimerTip, kTipDelayMs, nullptr);
    return WindowImplBase::OnSize(uMsg, wParam, lParam, bHandled);
}

LRESULT CCutWindowBase::OnClose(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
    // A close during the run (system menu, quit): the worker ends after the
    // file it is writing; the destructor waits for it.
    if (m_run.IsStarted() && m_run.IsPending()) m_run.RequestStop();
    return WindowImplBase::OnClose(uMsg, wParam, lParam, bHandled);
}

LRESULT CCutWindowBase::ResponseDefaultKeyEvent(WPARAM wParam) {
    if (wParam != VK_ESCAPE) return FALSE;
    // Escape is the close button while that is enabled, nothing during a run.
    CControlUI* close = m_PaintManager.FindControl("closebtn");
    if (close && close->IsEnabled() && !m_run.IsStarted()) Close(2);
    return TRUE;
}

LRESULT CCutWindowBase::OnKeyDown(UINT, WPARAM wParam, LPARAM, BOOL& bHandled) {
    bHandled = FALSE;
    if ((wParam != VK_LEFT && wParam != VK_RIGHT) || !m_bInitDone || IsLoading()) return 0;
    // An arrow key sends the click of the matching button, so a disabled button blocks its key
    // too.
    CControlUI* button = m_PaintManager.FindControl(wParam == VK_LEFT ? "ProCut_Preview" : "ProCut_Nextview");
    if (button && button->IsEnabled()) m_PaintManager.SendNotify(button, DUI_MSGTYPE_CLICK);
    return 0;
}

LRESULT CCutWindowBase::HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
    bHandled = FALSE;
    switch (uMsg) {
        case WM_CROP_FRAME_CHANGED:
            if (lParam == RubberBandControl::kChangedDone && m_bInitDone && !m_run.IsStarted())
                OnFrameReleased(reinterpret_cast<RubberBandControl*>(wParam));
            break;
        case WM_PREVIEW_COMMAND_DONE:
            OnPreviewShown(reinterpret_cast<ImageControlEx2*>(wParam));
            break;
        case WM_BATCH_SHOW_DETAIL:
            ShowTip();
            break;
        case WM_BATCH_PROGRESS:
            ShowProgress(static_cast<int>(wParam), static_cast<int>(lParam));
            break;
        case WM_CUT_ASK_EMPTY:
            bHandled = TRUE;
            // The return value is the answer to the question, so bHandled must be TRUE for it to
            // serve as the message result.
            return ShowEmptyCutQuestion(m_hWnd, lParam);
        case WM_TIMER:
            // Timers repeat, so this one is removed at its first tick. Posting lets the modal tip
            // open from its own message instead of inside the timer's.
            if (wParam == kTimerTip) {
                ::KillTimer(m_hWnd, kTimerTip);
                if (*m_tip.due != 0 && !m_bTipShowing) ::PostMessage(m_hWnd, WM_BATCH_SHOW_DETAIL, 0, 0);
            } else if (wParam == kTimerRunEnd && FinishCutRun(m_run, m_hWnd)) {
                ::KillTimer(m_hWnd, kTimerRunEnd);
                Close(1);
            }
            break;
        default:
            break;
    }
    return 0;
}

void CCutWindowBase::ShowProgress(int done, int total) {
    char text[48];
    std::snprintf(text, sizeof(text), "%d/%d", done, total);
    SetText("Label_progress", text);
    // The cast is unchecked: a control of this name must be a CProgressUI. A layout without one
    // shows the text alone.
    if (auto* bar = static_cast<CProgressUI*>(m_PaintManager.FindControl("MProgressCtrl"))) {
        bar->SetMaxValue(total);
        bar->SetValue(done);
    }
}

void CCutWindowBase::StartRun(std::vector<std::string> paths, CutFile cut) {
    ::SetTimer(m_hWnd, kTimerRunEnd, kRunPollMs, nullptr);
    // The handle is copied and paths and cut are moved in, so the callable does not capture this
    // window object; whatever cut itself refers to must outlive the run.
    const HWND window = m_hWnd;
    m_run.Start([paths = std::move(paths), cut = std::move(cut), window](const std::atomic<bool>& stop) {
        EmptyCutPrompt prompt([window, &stop](const std::string& fileName, bool* tick) {
            return AskEmptyCutThroughWindow(window, stop, fileName, tick);
        });
        // The unconverted page of a file takes the cut the user chose for the
        // file: an empty rectangle was cleared.
        EmptyCutPrompt clears([](const std::string&, bool*) { return 1; });
        return RunCutFiles(
            paths.size(), [&](std::size_t i) { return paths[i]; },
            [&](std::size_t i) {
                const CutOutcome outcome = cut(paths[i], i, prompt);
                if (outcome == CutOutcome::Written)
                    FollowRewrittenPicture(
                        paths[i], [&](const std::string& page) { return cut(page, i, clears) == CutOutcome::Written; });
                // The run gets the outcome of the first cut; the result for the unconverted page
                // goes to FollowRewrittenPicture alone.
                return outcome;
            },
            window, stop);
    });
}

void CCutWindowBase::ShowTip() {
    if (*m_tip.due == 0 || m_bTipShowing) return;
    // ShowModal runs its own message loop, in which size and timer messages still arrive; the flag
    // keeps them from opening a second tip.
    m_bTipShowing = true;
    CPopProCutDialog tip;
    tip.SetKind(m_tip.kind);
    if (tip.Create(m_hWnd, "", UI_WNDSTYLE_DIALOG, WS_EX_WINDOWEDGE)) {
        tip.CenterWindow();
        tip.ShowModal();
    }
    *m_tip.due = 0;
    // The due mark is cleared in memory and in the settings even if Create failed, so the tip is
    // not tried again.
    g_ConctrlIni.WriteIniInt("SettingInfo", m_tip.key, 0);
    m_bTipShowing = false;
}

void CCutWindowBase::Enable(const std::vector<LPCTSTR>& names, bool enable) {
    for (LPCTSTR name : names) EnableControl(name, enable);
}

void CCutWindowBase::SetText(LPCTSTR name, const std::string& text) {
    // A name missing from the layout is skipped silently.
    if (CControlUI* c = m_PaintManager.FindControl(name)) c->SetText(text.c_str());
}
