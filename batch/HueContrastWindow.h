#pragma once
// The brightness, contrast and sharpness window: three steps of -5 .. 5,
// previewed on each checked picture, then applied to every checked JPEG
// file on a worker; timer 1234 sees the end and the window closes with 1.
#include "batch/BatchWindowBase.h"

// The values an adjustment takes from the three steps.
struct HueContrastValues {
    int contrastPercent = 100;  // 100 + 10 x contrast step
    int sharpenPercent = 0;     // 40 x sharpness step
    int stroke = 0;             // the brightness step
    int kind = 0;               // 0 none, 1 contrast first, 2 sharpness first, 3 brightness first
    // Kinds 1-3 with at least one value that changes the picture.
    bool ChangesPicture() const;
};
HueContrastValues MakeHueContrastValues(int contrastStep, int sharpnessStep, int brightnessStep, int kind);
// "+%d" above 0, else "%d".
std::string StepLabelText(int step);

class CHueContrastWindow : public CBatchWindowBase {
public:
    // skinFile: "HueContrastDialog.xml".
    CHueContrastWindow(LPCTSTR skinFile, IBatchFileHost* host);
    ~CHueContrastWindow() override;

    HueContrastValues GetValues() const;
    void Notify(TNotifyUI& msg) override;

protected:
    void OnPositionChanged(bool typed) override;

private:
    void OnWindowInit();
    void OnStepButton(const std::string& name);
    void ShowCurrentFile();
    void ApplyPreview(int kind);
    void RefreshStepLabels();
    void SetIdleControls(bool idle);
    void Start();

    int m_nContrast = 0;
    int m_nSharpness = 0;
    int m_nBrightness = 0;
    int m_nKind = 0;
};
