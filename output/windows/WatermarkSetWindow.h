#pragma once
// The watermark settings dialog (the custom template of the batch
// watermark): a text watermark (text, face, size, colour, straight or
// slanted, alignments, transparency) or a picture watermark (file,
// position, transparency), shown on the batch's current picture. It edits
// g_watermarkParam; OK closes with 1, cancel and close with 2.
#include "batch/BatchWindowBase.h"
#include "canvas/ImageControlEx2.h"
#include "output/Watermark.h"

#include <string>

// The face "黑体" stands for: itself when installed, else the family
// fontconfig draws it with.
std::string HeiTiFace();
// The font size stored for a size typed in preview pixels: value / scale,
// or the value itself without a preview scale.
int StoredFontSize(int previewValue, float scale);
// Transparency typed into an edit: accepted (0..100) or not.
bool ParseTransparency(const std::string& text, int* value);

class CWatermarkSetWindow : public CBatchWindowBase, public IWatermarkSetWindowOwner {
public:
    // skinFile: "WatermarkSetDialog.xml"; host: the main window (passed
    // through by the batch window).
    CWatermarkSetWindow(LPCTSTR skinFile, IBatchFileHost* host);

    // Copied into g_watermarkParam before ShowModal.
    void SetWatermarkParam(const WatermarkParam& param);
    // The picture shown in the preview (the batch window's current one).
    void SetPreviewImagePath(const std::string& path) { m_strPreviewPath = path; }

    void Notify(TNotifyUI& msg) override;
    // The settings onto the preview: command 8, fitted and repainted.
    void ApplyWatermarkPreview() override;

protected:
    LPCTSTR GetWindowClassName() const override;  // "UIWatermarkSetDialog"
    void OnPositionChanged(bool) override {}

private:
    void OnWindowInit();
    void FillFontList();
    void SwitchMode(int mode);
    void SetTransparency(int value, bool fromPictureControls);
    void ChooseColour();
    void ChoosePicture();
    void UpdateColorButton();
    void OnFontSizeSlider();
    void OnFontSizeEdit();
    void OnTransEdit(LPCTSTR edit, LPCTSTR slider);
    bool IsTextMode() const { return g_watermarkParam.nKind == 1; }

    std::string m_strPreviewPath;
    bool m_bInit = false;
};
