#pragma once
// The rotate and flip window: five modes (quarter turn left and right, half
// turn, upside down, left-right), each offered by a pair of options; the
// start button turns every checked JPEG picture in place on a worker, with
// a progress bar, and the window closes with 1 when it is done.
#include "batch/BatchWindowBase.h"

class CFlipWindow : public CBatchWindowBase {
public:
    // skinFile: "FlipDialog.xml".
    CFlipWindow(LPCTSTR skinFile, IBatchFileHost* host);

    int GetMode() const { return m_nMode; }
    void Notify(TNotifyUI& msg) override;

protected:
    void OnPositionChanged(bool) override {}

private:
    void OnWindowInit();
    void SelectMode(int mode);
    void SetControlsEnabled(bool enable);
    void Start();

    int m_nMode = 1;
};
