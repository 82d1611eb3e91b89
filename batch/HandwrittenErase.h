#pragma once
// The handwriting-erase window: the checked pictures shown as they are, a
// white-background choice, and a run of the erasure over every checked
// JPEG file on a worker; the window closes with 1 when it is done. The
// choice may change during the run and applies to the files that follow.
#include "batch/BatchWindowBase.h"

class CBatchHandwrittenEraseWindow : public CBatchWindowBase {
public:
    // skinFile: "BatchEraseHandwritten.xml".
    CBatchHandwrittenEraseWindow(LPCTSTR skinFile, IBatchFileHost* host);

    bool IsWhiteBackground() const { return m_bWhiteBackground.load(); }
    // What runs on each file (HandwrittenErase unless replaced before the
    // start).
    using EraseOperation = std::function<int(const char* source, const char* destination, unsigned char mode)>;
    void SetEraseOperation(EraseOperation operation) { m_erase = std::move(operation); }
    void Notify(TNotifyUI& msg) override;

protected:
    LRESULT HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;
    void OnPositionChanged(bool typed) override;

private:
    void OnWindowInit();
    void ShowCurrentFile();
    void Start();

    std::atomic<bool> m_bWhiteBackground{false};
    EraseOperation m_erase;
};

// The arrow keys of the preview windows: a click on prefix + "Preview"
// (left) or "Nextview" (right) when that button is enabled. True when the
// key was one of them.
bool PageByArrowKey(CPaintManagerUI& pm, const std::string& prefix, WPARAM key);
