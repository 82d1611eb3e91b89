#pragma once
// The hole-fill window: minimum and maximum hole radius, the checked
// pictures in a preview that can show the fill live (on a copy in the temp
// folder), and a run over every checked JPEG file on a worker; the window
// closes with 1 when it is done. Radius edits during the run apply to the
// files that follow.
#include "batch/AuxProcessOwner.h"
#include "batch/BatchWindowBase.h"

// Radii until the user edits a field; edits accept 20 .. 80.
inline constexpr int kFillHoleFirstMinRadius = 10;
inline constexpr int kFillHoleFirstMaxRadius = 300;

// The file the live preview writes in the temp folder.
std::string FillHolePreviewPath();

class CBatchFillHoleWindow : public CBatchWindowBase, public IAuxProcessOwner {
public:
    // skinFile: "BatchFillHole.xml".
    CBatchFillHoleWindow(LPCTSTR skinFile, IBatchFileHost* host);

    int GetMinRadius() const { return m_nMinRadius.load(); }
    int GetMaxRadius() const { return m_nMaxRadius.load(); }
    bool IsLivePreview() const { return m_bLivePreview; }
    // What runs on each file of the run (HoleFill unless replaced before the
    // start).
    using FillOperation = std::function<int(const char* source, const char* destination, int minR, int maxR)>;
    void SetFillOperation(FillOperation operation) { m_fill = std::move(operation); }
    void Notify(TNotifyUI& msg) override;

    // Mode 11 of the processing dialog: the fill of the picture on show into
    // the preview file (on the dialog's worker; touches no control).
    int RunAuxOperation(AuxDialogKind kind, int mode) override;
    int RunPreviewFill();

protected:
    LRESULT HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;
    void OnPositionChanged(bool typed) override;

private:
    void OnWindowInit();
    void RefreshPreview();
    void ShowCurrentFile();
    void OnRadiusEdited(bool minimum);
    void Start();

    std::atomic<int> m_nMinRadius{kFillHoleFirstMinRadius};
    std::atomic<int> m_nMaxRadius{kFillHoleFirstMaxRadius};
    bool m_bLivePreview = false;
    std::string m_strPreviewSource;  // the picture the dialog's worker fills
    FillOperation m_fill;
};
