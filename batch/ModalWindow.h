#pragma once
// The batch colour-mode window: seven modes, a preview of the chosen mode
// on each checked picture (computed by the processing dialog into the temp
// folder), and the conversion of every checked JPEG file in one thread-pool
// group; the window closes with 1 when the group has reported. A close is
// refused while the group runs.
#include "batch/AuxProcessOwner.h"
#include "batch/BatchGroupRun.h"
#include "batch/BatchWindowBase.h"
#include "batch/ColorModeBatch.h"

#include <memory>

// The file the preview writes in the temp folder.
std::string ModalPreviewPath();

class CModalWindow : public CBatchWindowBase, public IAuxProcessOwner {
public:
    // skinFile: "ModalDialog.xml".
    CModalWindow(LPCTSTR skinFile, IBatchFileHost* host);
    // Waits for a running group before the records go.
    ~CModalWindow() override;

    int GetColorMode() const { return m_nColorMode; }
    int GetLevel() const { return m_nLevel; }
    int GetDone() const { return m_nDone; }
    int GetGroupCount() const { return m_groups.GroupCount(); }
    void Notify(TNotifyUI& msg) override;

    // Mode 8 of the processing dialog: the picture on show converted into
    // the preview file (on the dialog's worker; touches no control).
    int RunAuxOperation(AuxDialogKind kind, int mode) override;
    // The per-file work item of the run.
    static int ChangeModelCallBack(void* record);

protected:
    LRESULT HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;
    void OnPositionChanged(bool typed) override;

private:
    // What the preview of the picture on show needs, taken on the
    // user-interface thread.
    struct PreviewJob {
        std::string source;
        int mode = 0;
        int level = 0;
        int quality = 0;
        bool sourceMissing = false;
        bool converted = false;
    };

    void OnWindowInit();
    void OnColorOption(const std::string& name);
    void ShowCurrentFile();
    void RunModePreview();
    void SetOptionsState(bool enable);
    void SetIdleControls(bool idle);
    void Start();
    void OnItemDone(void* item);
    void OnAllDone();

    int m_nColorMode = ColorModeValue(ColorMode::Color);
    int m_nLevel = 0;
    bool m_bModeChosen = false;
    int m_nDone = 0;
    int m_nTotal = 0;
    std::vector<ColorModeRecord> m_records;
    PreviewJob m_preview;
    BatchGroupRun m_groups;
};
