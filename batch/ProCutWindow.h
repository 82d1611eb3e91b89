#pragma once
// "专业裁剪": one cut frame for all checked pictures, set by four baselines
// (from the edges or from the centre), two sliders and the frame's edges on
// the picture; a picture whose frame was dragged keeps its own. The run cuts
// each picture to its frame or whitens what lies outside, in place.
#include "batch/BatchCutJobs.h"
#include "batch/CutWindowBase.h"
#include "platform/dui/UIlib.h"

#include <map>
#include <string>
#include <vector>

class CSliderExUI;
class CVerLayoutUIProCut;
class ImageControlEx2;
class RubberBandControl;

class CProCutWindow : public CCutWindowBase {
public:
    static constexpr int kPanelWidth = 460;
    // Selection modes.
    static constexpr int kAllPictures = 2;
    static constexpr int kWholePages = 0;

    // checked: the checked files' places in the main window's list (all
    // kinds), in list order.
    explicit CProCutWindow(std::vector<int> checked);
    ~CProCutWindow() override;

    void Notify(TNotifyUI& msg) override;

    // State the tests read.
    int GetCurrentIndex() const { return m_nCurrent; }
    int GetSelectionMode() const { return m_nSelectionMode; }
    bool IsPictureLoading() const { return m_bLoading; }
    RECT GetCommonFrame() const { return m_rcCommon; }
    const std::map<int, ProCutData>& GetCutDatas() const { return m_mapCutDatas; }
    ImageControlEx2* GetView() const { return m_pView; }

protected:
    LPCTSTR GetWindowClassName() const override;  // "CProCutWindow"
    CDuiString GetSkinFile() override;            // "BatchProCut.xml"
    void OnClick(TNotifyUI& msg) override;
    bool IsLoading() const override { return m_bLoading; }
    void OnFrameReleased(RubberBandControl* frame) override;
    void OnPreviewShown(ImageControlEx2* preview) override;
    void ShowProgress(int done, int total) override;

private:
    void OnWindowInit();
    ImageControlEx2* AddView(LPCTSTR panelName);
    void ShowPicture(int index);
    void LayoutView();
    void OnPictureShown();
    void ShowPosition(int position, int count, bool fullWidth = true);
    void Navigate(const CDuiString& name);
    void GoToTypedPicture();
    void OnSelectionMode(int mode);
    void OnBaselineMode(bool marginMode);
    void OnOutsideMode(bool cutMode);
    void StartBatch();
    void LockControlsForBatch();

    // Frames, sliders and baselines.
    RECT Picture() const;
    RECT Display() const;
    RECT SliderFrame() const;
    void SetSliders(const RECT& sliderFrame);
    RECT PictureToSlider(const RECT& frame) const;
    RECT BaselineFrame() const;
    CutBoxes Boxes() const;
    void WriteBaselines(const RECT& frame, bool marginMode);
    ProCutData& CutOfCurrent() { return m_mapCutDatas[m_nCurrent]; }
    void PlaceCropFrame();
    void StoreCurrentFrame();
    bool AskBaselineChange();
    void OnSliderMoved(bool released);
    void OnBaselineEdited();
    void UpdateInfoLabels();
    ProCutOptions CurrentOptions() const;

    std::vector<int> m_vecChecked;
    std::vector<std::string> m_vecPaths;
    std::vector<int> m_vecWholePages;  // indexes of pictures that are no book page
    std::map<int, ProCutData> m_mapCutDatas;
    std::vector<CEditUI*> m_vecEdits;  // up, down, left, right
    ImageControlEx2* m_pView = nullptr;
    ImageControlEx2* m_pView2 = nullptr;
    RubberBandControl* m_pFrame = nullptr;
    CControlUI* m_pPanel = nullptr;
    CVerLayoutUIProCut* m_pLayout = nullptr;
    CSliderExUI* m_pHor = nullptr;
    CSliderExUI* m_pVer = nullptr;
    int m_nCurrent = 0;
    int m_nSelectionMode = kAllPictures;
    bool m_bCutMode = false;
    bool m_bLoading = false;
    int m_bNoBaselinePrompt = 0;
    RECT m_rcCommon{};
};
