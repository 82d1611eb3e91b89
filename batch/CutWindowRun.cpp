/*
 * Runs a batch cut on one worker thread and brings its questions and results back to the window's
 * thread. The worker asks by sending a message, so it blocks until that thread has answered. Wait
 * therefore keeps serving sent messages, since a plain wait would leave both threads blocked on
 * each other.
 */
#include "batch/CutWindowRun.h"

#include "batch/BatchCutJobs.h"
#include "core/ui/MsgDialog.h"
#include "core/ui/TranslateText.h"
#include "platform/win/WinMessages.h"
#include "platform/win/WinSync.h"

int AskEmptyCutThroughWindow(HWND window, const std::atomic<bool>& stop, const std::string& fileName, bool* tick) {
    if (stop.load() || window == nullptr || !::IsWindow(window)) {
        return 0;
    }
    EmptyCutQuestion question;
    question.fileName = fileName;
    const auto code = static_cast<int>(::SendMessage(window, WM_CUT_ASK_EMPTY, 0, reinterpret_cast<LPARAM>(&question)));
    if (tick) {
        *tick = question.bTick;
    }
    return code;
}

LRESULT ShowEmptyCutQuestion(HWND owner, LPARAM lParam) {
    auto* question = reinterpret_cast<EmptyCutQuestion*>(lParam);
    if (!question) {
        return 0;
    }
    const std::string text =
        TranslateText("图片小于切割尺寸，图片将被清空，是否执行这个操作？") + "\n" + question->fileName;
    return ShowMessageDialogWithOption(owner, text, "", "确定", "跳过", "下次不再提示", question->bTick,
                                       MSG_ICON_QUESTION, 1);
}

CutBatchRun::~CutBatchRun() {
    RequestStop();
    Wait();
}

void CutBatchRun::Start(Body body) {
    // The handle doubles as the started mark, so a second Start before Wait has cleared it is
    // ignored.
    if (m_hThread) {
        return;
    }
    m_hThread = ::StartThread([this, body = std::move(body)]() -> DWORD {
        if (body) {
            m_failed = body(m_bStop);
        }
        // Cleared after m_failed is written, so whoever sees the run no longer pending finds the
        // list complete.
        m_bPending = false;
        return 0;
    });
}

void CutBatchRun::Wait() {
    if (!m_hThread) {
        return;
    }
    DuiWaitServingSentMessages(m_hThread, INFINITE);
    ::CloseHandle(m_hThread);
    m_hThread = nullptr;
}

bool FinishCutRun(CutBatchRun& run, HWND owner) {
    if (run.IsPending()) {
        return false;
    }
    // The thread may still be returning here; this wait is short and also closes its handle.
    run.Wait();
    if (!run.Failed().empty()) {
        ShowMessageDialog(owner, FailedFilesText(run.Failed()), "", MSG_ICON_INFO, 0);
    }
    return true;
}
